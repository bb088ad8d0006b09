// The headless display's test interface: find windows, inject input into them and read back
// what the GUI presented. Injection may come from any task and wakes a waiting GUI task; events
// are stamped with the current time and, for keys and text, the last pointer position.
#pragma once

#include "platform/display/display.h"

// The open window with that title (the first one), or NULL.
struct DisplayWindow *HeadlessFindWindow(CONST_STRPTR title);
// The number of open windows.
ULONG HeadlessWindowCount(void);
// The window's title, box and busy state as the GUI last set them.
CONST_STRPTR HeadlessWindowTitle(struct DisplayWindow *window);
void HeadlessWindowBox(
    struct DisplayWindow *window, LONG *left, LONG *top, LONG *width, LONG *height);
BOOL HeadlessWindowBusy(struct DisplayWindow *window);
// TRUE when the GUI gave the window an icon; its size goes to width and height.
BOOL HeadlessWindowIcon(struct DisplayWindow *window, LONG *width, LONG *height);

// Mouse buttons (SELECTDOWN, SELECTUP, MENUDOWN, ...) and moves at window coordinates.
void HeadlessInjectButton(
    struct DisplayWindow *window, LONG x, LONG y, UWORD code, UWORD qualifier);
void HeadlessInjectMove(struct DisplayWindow *window, LONG x, LONG y, UWORD qualifier);
// A press and release of a left-button click.
void HeadlessInjectClick(struct DisplayWindow *window, LONG x, LONG y, UWORD qualifier);
// One raw key event: the code with IECODE_UP_PREFIX for a release; keyChar as the key's
// unshifted character (0 for none).
void HeadlessInjectKey(struct DisplayWindow *window, UWORD rawCode, UWORD qualifier, ULONG keyChar);
// A key press and its release.
void HeadlessInjectKeyStroke(
    struct DisplayWindow *window, UWORD rawCode, UWORD qualifier, ULONG keyChar);
// One wheel step at the pointer position (raw codes NM_WHEEL_UP / NM_WHEEL_DOWN).
void HeadlessInjectWheel(struct DisplayWindow *window, LONG x, LONG y, BOOL up, UWORD qualifier);
// Typed text: one IDCMP_VANILLAKEY per character of UTF-8 text (up to U+FFFF), or per byte of
// text that is not UTF-8 (ISO-8859-1).
void HeadlessInjectText(struct DisplayWindow *window, CONST_STRPTR text);
// The close gadget, and a resize by the user (the window takes the new size at once).
void HeadlessInjectClose(struct DisplayWindow *window);
void HeadlessInjectResize(struct DisplayWindow *window, LONG width, LONG height);

// The presented pixel (0xAARRGGBB), 0 outside the window.
ULONG HeadlessReadPixel(struct DisplayWindow *window, LONG x, LONG y);
// The number of pixels presented since the window opened or the count was last reset: how much
// of the window the GUI redrew.
ULONG HeadlessPresentedPixels(struct DisplayWindow *window, BOOL reset);
// Saves what the window shows as a PNG file (a dos path); FALSE on failure.
BOOL HeadlessSavePNG(struct DisplayWindow *window, CONST_STRPTR path);
