// The headless display: windows are pixel buffers in memory, input comes from the test
// interface of headless.h. The GUI task waits on a condition variable that injections and
// wakes signal, so it sleeps without polling.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "display_private.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"

namespace {

// The headless window behind the display's opaque handle. Each backend keeps a type of its own,
// so that the handle never names two different records.
struct HeadlessWindow {
    std::string title;
    LONG left = 0, top = 0, width = 0, height = 0;
    ULONG flags = 0;
    APTR userData = nullptr;
    // Rows are packed without padding, so pixel (x, y) is at y * width + x. resizePixels changes
    // the buffer and the size together to keep this true.
    std::vector<ULONG> pixels; // what was presented, width x height
    bool busy = false;
    // Running total of pixels presented; an area shown twice counts twice.
    ULONG presented = 0;
    // Where the last pointer event left the pointer. Keys, text, close and resize events report
    // this position.
    LONG pointerX = 0, pointerY = 0;
    LONG iconWidth = 0, iconHeight = 0; // 0: no icon
};

const LONG kScreenWidth = 1920;
const LONG kScreenHeight = 1080;

// Not recursive: a function that takes it must not call another that does. The helpers isOpen and
// queue therefore rely on the caller's lock.
std::mutex g_lock; // guards everything below
std::condition_variable g_changed;
// The windows now open, oldest first. The list owns them, and a handle counts as valid only while
// it is in here.
std::vector<HeadlessWindow *> g_windows;
std::deque<struct DisplayEvent> g_events;
// Set by a wake and cleared when a wait ends, so a wake that comes before the wait is not lost.
bool g_woken = false;
// Events queued so far, and how many a wait has seen: a wait ends for new input only, so that
// a task waiting for something else while input is queued does not spin.
uint64_t g_arrivals = 0;
uint64_t g_seen = 0;
// The in-process clipboard of the headless screen.
bool g_hasClip = false;
std::string g_clip;

HeadlessWindow *own(struct DisplayWindow *window)
{
    return reinterpret_cast<HeadlessWindow *>(window);
}

struct DisplayWindow *handle(HeadlessWindow *window)
{
    return reinterpret_cast<struct DisplayWindow *>(window);
}

// Compares the pointer without following it, so a handle whose window has been deleted can still
// be tested. Call with the lock held, and keep holding it while the window is used.
bool isOpen(HeadlessWindow *window)
{
    return window && std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

// Queues an event for a window that is still open; called with the lock held.
void queue(HeadlessWindow *window, ULONG imClass, UWORD code, UWORD qualifier, LONG x, LONG y,
    ULONG keyChar = 0)
{
    if (!isOpen(window))
        return;
    struct DisplayEvent event = {};
    event.window = handle(window);
    event.userData = window->userData;
    event.imClass = imClass;
    event.code = code;
    event.qualifier = qualifier;
    event.mouseX = x;
    event.mouseY = y;
    event.keyChar = keyChar;
    displayTimestamp(&event.seconds, &event.micros);
    g_events.push_back(event);
    // Counts up even if the event is later dropped with its window; the waits compare totals, not
    // the queue's length.
    g_arrivals++;
    g_changed.notify_all();
}

// Keeps the overlapping top-left part and fills the rest with 0. Going from 4 x 3 to 6 x 2, pixel
// (1, 1) moves from index 5 to index 7, and the third row is lost. The window's old size is needed
// for the copy, so it is replaced last. For a window already in the list, call with the lock held.
void resizePixels(HeadlessWindow *window, LONG width, LONG height)
{
    std::vector<ULONG> pixels((size_t)std::max<LONG>(width, 0) * std::max<LONG>(height, 0), 0);
    for (LONG y = 0; y < std::min(height, window->height); y++)
        for (LONG x = 0; x < std::min(width, window->width); x++)
            pixels[(size_t)y * width + x] = window->pixels[(size_t)y * window->width + x];
    window->pixels.swap(pixels);
    window->width = width;
    window->height = height;
}

BOOL headlessOpen(void)
{
    return TRUE;
}

// Deletes the windows that are still open, so their handles fail isOpen from then on. The
// clipboard's text is kept.
void headlessClose(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (HeadlessWindow *window : g_windows)
        delete window;
    g_windows.clear();
    g_events.clear();
}

void headlessScreenSize(LONG *width, LONG *height)
{
    *width = kScreenWidth;
    *height = kScreenHeight;
}

struct DisplayWindow *headlessOpenWindow(const struct DisplayWindowSpec *spec)
{
    if (!spec || spec->width <= 0 || spec->height <= 0)
        return nullptr;
    HeadlessWindow *window = new HeadlessWindow();
    window->title = spec->title ? spec->title : "";
    window->flags = spec->flags;
    window->userData = spec->userData;
    // An 800 x 600 window centred on the screen opens at (560, 240). One larger than the screen
    // gets a negative position.
    window->left
        = spec->left == DISPLAY_POSITION_CENTERED ? (kScreenWidth - spec->width) / 2 : spec->left;
    window->top
        = spec->top == DISPLAY_POSITION_CENTERED ? (kScreenHeight - spec->height) / 2 : spec->top;
    // The new window starts at 0 x 0, so nothing is copied and all its pixels are 0. No lock is
    // needed yet, because no other task can reach the window before it is in the list.
    resizePixels(window, spec->width, spec->height);
    std::lock_guard<std::mutex> guard(g_lock);
    g_windows.push_back(window);
    return handle(window);
}

void headlessCloseWindow(struct DisplayWindow *shown)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window))
        return;
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), window));
    // Events still queued for the window go with it; otherwise the GUI would receive a handle and
    // userData of a window that no longer exists.
    g_events.erase(std::remove_if(g_events.begin(), g_events.end(),
                       [&](const struct DisplayEvent &e) { return e.window == shown; }),
        g_events.end());
    delete window;
}

