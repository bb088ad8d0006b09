// What the gadget modules share: their built-in classes, the layer's private methods, pop-up
// windows, the little pictures, labels with a key, and the hooks through which a window's input
// reaches bubble help, drag and drop, context menus and modal requesters. GUI task only.
#pragma once

#include <string>

#include "mui_private.h"
#include "platform/mui/testing.h"

// ---- Built-in classes ----------------------------------------------------------------------

extern struct IClass *g_muiStringClass;
extern struct IClass *g_muiTextinputClass;
extern struct IClass *g_muiCycleClass;
extern struct IClass *g_muiNumericClass;
extern struct IClass *g_muiSliderClass;
extern struct IClass *g_muiGaugeClass;
extern struct IClass *g_muiImageClass;
extern struct IClass *g_muiPopstringClass;
extern struct IClass *g_muiPopaslClass;
extern struct IClass *g_muiMenustripClass;
extern struct IClass *g_muiMenuClass;
extern struct IClass *g_muiMenuitemClass;
extern struct IClass *g_muiProcessClass;

IPTR muiStringDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiTextinputDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiCycleDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiNumericDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiSliderDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiGaugeDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiImageDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiPopstringDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiPopaslDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiMenustripDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiMenuDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiMenuitemDispatcher(struct IClass *cl, Object *obj, Msg msg);
IPTR muiProcessDispatcher(struct IClass *cl, Object *obj, Msg msg);

extern const ULONG g_muiStringDataSize;
extern const ULONG g_muiCycleDataSize;
extern const ULONG g_muiNumericDataSize;
extern const ULONG g_muiSliderDataSize;
extern const ULONG g_muiGaugeDataSize;
extern const ULONG g_muiImageDataSize;
extern const ULONG g_muiPopstringDataSize;
extern const ULONG g_muiPopaslDataSize;
extern const ULONG g_muiMenuDataSize;
extern const ULONG g_muiMenuitemDataSize;
extern const ULONG g_muiProcessDataSize;

// TRUE when obj is an object of cl or of a subclass of it.
bool muiIsInstance(Object *obj, struct IClass *cl);

// ---- Event handlers of gadgets (popup.cpp) ------------------------------------------------

// Fills node for the object (delivered through cl, for the events) and adds it to the object's
// window at MUIM_Setup; answers whether it was added. The remove at MUIM_Cleanup takes it out
// when it was added.
bool muiAddEventHandler(
    Object *obj, struct IClass *cl, struct MUI_EventHandlerNode *node, ULONG events);
void muiRemEventHandler(Object *obj, struct MUI_EventHandlerNode *node, bool *added);
// TRUE when a window point lies on the part of the object that can be seen (a scrolled-away
// object inside a virtual group takes no clicks).
bool muiPointOn(Object *obj, LONG x, LONG y);

// ---- Private methods (block 0x1A) ----------------------------------------------------------

enum : IPTR {
    // (serial): a delayed push of the layer fell due; an object ignores a serial it no longer
    // waits for. Windows (bubble help) and cycle gadgets (their pop-up) answer it.
    MUIM_Layer_Timer = 0x80471A01,
    // (): a Popasl disposes of its closed requester window (it cannot while that window's own
    // input is being handled).
    MUIM_Layer_DisposeRequester = 0x80471A02
};

// Pushes MUIM_Layer_Timer (serial) to obj after millis through its application. FALSE without
// an application.
bool muiLayerTimer(Object *obj, ULONG millis, IPTR serial);

// ---- The drawer list of the drawer requester (drawerlist.cpp) ------------------------------

// A list of the drawers in a path, to be placed alone in a Virtgroup; it shows the path it is
// in in pathString (a String gadget) and reads a path acknowledged there. NULL when it cannot be
// made.
Object *muiNewDrawerList(CONST_STRPTR path, Object *pathString);
// Goes up to the parent drawer.
void muiDrawerListParent(Object *list);
// The path chosen: the selected drawer, else the drawer shown.
std::string muiDrawerListChosen(Object *list);

// ---- Delays (set by tests, see testing.h) --------------------------------------------------

ULONG muiBubbleDelay(void);
ULONG muiPopupDelay(void);

// ---- Pop-up windows (popup.cpp) ------------------------------------------------------------

// A borderless window above an owner window, drawn by its subclass into a bitmap of its own:
// cycle lists, menus, bubble help. It gets its own window's input and, while it captures, the
// owner window's pointer and key input before anything else there (the button that opened it
// is still held in the owner). Coordinates handed to input() are the pop-up's.
class MuiPopup {
public:
    MuiPopup() = default;
    virtual ~MuiPopup();
    MuiPopup(const MuiPopup &) = delete;
    MuiPopup &operator=(const MuiPopup &) = delete;

