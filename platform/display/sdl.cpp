// The SDL2 display: each window is an SDL window with a streaming texture holding the GUI's
// bitmap; SDL events become IntuiMessage-shaped events with the system's raw key codes. The GUI
// task blocks in SDL_WaitEventTimeout; other tasks wake it by pushing a user event.
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "display_private.h"

namespace {

// The SDL window behind the display's opaque handle (each backend has a type of its own).
struct SdlWindow {
    // Both window and renderer are set in a handle that sdlOpenWindow returns, so the other
    // functions check only the handle itself.
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    // Null until the first sdlPresent; redraw does nothing before that.
    SDL_Texture *texture = nullptr;
    // The size of the bitmap the texture was made for, which can differ from the window's size
    // during a resize. sdlPresent compares it to decide when a new texture is needed.
    LONG textureWidth = 0, textureHeight = 0;
    // The opener's pointer, copied into each event that baseEvent makes for this window.
    APTR userData = nullptr;
    bool busy = false;
};

// A plain cast, so a null handle stays null and callers test the result. It holds only for handles
// that came from this backend's sdlOpenWindow.
SdlWindow *own(struct DisplayWindow *window)
{
    return reinterpret_cast<SdlWindow *>(window);
}

struct DisplayWindow *handle(SdlWindow *window)
{
    return reinterpret_cast<struct DisplayWindow *>(window);
}

// The name under which sdlOpenWindow attaches the SdlWindow to its SDL window; windowOf looks it
// up and sdlCloseWindow clears it, so they must use the same key.
const char *kWindowKey = "korvanest";

// The event type registered by sdlOpen. (Uint32)-1 means there is none, and sdlWake then posts
// nothing.
Uint32 g_wakeEvent = (Uint32)-1;
std::deque<struct DisplayEvent> g_pending; // translated events not yet taken (GUI task only)
SDL_Cursor *g_waitCursor = nullptr;
std::mutex g_wakeLock; // guards g_wakeEvent against a wake racing the close
// One wake event in SDL's queue is enough; a burst of signals must not fill the queue.
std::atomic<bool> g_wakePending {false};

// The system's raw key code of an SDL scancode; 0xFFFF for keys it has none for.
UWORD rawKeyOf(SDL_Scancode code)
{
    // SDL numbers the digit keys 1 to 9 and then 0, as they lie on the keyboard, so the 0 key is
    // the tenth and gives RAWKEY_1 + 9.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return (UWORD)(RAWKEY_1 + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return (UWORD)(RAWKEY_F1 + (code - SDL_SCANCODE_F1));
    // SDL's letter scancodes run alphabetically, while the raw codes run along the keyboard rows.
    // The place of a letter in its row string is its offset from the row's first key: 'w' is at 1
    // in kRowQ and gives RAWKEY_Q + 1. Scancodes name key positions of a US layout, so the result
    // does not depend on the user's keymap.
    static const char kRowQ[] = "qwertyuiop";
    static const char kRowA[] = "asdfghjkl";
    static const char kRowZ[] = "zxcvbnm";
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        char letter = (char)('a' + (code - SDL_SCANCODE_A));
        if (const char *p = strchr(kRowQ, letter))
            return (UWORD)(RAWKEY_Q + (p - kRowQ));
        if (const char *p = strchr(kRowA, letter))
            return (UWORD)(RAWKEY_A + (p - kRowA));
        if (const char *p = strchr(kRowZ, letter))
            return (UWORD)(RAWKEY_Z + (p - kRowZ));
    }
    switch (code) {
    case SDL_SCANCODE_GRAVE:
        return RAWKEY_TILDE;
    case SDL_SCANCODE_MINUS:
        return RAWKEY_MINUS;
    case SDL_SCANCODE_EQUALS:
        return RAWKEY_EQUAL;
    case SDL_SCANCODE_BACKSLASH:
        return RAWKEY_BACKSLASH;
    case SDL_SCANCODE_LEFTBRACKET:
        return RAWKEY_LBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET:
        return RAWKEY_RBRACKET;
    case SDL_SCANCODE_SEMICOLON:
        return RAWKEY_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE:
        return RAWKEY_QUOTE;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return RAWKEY_LESSGREATER;
    case SDL_SCANCODE_COMMA:
        return RAWKEY_COMMA;
    case SDL_SCANCODE_PERIOD:
        return RAWKEY_PERIOD;
    case SDL_SCANCODE_SLASH:
        return RAWKEY_SLASH;
    case SDL_SCANCODE_SPACE:
        return RAWKEY_SPACE;
    case SDL_SCANCODE_BACKSPACE:
        return RAWKEY_BACKSPACE;
    case SDL_SCANCODE_TAB:
        return RAWKEY_TAB;
    case SDL_SCANCODE_KP_ENTER:
        return RAWKEY_KP_ENTER;
    case SDL_SCANCODE_RETURN:
        return RAWKEY_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return RAWKEY_ESCAPE;
    case SDL_SCANCODE_DELETE:
        return RAWKEY_DELETE;
    case SDL_SCANCODE_INSERT:
        return RAWKEY_INSERT;
    case SDL_SCANCODE_PAGEUP:
        return RAWKEY_PAGEUP;
    case SDL_SCANCODE_PAGEDOWN:
        return RAWKEY_PAGEDOWN;
    case SDL_SCANCODE_UP:
        return RAWKEY_UP;
    case SDL_SCANCODE_DOWN:
        return RAWKEY_DOWN;
    case SDL_SCANCODE_RIGHT:
        return RAWKEY_RIGHT;
    case SDL_SCANCODE_LEFT:
        return RAWKEY_LEFT;
    case SDL_SCANCODE_HOME:
        return RAWKEY_HOME;
    case SDL_SCANCODE_END:
        return RAWKEY_END;
    case SDL_SCANCODE_HELP:
        return RAWKEY_HELP;
    case SDL_SCANCODE_KP_0:
        return RAWKEY_KP_0;
    case SDL_SCANCODE_KP_1:
        return RAWKEY_KP_1;
    case SDL_SCANCODE_KP_2:
        return RAWKEY_KP_2;
    case SDL_SCANCODE_KP_3:
        return RAWKEY_KP_3;
    case SDL_SCANCODE_KP_4:
        return RAWKEY_KP_4;
    case SDL_SCANCODE_KP_5:
        return RAWKEY_KP_5;
    case SDL_SCANCODE_KP_6:
        return RAWKEY_KP_6;
    case SDL_SCANCODE_KP_7:
        return RAWKEY_KP_7;
    case SDL_SCANCODE_KP_8:
        return RAWKEY_KP_8;
    case SDL_SCANCODE_KP_9:
        return RAWKEY_KP_9;
    case SDL_SCANCODE_KP_PERIOD:
        return RAWKEY_KP_DECIMAL;
    case SDL_SCANCODE_KP_MINUS:
        return RAWKEY_KP_MINUS;
    case SDL_SCANCODE_KP_PLUS:
        return RAWKEY_KP_PLUS;
    case SDL_SCANCODE_KP_DIVIDE:
        return RAWKEY_KP_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return RAWKEY_KP_MULTIPLY;
    case SDL_SCANCODE_LSHIFT:
        return RAWKEY_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return RAWKEY_RSHIFT;
    case SDL_SCANCODE_CAPSLOCK:
        return RAWKEY_CAPSLOCK;
    // Both control keys share one raw code, just as KMOD_CTRL in qualifierOf covers both sides;
    // shift, Alt and the GUI keys keep left and right apart.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return RAWKEY_CONTROL;
    case SDL_SCANCODE_LALT:
        return RAWKEY_LALT;
    case SDL_SCANCODE_RALT:
        return RAWKEY_RALT;
    case SDL_SCANCODE_LGUI:
        return RAWKEY_LAMIGA;
    case SDL_SCANCODE_RGUI:
        return RAWKEY_RAMIGA;
    default:
        return 0xFFFF;
    }
}