void headlessSetTitle(struct DisplayWindow *shown, CONST_STRPTR title)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window))
        window->title = title ? title : "";
}

// Copies the rectangle out of the bitmap, so later drawing into the bitmap stays unseen until it
// is presented again.
void headlessPresent(
    struct DisplayWindow *shown, const struct BitMap *bitmap, const struct Rectangle *rect)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window) || !bitmap || !rect)
        return;
    LONG x0 = std::max<LONG>(rect->MinX, 0), y0 = std::max<LONG>(rect->MinY, 0);
    // MaxX and MaxY are inclusive, hence the - 1 on the sizes. A rectangle from 0 to 99 on a
    // window 80 wide ends at 79. The bitmap's size limits it as well, since the two can differ
    // after a resize.
    LONG x1 = std::min({rect->MaxX, window->width - 1, (LONG)bitmap->bm_Width - 1});
    LONG y1 = std::min({rect->MaxY, window->height - 1, (LONG)bitmap->bm_Height - 1});
    for (LONG y = y0; y <= y1; y++) {
        // bm_BytesPerRow is in bytes, so the row is found through a byte pointer before it is read
        // as words.
        const ULONG *src = (const ULONG *)((const UBYTE *)bitmap->bm_Pixels
            + (size_t)y * bitmap->bm_BytesPerRow);
        std::copy(
            src + x0, src + x1 + 1, window->pixels.begin() + (ptrdiff_t)y * window->width + x0);
    }
    // Both spans are tested because two negative ones would multiply to a positive count. A
    // rectangle from (0, 0) to (9, 4) adds 50.
    if (x1 >= x0 && y1 >= y0)
        window->presented += (ULONG)((x1 - x0 + 1) * (y1 - y0 + 1));
}

void headlessResizeWindow(struct DisplayWindow *shown, LONG width, LONG height)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window) && width > 0 && height > 0)
        resizePixels(window, width, height);
}

void headlessMoveWindow(struct DisplayWindow *shown, LONG left, LONG top)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window)) {
        window->left = left;
        window->top = top;
    }
}

// For a window that is not open the four results are left as they were, so the caller should set
// them beforehand.
void headlessWindowBox(
    struct DisplayWindow *shown, LONG *left, LONG *top, LONG *width, LONG *height)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window))
        return;
    *left = window->left;
    *top = window->top;
    *width = window->width;
    *height = window->height;
}

void headlessSetBusy(struct DisplayWindow *shown, BOOL busy)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window))
        window->busy = busy != FALSE;
}

BOOL headlessNextEvent(struct DisplayEvent *event)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_events.empty())
        return FALSE;
    *event = g_events.front();
    g_events.pop_front();
    return TRUE;
}

