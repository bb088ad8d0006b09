// Window: a root object shown in a display window. Opening sets the tree up, sizes the window
// from the root's needs (or the position kept under the window's ID), lays it out, shows and
// draws it; closing takes it down again and keeps the position. Changes relayout once when the
// last open group change ends; what was drawn reaches the display at each flush.
#include <algorithm>
#include <new>

#include "gadgets_private.h"
#include "platform/graphics/drawing.h"
#include "platform/icon/icon.h"
#include "window_private.h"

// Keeps one WindowInstance per window: attributes land in it through the dispatcher, and
// openWindow turns the stored requests into a display window, a bitmap of its inner size and the
// render info the tree works with. The tree draws into that bitmap through w->rp; muiDamage merges
// what changed into one rectangle, and muiWindowFlush hands both to the display. When an open
// window changes size, the tree is hidden, windowResize swaps the bitmap, and windowLayoutAndDraw
// lays out, shows and draws again. The root must be set up before its sizes are asked, and hidden
// before it is cleaned up. The display handle and the bitmap exist only while w->open is set, so
// the code that uses them tests it first.
const ULONG g_muiWindowDataSize = sizeof(WindowInstance);

namespace {

// Null as long as the window belongs to no application, so callers test the result before each
// use.
const struct DisplayBackend *displayOf(Object *obj)
{
    return _app(obj) ? muiDisplay(_app(obj)) : nullptr;
}

// The window's limits from its root's sizes, kept on the screen.
void computeLimits(Object *obj, WindowInstance *w)
{
    // Reads the sizes the last muiAskMinMax left in the root; both callers ask again just before,
    // or the limits would describe older contents.
    struct MUI_MinMax &mm = muiAreaData(w->root)->mad_MinMax;
    // These bounds stand when there is no display to ask.
    LONG screenW = 4096, screenH = 4096;
    if (const struct DisplayBackend *display = displayOf(obj))
        display->screenSize(&screenW, &screenH);
    // The screen wins over the contents: a root that needs 2000 pixels on a screen 1024 wide gives
    // a minimum of 1024.
    w->minWidth = std::min(mm.MinWidth + 2 * kWindowMargin, screenW);
    w->minHeight = std::min(mm.MinHeight + 2 * kWindowMargin, screenH);
    // The outer max keeps the upper limit from falling below the lower one, so that clampLong gets
    // a proper range later, even from a root whose maximum is smaller than its minimum.
    w->maxWidth = std::max(w->minWidth, std::min(mm.MaxWidth + 2 * kWindowMargin, screenW));
    w->maxHeight = std::max(w->minHeight, std::min(mm.MaxHeight + 2 * kWindowMargin, screenH));
}

// A kept place may come from a larger screen than this one: the window goes where all of it can
// be seen, or at least its top left corner when it is larger than the screen.
void keepOnScreen(
    const struct DisplayBackend *display, LONG width, LONG height, LONG *left, LONG *top)
{
    // On a screen 800 wide, a window 300 wide kept at 1500 moves to 500; one 1000 wide has only
    // the range 0 to 0 and goes to 0. A display that reports no size leaves the position alone.
    LONG screenW = 0, screenH = 0;
    display->screenSize(&screenW, &screenH);
    if (screenW <= 0 || screenH <= 0)
        return;
    *left = clampLong(*left, 0, std::max<LONG>(0, screenW - width));
    *top = clampLong(*top, 0, std::max<LONG>(0, screenH - height));
}

// Needs the display handle and the application, so it has to run before either is gone. A window
// with ID 0 has no key to be remembered under.
void saveBox(Object *obj, WindowInstance *w)
{
    const struct DisplayBackend *display = displayOf(obj);
    if (!w->id || !display || !w->display || !_app(obj))
        return;
    struct MuiWindowBox box = {};
    // The display is asked, not w->win: the edges in w->win are filled in when the window opens or
    // takes a box, and say nothing of a later move by the user.
    display->windowBox(w->display, &box.left, &box.top, &box.width, &box.height);
    muiAppSetWindowBox(_app(obj), w->id, box);
}

// Does nothing on a closed window, so that disposing, disconnecting and removing the root can all
// call it without asking first.
void closeWindow(Object *obj, WindowInstance *w)
{
    if (!w->open)
        return;
    // Gadget activity, the kept box and the active object are dealt with first, while the tree is
    // still shown and the display window still exists.
    muiGadgetsWindowQuiet(obj);
    saveBox(obj, w);
    windowSetActive(obj, w, nullptr);
    // The reverse of opening: Hide undoes Show, Cleanup undoes Setup. Both run while the render
    // info, its rastport and the bitmap are still valid, since objects may need them to let go of
    // what they hold.
    DoMethod(w->root, MUIM_Hide);
    DoMethod(w->root, MUIM_Cleanup);
    if (const struct DisplayBackend *display = displayOf(obj))
        display->closeWindow(w->display);
    w->display = nullptr;
    // Freed after the display window, which was given this bitmap to present. The rastport's
    // pointer is cleared too, so that it does not outlive the memory.
    FreeBitMap(w->bitmap);
    w->bitmap = nullptr;
    w->rp.BitMap = nullptr;
    w->ri.mri_Window = nullptr;
    w->win = {};
    w->open = false;
    w->pressedObject = nullptr;
    // A group change may still be open here. Its end will find no open window and count nothing
    // down, so a count left over would hold back every relayout after the next opening.
    w->changeCount = 0;
    w->relayoutPending = false;
    w->damaged = false;
}

// True also when the window was open already. A failure after Setup undoes what was done so far,
// so that opening can be tried again.
bool openWindow(Object *obj, WindowInstance *w)
{
    if (w->open)
        return true;
    const struct DisplayBackend *display = displayOf(obj);
    // The root has to be an area object, because its sizes are read straight from the area data
    // below.
    if (!display || !w->root || !muiIsArea(w->root))
        return false;
    // The rastport gets its bitmap only after the display window is open, so Setup and the size
    // query may measure but not draw.
    InitRastPort(&w->rp);
    w->ri = {obj, muiPens(), nullptr, &w->rp, 0};
    if (!DoMethod(w->root, MUIM_Setup, &w->ri))
        return false;
    // Only after Setup, in which objects get what they measure with, such as the render info
    // passed there.
    muiAskMinMax(w->root);
    computeLimits(obj, w);

    struct MUI_MinMax &mm = muiAreaData(w->root)->mad_MinMax;
    // A request of 0 or less means none was made: the root's default size plus a margin on both
    // sides is taken.
    LONG width = w->reqWidth > 0 ? w->reqWidth : mm.DefWidth + 2 * kWindowMargin;
    LONG height = w->reqHeight > 0 ? w->reqHeight : mm.DefHeight + 2 * kWindowMargin;
    LONG left
        = w->reqLeft == MUIV_Window_LeftEdge_Centered ? DISPLAY_POSITION_CENTERED : w->reqLeft;
    LONG top = w->reqTop == MUIV_Window_TopEdge_Centered ? DISPLAY_POSITION_CENTERED : w->reqTop;
    struct MuiWindowBox kept;
    // A kept box replaces the requested position and size altogether. It is filled in only when
    // the call succeeds, hence the flag.
    bool wasKept = w->id && muiAppWindowBox(_app(obj), w->id, &kept);
    if (wasKept) {
        left = kept.left;
        top = kept.top;
        width = kept.width;
        height = kept.height;
    }
    // A kept or requested size may not suit the contents of today: with limits of 200 to 400, a
    // kept width of 150 opens at 200.
    width = clampLong(width, w->minWidth, w->maxWidth);
    height = clampLong(height, w->minHeight, w->maxHeight);
    // Only for a kept box. The centring value is a marker, not a coordinate, and clamping would
    // turn it into a place.
    if (wasKept)
        keepOnScreen(display, width, height, &left, &top);

    // Made before the display window, so that a lack of memory is noticed before anything appears
    // on the screen.
    w->bitmap = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR | BMF_DISPLAYABLE, nullptr);
    struct DisplayWindowSpec spec = {};
    spec.title = w->title.c_str();
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    spec.minWidth = w->minWidth;
    spec.minHeight = w->minHeight;
    spec.maxWidth = w->maxWidth;
    spec.maxHeight = w->maxHeight;
    // One direction with room is enough: a fixed width of 200 with heights from 100 to 500 is
    // still resizable.
    spec.flags = (w->maxWidth > w->minWidth || w->maxHeight > w->minHeight)
        ? (ULONG)DISPLAY_WINDOW_RESIZABLE
        : 0u;
    spec.userData = obj;
    w->display = w->bitmap ? display->openWindow(&spec) : nullptr;
    if (!w->display) {
        FreeBitMap(w->bitmap);
        w->bitmap = nullptr;
        // The root was set up but never shown, so Cleanup is due and Hide is not.
        DoMethod(w->root, MUIM_Cleanup);
        return false;
    }
    w->rp.BitMap = w->bitmap;
    w->win.Width = width;
    w->win.Height = height;
    // Fetches where the window really came up, as left and top may have been the centring marker.
    // The size goes to the locals, no longer used, so that w->win keeps the size of the bitmap.
    display->windowBox(w->display, &w->win.LeftEdge, &w->win.TopEdge, &width, &height);
    w->win.RPort = &w->rp;
    // Points into w->title's own storage and must be set again whenever that string changes.
    w->win.Title = (STRPTR)w->title.c_str();
    w->win.UserData = obj;
    w->win.Display = w->display;
    w->ri.mri_Window = &w->win;
    // Set before the calls below: the icon, the busy state and the flush all pass over a window
    // that is not open.
    w->open = true;
    muiWindowShowIcon(obj);
    windowLayoutAndDraw(obj, w);
    muiWindowUpdateBusy(obj);
    // Drawing has only filled the bitmap and marked the damage; this puts the first picture on the
    // display.
    muiWindowFlush(obj);
    return true;
}

