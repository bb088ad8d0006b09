/*
 * Drives and inspects another program's windows through a separate X connection. A window is found
 * by its title anywhere in the tree, input is injected with XTest, and pixels are read from the
 * root window. The position that findViewable gives is in root coordinates, the same ones click
 * and grab take. Input is flushed but not waited for, so its effect may show only later.
 */
#include "tests/platform/mui/xserver.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstring>

namespace {

// The first mapped window below parent whose title holds title.
::Window findWindow(Display *dpy, ::Window parent, const char *title)
{
    ::Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &count))
        return 0;
    ::Window found = 0;
    // Depth first: a child is tested, then its whole subtree, before its next sibling. This also
    // reaches windows that a window manager has put inside frames.
    for (unsigned int i = 0; i < count && !found; i++) {
        char *name = nullptr;
        if (XFetchName(dpy, children[i], &name) && name) {
            XWindowAttributes attributes;
            if (strstr(name, title) && XGetWindowAttributes(dpy, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = findWindow(dpy, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

XClient::XClient(const std::string &display)
{
    dpy_ = XOpenDisplay(display.c_str());
}

XClient::~XClient()
{
    if (dpy_)
        XCloseDisplay((Display *)dpy_);
}

bool XClient::findViewable(const char *title, int *x, int *y, int *width, int *height)
{
    Display *dpy = (Display *)dpy_;
    ::Window window = findWindow(dpy, DefaultRootWindow(dpy), title);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(dpy, window, &attributes)
        || attributes.map_state != IsViewable)
        return false;
    ::Window child;
    // The attributes hold a position relative to the parent, so the window's origin is translated
    // to the root instead.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, x, y, &child);
    if (width)
        *width = attributes.width;
    if (height)
        *height = attributes.height;
    return true;
}

void XClient::type(const std::string &text)
{
    Display *dpy = (Display *)dpy_;
    KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    // Unsigned, as Latin-1 keysyms equal the character codes and bytes above 127 must not turn
    // negative.
    for (unsigned char c : text) {
        KeySym sym = c == '\n' ? XK_Return : (KeySym)c;
        KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code)
            continue;
        // The symbol of the key's second level needs Shift.
        bool shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
        // For 'A' the key's first level gives 'a', so Shift is held around the key.
        if (shifted)
            XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
        XFlush(dpy);
    }
}

void XClient::click(int x, int y)
{
    Display *dpy = (Display *)dpy_;
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

bool XClient::grab(int x, int y, int width, int height, std::vector<uint32_t> &pixels)
{
    Display *dpy = (Display *)dpy_;
    // Reading the root includes the windows visible in the rectangle.
    XImage *image = XGetImage(
        dpy, DefaultRootWindow(dpy), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.resize((size_t)width * height);
    // Rows are stored without padding: with width 10, column 3 of row 2 is pixel 23. The top byte
    // is forced to opaque.
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
            pixels[(size_t)row * width + col]
                = 0xFF000000u | (uint32_t)(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return true;
}