// Waits for a wake or for an arrival not yet seen. With 3 arrivals, all seen, it sleeps even if
// one of them is still queued, and the fourth ends it. The caller must therefore empty the queue
// with nextEvent before it waits. The predicate is checked again after each notification, so a
// spurious wake-up does not end the wait.
void headlessWaitEvent(LONG timeoutMillis)
{
    std::unique_lock<std::mutex> guard(g_lock);
    auto ready = [] { return g_woken || g_arrivals != g_seen; };
    if (timeoutMillis < 0)
        g_changed.wait(guard, ready);
    else
        g_changed.wait_for(guard, std::chrono::milliseconds(timeoutMillis), ready);
    // Also done after a timeout. Everything that arrived up to now counts as seen, and several
    // wakes before this point end one wait only.
    g_woken = false;
    g_seen = g_arrivals;
}

void headlessWake(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_woken = true;
    g_changed.notify_all();
}

BOOL headlessWriteClipboard(CONST_STRPTR text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_hasClip = text != nullptr;
    g_clip = text ? text : "";
    return TRUE;
}

STRPTR headlessReadClipboard(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The copy is made under the lock, so a later write cannot change what the caller got.
    return g_hasClip ? strdup(g_clip.c_str()) : nullptr;
}

void headlessSetIcon(struct DisplayWindow *shown, const struct BitMap *icon)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window))
        return;
    // Only the icon's size is kept, not its pixels; that is what HeadlessWindowIcon reports.
    window->iconWidth = icon ? (LONG)icon->bm_Width : 0;
    window->iconHeight = icon ? (LONG)icon->bm_Height : 0;
}

} // namespace

// The entries are matched by position, so they must stay in the order of DisplayBackend's members.
const struct DisplayBackend g_headlessDisplay = {
    "headless",
    headlessOpen,
    headlessClose,
    headlessScreenSize,
    headlessOpenWindow,
    headlessCloseWindow,
    headlessSetTitle,
    headlessPresent,
    headlessResizeWindow,
    headlessMoveWindow,
    headlessWindowBox,
    headlessSetBusy,
    headlessNextEvent,
    headlessWaitEvent,
    headlessWake,
    headlessWriteClipboard,
    headlessReadClipboard,
    headlessSetIcon,
};

// With several windows of the same title, the one opened first is found.
struct DisplayWindow *HeadlessFindWindow(CONST_STRPTR title)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (HeadlessWindow *window : g_windows) {
        if (title && window->title == title)
            return handle(window);
    }
    return nullptr;
}

ULONG HeadlessWindowCount(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return (ULONG)g_windows.size();
}

// The text belongs to the window: it is valid only until the title is changed or the window is
// closed. NULL when the window is not open.
CONST_STRPTR HeadlessWindowTitle(struct DisplayWindow *shown)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    return isOpen(window) ? window->title.c_str() : nullptr;
}

void HeadlessWindowBox(
    struct DisplayWindow *shown, LONG *left, LONG *top, LONG *width, LONG *height)
{
    // Takes no lock here, because the backend function takes it itself.
    headlessWindowBox(shown, left, top, width, height);
}

BOOL HeadlessWindowBusy(struct DisplayWindow *shown)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    return isOpen(window) && window->busy ? TRUE : FALSE;
}

// FALSE, with width and height untouched, when the window is not open or has no icon.
BOOL HeadlessWindowIcon(struct DisplayWindow *shown, LONG *width, LONG *height)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window) || window->iconWidth <= 0)
        return FALSE;
    *width = window->iconWidth;
    *height = window->iconHeight;
    return TRUE;
}

// A pointer event: the pointer moves there, then the event is queued. Any task.
static void pointerEvent(
    struct DisplayWindow *shown, LONG x, LONG y, ULONG imClass, UWORD code, UWORD qualifier)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window))
        return;
    window->pointerX = x;
    window->pointerY = y;
    queue(window, imClass, code, qualifier, x, y);
}

void HeadlessInjectButton(struct DisplayWindow *shown, LONG x, LONG y, UWORD code, UWORD qualifier)
{
    pointerEvent(shown, x, y, IDCMP_MOUSEBUTTONS, code, qualifier);
}

void HeadlessInjectMove(struct DisplayWindow *shown, LONG x, LONG y, UWORD qualifier)
{
    pointerEvent(shown, x, y, IDCMP_MOUSEMOVE, IECODE_NOBUTTON, qualifier);
}

