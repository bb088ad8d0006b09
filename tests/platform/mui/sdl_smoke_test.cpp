// The SDL display on a real X server: a virtual one (Xvfb) started for the test. A window
// opens, a click injected through the X server (XTest) presses its button while the GUI task
// sleeps in Wait, and a screenshot taken from the server shows what the GUI drew.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "platform/display/display.h"
#include "platform/mui/mui.h"
#include "tests/platform/mui/xserver.h"
#include "tests/support/tempdir.h"

namespace {

uint64_t millis()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST(SdlDisplay, OpensAWindowTakesAClickThroughTheServerAndShowsItsPixels)
{
    VirtualScreen server;
    ASSERT_TRUE(server.start(800, 600)) << "Xvfb must be installed (scripts/install-deps.sh)";
    setenv("DISPLAY", server.name().c_str(), 1);
    DisplayUseBackend("sdl");

    const char *title = "Korvanest SDL smoke";
    Object *button
        = MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_Background, MUII_FILL,
            MUIA_InputMode, MUIV_InputMode_RelVerify, MUIA_FixWidth, 120, MUIA_FixHeight, 40);
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_RootObject,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, button), MUIA_Window_LeftEdge, 50,
        MUIA_Window_TopEdge, 60);
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
    ASSERT_NE(app, nullptr) << "SDL could not start on " << server.name();
    DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, app, 2, MUIM_Application_ReturnID, 77);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    ASSERT_TRUE(xget(window, MUIA_Window_Open));

    XClient x(server.name());
    ASSERT_TRUE(x.connected());
    ULONG signals = 0;
    auto pump = [&](int forMillis) {
        for (uint64_t end = millis() + (uint64_t)forMillis; millis() < end;) {
            DoMethod(app, MUIM_Application_NewInput, &signals);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    int screenX = 0, screenY = 0;
    bool mapped = false;
    for (int i = 0; i < 250 && !mapped; i++) {
        pump(20);
        mapped = x.findViewable(title, &screenX, &screenY);
    }
    ASSERT_TRUE(mapped);
    pump(200); // the first frame reaches the server

    int bx = _left(button) + _width(button) / 2, by = _top(button) + _height(button) / 2;
    x.click(screenX + bx, screenY + by);
    // The program's own loop: the GUI task sleeps in Wait until SDL has the click.
    struct Task *gui = FindTask(nullptr);
    std::atomic<bool> done {false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Signal(gui, SIGBREAKF_CTRL_F);
    });
    bool clicked = false;
    for (;;) {
        if (DoMethod(app, MUIM_Application_NewInput, &signals) == 77) {
            clicked = true;
            break;
        }
        if (Wait(signals | SIGBREAKF_CTRL_F) & SIGBREAKF_CTRL_F)
            break;
    }
    done = true;
    watchdog.join();
    SetSignal(0, SIGBREAKF_CTRL_F);
    ASSERT_TRUE(clicked) << "the click did not reach the button";
    pump(100);

    // The screenshot from the server shows the window's own pixels.
    struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(x.grab(screenX, screenY, w->Width, w->Height, pixels));
    auto drawn = [&](LONG px, LONG py) { return w->RPort->BitMap->bm_Pixels[py * w->Width + px]; };
    EXPECT_EQ(pixels[(size_t)by * w->Width + bx], drawn(bx, by));
    EXPECT_EQ(pixels[(size_t)1 * w->Width + 1], drawn(1, 1));
    EXPECT_EQ(pixels[(size_t)_top(button) * w->Width + _left(button)],
        drawn(_left(button), _top(button)));
    struct BitMap *shot = AllocBitMap((ULONG)w->Width, (ULONG)w->Height, 32, BMF_CLEAR, nullptr);
    ASSERT_NE(shot, nullptr);
    std::copy(pixels.begin(), pixels.end(), shot->bm_Pixels);
    TempDir dir;
    EXPECT_TRUE(DisplaySaveBitMapPNG(shot, dir.file("screenshot.png").c_str()));
    EXPECT_GT(readHostFile(dir.file("screenshot.png")).size(), 100u);
    // The window takes a picture as its icon (SDL keeps a copy of its own).
    const struct DisplayBackend *sdl = DisplayCurrent();
    sdl->setIcon(w->Display, shot);
    FreeBitMap(shot);
    pump(20);
    // The clipboard is the X server's: what the GUI writes there it reads back.
    ASSERT_TRUE(sdl->writeClipboard("Korvanest \xC3\xA9t\xC3\xA9"));
    STRPTR clip = sdl->readClipboard();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "Korvanest \xC3\xA9t\xC3\xA9");
    free(clip);
    MUI_DisposeObject(app);
}

} // namespace