// Ends without a flush: the new picture waits in the bitmap for the next one.
void relayout(Object *obj, WindowInstance *w)
{
    if (!w->open)
        return;
    DoMethod(w->root, MUIM_Hide);
    muiAskMinMax(w->root);
    computeLimits(obj, w);
    // The present size stays unless the new limits rule it out: a window 300 wide grows to 350
    // when its contents now need that, but does not shrink when they need less.
    LONG width = clampLong(w->win.Width, w->minWidth, w->maxWidth);
    LONG height = clampLong(w->win.Height, w->minHeight, w->maxHeight);
    if (width != w->win.Width || height != w->win.Height) {
        if (const struct DisplayBackend *display = displayOf(obj))
            display->resizeWindow(w->display, width, height);
        windowResize(obj, w, width, height);
    }
    // Lays out in w->win's size, which windowResize changes only together with the bitmap; if no
    // new bitmap could be had, the tree is fitted into the old one.
    windowLayoutAndDraw(obj, w);
}

// Sleeps nest: after two sleeps, one wake leaves the window asleep. A wake too many is ignored.
void setSleep(Object *obj, WindowInstance *w, bool sleep)
{
    if (sleep)
        w->sleepCount++;
    else if (w->sleepCount > 0)
        w->sleepCount--;
    muiWindowUpdateBusy(obj);
}

