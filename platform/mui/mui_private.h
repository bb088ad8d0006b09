// What the MUI modules share: the built-in classes, the instance data of Notify, Area and Group,
// and the internal calls of drawing, layout, windows and the application. Classes added to this
// layer (gadgets, requesters) include it; the program does not.
//
// Adding a built-in class: write its dispatcher in a module of its own, declare the class
// pointer below and add a line to the class table in muimaster.cpp (name, superclass name,
// instance size, dispatcher, where the pointer goes). Its OM_NEW sets its MUI_NF_ kind bits
// when it needs the layer to treat it as a group or window.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/mui/mui.h"

// ---- Built-in classes ----------------------------------------------------------------------

extern struct IClass *g_muiNotifyClass;
extern struct IClass *g_muiFamilyClass;
extern struct IClass *g_muiAreaClass;
extern struct IClass *g_muiRectangleClass;
extern struct IClass *g_muiTextClass;
extern struct IClass *g_muiGroupClass;
extern struct IClass *g_muiVirtgroupClass;
extern struct IClass *g_muiScrollgroupClass;
extern struct IClass *g_muiScrollbarClass;
extern struct IClass *g_muiWindowClass;
extern struct IClass *g_muiApplicationClass;
extern struct IClass *g_muiDataspaceClass;

// Makes the built-in classes once; every entry point of the layer calls it first. Any task.
void muiInitClasses(void);

IPTR muiNotifyDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiFamilyDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiAreaDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiRectangleDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiTextDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiGroupDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiVirtgroupDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiScrollgroupDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiScrollbarDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiWindowDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiApplicationDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiDataspaceDispatcher(struct IClass *cl, Object *obj, Msg msg);

// Instance sizes of the classes defined in other modules.
extern const ULONG g_muiFamilyDataSize;
extern const ULONG g_muiAreaDataSize;
extern const ULONG g_muiTextDataSize;
extern const ULONG g_muiGroupDataSize;
extern const ULONG g_muiVirtgroupDataSize;
extern const ULONG g_muiScrollgroupDataSize;
extern const ULONG g_muiScrollbarDataSize;
extern const ULONG g_muiWindowDataSize;
extern const ULONG g_muiApplicationDataSize;
extern const ULONG g_muiDataspaceDataSize;

inline bool muiIsKind(Object *obj, ULONG kind)
{
    return obj && (muiNotifyData(obj)->mnd_Flags & kind) != 0;
}

// ---- Notify --------------------------------------------------------------------------------

// Fires the notifications that the tags of a set trigger (unless MUIA_NoNotify is among them).
void muiNotifyTags(Object *obj, struct TagItem *tags);
// Drops every notification of obj (its disposal).
void muiNotifyFree(Object *obj);

// ---- Children lists (Family, Group, Application) -------------------------------------------

Object *muiListGetChild(struct List *list, LONG nr, Object *ref);
bool muiListContains(struct List *list, Object *child);
ULONG muiListCount(struct List *list);
// The children of a group, NULL for other objects.
struct List *muiChildList(Object *obj);
// A group's children in list order as an array, while the group knows it (from a
// MUIM_Group_Sort until the list next changes), else NULL; and a count of the list's changes.
const std::vector<Object *> *muiChildOrder(Object *obj);
ULONG muiChildChanges(Object *obj);
// Calls f for each child in list order. f may change the list: the walk then goes on from the
// child that followed the current one before f was called, as a walk of the list itself does.
template <typename F> void muiForEachChild(Object *obj, F f)
{
    struct List *list = muiChildList(obj);
    if (!list)
        return;
    APTR state = list->lh_Head;
    if (const std::vector<Object *> *order = muiChildOrder(obj)) {
        // An array lets the waits for the children's memory overlap, some children ahead.
        const size_t ahead = 8;
        ULONG changes = muiChildChanges(obj);
        size_t count = order->size(), i = 0;
        for (; i < count; i++) {
            Object *child = (*order)[i];
            if (i + ahead < count) {
                const char *next = (const char *)_OBJECT((*order)[i + ahead]);
                for (size_t offset = 0; offset < 256; offset += 64)
                    __builtin_prefetch(next + offset);
            }
            state = _OBJECT(child)->o_Node.mln_Succ;
            f(child);
            if (muiChildChanges(obj) != changes)
                break;
        }
        if (i == count)
            return;
    }
    Object *child;
    while ((child = NextObject(&state)) != nullptr)
        f(child);
}

// ---- Area ----------------------------------------------------------------------------------