// Builds the qualifier word from SDL's modifier mask and mouse button mask. The caller supplies
// both, so a key event can pass the modifiers recorded with it instead of the current ones.
UWORD qualifierOf(SDL_Keymod mod, Uint32 buttons)
{
    UWORD q = 0;
    if (mod & KMOD_LSHIFT)
        q |= IEQUALIFIER_LSHIFT;
    if (mod & KMOD_RSHIFT)
        q |= IEQUALIFIER_RSHIFT;
    if (mod & KMOD_CAPS)
        q |= IEQUALIFIER_CAPSLOCK;
    if (mod & KMOD_CTRL)
        q |= IEQUALIFIER_CONTROL;
    if (mod & KMOD_LALT)
        q |= IEQUALIFIER_LALT;
    if (mod & KMOD_RALT)
        q |= IEQUALIFIER_RALT;
    if (mod & KMOD_LGUI)
        q |= IEQUALIFIER_LCOMMAND;
    if (mod & KMOD_RGUI)
        q |= IEQUALIFIER_RCOMMAND;
    if (buttons & SDL_BUTTON_LMASK)
        q |= IEQUALIFIER_LEFTBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        q |= IEQUALIFIER_MIDBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        q |= IEQUALIFIER_RBUTTON;
    return q;
}

// Null when the ID belongs to no living SDL window, or to one without our data. SDL's queue can
// still hold events of a window that has been closed, so translate drops an event when this
// returns null.
SdlWindow *windowOf(Uint32 windowID)
{
    SDL_Window *window = SDL_GetWindowFromID(windowID);
    return window ? (SdlWindow *)SDL_GetWindowData(window, kWindowKey) : nullptr;
}