IPTR windowNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *tags = msg->ops_AttrList;
    struct TagItem *rootTag = FindTagItem(MUIA_Window_RootObject, tags);
    // A root tag with null data means making the contents failed, and the window fails with it. A
    // window without any root tag is accepted.
    if (rootTag && !rootTag->ti_Data)
        return 0; // a window without the contents it was given
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made) {
        // The root belongs to the window from the call on, even when the window cannot be made, so
        // the caller must not dispose of it in that case.
        if (rootTag)
            DisposeObject((Object *)rootTag->ti_Data);
        return 0;
    }
    muiNotifyData(made)->mnd_Flags |= MUI_NF_WINDOW;
    muiNotifyData(made)->mnd_Window = made;
    // Instance data is raw memory to the class system: the members with constructors are built
    // here, and windowDispose has to destroy them by hand.
    WindowInstance *w = new (INST_DATA(g_muiWindowClass, made)) WindowInstance();
    if (CONST_STRPTR title = (CONST_STRPTR)GetTagData(MUIA_Window_Title, 0, tags))
        w->title = title;
    if (CONST_STRPTR title = (CONST_STRPTR)GetTagData(MUIA_Window_ScreenTitle, 0, tags))
        w->screenTitle = title;
    w->id = (ULONG)GetTagData(MUIA_Window_ID, 0, tags);
    w->reqLeft
        = (LONG)GetTagData(MUIA_Window_LeftEdge, (IPTR)(SIPTR)MUIV_Window_LeftEdge_Centered, tags);
    w->reqTop
        = (LONG)GetTagData(MUIA_Window_TopEdge, (IPTR)(SIPTR)MUIV_Window_TopEdge_Centered, tags);
    w->reqWidth = (LONG)GetTagData(MUIA_Window_Width, 0, tags);
    w->reqHeight = (LONG)GetTagData(MUIA_Window_Height, 0, tags);
    w->defaultObject = (Object *)GetTagData(MUIA_Window_DefaultObject, 0, tags);
    w->root = rootTag ? (Object *)rootTag->ti_Data : nullptr;
    // Comes last, so that the tree meets a window whose data is complete.
    if (w->root)
        DoMethod(w->root, MUIM_ConnectParent, made);
    return (IPTR)made;
}