struct AreaInstance {
    struct MUI_AreaData pub; // first: the access macros read it
    LONG background;
    bool backgroundSet;
    LONG effectiveBackground; // from MUIM_Setup: own, else the parent's
    LONG frame;
    LONG inner[4]; // left, right, top, bottom; -1: the frame's own
    IPTR fontSpec; // MUIV_Font_ or a struct TextFont *
    bool fillArea;
    bool showMe;
    bool disabled;
    bool selected;
    bool pressed;
    bool showSelState;
    bool cycleChain;
    bool customBackfill;
    bool dropable;
    bool draggable;
    LONG inputMode;
    ULONG controlChar;
    IPTR contextMenu;
    LONG horizWeight, vertWeight;
    LONG fixWidth, fixHeight;
    IPTR shortHelp; // a copy owned below when it is a text
    std::string *shortHelpText;
};

inline struct AreaInstance *muiArea(Object *obj)
{
    return (struct AreaInstance *)muiAreaData(obj);
}
inline bool muiIsArea(Object *obj)
{
    return muiIsKind(obj, MUI_NF_AREA);
}
inline bool muiIsShown(Object *obj)
{
    return muiIsArea(obj) && (muiAreaData(obj)->mad_Flags & MADF_SHOWN);
}

// The input modes of areas, handled by the window (windowinput.cpp): presses and releases the
// object as its control character or Return does.
void muiAreaPress(Object *obj);
// The innermost shown object of a tree at a window point (virtual groups hand on only points
// inside their view), or NULL.
Object *muiHitTest(Object *root, LONG x, LONG y);
// TRUE when neither the object nor a group around it is disabled.
bool muiEnabled(Object *obj);

// ---- Frames, backgrounds and pens (frames.cpp) ---------------------------------------------

struct FrameLook {
    LONG border;   // pixels of frame lines on each side
    LONG inner[4]; // default inner spacing: left, right, top, bottom
    int style;     // FRAME_STYLE_
};
enum { FRAME_STYLE_NONE, FRAME_STYLE_RAISED, FRAME_STYLE_RECESSED, FRAME_STYLE_GROOVE };
const FrameLook &muiFrameLook(LONG frame);

// The GUI's pens (MPEN_ to screen pens), set once.
LONG *muiPens(void);
ULONG muiPenColour(int mpen);
// The colour an image spec paints a background with.
ULONG muiBackgroundColour(LONG spec);
// Paints a background rectangle in the object's background (its selected look when selected
// and showing its state), clipped as the rastport is.
void muiPaintBackground(Object *obj, LONG left, LONG top, LONG width, LONG height);
// Draws the object's frame lines.
void muiDrawFrame(Object *obj);
// Dims the object's box over whatever was drawn (the disabled look).
void muiGhost(Object *obj);
// Marks the box of the window's active object.
void muiDrawFocus(Object *obj);

// ---- Fonts (muimaster.cpp) -----------------------------------------------------------------

// The font of a MUIV_Font_ class (opened once, kept), or the font given as a pointer.
struct TextFont *muiFont(IPTR spec);

// ---- Drawing (draw.cpp) --------------------------------------------------------------------

// Draws an object (MUIM_Draw), then its disabled look and active mark. Used for every object a
// group or window draws.
void muiDrawObject(Object *obj, ULONG flags);
// The part of the object's box that can be seen: inside every virtual group around it and the
// window. FALSE when nothing can.
bool muiVisibleBox(Object *obj, struct Rectangle *box);
// Records that a part of the window changed; it is presented at the next flush.
void muiDamage(Object *window, const struct Rectangle &rect);
// Clips the rastport to a rectangle for the duration of a drawing; answers the handle.
APTR muiClipTo(struct MUI_RenderInfo *mri, const struct Rectangle &rect);

// ---- Layout (layout.cpp) -------------------------------------------------------------------

// Asks the object for its sizes, applies its fixed sizes and stores them in mad_MinMax.
void muiAskMinMax(Object *obj);
// Sets an object's box, as laid out (before the scroll positions of the virtual groups around
// it), without laying out its children.
void muiSetBox(Object *obj, LONG left, LONG top, LONG width, LONG height);
// The value kept within low..high; low when the range is empty (low above high).
inline LONG clampLong(LONG value, LONG low, LONG high)
{
    return std::max(low, std::min(value, high));
}