// Draws the whole texture even after a small update, because a renderer's back buffer need not
// keep its contents after a present. With null rectangles the copy fills the window, so a texture
// of another size is stretched until the next sdlPresent replaces it.
void redraw(SdlWindow *window)
{
    if (!window->texture)
        return;
    SDL_RenderClear(window->renderer);
    SDL_RenderCopy(window->renderer, window->texture, nullptr, nullptr);
    SDL_RenderPresent(window->renderer);
}

// An event for the window with the pointer's current position and the current qualifiers.
struct DisplayEvent baseEvent(SdlWindow *window, ULONG imClass)
{
    struct DisplayEvent event = {};
    int x = 0, y = 0;
    // SDL's present state, not the state when the SDL event was queued. Mouse button and motion
    // events therefore overwrite the position with their own, and key events overwrite the
    // qualifier.
    Uint32 buttons = SDL_GetMouseState(&x, &y);
    event.window = handle(window);
    event.userData = window->userData;
    event.imClass = imClass;
    event.mouseX = x;
    event.mouseY = y;
    event.qualifier = qualifierOf(SDL_GetModState(), buttons);
    displayTimestamp(&event.seconds, &event.micros);
    return event;
}

// Turns one SDL event into zero or more of ours, appended to g_pending.
void translate(const SDL_Event &sdl)
{
    // Tested apart from the switch because the type is known only at run time and cannot be a case
    // label. Clearing the flag lets the next sdlWake push a new event.
    if (sdl.type == g_wakeEvent) {
        g_wakePending = false;
        return;
    }
    switch (sdl.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        SdlWindow *window = windowOf(sdl.button.windowID);
        if (!window)
            return;
        // Buttons other than these three get code 0 and are dropped.
        UWORD code = sdl.button.button == SDL_BUTTON_LEFT ? SELECTDOWN
            : sdl.button.button == SDL_BUTTON_RIGHT       ? MENUDOWN
            : sdl.button.button == SDL_BUTTON_MIDDLE      ? MIDDLEDOWN
                                                          : 0;
        if (!code)
            return;
        struct DisplayEvent event = baseEvent(window, IDCMP_MOUSEBUTTONS);
        // A release is the press code with IECODE_UP_PREFIX added, the same rule as for raw keys
        // below.
        event.code = (UWORD)(sdl.type == SDL_MOUSEBUTTONUP ? code | IECODE_UP_PREFIX : code);
        event.mouseX = sdl.button.x;
        event.mouseY = sdl.button.y;
        g_pending.push_back(event);
        return;
    }
    case SDL_MOUSEMOTION: {
        SdlWindow *window = windowOf(sdl.motion.windowID);
        if (!window)
            return;
        struct DisplayEvent event = baseEvent(window, IDCMP_MOUSEMOVE);
        event.code = IECODE_NOBUTTON;
        event.mouseX = sdl.motion.x;
        event.mouseY = sdl.motion.y;
        g_pending.push_back(event);
        return;
    }
    case SDL_MOUSEWHEEL: {
        SdlWindow *window = windowOf(sdl.wheel.windowID);
        if (!window || sdl.wheel.y == 0)
            return;
        // SDL reports a flipped direction when the system has reversed the scrolling; negating
        // undoes that. Each step becomes an event of its own, as a raw key press without a
        // release: y = -2 in the normal direction gives two NM_WHEEL_DOWN events.
        int steps = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdl.wheel.y : sdl.wheel.y;
        for (int i = 0; i < std::abs(steps); i++) {
            struct DisplayEvent event = baseEvent(window, IDCMP_RAWKEY);
            event.code = steps > 0 ? NM_WHEEL_UP : NM_WHEEL_DOWN;
            g_pending.push_back(event);
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SdlWindow *window = windowOf(sdl.key.windowID);
        UWORD raw = rawKeyOf(sdl.key.keysym.scancode);
        // 0xFFFF marks a key without a raw code. Such a key is dropped here, but text it types can
        // still arrive through SDL_TEXTINPUT.
        if (!window || raw == 0xFFFF)
            return;
        struct DisplayEvent event = baseEvent(window, IDCMP_RAWKEY);
        event.code = (UWORD)(sdl.type == SDL_KEYUP ? raw | IECODE_UP_PREFIX : raw);
        // The modifiers stored in the key event are those at the time of the key, so a Shift
        // released before the event is handled still counts. The mouse buttons are the current
        // ones.
        event.qualifier
            = qualifierOf((SDL_Keymod)sdl.key.keysym.mod, SDL_GetMouseState(nullptr, nullptr));
        if (sdl.key.repeat)
            event.qualifier |= IEQUALIFIER_REPEAT;
        SDL_Keycode sym = sdl.key.keysym.sym;
        // Only printable ASCII goes into keyChar; for other keys, such as the arrows, it stays 0.
        // SDL's key symbol follows the user's layout but not Shift, so Shift with the A key gives
        // 'a'.
        if (sym >= 0x20 && sym < 0x7F)
            event.keyChar = (ULONG)sym;
        g_pending.push_back(event);
        return;
    }
    // Text comes separately from the key events: typing a letter normally yields an IDCMP_RAWKEY
    // from the key and an IDCMP_VANILLAKEY from here. One SDL event may carry several characters,
    // and each becomes an event.
    case SDL_TEXTINPUT: {
        SdlWindow *window = windowOf(sdl.text.windowID);
        if (!window)
            return;
        // UTF-8 in: each character goes on, the string gadget takes what the local set holds.
        for (UWORD code : displayTypedCodes(sdl.text.text)) {
            struct DisplayEvent event = baseEvent(window, IDCMP_VANILLAKEY);
            event.code = code;
            g_pending.push_back(event);
        }
        return;
    }
    case SDL_WINDOWEVENT: {
        SdlWindow *window = windowOf(sdl.window.windowID);
        if (!window)
            return;
        switch (sdl.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            g_pending.push_back(baseEvent(window, IDCMP_CLOSEWINDOW));
            return;
        // SDL sends this for sizes set by the program as well as by the user, so a size change
        // made through sdlResizeWindow also comes back as IDCMP_NEWSIZE.
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            struct DisplayEvent event = baseEvent(window, IDCMP_NEWSIZE);
            event.width = sdl.window.data1;
            event.height = sdl.window.data2;
            g_pending.push_back(event);
            return;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            g_pending.push_back(baseEvent(window, IDCMP_ACTIVEWINDOW));
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            g_pending.push_back(baseEvent(window, IDCMP_INACTIVEWINDOW));
            return;
        case SDL_WINDOWEVENT_EXPOSED:
            redraw(window); // the texture still holds the window's pixels
            return;
        default:
            return;
        }
    }
    default:
        return;
    }
}