IPTR windowDispose(struct IClass *cl, Object *obj, Msg msg)
{
    WindowInstance *w = windowData(obj);
    // Closing sends Hide and Cleanup to the root, so it has to come before the root is disposed
    // of.
    closeWindow(obj, w);
    if (w->root) {
        DoMethod(w->root, MUIM_DisconnectParent);
        DisposeObject(w->root);
        w->root = nullptr;
    }
    // From here on the instance may not be touched; the superclass gets the object only after
    // this.
    w->~WindowInstance();
    return DoSuperMethodA(cl, obj, msg);
}

IPTR windowSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    WindowInstance *w = windowData(obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    // Tags act in list order, so a title placed before the open tag is already there when the
    // window opens. The superclass sees the list afterwards, with the values changed here.
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Window_Open:
            if (tag->ti_Data)
                openWindow(obj, w);
            else
                closeWindow(obj, w);
            tag->ti_Data = w->open; // listeners learn what happened
            break;
        case MUIA_Window_Title:
            w->title = tag->ti_Data ? (CONST_STRPTR)tag->ti_Data : "";
            // Assigning may have moved the string's storage, so the pointer is taken anew.
            w->win.Title = (STRPTR)w->title.c_str();
            if (w->open && displayOf(obj))
                displayOf(obj)->setTitle(w->display, w->title.c_str());
            break;
        case MUIA_Window_ScreenTitle:
            w->screenTitle = tag->ti_Data ? (CONST_STRPTR)tag->ti_Data : "";
            break;
        case MUIA_Window_Sleep:
            setSleep(obj, w, tag->ti_Data != 0);
            break;
        case MUIA_Window_DefaultObject:
            w->defaultObject = (Object *)tag->ti_Data;
            break;
        case MUIA_Window_ActiveObject: {
            // Next and Prev travel in the place of an object pointer, so they are sorted out
            // before the value is used as an object.
            LONG special = (LONG)(SIPTR)tag->ti_Data;
            if (special == MUIV_Window_ActiveObject_Next
                || special == MUIV_Window_ActiveObject_Prev)
                muiWindowCycle(obj, special == MUIV_Window_ActiveObject_Next);
            else
                windowSetActive(obj, w, (Object *)tag->ti_Data);
            break;
        }
        default:
            break;
        }
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR windowGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    WindowInstance *w = windowData(obj);
    IPTR *store = msg->opg_Storage;
    switch (msg->opg_AttrID) {
    case MUIA_Window_Open:
        *store = w->open;
        return TRUE;
    // Holds no state: reading it gives FALSE at any time.
    case MUIA_Window_CloseRequest:
        *store = FALSE;
        return TRUE;
    // The pointer leads into the window's own string and is good only until the title is set again
    // or the window goes.
    case MUIA_Window_Title:
        *store = (IPTR)w->title.c_str();
        return TRUE;
    case MUIA_Window_ScreenTitle:
        *store = (IPTR)w->screenTitle.c_str();
        return TRUE;
    case MUIA_Window_ID:
        *store = w->id;
        return TRUE;
    case MUIA_Window_RootObject:
        *store = (IPTR)w->root;
        return TRUE;
    // Counts the window's own sleeps only; an application that sleeps shows in the busy state, not
    // here.
    case MUIA_Window_Sleep:
        *store = w->sleepCount > 0;
        return TRUE;
    case MUIA_Window_DefaultObject:
        *store = (IPTR)w->defaultObject;
        return TRUE;
    case MUIA_Window_ActiveObject:
        *store = (IPTR)w->activeObject;
        return TRUE;
    // The four box attributes give the real value while open and the request while closed, which
    // may then be the centring marker or, for a size, 0.
    case MUIA_Window_LeftEdge:
        *store = (IPTR)(SIPTR)(w->open ? w->win.LeftEdge : w->reqLeft);
        return TRUE;
    case MUIA_Window_TopEdge:
        *store = (IPTR)(SIPTR)(w->open ? w->win.TopEdge : w->reqTop);
        return TRUE;
    case MUIA_Window_Width:
        *store = (IPTR)(SIPTR)(w->open ? w->win.Width : w->reqWidth);
        return TRUE;
    case MUIA_Window_Height:
        *store = (IPTR)(SIPTR)(w->open ? w->win.Height : w->reqHeight);
        return TRUE;
    case MUIA_Window_Window:
        *store = (IPTR)(w->open ? &w->win : nullptr);
        return TRUE;
    case MUIA_Window_Activate:
        *store = w->active;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Keeps the list sorted from high to low priority, equals in the order they came: a new 0 among 5,
// 0, 0, -1 goes just before the -1. Only the pointer is stored, so the node must stay alive until
// it is removed. Null and a node already listed change nothing.
IPTR windowAddHandler(WindowInstance *w, struct MUI_EventHandlerNode *node)
{
    if (!node || std::find(w->handlers.begin(), w->handlers.end(), node) != w->handlers.end())
        return 0;
    auto at = std::find_if(
        w->handlers.begin(), w->handlers.end(), [&](struct MUI_EventHandlerNode *other) {
            return other->ehn_Priority < node->ehn_Priority;
        });
    w->handlers.insert(at, node);
    return 0;
}

// A node that is not in the list is passed over.
IPTR windowRemHandler(WindowInstance *w, struct MUI_EventHandlerNode *node)
{
    w->handlers.erase(std::remove(w->handlers.begin(), w->handlers.end(), node), w->handlers.end());
    return 0;
}

IPTR windowConnect(struct IClass *cl, Object *obj, Msg msg)
{
    WindowInstance *w = windowData(obj);
    // Has to precede the superclass: closing still needs the application, to reach the display and
    // to keep the box.
    if (msg->MethodID == MUIM_DisconnectParent)
        closeWindow(obj, w);
    IPTR result = DoSuperMethodA(cl, obj, msg);
    // Sent on both connecting and disconnecting: the root stays the window's child either way, and
    // connecting it again lets the tree follow what changed above the window.
    if (w->root)
        DoMethod(w->root, MUIM_ConnectParent, obj);
    return result;
}

// Only the root can be removed. It is closed down and disconnected but not disposed of, so it is
// the caller's again.
IPTR windowRemMember(Object *obj, WindowInstance *w, Object *member)
{
    if (!member || member != w->root)
        return FALSE;
    closeWindow(obj, w);
    DoMethod(w->root, MUIM_DisconnectParent);
    w->root = nullptr;
    return TRUE;
}

} // namespace

