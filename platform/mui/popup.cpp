// Pop-up windows: borderless display windows above an owner window (cycle lists, menus, bubble
// help), the routing of their input, and the layer's delayed timer pushes.
#include <algorithm>
#include <vector>

#include "gadgets_private.h"

namespace {

// The open pop-ups, oldest first. GUI task only.
std::vector<MuiPopup *> g_open;

// Compares addresses without following the pointer, so it may be asked about a pop-up that has
// since been destroyed.
bool isOpenPopup(MuiPopup *popup)
{
    return std::find(g_open.begin(), g_open.end(), popup) != g_open.end();
}

} // namespace

MuiPopup::~MuiPopup()
{
    // Takes the pop-up out of g_open, which would otherwise keep a pointer to a dead object.
    close();
}

bool MuiPopup::open(
    Object *owner, LONG left, LONG top, LONG width, LONG height, bool capture, CONST_STRPTR title)
{
    // Opening again replaces the old window. Since this comes before the checks, a failed open
    // leaves the pop-up closed.
    close();
    const struct DisplayBackend *display = muiDisplay(_app(owner));
    if (!display || !muiWindowDisplay(owner) || width <= 0 || height <= 0)
        return false;
    LONG screenW = 0, screenH = 0;
    display->screenSize(&screenW, &screenH);
    // Shifts the pop-up back onto the screen: 200 wide at left 700 on a screen of 800 moves to
    // 600.
    left = clampLong(left, 0, screenW - width);
    top = clampLong(top, 0, screenH - height);
    bitmap_ = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR | BMF_DISPLAYABLE, nullptr);
    if (!bitmap_)
        return false;
    struct DisplayWindowSpec spec = {};
    spec.title = title;
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    // Equal minimum and maximum keep the window at one size.
    spec.minWidth = spec.maxWidth = width;
    spec.minHeight = spec.maxHeight = height;
    // The pop-up does not take activation, so keys usually reach the owner window and come here
    // through muiPopupOwnerEvent.
    spec.flags = DISPLAY_WINDOW_BORDERLESS | DISPLAY_WINDOW_POPUP | DISPLAY_WINDOW_NOACTIVATE;
    spec.userData = this;
    display_ = display->openWindow(&spec);
    if (!display_) {
        FreeBitMap(bitmap_);
        bitmap_ = nullptr;
        return false;
    }
    // InitRastPort resets the whole structure, so the bitmap is attached after it.
    InitRastPort(&rp_);
    rp_.BitMap = bitmap_;
    owner_ = owner;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    capture_ = capture;
    // Listed only once everything is set up. Adding at the end keeps the list oldest first, which
    // the backward walk in muiPopupOwnerEvent relies on.
    g_open.push_back(this);
    redraw();
    return true;
}

// May be called on a pop-up that is already closed or was never opened: there is then no list
// entry and no window to remove.
void MuiPopup::close()
{
    g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
    if (display_) {
        if (const struct DisplayBackend *display = DisplayCurrent())
            display->closeWindow(display_);
    }
    display_ = nullptr;
    // Freed after the display window that showed it has been closed.
    FreeBitMap(bitmap_);
    bitmap_ = nullptr;
    rp_.BitMap = nullptr;
    owner_ = nullptr;
}

void MuiPopup::redraw()
{
    if (!display_)
        return;
    paint(&rp_);
    // Rectangle limits are inclusive: a width of 200 ends at 199.
    struct Rectangle all = {0, 0, width_ - 1, height_ - 1};
    if (const struct DisplayBackend *display = DisplayCurrent())
        display->present(display_, bitmap_, &all);
}

// Gives input a message in the pop-up's own coordinates. Events from its own window already have
// them; those from the owner are converted by way of the screen.
bool MuiPopup::deliver(const struct IntuiMessage &im, bool fromOwner)
{
    struct IntuiMessage local = im;
    if (fromOwner) {
        LONG ownerLeft = 0, ownerTop = 0;
        if (!muiWindowScreenPos(owner_, &ownerLeft, &ownerTop))
            return false;
        // With the owner at 100 and the pop-up at 110, an owner x of 30 is 130 on the screen and
        // 20 here. Values below 0 or past the size lie outside the pop-up.
        local.MouseX = (WORD)(im.MouseX + ownerLeft - left_);
        local.MouseY = (WORD)(im.MouseY + ownerTop - top_);
    }
    return input(local);
}

bool muiPopupOwnerEvent(Object *window, const struct IntuiMessage &im)
{
    // Other classes, such as refresh or close events, are never claimed for a pop-up.
    if (im.Class != IDCMP_MOUSEBUTTONS && im.Class != IDCMP_MOUSEMOVE && im.Class != IDCMP_RAWKEY
        && im.Class != IDCMP_VANILLAKEY)
        return false;
    std::vector<MuiPopup *> open = g_open;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        MuiPopup *popup = *it;
        if (!isOpenPopup(popup) || popup->owner() != window)
            continue;
        // Only the newest capturing pop-up of the window is asked: it stands for the chain of
        // menus it belongs to.
        return popup->deliver(im, true);
    }
    // No pop-up belongs to this window, so the event stays unclaimed.
    return false;
}

