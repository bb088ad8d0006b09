// Shared pieces of the MUI tests: the headless display, an application with one window around
// a root object, running the input loop, and small custom classes that record what they see.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/mui/mui.h"

// An application with one window; the window opens in the constructor when asked.
class MuiApp {
public:
    explicit MuiApp(Object *root, bool open = true, const char *title = "Test window",
        const char *base = "MUITEST");
    // An open window whose root is exactly width x height (the window adds its margins).
    MuiApp(Object *root, LONG width, LONG height, const char *title = "Test window");
    ~MuiApp();
    MuiApp(const MuiApp &) = delete;
    MuiApp &operator=(const MuiApp &) = delete;

    // One pass of the input loop; answers its return ID.
    IPTR run();
    // Passes until nothing is left to do right now.
    void settle();
    struct DisplayWindow *display() const;
    ULONG pixel(LONG x, LONG y) const { return HeadlessReadPixel(display(), x, y); }
    void click(Object *obj, UWORD qualifier = 0);
    // A key stroke (press and release) and typed text, each followed by one pass.
    void key(UWORD rawCode, UWORD qualifier = 0, ULONG keyChar = 0);
    void type(const char *text);

    Object *app = nullptr;
    Object *window = nullptr;
    Object *root = nullptr;
};

// Forces the headless display for every test of the program (registered by muitest.cpp).
class MuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
};

// A class on Area.mui that has a fixed inner size, fills its inner box with one colour and
// counts what it is sent. Made once per program.
struct ProbeData {
    LONG width, height; // inner size
    ULONG colour;
    int draws, setups, cleanups, shows, hides, layouts;
    std::vector<Tag> *sets; // attributes that reached the object through OM_SET
};
enum : Tag {
    PROBE_Width = TAG_USER + 0x00F0001,
    PROBE_Height = TAG_USER + 0x00F0002,
    PROBE_Colour = TAG_USER + 0x00F0003,
    PROBE_Custom = TAG_USER + 0x00F0004 // an attribute nobody else knows
};
struct MUI_CustomClass *probeClass();
Object *newProbe(LONG width, LONG height, ULONG colour = 0xFF336699);
ProbeData *probe(Object *obj);

// Records the values that notifications of an attribute carry, from the moment it is made.
struct NotifyLog {
    NotifyLog(Object *obj, Tag attribute);
    NotifyLog(const NotifyLog &) = delete;
    NotifyLog &operator=(const NotifyLog &) = delete;
    struct Hook hook;
    std::vector<IPTR> values;
};

// The pixels of an object's box as the window presents them.
std::vector<ULONG> pixelsOf(const MuiApp &ui, Object *obj);

// The box of an object as x, y, width, height.
std::vector<LONG> boxOf(Object *obj);
// The children of a group in list order.
std::vector<Object *> childrenOf(Object *group);
