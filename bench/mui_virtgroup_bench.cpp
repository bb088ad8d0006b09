// A virtual group of tiles of 124 x 110 pixels in a grid, as the photo browser shows them:
// milliseconds per layout (the relayout after a change of the tiles, and the layout alone) and
// per redraw after one scroll step of a row, from 1,000 to 10,000 tiles.
#include <benchmark/benchmark.h>
#include <vector>

#include "platform/display/display.h"
#include "platform/mui/mui.h"
#include "tests/platform/mui/gridhook.h"

namespace {

const LONG kTileW = 124, kTileH = 110, kGap = 4;

struct Browser {
    GridLayout grid;
    Object *group = nullptr;
    Object *window = nullptr;
    Object *app = nullptr;

    explicit Browser(LONG tiles)
    {
        DisplayUseBackend("headless");
        initGridLayout(&grid, kGap);
        group = MUI_NewObject(MUIC_Virtgroup, MUIA_Group_LayoutHook, &grid.hook);
        for (LONG i = 0; i < tiles; i++)
            DoMethod(group, OM_ADDMEMBER,
                MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, kTileW, MUIA_FixHeight, kTileH,
                    MUIA_Frame, MUIV_Frame_None, MUIA_Background, MUII_ButtonBack));
        Object *scroll = MUI_NewObject(
            MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE, MUIA_Scrollgroup_Contents, group);
        window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Bench", MUIA_Window_RootObject,
            scroll, MUIA_Window_Width, 1024, MUIA_Window_Height, 700);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        run();
    }
    ~Browser() { MUI_DisposeObject(app); }
    void run()
    {
        ULONG signals = 0;
        DoMethod(app, MUIM_Application_NewInput, &signals);
    }
};

// A change of the tiles: the whole window is laid out again and what is in view drawn.
void BM_Relayout(benchmark::State &state)
{
    Browser browser((LONG)state.range(0));
    for (auto _ : state) {
        DoMethod(browser.group, MUIM_Group_InitChange);
        DoMethod(browser.group, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
        browser.run();
    }
    state.SetComplexityN(state.range(0));
}

// The grid's layout alone: every tile placed on the virtual area.
void BM_Layout(benchmark::State &state)
{
    Browser browser((LONG)state.range(0));
    for (auto _ : state)
        MUI_Layout(browser.group, _left(browser.group) - _mleft(_parent(browser.group)),
            _top(browser.group) - _mtop(_parent(browser.group)), _width(browser.group),
            _height(browser.group), 0);
    state.SetComplexityN(state.range(0));
}

// One scroll step of a row, down and then up again: the tiles move and the view is redrawn.
void BM_ScrollStep(benchmark::State &state)
{
    Browser browser((LONG)state.range(0));
    LONG step = kTileH + kGap;
    LONG top = 20 * step;
    SetAttrs(browser.group, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top);
    bool down = true;
    for (auto _ : state) {
        top += down ? step : -step;
        down = !down;
        SetAttrs(browser.group, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top);
        browser.run();
    }
    state.SetComplexityN(state.range(0));
}

// From 1,000 to 10,000 tiles, in milliseconds, with the growth fitted.
void tileCounts(benchmark::internal::Benchmark *bench)
{
    for (int tiles : {1000, 2500, 5000, 10000})
        bench->Arg(tiles);
    bench->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK(BM_Relayout)->Apply(tileCounts);
BENCHMARK(BM_Layout)->Apply(tileCounts);
BENCHMARK(BM_ScrollStep)->Apply(tileCounts);

} // namespace

BENCHMARK_MAIN();
