// The whole program's tests talk to it only through an X server, as a user does: a virtual
// server (Xvfb) of their own, key presses and clicks injected with XTest, windows found by
// their titles and geometry, and the screen read back as pixels and PNG screenshots.
// Kept apart from the program's headers, whose Window and Display records would clash with
// Xlib's.
#pragma once

#include "tests/support/xvfb.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A window's place on the screen, as the X server reports it.
struct WindowBox {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool found() const { return id != 0; }
};

// A screen picture: 0xAARRGGBB pixels, rows top first.
struct ScreenImage {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int px, int py) const { return pixels[(size_t)py * (size_t)width + (size_t)px]; }
    // Writes it as an 8-bit RGB PNG; false when the file cannot be written.
    bool savePng(const std::string &path) const;
};

// Modifier keys held around a key press or click.
enum KeyModifier : unsigned { ModNone = 0, ModShift = 1, ModControl = 2, ModAlt = 4 };

// One connection to the server, for one test thread.
class XInput {
public:
    explicit XInput(const std::string &display);
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;
    bool connected() const { return dpy_ != nullptr; }

    // The first mapped top-level window whose title (_NET_WM_NAME, else WM_NAME) is exactly
    // title; not found() while there is none.
    WindowBox window(const std::string &title);
    // Waits up to timeoutMs for it to be mapped.
    WindowBox waitWindow(const std::string &title, int timeoutMs);
    // Waits up to timeoutMs until no window of that title is mapped; true when it went.
    bool waitGone(const std::string &title, int timeoutMs);
    // Every mapped top-level window's title, for failure messages.
    std::vector<std::string> titles();

    // Gives the window the keyboard focus, as a window manager does on a click into it.
    void focus(const WindowBox &box);
    // Moves and sizes the window, as a user does with the window manager's frame.
    void place(const WindowBox &box, int x, int y, int width, int height);
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(const WindowBox &box);

    // Presses and releases one key by its X keysym name ("Tab", "Return", "e", "Escape").
    void key(const std::string &keysymName, unsigned modifiers = ModNone);
    // Types UTF-8 text key by key; characters without a key on the keyboard get a spare key
    // code mapped to them for the press, as an input method would.
    void type(const std::string &utf8);
    // Moves the pointer and clicks a button (1 left, 3 right) with the modifiers held.
    void click(int x, int y, int button = 1, unsigned modifiers = ModNone);
    // Presses at (x0, y0), moves in steps to (x1, y1) and releases there.
    void drag(int x0, int y0, int x1, int y1);
    void movePointer(int x, int y);
    // Presses or releases a pointer button where the pointer is, with the modifier keys held
    // from the press to the release.
    void button(int button, bool down, unsigned modifiers = ModNone);
    // Scroll wheel steps at (x, y): positive up, negative down.
    void wheel(int x, int y, int steps, unsigned modifiers = ModNone);

    // Pixels of a screen rectangle (the whole screen when width is 0).
    ScreenImage grab(int x = 0, int y = 0, int width = 0, int height = 0);
    ScreenImage grab(const WindowBox &box) { return grab(box.x, box.y, box.width, box.height); }
    // Waits until the rectangle's pixels have stayed the same for quietMs (the program has
    // drawn what it was going to), at most timeoutMs; answers the last picture.
    ScreenImage waitStill(const WindowBox &box, int quietMs, int timeoutMs);
    // Waits until a newly mapped window has drawn itself: some pixel of it is no longer the
    // black of the empty screen, and then the picture is still. False when it stays black.
    bool waitDrawn(const WindowBox &box, int timeoutMs);
    // Flushes the requests and waits until the server has handled them.
    void sync();

private:
    void pressKeysym(unsigned long keysym, unsigned modifiers);
    void modifiers(unsigned modifiers, bool down);
    void *dpy_ = nullptr;
    int spareKeycode_ = 0;
};

// Milliseconds of a steady clock.
uint64_t nowMs();
// Sleeps for ms.
void pauseMs(int ms);
