// display: the screen the GUI shows its windows on, behind one small table of functions per
// backend. "headless" keeps windows as pixels in memory and takes injected input (tests);
// "sdl" shows real windows with SDL2. A window's contents are always a graphics BitMap drawn by
// the GUI; the backend only shows what it is given and reports the user's input as events in
// the shape of IntuiMessages.
//
// The backend is chosen once per process: DisplayUseBackend (tests), else the
// KORVANEST_DISPLAY setting, else "sdl". Every function of the table is for the GUI task only,
// except wake, which any task may call to end a waitEvent.
#pragma once

#include "platform/exec/types.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"

struct DisplayWindow; // a backend's window

enum : ULONG {
    DISPLAY_WINDOW_BORDERLESS = 1u << 0, // no title bar or frame (pop-ups, drag images)
    DISPLAY_WINDOW_POPUP = 1u << 1,      // stays above the others, not in the task bar
    DISPLAY_WINDOW_NOACTIVATE = 1u << 2, // does not take the keyboard when it opens
    DISPLAY_WINDOW_RESIZABLE = 1u << 3
};

// Where and how large a window opens; a position of DISPLAY_POSITION_CENTERED centres it.
enum : LONG { DISPLAY_POSITION_CENTERED = -0x7FFFFFFF };
struct DisplayWindowSpec {
    CONST_STRPTR title;
    LONG left, top;                                // screen position of the inner area
    LONG width, height;                            // inner size in pixels
    LONG minWidth, minHeight, maxWidth, maxHeight; // limits for the user's resizing
    ULONG flags;
    APTR userData; // handed back in every event of the window
};

// One input event. The fields follow IntuiMessage: imClass is an IDCMP_ class, code and
// qualifier as there, the pointer in window coordinates; for IDCMP_RAWKEY keyChar is the key's
// unshifted character (lower case, 0 for none); for IDCMP_VANILLAKEY code is the typed
// character's UCS-4 code (up to U+FFFF; ISO-8859-1 is its first 256). IDCMP_NEWSIZE carries the new
// inner size in width and height.
struct DisplayEvent {
    struct DisplayWindow *window;
    APTR userData; // the window's spec.userData
    ULONG imClass;
    UWORD code;
    UWORD qualifier;
    LONG mouseX, mouseY;
    ULONG seconds, micros;
    ULONG keyChar;
    LONG width, height;
};

struct DisplayBackend {
    CONST_STRPTR name;
    // Connects to the screen; FALSE when it cannot (no X server for sdl).
    BOOL (*open)(void);
    void (*close)(void);
    // The usable size of the screen.
    void (*screenSize)(LONG *width, LONG *height);
    // Opens a window showing nothing yet; NULL when it cannot.
    struct DisplayWindow *(*openWindow)(const struct DisplayWindowSpec *spec);
    void (*closeWindow)(struct DisplayWindow *window);
    void (*setTitle)(struct DisplayWindow *window, CONST_STRPTR title);
    // Shows the rectangle (window coordinates, inclusive) of the bitmap, which has the window's
    // size. Only what is presented becomes visible.
    void (*present)(
        struct DisplayWindow *window, const struct BitMap *bitmap, const struct Rectangle *rect);
    // Changes the inner size (the GUI asks for it; no IDCMP_NEWSIZE is reported for it).
    void (*resizeWindow)(struct DisplayWindow *window, LONG width, LONG height);
    // Moves the inner area's top-left corner to a screen position (the GUI asks for it).
    void (*moveWindow)(struct DisplayWindow *window, LONG left, LONG top);
    // The window's inner box on the screen as it is now.
    void (*windowBox)(
        struct DisplayWindow *window, LONG *left, LONG *top, LONG *width, LONG *height);
    // Shows the busy pointer over the window while sleeping.
    void (*setBusy)(struct DisplayWindow *window, BOOL busy);
    // Takes the next queued event; FALSE when there is none. Never blocks.
    BOOL (*nextEvent)(struct DisplayEvent *event);
    // Blocks until a new event comes in (one that was not there when the last wait ended), wake
    // is called or timeoutMillis pass (-1: no limit). A wake that came before the call ends the
    // next wait at once. Events already queued do not end it, so that a task that waits for
    // something else while input waits for the GUI sleeps all the same.
    void (*waitEvent)(LONG timeoutMillis);
    // Ends a waitEvent, now or the next one. Any task.
    void (*wake)(void);
    // The clipboard's text, UTF-8. write replaces it; FALSE when it cannot. read answers a copy
    // (free with free), or NULL when the clipboard holds no text.
    BOOL (*writeClipboard)(CONST_STRPTR text);
    STRPTR (*readClipboard)(void);
    // Shows the bitmap's pixels as the window's icon (the bitmap stays the caller's); NULL
    // takes it away.
    void (*setIcon)(struct DisplayWindow *window, const struct BitMap *icon);
};

// Forces the backend by name ("headless", "sdl") before the first DisplayOpen; tests use it so
// that the KORVANEST_DISPLAY setting cannot move them onto a real screen.
void DisplayUseBackend(CONST_STRPTR name);
// Opens the chosen backend (shared: each DisplayOpen needs a DisplayClose); NULL when the name
// is unknown or the backend cannot start. GUI task only.
const struct DisplayBackend *DisplayOpen(void);
void DisplayClose(void);
// The open backend, or NULL. Any task (only wake may be called from other tasks).
const struct DisplayBackend *DisplayCurrent(void);

// Writes the bitmap as an 8-bit RGBA PNG file (a dos path). FALSE when the file cannot be
// written. Any task.
BOOL DisplaySaveBitMapPNG(const struct BitMap *bitmap, CONST_STRPTR path);

// The backends' tables.
extern const struct DisplayBackend g_headlessDisplay;
extern const struct DisplayBackend g_sdlDisplay;