BOOL sdlOpen(void)
{
    // The hints must be in place before the video subsystem starts, since SDL reads them while it
    // sets up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // Ctrl-C stays exec's
    // Otherwise SDL asks an X11 window manager to suspend desktop compositing for its windows.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return FALSE;
    // Without a screen SDL falls back to drivers that show nothing; windows nobody can see are
    // no display, unless such a driver was asked for by name.
    const char *driver = SDL_GetCurrentVideoDriver();
    // The hint also picks up the environment variable and may list several drivers separated by
    // commas, hence strstr rather than an exact comparison. With "x11,dummy" a fall back to dummy
    // is accepted.
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"))
        && !(asked && strstr(asked, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(g_wakeLock);
        // On failure SDL returns (Uint32)-1, the same value that means no wake event here.
        g_wakeEvent = SDL_RegisterEvents(1);
    }
    // SDL_TEXTINPUT events arrive only while text input is on.
    SDL_StartTextInput();
    // May be null when the platform has no such cursor; sdlSetBusy then keeps the default one.
    g_waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    return TRUE;
}

void sdlClose(void)
{
    {
        // The type goes first and under the lock: a sdlWake in another task has either finished
        // its push or finds no type and returns, so it does not push while SDL shuts down.
        std::lock_guard<std::mutex> guard(g_wakeLock);
        g_wakeEvent = (Uint32)-1;
    }
    // A wake still in SDL's queue will not reach translate any more. If the flag stayed set,
    // sdlWake would take it for a pending wake after the next sdlOpen and push nothing.
    g_wakePending = false;
    g_pending.clear();
    if (g_waitCursor)
        SDL_FreeCursor(g_waitCursor);
    g_waitCursor = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The usable area of the first display, without parts the system reserves such as a taskbar, or
// 1024 by 768 when SDL cannot tell.
void sdlScreenSize(LONG *width, LONG *height)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) {
        *width = 1024;
        *height = 768;
        return;
    }
    *width = bounds.w;
    *height = bounds.h;
}