void windowLayoutAndDraw(Object *obj, WindowInstance *w)
{
    (void)obj;
    // Expects a hidden tree and a bitmap of w->win's size.
    MUI_Layout(w->root, kWindowMargin, kWindowMargin, w->win.Width - 2 * kWindowMargin,
        w->win.Height - 2 * kWindowMargin, 0);
    // Follows the layout, so that objects know their place when they are shown.
    DoMethod(w->root, MUIM_Show);
    // The margins show the window's background; the root draws the rest.
    SetRPAttrs(&w->rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
        muiBackgroundColour(MUII_WindowBack));
    // RectFill takes the last pixel, not the size: a width of 200 fills 0 to 199.
    RectFill(&w->rp, 0, 0, w->win.Width - 1, w->win.Height - 1);
    APTR clip = MUI_AddClipping(&w->ri, 0, 0, w->win.Width, w->win.Height);
    muiDrawObject(w->root, MADF_DRAWOBJECT);
    if (clip)
        MUI_RemoveClipping(&w->ri, clip);
    // Marks the whole window, since background and tree were both redrawn; presenting is left to
    // the flush.
    muiDamage(obj, {0, 0, w->win.Width - 1, w->win.Height - 1});
}

bool windowResize(Object *obj, WindowInstance *w, LONG width, LONG height)
{
    (void)obj;
    if (width == w->win.Width && height == w->win.Height && w->bitmap)
        return true;
    // The new bitmap is had before the old one is freed, so a failure leaves the window with its
    // old picture and size. Nothing is copied over: the caller has to draw again.
    struct BitMap *bitmap = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR, w->bitmap);
    if (!bitmap)
        return false;
    FreeBitMap(w->bitmap);
    w->bitmap = bitmap;
    w->rp.BitMap = bitmap;
    w->win.Width = width;
    w->win.Height = height;
    return true;
}

