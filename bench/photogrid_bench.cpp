// The photo grid as the browser window shows it: a photo container of N tiles of 120 x 90 with
// three caption lines, in a scroll group of a 1920 x 1080 window, each tile with a picture.
// Milliseconds for the grid's layout alone, for one scroll step of a row with its redraw, and
// for a sort by name of shuffled tiles; the peak memory of the process is reported with the
// layout.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/display.h"
#include "platform/mui/mui.h"
#include "service/service.h"
#include "views/container.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

const LONG kTileW = 120, kTileH = 90;
const LONG kCaptions = PHOTO_CAPTION_NAME | PHOTO_CAPTION_DIMENSIONS | PHOTO_CAPTION_DATE;

void makeClasses()
{
    static bool made = false;
    if (made)
        return;
    DisplayUseBackend("headless");
    InitImageLibrary(0, nullptr);
    made = thumbCreateClass() && photoCreateClass() && layCreateClass() && containerCreateClass();
}

// The process's peak resident size in megabytes, from the kernel's own count.
double peakMegabytes()
{
    FILE *status = fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kb = 0;
    while (fgets(line, sizeof(line), status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = atof(line + 6);
    fclose(status);
    return kb / 1024.0;
}

Object *newTile(LONG index, const struct Image *picture)
{
    char name[32];
    snprintf(name, sizeof(name), "IMG_%05ld.jpg", (long)((index * 7919) % 100000));
    struct Entity *entity = entityNewPhoto();
    entitySetAttr(entity, ENTITY_ATTR_NAME, name);
    entitySetAttr(entity, ENTITY_ATTR_LOCATION, (std::string("/photos/") + name).c_str());
    Object *tile = NewObject(photoGetClass(), nullptr, MUIA_Photo_Entity, entity,
        MUIA_Photo_OwnsEntity, TRUE, MUIA_Photo_Width, kTileW, MUIA_Photo_Height, kTileH,
        MUIA_Photo_Captions, kCaptions, MUIA_Thumbnail_Image, picture, TAG_DONE);
    struct PictureInfo info = {};
    info.width = 4000;
    info.height = 3000;
    info.days = 11000 + index % 700;
    info.minute = (index * 13) % 1440;
    SetAttrs(tile, MUIA_Photo_PictureInfo, &info, TAG_DONE);
    return tile;
}

struct Grid {
    Object *container = nullptr;
    Object *window = nullptr;
    Object *app = nullptr;

    explicit Grid(LONG tiles)
    {
        makeClasses();
        struct Image *picture = NewImage(kTileW, kTileH, PIXFMT_RGB24, 0);
        FillImage(picture, 90, 140, 200, 255);
        container = NewObject(
            containerGetClass(), nullptr, MUIA_PhotoContainer_Captions, kCaptions, TAG_DONE);
        for (LONG i = 0; i < tiles; i++)
            DoMethod(container, OM_ADDMEMBER, newTile(i, picture));
        FreeImage(picture);
        Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE,
            MUIA_Scrollgroup_Contents, container);
        window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Bench", MUIA_Window_RootObject,
            scroll, MUIA_Window_Width, 1920, MUIA_Window_Height, 1080);
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        run();
    }
    ~Grid() { MUI_DisposeObject(app); }
    void run()
    {
        ULONG signals = 0;
        DoMethod(app, MUIM_Application_NewInput, &signals);
    }
    LONG rowStep() const
    {
        return ((struct LayData *)INST_DATA(layGetClass(), container))->rowStep;
    }
};

// The grid's layout alone: every tile placed on the virtual area.
void BM_GridLayout(benchmark::State &state)
{
    Grid grid((LONG)state.range(0));
    Object *c = grid.container;
    for (auto _ : state)
        MUI_Layout(c, _left(c) - _mleft(_parent(c)), _top(c) - _mtop(_parent(c)), _width(c),
            _height(c), 0);
    state.counters["peak_MB"] = peakMegabytes();
    state.SetComplexityN(state.range(0));
}

// One scroll step of a row, down and then up again: the tiles move and the view is redrawn.
void BM_GridScrollStep(benchmark::State &state)
{
    Grid grid((LONG)state.range(0));
    LONG step = grid.rowStep();
    LONG top = 20 * step;
    SetAttrs(grid.container, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top, TAG_DONE);
    grid.run();
    bool down = true;
    for (auto _ : state) {
        top += down ? step : -step;
        down = !down;
        SetAttrs(grid.container, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top, TAG_DONE);
        grid.run();
    }
    state.SetComplexityN(state.range(0));
}

// A sort by name of tiles in a shuffled order (the shuffle is not timed); the relayout that
// follows the change is.
void BM_GridSortByName(benchmark::State &state)
{
    Grid grid((LONG)state.range(0));
    std::mt19937 random(1);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Object *> tiles;
        struct List *list = (struct List *)xget(grid.container, MUIA_Group_ChildList);
        APTR cursor = list->lh_Head;
        while (Object *tile = NextObject(&cursor))
            tiles.push_back(tile);
        std::shuffle(tiles.begin(), tiles.end(), random);
        DoMethod(grid.container, MUIM_Group_InitChange);
        for (Object *tile : tiles) {
            DoMethod(grid.container, OM_REMMEMBER, tile);
            DoMethod(grid.container, OM_ADDMEMBER, tile);
        }
        DoMethod(grid.container, MUIM_Group_ExitChange);
        state.ResumeTiming();
        DoMethod(grid.container, MUIM_PhotoContainer_Sort, CONTAINER_SORT_NAME);
    }
    state.SetComplexityN(state.range(0));
}

void tileCounts(benchmark::internal::Benchmark *bench)
{
    for (int tiles : {1000, 10000})
        bench->Arg(tiles);
    bench->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK(BM_GridLayout)->Apply(tileCounts);
BENCHMARK(BM_GridScrollStep)->Apply(tileCounts);
BENCHMARK(BM_GridSortByName)->Apply(tileCounts);

} // namespace

BENCHMARK_MAIN();