struct DisplayWindow *sdlOpenWindow(const struct DisplayWindowSpec *spec)
{
    if (!spec || spec->width <= 0 || spec->height <= 0)
        return nullptr;
    // The window starts hidden so that its renderer, size limits and activation hint are settled
    // before the user sees it.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (spec->flags & DISPLAY_WINDOW_BORDERLESS)
        flags |= SDL_WINDOW_BORDERLESS;
    if (spec->flags & DISPLAY_WINDOW_POPUP)
        flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    if (spec->flags & DISPLAY_WINDOW_RESIZABLE)
        flags |= SDL_WINDOW_RESIZABLE;
    int x = spec->left == DISPLAY_POSITION_CENTERED ? (int)SDL_WINDOWPOS_CENTERED : spec->left;
    int y = spec->top == DISPLAY_POSITION_CENTERED ? (int)SDL_WINDOWPOS_CENTERED : spec->top;
    SdlWindow *window = new SdlWindow();
    window->userData = spec->userData;
    window->window
        = SDL_CreateWindow(spec->title ? spec->title : "", x, y, spec->width, spec->height, flags);
    if (!window->window) {
        delete window;
        return nullptr;
    }
    window->renderer = SDL_CreateRenderer(window->window, -1, 0);
    // The first call lets SDL choose a driver; the software renderer is the fallback where none of
    // those works. If both fail, the SDL window and our record are released before returning null.
    if (!window->renderer)
        window->renderer = SDL_CreateRenderer(window->window, -1, SDL_RENDERER_SOFTWARE);
    if (!window->renderer) {
        SDL_DestroyWindow(window->window);
        delete window;
        return nullptr;
    }
    // From here on windowOf finds the record, so events for this window are no longer dropped.
    SDL_SetWindowData(window->window, kWindowKey, window);
    // A limit applies only when both of its dimensions are positive; otherwise that bound is left
    // unset.
    if (spec->minWidth > 0 && spec->minHeight > 0)
        SDL_SetWindowMinimumSize(window->window, spec->minWidth, spec->minHeight);
    if (spec->maxWidth > 0 && spec->maxHeight > 0)
        SDL_SetWindowMaximumSize(window->window, spec->maxWidth, spec->maxHeight);
    // Pop-ups leave the keyboard where it is, where the window manager allows.
    bool quiet = (spec->flags & DISPLAY_WINDOW_NOACTIVATE) != 0;
    // The hint is global to SDL and is read when a window is shown, so it is set just around
    // SDL_ShowWindow and put back for the windows that follow.
    if (quiet)
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_ShowWindow(window->window);
    if (quiet)
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    return handle(window);
}

