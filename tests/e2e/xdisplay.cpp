/*
 * Plays a user at an X display over one Xlib connection: it injects keys, buttons and motion with
 * XTest, finds windows by title and reads the screen back as pixels. Typed text is decoded to code
 * points, each code point becomes a keysym, and each keysym becomes a key press, borrowing a spare
 * key code when the keyboard has no key for it. The waiting methods poll the window list or the
 * screen until a deadline on the steady clock. Input methods end in a sync, so the server has
 * handled the injected events before the caller goes on. Other calls use the connection unchecked,
 * so connected() must hold first.
 */
#include "tests/e2e/xdisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <thread>

uint64_t nowMs()
{
    using namespace std::chrono;
    // Steady time cannot jump when the system clock is set, so deadlines built on it hold; only
    // differences between two values mean anything.
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void pauseMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- Screenshots -----------------------------------------------------------------------------

bool ScreenImage::savePng(const std::string &path) const
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero; the
    // block is passed over, ok stays false and the cleanup below still runs.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
            PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row((size_t)width * 3);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                uint32_t p = at(x, y);
                // The alpha byte is dropped: pixel 0xFF336699 is stored as 33 66 99.
                row[(size_t)x * 3] = (png_byte)(p >> 16);
                row[(size_t)x * 3 + 1] = (png_byte)(p >> 8);
                row[(size_t)x * 3 + 2] = (png_byte)p;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed whatever happened before, and a failing close counts as failure because
    // buffered bytes may reach the disk only here.
    return fclose(file) == 0 && ok;
}

// ---- The client ------------------------------------------------------------------------------

namespace {

Display *D(void *p)
{
    return static_cast<Display *>(p);
}

// An absent, wrongly typed or empty _NET_WM_NAME falls through to WM_NAME; a window with neither
// gives an empty title.
std::string titleOf(Display *dpy, ::Window w)
{
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(
            dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data && type == utf8) {
        title.assign((const char *)data, count);
    }
    if (data)
        XFree(data);
    if (!title.empty())
        return title;
    char *name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Visits the direct children of the root window, in stacking order from the bottom up. A window
// destroyed after the listing fails the attribute request and is skipped.
template <typename F> void forEachMapped(Display *dpy, F visit)
{
    ::Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &up, &children, &count))
        return;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
            visit(children[i], a);
    }
    if (children)
        XFree(children);
}

// UTF-8 to code points; a broken sequence gives U+FFFD.
std::vector<uint32_t> codePoints(const std::string &s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A stray lead byte or a sequence cut off by the end of the text costs one byte, so
        // decoding picks up again at the next one.
        if (extra < 0 || i + (size_t)extra >= s.size()) {
            out.push_back(0xFFFD);
            i++;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
        uint32_t cp = extra == 0 ? c : (uint32_t)(c & (0x3F >> extra));
        for (int k = 1; k <= extra; k++)
            cp = (cp << 6) | ((unsigned char)s[i + (size_t)k] & 0x3F);
        out.push_back(cp);
        i += (size_t)extra + 1;
    }
    return out;
}

} // namespace

namespace {

// Windows come and go while the tests look at them (a requester closes between the listing and
// the question about it): such a request fails, and Xlib's default handler would end the test.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

XInput::XInput(const std::string &display)
{
    // The handler holds for the whole process, not just this connection. Failed requests then show
    // only in their results, such as a zero status or a null image.
    XSetErrorHandler(ignoreXErrors);
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_)
        return;
    // A key code with no symbols at all, for characters that have no key of their own.
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(D(dpy_), &low, &high);
    KeySym *map = XGetKeyboardMapping(D(dpy_), (KeyCode)low, high - low + 1, &per);
    // The map holds per keysyms for each key code, starting at low. The search runs from the
    // highest code down and takes the first whose symbols are all NoSymbol; if there is none,
    // spareKeycode_ stays 0 and characters without a key are not typed.
    for (int code = high; code >= low && map && !spareKeycode_; code--) {
        bool empty = true;
        for (int k = 0; k < per; k++)
            empty = empty && map[(code - low) * per + k] == NoSymbol;
        if (empty)
            spareKeycode_ = code;
    }
    if (map)
        XFree(map);
}

XInput::~XInput()
{
    if (dpy_)
        XCloseDisplay(D(dpy_));
}