// Returns true when the event was addressed to a pop-up's window, even if the pop-up made no use
// of it.
bool muiPopupDisplayEvent(const struct DisplayEvent &event)
{
    // Walking g_open itself works although input may change it, because each path after a match
    // returns without another step of the loop.
    for (MuiPopup *popup : g_open) {
        if (popup->display() != event.window)
            continue;
        // Fetched before deliver, since the pop-up cannot be asked once it may have closed.
        Object *owner = popup->owner();
        if (muiModalBlocks(owner))
            return true; // behind a requester, as its window is
        bool key = event.imClass == IDCMP_RAWKEY || event.imClass == IDCMP_VANILLAKEY;
        if (!key && event.imClass != IDCMP_MOUSEBUTTONS && event.imClass != IDCMP_MOUSEMOVE)
            return true;
        // The pop-up may close itself here; it is not touched afterwards.
        if (popup->deliver(muiMessageOf(event), false) || !key)
            return true;
        // A pop-up the screen gave the keyboard to (bubble help) hands keys to its owner.
        struct DisplayEvent forwarded = event;
        // Readdressed to the owner's display window; if the owner has none by now, the key is
        // dropped.
        forwarded.window = muiWindowDisplay(owner);
        forwarded.userData = owner;
        if (forwarded.window)
            muiWindowEvent(owner, forwarded);
        return true;
    }
    return false;
}

void muiPopupCloseAll(Object *window)
{
    // close erases from g_open, so the loop runs over a copy and checks that each pop-up is still
    // open before touching it.
    std::vector<MuiPopup *> open = g_open;
    for (MuiPopup *popup : open)
        if (isOpenPopup(popup) && popup->owner() == window)
            popup->close();
}

// On failure left and top keep what they held, so callers must test the result or preset them.
bool muiWindowScreenPos(Object *window, LONG *left, LONG *top)
{
    struct DisplayWindow *shown = muiWindowDisplay(window);
    const struct DisplayBackend *display = muiDisplay(_app(window));
    if (!shown || !display)
        return false;
    LONG width = 0, height = 0;
    display->windowBox(shown, left, top, &width, &height);
    return true;
}

void muiPopupFrame(struct RastPort *rp, LONG width, LONG height, ULONG background)
{
    // With PenMode off, FgColor takes a colour value instead of a pen number.
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, background);
    RectFill(rp, 0, 0, width - 1, height - 1);
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHINE));
    RectFill(rp, 0, 0, width - 1, 0);
    RectFill(rp, 0, 0, 0, height - 1);
    // The shadow is drawn after the shine and so wins the two shared corners: in a 10 by 10 frame,
    // (9,0) and (0,9) are shadow.
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHADOW));
    RectFill(rp, 0, height - 1, width - 1, height - 1);
    RectFill(rp, width - 1, 0, width - 1, height - 1);
}

// The window is given the node's address, so the node must stay in place until muiRemEventHandler.
// Callers keep the result as the flag that function expects.
bool muiAddEventHandler(
    Object *obj, struct IClass *cl, struct MUI_EventHandlerNode *node, ULONG events)
{
    *node = {};
    node->ehn_Object = obj;
    node->ehn_Class = cl;
    node->ehn_Events = events;
    if (!_win(obj))
        return false;
    DoMethod(_win(obj), MUIM_Window_AddEventHandler, node);
    return true;
}

void muiRemEventHandler(Object *obj, struct MUI_EventHandlerNode *node, bool *added)
{
    // Clearing the flag afterwards makes a repeated removal harmless, as does a handler that was
    // never added.
    if (*added && _win(obj))
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, node);
    *added = false;
}

bool muiPointOn(Object *obj, LONG x, LONG y)
{
    // Tests the visible part of the object, edges included; an object without a visible box is
    // never hit.
    struct Rectangle box;
    return muiVisibleBox(obj, &box) && x >= box.MinX && x <= box.MaxX && y >= box.MinY
        && y <= box.MaxY;
}

bool muiLayerTimer(Object *obj, ULONG millis, IPTR serial)
{
    Object *app = _app(obj);
    if (!app)
        return false;
    // Capped at 20 bits, so that the shift by 8 leaves the top four bits of the word free for
    // flags. The longest delay is 1048575 ms, about 17 minutes.
    ULONG delay = std::min<ULONG>(millis, 0xFFFFF);
    // The low bits give the number of words that follow, here the method and serial. A delay of
    // 500 contributes 500 * 256 = 128000.
    return DoMethod(app, MUIM_Application_PushMethod, obj, MUIV_PushMethod_Delay | (delay << 8) | 2,
               MUIM_Layer_Timer, serial)
        != 0;
}

void muiGadgetsWindowQuiet(Object *window)
{
    muiBubbleForget(window);
    muiDragForget(window);
    muiContextMenuForget(window);
    muiPopupCloseAll(window);
}

// Pop-ups are left alone here because they are owned by windows, not by single objects;
// muiGadgetsWindowQuiet closes them.
void muiGadgetsObjectLeaves(Object *obj)
{
    muiBubbleForget(obj);
    muiDragForget(obj);
    muiContextMenuForget(obj);
}