void sdlCloseWindow(struct DisplayWindow *shown)
{
    SdlWindow *window = own(shown);
    if (!window)
        return;
    // Events already translated carry this handle and its userData; left in the queue,
    // sdlNextEvent would hand out a pointer to a deleted window.
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                        [&](const struct DisplayEvent &e) { return e.window == shown; }),
        g_pending.end());
    // The texture belongs to the renderer and must go first, as destroying the renderer frees its
    // textures too. The SDL window goes after the renderer that draws into it.
    if (window->texture)
        SDL_DestroyTexture(window->texture);
    SDL_DestroyRenderer(window->renderer);
    SDL_SetWindowData(window->window, kWindowKey, nullptr);
    SDL_DestroyWindow(window->window);
    delete window;
}

void sdlSetTitle(struct DisplayWindow *shown, CONST_STRPTR title)
{
    SdlWindow *window = own(shown);
    if (window)
        SDL_SetWindowTitle(window->window, title ? title : "");
}

// Copies the changed part of the bitmap into the texture and shows the result. The rectangle's
// maximum edges are inclusive, and parts outside the bitmap are clipped away.
void sdlPresent(
    struct DisplayWindow *shown, const struct BitMap *bitmap, const struct Rectangle *rect)
{
    SdlWindow *window = own(shown);
    if (!window || !bitmap || !rect)
        return;
    // A new or resized bitmap needs a new texture, whose contents start undefined, so the whole
    // bitmap is uploaded and rect is ignored. If creation fails the texture stays null, and the
    // next call tries again whatever the recorded size.
    if (!window->texture || window->textureWidth != (LONG)bitmap->bm_Width
        || window->textureHeight != (LONG)bitmap->bm_Height) {
        if (window->texture)
            SDL_DestroyTexture(window->texture);
        window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_ARGB8888,
            SDL_TEXTUREACCESS_STREAMING, (int)bitmap->bm_Width, (int)bitmap->bm_Height);
        window->textureWidth = (LONG)bitmap->bm_Width;
        window->textureHeight = (LONG)bitmap->bm_Height;
        if (!window->texture)
            return;
        SDL_UpdateTexture(window->texture, nullptr, bitmap->bm_Pixels, (int)bitmap->bm_BytesPerRow);
    } else {
        LONG x0 = std::max<LONG>(rect->MinX, 0), y0 = std::max<LONG>(rect->MinY, 0);
        LONG x1 = std::min<LONG>(rect->MaxX, (LONG)bitmap->bm_Width - 1);
        LONG y1 = std::min<LONG>(rect->MaxY, (LONG)bitmap->bm_Height - 1);
        if (x1 < x0 || y1 < y0)
            return;
        // Inclusive edges need the + 1: MinX -5 and MaxX 9 clip to 0 and 9, a width of 10.
        SDL_Rect area = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        // The source must point at the area's first pixel, while the pitch stays that of the full
        // bitmap row. With 400 bytes per row, x0 = 10 and y0 = 2 start at byte 840.
        const UBYTE *src = (const UBYTE *)bitmap->bm_Pixels + (size_t)y0 * bitmap->bm_BytesPerRow
            + (size_t)x0 * 4;
        SDL_UpdateTexture(window->texture, &area, src, (int)bitmap->bm_BytesPerRow);
    }
    redraw(window);
}

void sdlResizeWindow(struct DisplayWindow *shown, LONG width, LONG height)
{
    SdlWindow *window = own(shown);
    if (window && width > 0 && height > 0)
        SDL_SetWindowSize(window->window, width, height);
}

void sdlMoveWindow(struct DisplayWindow *shown, LONG left, LONG top)
{
    SdlWindow *window = own(shown);
    if (window)
        SDL_SetWindowPosition(window->window, left, top);
}