WindowBox XInput::window(const std::string &title)
{
    WindowBox box;
    Display *dpy = D(dpy_);
    forEachMapped(dpy, [&](::Window w, const XWindowAttributes &a) {
        // Once a match is found the remaining windows are passed over, so of two windows with the
        // same title the lower in the stack wins.
        if (box.found() || titleOf(dpy, w) != title)
            return;
        ::Window child;
        box.id = w;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &box.x, &box.y, &child);
        box.width = a.width;
        box.height = a.height;
    });
    return box;
}

WindowBox XInput::waitWindow(const std::string &title, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    for (;;) {
        WindowBox box = window(title);
        // The look comes before the deadline check, so even a timeout of 0 looks once. On timeout
        // the box returned is the one that is not found().
        if (box.found() || nowMs() > deadline)
            return box;
        pauseMs(50);
    }
}

bool XInput::waitGone(const std::string &title, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    while (window(title).found()) {
        if (nowMs() > deadline)
            return false;
        pauseMs(50);
    }
    return true;
}

std::vector<std::string> XInput::titles()
{
    std::vector<std::string> out;
    forEachMapped(D(dpy_),
        [&](::Window w, const XWindowAttributes &) { out.push_back(titleOf(D(dpy_), w)); });
    return out;
}

void XInput::focus(const WindowBox &box)
{
    XRaiseWindow(D(dpy_), box.id);
    // The server refuses focus for a window that is not viewable, and that error is swallowed, so
    // wait for the window to be mapped first.
    XSetInputFocus(D(dpy_), box.id, RevertToParent, CurrentTime);
    sync();
}

void XInput::place(const WindowBox &box, int x, int y, int width, int height)
{
    XMoveResizeWindow(D(dpy_), box.id, x, y, (unsigned)width, (unsigned)height);
    sync();
}

void XInput::requestClose(const WindowBox &box)
{
    Display *dpy = D(dpy_);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = box.id;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That client decides whether to close, so waitGone() is the way to see the result.
    XSendEvent(dpy, box.id, False, NoEventMask, &event);
    sync();
}

void XInput::modifiers(unsigned mods, bool down)
{
    Display *dpy = D(dpy_);
    const std::pair<unsigned, KeySym> keys[]
        = {{ModShift, XK_Shift_L}, {ModControl, XK_Control_L}, {ModAlt, XK_Alt_L}};
    for (const auto &k : keys)
        if (mods & k.first)
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k.second), down, CurrentTime);
}

void XInput::pressKeysym(unsigned long keysym, unsigned mods)
{
    Display *dpy = D(dpy_);
    KeyCode code = XKeysymToKeycode(dpy, keysym);
    bool remapped = false;
    // On a layout where one key carries a and A, asking for A finds that key with a on level 0 and
    // A on level 1, so Shift is added to the caller's modifiers.
    if (code) {
        // A symbol on the key's shifted level needs Shift.
        if (XkbKeycodeToKeysym(dpy, code, 0, 0) != keysym
            && XkbKeycodeToKeysym(dpy, code, 0, 1) == keysym)
            mods |= ModShift;
    } else if (spareKeycode_) {
        // Both levels get the symbol, so the press gives the same character with or without Shift
        // held.
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(dpy, spareKeycode_, 2, both, 1);
        sync();
        pauseMs(30); // the client takes the mapping change before the press
        code = (KeyCode)spareKeycode_;
        remapped = true;
    }
    if (!code)
        return;
    modifiers(mods, true);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    modifiers(mods, false);
    sync();
    if (remapped) {
        // The client looks the key code up in its own copy of the mapping, so it gets time to
        // translate the press before the symbol is taken away. Clearing it leaves the code spare
        // for the next character.
        pauseMs(30);
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(dpy, spareKeycode_, 2, none, 1);
        sync();
    }
    pauseMs(8); // a typist's pace keeps the client's queue in order with its redraws
}

void XInput::key(const std::string &keysymName, unsigned mods)
{
    KeySym sym = XStringToKeysym(keysymName.c_str());
    if (sym != NoSymbol)
        pressKeysym(sym, mods);
}

void XInput::type(const std::string &utf8)
{
    for (uint32_t cp : codePoints(utf8)) {
        // Printable Latin-1 keysyms equal their code points; others are the code point with
        // 0x01000000 added, so U+20AC becomes 0x010020AC.
        KeySym sym = cp == '\n'                                       ? XK_Return
            : (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF) ? (KeySym)cp
                                                                      : (KeySym)(0x01000000 | cp);
        pressKeysym(sym, ModNone);
    }
}