// Null for an object in no window or in a closed one. The relayout and change calls rely on this
// to do nothing for trees not on display, as opening lays out anyway.
Object *muiOpenWindowOf(Object *obj)
{
    Object *window = obj ? _win(obj) : nullptr;
    if (!window || !muiIsKind(window, MUI_NF_WINDOW) || !windowData(window)->open)
        return nullptr;
    return window;
}

void muiRequestRelayout(Object *obj)
{
    Object *window = muiOpenWindowOf(obj);
    if (!window)
        return;
    WindowInstance *w = windowData(window);
    // Inside a group change the request is only noted; otherwise the relayout is done before this
    // returns.
    if (w->changeCount > 0)
        w->relayoutPending = true;
    else
        relayout(window, w);
}

void muiWindowChangeBegin(Object *obj)
{
    if (Object *window = muiOpenWindowOf(obj))
        windowData(window)->changeCount++;
}

void muiWindowChangeEnd(Object *obj, bool needRelayout)
{
    Object *window = muiOpenWindowOf(obj);
    if (!window)
        return;
    WindowInstance *w = windowData(window);
    // The window may have been opened after the matching begin, which was then not counted; the
    // test keeps the count from going below zero.
    if (w->changeCount > 0)
        w->changeCount--;
    // Any end in the nest can ask for the relayout: begin, begin, end with true, end with false
    // goes 1, 2, 1, 0 and relayouts once, at the last.
    w->relayoutPending = w->relayoutPending || needRelayout;
    if (w->changeCount == 0 && w->relayoutPending) {
        // Cleared before the call, so that a request noted during the relayout is not wiped out.
        w->relayoutPending = false;
        relayout(window, w);
    }
}

void muiDamage(Object *window, const struct Rectangle &rect)
{
    if (!muiIsKind(window, MUI_NF_WINDOW))
        return;
    WindowInstance *w = windowData(window);
    // Damage is one bounding box: corners 0,0 to 9,9 and 90,90 to 99,99 together give 0,0 to
    // 99,99. The first rectangle after a flush replaces the old box instead of joining it.
    if (!w->damaged) {
        w->damage = rect;
        w->damaged = true;
        return;
    }
    w->damage.MinX = std::min(w->damage.MinX, rect.MinX);
    w->damage.MinY = std::min(w->damage.MinY, rect.MinY);
    w->damage.MaxX = std::max(w->damage.MaxX, rect.MaxX);
    w->damage.MaxY = std::max(w->damage.MaxY, rect.MaxY);
}

void muiWindowFlush(Object *window)
{
    WindowInstance *w = windowData(window);
    if (!w->open || !w->damaged)
        return;
    // Only the flag is lowered; the rectangle keeps its value for the calls below.
    w->damaged = false;
    if (const struct DisplayBackend *display = displayOf(window))
        display->present(w->display, muiDragComposite(window, w->bitmap, w->damage), &w->damage);
}

void muiWindowUpdateBusy(Object *window)
{
    WindowInstance *w = windowData(window);
    const struct DisplayBackend *display = displayOf(window);
    // Either reason suffices, so this has to run again whenever the window's count or the
    // application's sleep changes.
    bool sleeping = w->sleepCount > 0 || muiAppSleeping(_app(window));
    if (w->open && sleeping)
        muiGadgetsWindowQuiet(window); // no help, drag or pop-up goes on in a sleeping window
    if (w->open && display)
        display->setBusy(w->display, sleeping);
}

void muiWindowShowIcon(Object *window)
{
    WindowInstance *w = windowData(window);
    const struct DisplayBackend *display = displayOf(window);
    if (!w->open || !display)
        return;
    struct DiskObject *icon = (struct DiskObject *)xget(_app(window), MUIA_Application_DiskObject);
    display->setIcon(w->display, icon ? icon->do_Image : nullptr);
}