    // Opens at a screen position (kept on the screen); FALSE when it cannot.
    bool open(Object *owner, LONG left, LONG top, LONG width, LONG height, bool capture,
        CONST_STRPTR title);
    void close();
    bool isOpen() const { return display_ != nullptr; }
    // Paints the whole pop-up again and shows it.
    void redraw();
    Object *owner() const { return owner_; }
    LONG left() const { return left_; }
    LONG top() const { return top_; }
    LONG width() const { return width_; }
    LONG height() const { return height_; }

    // Hands an event of the pop-up's own window, or of its capturing owner, to input();
    // answers whether it was taken. Called by the layer.
    bool deliver(const struct IntuiMessage &im, bool fromOwner);
    struct DisplayWindow *display() const { return display_; }

protected:
    virtual void paint(struct RastPort *rp) = 0;
    // An input event at pop-up coordinates (they may lie outside it); TRUE when taken. The
    // pop-up may close itself, and its owner may delete it, from here.
    virtual bool input(const struct IntuiMessage &im) = 0;

private:
    Object *owner_ = nullptr;
    struct DisplayWindow *display_ = nullptr;
    struct BitMap *bitmap_ = nullptr;
    struct RastPort rp_ = {};
    LONG left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool capture_ = false;
};

// The owner window's input, offered to the pop-ups that capture it (the newest first); TRUE
// when one took it.
bool muiPopupOwnerEvent(Object *window, const struct IntuiMessage &im);
// An event of a pop-up's own display window; FALSE when the window is no pop-up.
bool muiPopupDisplayEvent(const struct DisplayEvent &event);
// Closes every pop-up of the window.
void muiPopupCloseAll(Object *window);
// The screen position of an open window's inner area; FALSE when it is not open.
bool muiWindowScreenPos(Object *window, LONG *left, LONG *top);
// Paints a pop-up's face: its background and a raised border.
void muiPopupFrame(struct RastPort *rp, LONG width, LONG height, ULONG background);

// ---- Pictures (image.cpp) ------------------------------------------------------------------

// Draws the picture of an image spec centred in the box; selected shows the selected state
// (the tick of a checkmark).
void muiDrawImage(
    struct RastPort *rp, LONG spec, LONG left, LONG top, LONG width, LONG height, bool selected);
// The picture's own size.
void muiImageSize(LONG spec, LONG *width, LONG *height);

// ---- Labels (makeobject.cpp) ---------------------------------------------------------------

// A label for the text engine with its '_' taken out and the following character underlined
// (the styles before it kept); *key gets that character in lower case, or 0.
std::string muiUnderscoreLabel(CONST_STRPTR label, char *key);
// A text button as MUIO_Button makes it.
Object *muiMakeButton(CONST_STRPTR label);
// A Menustrip of Menus and Menuitems from NewMenu entries (menu.cpp); NULL when one cannot be
// made or the entries are out of order.
Object *muiMenustripFromNewMenu(const struct NewMenu *entries, ULONG flags);

// ---- The window's input hooks --------------------------------------------------------------

// Every pointer and key event of a window, before anything else sees it (bubble.cpp).
void muiBubbleEvent(Object *window, const struct IntuiMessage &im);
IPTR muiBubbleTimer(Object *window, IPTR serial);
// While a drag runs in the window it takes the pointer and key input: TRUE when taken. Every
// event passes here so that the drag knows the pointer (dragdrop.cpp).
bool muiDragEvent(Object *window, const struct IntuiMessage &im);
// A left press on hit: a draggable object there arms a drag.
void muiDragArm(Object *window, Object *hit, LONG x, LONG y);
// What the window presents while a drag image is over it: the bitmap with the image blended in
// the rectangle, or the bitmap itself when no drag runs.
const struct BitMap *muiDragComposite(
    Object *window, const struct BitMap *bitmap, const struct Rectangle &rect);
// A right press on hit: opens the context menu of the nearest object that offers one; TRUE
// when a menu opened (menupopup.cpp).
bool muiContextMenuEvent(Object *window, Object *hit, const struct IntuiMessage &im);
// TRUE while a modal requester keeps input away from this window (request.cpp).
bool muiModalBlocks(Object *window);
// The window closes or goes to sleep: bubble help, drags and pop-ups end.
void muiGadgetsWindowQuiet(Object *window);
// An object leaves its window (MUIM_Cleanup): its bubble help, a drag it takes part in and its
// context menu end while it can still be told.
void muiGadgetsObjectLeaves(Object *obj);

// What each service forgets of an object that leaves, or of a window that goes quiet.
void muiBubbleForget(Object *obj);
void muiDragForget(Object *obj);
void muiContextMenuForget(Object *obj);

// Area's answers to the drag methods (dragdrop.cpp).
IPTR muiAreaDoDrag(Object *obj, struct MUIP_DoDrag *msg);
IPTR muiAreaCreateDragImage(Object *obj, struct MUIP_DoDrag *msg);
IPTR muiAreaDeleteDragImage(Object *obj, struct MUIP_DeleteDragImage *msg);
