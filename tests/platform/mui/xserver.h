// A virtual X server for the SDL display's test, and what the test does through it: find a
// window by its title, click with XTest, read pixels back. Kept apart from the GUI headers,
// whose Window record would clash with Xlib's.
#pragma once

#include "tests/support/xvfb.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class XClient {
public:
    explicit XClient(const std::string &display);
    ~XClient();
    bool connected() const { return dpy_ != nullptr; }
    // The screen position (and size, where asked) of the mapped window whose title holds
    // title; false while there is none.
    bool findViewable(
        const char *title, int *x, int *y, int *width = nullptr, int *height = nullptr);
    // Moves the pointer there and clicks the left button.
    void click(int x, int y);
    // Types the text (Latin-1 characters) on the keyboard, with Shift where a character needs it.
    void type(const std::string &text);
    // 0xAARRGGBB pixels of a screen rectangle.
    bool grab(int x, int y, int width, int height, std::vector<uint32_t> &pixels);

private:
    void *dpy_ = nullptr;
};