void XInput::movePointer(int x, int y)
{
    XTestFakeMotionEvent(D(dpy_), DefaultScreen(D(dpy_)), x, y, CurrentTime);
    sync();
}

// Modifiers go down before the button and come up after it, so the press and the release must be
// given the same mods or a key stays held.
void XInput::button(int button, bool down, unsigned mods)
{
    if (down)
        modifiers(mods, true);
    XTestFakeButtonEvent(D(dpy_), (unsigned)button, down, CurrentTime);
    if (!down)
        modifiers(mods, false);
    sync();
}

void XInput::click(int x, int y, int button, unsigned mods)
{
    Display *dpy = D(dpy_);
    movePointer(x, y);
    pauseMs(10);
    modifiers(mods, true);
    XTestFakeButtonEvent(dpy, (unsigned)button, True, CurrentTime);
    sync();
    pauseMs(20);
    XTestFakeButtonEvent(dpy, (unsigned)button, False, CurrentTime);
    modifiers(mods, false);
    sync();
    pauseMs(10);
}

void XInput::drag(int x0, int y0, int x1, int y1)
{
    Display *dpy = D(dpy_);
    movePointer(x0, y0);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    sync();
    const int steps = 12;
    for (int i = 1; i <= steps; i++) {
        pauseMs(15);
        // Multiplying before dividing keeps the steps even and makes the last one land exactly on
        // the end point: from 100 to 160 the first step is 100 + 60 * 1 / 12 = 105 and the twelfth
        // is 160.
        movePointer(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    pauseMs(20);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    sync();
}

void XInput::wheel(int x, int y, int steps, unsigned mods)
{
    Display *dpy = D(dpy_);
    movePointer(x, y);
    modifiers(mods, true);
    // X reports wheel steps as clicks of button 4 for up and 5 for down; steps of -3 clicks button
    // 5 three times, and 0 clicks nothing.
    unsigned button = steps > 0 ? 4 : 5;
    for (int i = 0; i < (steps > 0 ? steps : -steps); i++) {
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
        sync();
        pauseMs(10);
    }
    modifiers(mods, false);
    sync();
}

ScreenImage XInput::grab(int x, int y, int width, int height)
{
    Display *dpy = D(dpy_);
    ScreenImage out;
    if (width <= 0) {
        x = y = 0;
        width = DisplayWidth(dpy, DefaultScreen(dpy));
        height = DisplayHeight(dpy, DefaultScreen(dpy));
    }
    // Reading from the root window gives what is visible, including other windows that overlap the
    // rectangle. A rectangle reaching beyond the screen is refused, and the picture returned is
    // then empty with width 0.
    XImage *image = XGetImage(
        dpy, DefaultRootWindow(dpy), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.x = x;
    out.y = y;
    out.width = width;
    out.height = height;
    out.pixels.resize((size_t)width * (size_t)height);
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
            out.pixels[(size_t)row * (size_t)width + (size_t)col]
                = 0xFF000000u | (uint32_t)(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

// Any changed pixel restarts the quiet period. A window that never rests ends the wait at the
// deadline, and the last picture is returned just the same.
ScreenImage XInput::waitStill(const WindowBox &box, int quietMs, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    ScreenImage last = grab(box);
    uint64_t sameSince = nowMs();
    while (nowMs() < deadline) {
        pauseMs(40);
        ScreenImage now = grab(box);
        if (now.pixels != last.pixels) {
            last = std::move(now);
            sameSince = nowMs();
        } else if (nowMs() - sameSince >= (uint64_t)quietMs) {
            break;
        }
    }
    return last;
}

bool XInput::waitDrawn(const WindowBox &box, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    for (;;) {
        ScreenImage now = grab(box);
        for (uint32_t pixel : now.pixels)
            if ((pixel & 0xFFFFFF) != 0) {
                // The difference is taken as signed so that a deadline already passed by 5 ms
                // gives -5, clamped to 0, instead of a huge wait; waitStill() then takes a single
                // picture.
                waitStill(box, 200, (int)std::max<int64_t>(0, (int64_t)(deadline - nowMs())));
                return true;
            }
        if (nowMs() >= deadline)
            return false;
        pauseMs(40);
    }
}

void XInput::sync()
{
    // False keeps events that have arrived in the queue instead of discarding them.
    XSync(D(dpy_), False);
}