// The press carries the left button's qualifier and the release does not. Each takes the lock on
// its own, so an event from another task can fall between them.
void HeadlessInjectClick(struct DisplayWindow *shown, LONG x, LONG y, UWORD qualifier)
{
    HeadlessInjectButton(shown, x, y, SELECTDOWN, qualifier | IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(shown, x, y, SELECTUP, qualifier);
}

void HeadlessInjectKey(struct DisplayWindow *shown, UWORD rawCode, UWORD qualifier, ULONG keyChar)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window))
        queue(
            window, IDCMP_RAWKEY, rawCode, qualifier, window->pointerX, window->pointerY, keyChar);
}

// The release is the same raw code with IECODE_UP_PREFIX set, and it carries the same keyChar as
// the press.
void HeadlessInjectKeyStroke(
    struct DisplayWindow *shown, UWORD rawCode, UWORD qualifier, ULONG keyChar)
{
    HeadlessInjectKey(shown, rawCode, qualifier, keyChar);
    HeadlessInjectKey(shown, (UWORD)(rawCode | IECODE_UP_PREFIX), qualifier, keyChar);
}

// A wheel step is reported as a raw key with keyChar 0, not as a button. It moves the pointer like
// the other pointer events, and no release follows.
void HeadlessInjectWheel(struct DisplayWindow *shown, LONG x, LONG y, BOOL up, UWORD qualifier)
{
    pointerEvent(shown, x, y, IDCMP_RAWKEY, up ? NM_WHEEL_UP : NM_WHEEL_DOWN, qualifier);
}

void HeadlessInjectText(struct DisplayWindow *shown, CONST_STRPTR text)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window) || !text)
        return;
    // One event per character, all queued under a single lock, so nothing else gets in between.
    // The UTF-8 text "é" is two bytes but queues one event, with code 0xE9.
    for (UWORD code : displayTypedCodes(text))
        queue(window, IDCMP_VANILLAKEY, code, 0, window->pointerX, window->pointerY);
}

void HeadlessInjectClose(struct DisplayWindow *shown)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (isOpen(window))
        queue(window, IDCMP_CLOSEWINDOW, 0, 0, window->pointerX, window->pointerY);
}

// Acts as the user's own resizing: the pixels change first, then the event tells the GUI.
// headlessResizeWindow changes the pixels without an event. The window's minimum and maximum sizes
// are not applied here.
void HeadlessInjectResize(struct DisplayWindow *shown, LONG width, LONG height)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window) || width <= 0 || height <= 0)
        return;
    resizePixels(window, width, height);
    queue(window, IDCMP_NEWSIZE, 0, 0, window->pointerX, window->pointerY);
    // queue has no parameters for the size, so it is filled in afterwards. The last event is
    // surely this one: the window was found open and the lock has been held since.
    g_events.back().width = width;
    g_events.back().height = height;
}

// Answers the pixel as last presented. 0 also stands for a closed window, a point outside it and a
// pixel nothing was presented to, so a test cannot tell these apart by the result.
ULONG HeadlessReadPixel(struct DisplayWindow *shown, LONG x, LONG y)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window) || x < 0 || y < 0 || x >= window->width || y >= window->height)
        return 0;
    return window->pixels[(size_t)y * window->width + x];
}

// Reading and resetting happen under one lock, so no present between the two goes uncounted.
ULONG HeadlessPresentedPixels(struct DisplayWindow *shown, BOOL reset)
{
    HeadlessWindow *window = own(shown);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!isOpen(window))
        return 0;
    ULONG count = window->presented;
    if (reset)
        window->presented = 0;
    return count;
}

BOOL HeadlessSavePNG(struct DisplayWindow *shown, CONST_STRPTR path)
{
    HeadlessWindow *window = own(shown);
    std::vector<ULONG> pixels;
    LONG width = 0, height = 0;
    {
        // The pixels and their size are copied together under the lock, so they match. The file is
        // written after it is released, and other tasks need not wait for the disk.
        std::lock_guard<std::mutex> guard(g_lock);
        if (!isOpen(window) || !path)
            return FALSE;
        pixels = window->pixels;
        width = window->width;
        height = window->height;
    }
    std::string host = HostPath(path);
    // The stride equals the width because the rows are packed.
    return displayWritePNG(pixels.data(), (ULONG)width, (ULONG)height, (ULONG)width, host.c_str())
        ? TRUE
        : FALSE;
}