Object *muiWindowActiveObject(Object *window)
{
    return muiIsKind(window, MUI_NF_WINDOW) ? windowData(window)->activeObject : nullptr;
}

struct DisplayWindow *muiWindowDisplay(Object *window)
{
    // The handle is given out only while open, as closing makes it invalid.
    return muiIsKind(window, MUI_NF_WINDOW) && windowData(window)->open
        ? windowData(window)->display
        : nullptr;
}

// Has to be called before an object goes away, so that the window keeps no pointer to it.
void muiWindowForget(Object *window, Object *obj)
{
    if (!muiIsKind(window, MUI_NF_WINDOW))
        return;
    WindowInstance *w = windowData(window);
    if (w->activeObject == obj)
        w->activeObject = nullptr;
    if (w->defaultObject == obj)
        w->defaultObject = nullptr;
    if (w->pressedObject == obj)
        w->pressedObject = nullptr;
}

void muiWindowTakeBox(Object *window, const struct MuiWindowBox &box)
{
    WindowInstance *w = windowData(window);
    const struct DisplayBackend *display = displayOf(window);
    if (!w->open || !display)
        return;
    LONG width = clampLong(box.width, w->minWidth, w->maxWidth);
    LONG height = clampLong(box.height, w->minHeight, w->maxHeight);
    LONG left = box.left, top = box.top;
    // Uses the size after clamping, as that is what has to fit on the screen.
    keepOnScreen(display, width, height, &left, &top);
    display->moveWindow(w->display, left, top);
    display->resizeWindow(w->display, width, height);
    DoMethod(w->root, MUIM_Hide);
    if (windowResize(window, w, width, height)) {
        LONG shownWidth, shownHeight;
        // The edges are read back because the display decides where the window ends up. The size
        // is dropped: w->win must go on matching the bitmap.
        display->windowBox(
            w->display, &w->win.LeftEdge, &w->win.TopEdge, &shownWidth, &shownHeight);
        windowLayoutAndDraw(window, w);
    }
    muiWindowFlush(window);
}

void muiWindowResized(Object *window, LONG width, LONG height)
{
    WindowInstance *w = windowData(window);
    if (!w->open)
        return;
    LONG cw = clampLong(width, w->minWidth, w->maxWidth);
    LONG ch = clampLong(height, w->minHeight, w->maxHeight);
    // The size comes from outside and may break the limits: with a minimum of 200, a report of 150
    // is laid out at 200 and the display is told to go back to that.
    if (cw != width || ch != height) {
        if (const struct DisplayBackend *display = displayOf(window))
            display->resizeWindow(w->display, cw, ch);
    }
    DoMethod(w->root, MUIM_Hide);
    if (windowResize(window, w, cw, ch))
        windowLayoutAndDraw(window, w);
}

IPTR muiWindowDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return windowNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return windowDispose(cl, obj, msg);
    case OM_SET:
        return windowSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return windowGet(cl, obj, (struct opGet *)msg);
    case OM_REMMEMBER:
        return windowRemMember(obj, windowData(obj), ((struct opMember *)msg)->opam_Object);
    case MUIM_Window_AddEventHandler:
        return windowAddHandler(
            windowData(obj), ((struct MUIP_Window_AddEventHandler *)msg)->ehnode);
    case MUIM_Window_RemEventHandler:
        return windowRemHandler(
            windowData(obj), ((struct MUIP_Window_AddEventHandler *)msg)->ehnode);
    case MUIM_Export:
    case MUIM_Import:
        // The tree gets the same message first, then the window's superclass; a window without a
        // root skips the first step.
        if (windowData(obj)->root)
            DoMethodA(windowData(obj)->root, msg);
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_FindUData: {
        IPTR found = DoSuperMethodA(cl, obj, msg);
        // The window's own match wins; the tree is searched only when there is none.
        return found ? found : DoMethodA(windowData(obj)->root, msg);
    }
    case MUIM_ConnectParent:
    case MUIM_DisconnectParent:
        return windowConnect(cl, obj, msg);
    case MUIM_Layer_Timer:
        return muiBubbleTimer(obj, ((IPTR *)msg)[1]);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