struct GroupInstance {
    struct List children;
    ULONG childCount;             // kept with the list, so that nothing walks it only to count
    ULONG listChanges;            // counts every change of the list
    std::vector<Object *> *order; // the list as an array after a sort; NULL once it changes
    bool horiz;
    LONG horizSpacing, vertSpacing;
    bool sameWidth, sameHeight;
    LONG columns, rows;
    bool pageMode;
    LONG activePage;
    struct Hook *layoutHook;
    LONG changeCount;          // open InitChange calls
    bool changed;              // children changed since the change began
    bool freeHoriz, freeVert;  // virtual groups: may scroll in that direction
    struct MUI_MinMax content; // the children's combined sizes from the last AskMinMax
    // Virtual groups: the scroll position taken off their children's boxes (0 while they lay
    // out; other tasks read it), and a count that changes whenever a child comes, goes or is
    // placed anew, so that what the group knows of its children's places can tell it is old.
    std::atomic<LONG> scrollLeft, scrollTop;
    ULONG childGeneration;
};
inline struct GroupInstance *muiGroup(Object *obj)
{
    return (struct GroupInstance *)INST_DATA(g_muiGroupClass, obj);
}
// The combined sizes of a group's children (without the group's frame), and their layout in
// the group's inner box (or the virtual area of that size). FALSE when a hook refused.
void muiGroupMinMax(Object *obj, struct MUI_MinMax *content);
bool muiGroupLayout(Object *obj, LONG width, LONG height, LONG *virtWidth, LONG *virtHeight);
// The child a page group shows, or NULL.
Object *muiGroupActivePage(Object *obj);
// TRUE when the child takes part in its group's layout (shown, and the active page).
bool muiChildTakesPart(Object *group, Object *child);

// ---- Windows (window.cpp, windowinput.cpp) -------------------------------------------------

// The window an object is drawn in, when it is open; else NULL.
Object *muiOpenWindowOf(Object *obj);
// Lays the window out again (now, or when the last open change ends) and redraws it.
void muiRequestRelayout(Object *obj);
// A group's change begins or ends (counted per window, so nested changes relayout once).
void muiWindowChangeBegin(Object *obj);
void muiWindowChangeEnd(Object *obj, bool relayout);
// Presents what was drawn since the last flush.
void muiWindowFlush(Object *window);
// Handles one display event of the window.
void muiWindowEvent(Object *window, const struct DisplayEvent &event);
// A display event as an IntuiMessage (without a window).
struct IntuiMessage muiMessageOf(const struct DisplayEvent &event);
// The window forgets an object that leaves it (active, default, pressed objects).
void muiWindowForget(Object *window, Object *obj);
// The button held down in the window comes up without acting (a drag took the press over).
void muiWindowCancelPress(Object *window);
// Shows the busy pointer as the window's and its application's sleep say.
void muiWindowUpdateBusy(Object *window);
// Shows the application's icon (MUIA_Application_DiskObject) as the open window's icon.
void muiWindowShowIcon(Object *window);
// The window's active object, or NULL.
Object *muiWindowActiveObject(Object *window);
// The display window of an open window, or NULL.
struct DisplayWindow *muiWindowDisplay(Object *window);
// Depth-first walk over a window's objects (the root and everything in it).
template <typename F> void muiForEachInTree(Object *obj, F f)
{
    if (!obj)
        return;
    f(obj);
    muiForEachChild(obj, [&](Object *child) { muiForEachInTree(child, f); });
}

// ---- Application (application.cpp, inputloop.cpp) ------------------------------------------

const struct DisplayBackend *muiDisplay(Object *app);
bool muiAppSleeping(Object *app);
// Window boxes kept under window IDs: from the settings and from windows that closed.
struct MuiWindowBox {
    LONG left, top, width, height;
};
bool muiAppWindowBox(Object *app, ULONG id, struct MuiWindowBox *box);
void muiAppSetWindowBox(Object *app, ULONG id, const struct MuiWindowBox &box);
// An open window moves to a box and takes its size (held within its limits), lays out and
// redraws; nothing for a closed one (it opens at the box its application keeps).
void muiWindowTakeBox(Object *window, const struct MuiWindowBox &box);
// Drops methods pushed to an object that goes away, in every application.
void muiAppForget(Object *obj);
// The input loop's parts.
IPTR muiAppNewInput(Object *app, ULONG *signals);
IPTR muiAppPushMethod(Object *app, struct MUIP_Application_PushMethod *msg);
void muiAppAddInputHandler(Object *app, struct MUI_InputHandlerNode *node);
void muiAppRemInputHandler(Object *app, struct MUI_InputHandlerNode *node);
// The application joins or leaves the GUI task's waker (made and disposed in the GUI task).
bool muiAppAttach(Object *app);
void muiAppDetach(Object *app);
// Settings files (settings.cpp).
IPTR muiAppLoad(Object *app, IPTR name);
IPTR muiAppSave(Object *app, IPTR name);

// ---- Text engine (textengine.cpp) ----------------------------------------------------------

IPTR muiTextDim(Object *obj, struct MUIP_TextDim *msg);
IPTR muiTextDraw(Object *obj, struct MUIP_Text *msg);
// The size of a text in a rastport, lines and escapes included.
void muiTextSize(struct RastPort *rp, CONST_STRPTR text, LONG length, CONST_STRPTR preparse,
    LONG *width, LONG *height);
// Draws a text with the engine in a font and pen, lines from top down, each aligned within
// width (what MUIM_Text does for an object).
void muiTextRender(struct RastPort *rp, struct TextFont *font, LONG pen, LONG left, LONG top,
    LONG width, CONST_STRPTR text, LONG length, CONST_STRPTR preparse);