// For a null handle the four results are left as they were.
void sdlWindowBox(struct DisplayWindow *shown, LONG *left, LONG *top, LONG *width, LONG *height)
{
    SdlWindow *window = own(shown);
    if (!window)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    *left = x;
    *top = y;
    *width = w;
    *height = h;
}

void sdlSetBusy(struct DisplayWindow *shown, BOOL busy)
{
    SdlWindow *window = own(shown);
    if (!window)
        return;
    window->busy = busy != FALSE;
    // SDL has one active cursor for all its windows, so the latest call decides the shape shown.
    SDL_SetCursor(window->busy && g_waitCursor ? g_waitCursor : SDL_GetDefaultCursor());
}

// Takes the oldest translated event without blocking. SDL events are pulled only while g_pending
// is empty; the loop goes on past those that translate to nothing, and the rest of one that gives
// several waits for later calls.
BOOL sdlNextEvent(struct DisplayEvent *event)
{
    SDL_Event sdl;
    while (g_pending.empty() && SDL_PollEvent(&sdl))
        translate(sdl);
    if (g_pending.empty())
        return FALSE;
    *event = g_pending.front();
    g_pending.pop_front();
    return TRUE;
}

void sdlWaitEvent(LONG timeoutMillis)
{
    // Events already translated do not end the wait: only new ones do (see waitEvent).
    SDL_Event sdl;
    // A negative timeout waits without limit. One SDL event ends the wait even if it translates to
    // nothing, as a wake does, so a return does not mean that sdlNextEvent has something to
    // deliver.
    int got = timeoutMillis < 0 ? SDL_WaitEvent(&sdl) : SDL_WaitEventTimeout(&sdl, timeoutMillis);
    if (got)
        translate(sdl);
}

// Callable from other tasks, as SDL_PushEvent is thread-safe. The exchange lets only the first of
// several wakes push an event, until translate clears the flag; testing the type first keeps the
// flag untouched while the display is closed.
void sdlWake(void)
{
    std::lock_guard<std::mutex> guard(g_wakeLock);
    if (g_wakeEvent == (Uint32)-1 || g_wakePending.exchange(true))
        return;
    SDL_Event sdl = {};
    sdl.type = g_wakeEvent;
    SDL_PushEvent(&sdl);
}

BOOL sdlWriteClipboard(CONST_STRPTR text)
{
    return SDL_SetClipboardText(text ? text : "") == 0 ? TRUE : FALSE;
}

STRPTR sdlReadClipboard(void)
{
    if (!SDL_HasClipboardText())
        return nullptr;
    char *text = SDL_GetClipboardText();
    if (!text)
        return nullptr;
    // SDL's text must be released with SDL_free, so the caller gets a strdup copy that it releases
    // with free.
    STRPTR copy = strdup(text);
    SDL_free(text);
    return copy;
}

void sdlSetIcon(struct DisplayWindow *shown, const struct BitMap *icon)
{
    SdlWindow *window = own(shown);
    if (!window || !icon || !icon->bm_Pixels)
        return;
    // The bitmap's 0xAARRGGBB words are SDL's ARGB8888; the surface only borrows them.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->bm_Pixels, (int)icon->bm_Width,
        (int)icon->bm_Height, 32, (int)icon->bm_BytesPerRow, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    SDL_SetWindowIcon(window->window, surface);
    // SDL_SetWindowIcon makes its own copy, so the surface can go at once; freeing it leaves the
    // borrowed bitmap pixels alone.
    SDL_FreeSurface(surface);
}

} // namespace

// The entries are matched by position, so their order must follow the members of DisplayBackend.
// Swapping two with the same signature, such as sdlResizeWindow and sdlMoveWindow, would still
// compile.
const struct DisplayBackend g_sdlDisplay = {
    "sdl",
    sdlOpen,
    sdlClose,
    sdlScreenSize,
    sdlOpenWindow,
    sdlCloseWindow,
    sdlSetTitle,
    sdlPresent,
    sdlResizeWindow,
    sdlMoveWindow,
    sdlWindowBox,
    sdlSetBusy,
    sdlNextEvent,
    sdlWaitEvent,
    sdlWake,
    sdlWriteClipboard,
    sdlReadClipboard,
    sdlSetIcon,
};
