// MUI: the object-oriented GUI classes the program is built from, drawn by this layer onto
// each window's bitmap and shown through the display layer.
//
// Sections: 1 identifiers and class names; 2 records; 3 muimaster functions; 4 Notify;
// 5 Family; 6 Area; 7 Group; 8 Virtgroup, Scrollgroup and Scrollbar; 9 Window;
// 10 Application; 11 Dataspace; 12 Text and Rectangle; 13 identifiers of classes built
// elsewhere; 14 access macros. The gadgets, menus, requesters, bubble help, drag and drop and
// processes are in gadgets.h, included at the end.
//
// How the classes fit together
// - Every MUI object is a BOOPSI object (intuition.h). Built-in classes are found by name
//   ("Group.mui"); MUI_CreateCustomClass makes a subclass of one of them, or of another custom
//   class, whose dispatcher switches on the method ID and passes the rest to its superclass.
// - Notify (the root of MUI) keeps notifications: when a set of an attribute reaches Notify's
//   OM_SET (so a class must pass the tag on to its superclass), every notification on that
//   attribute whose value matches (or MUIV_EveryTime) sends its method to its target, with
//   MUIV_TriggerValue replaced by the new value. MUIA_NoNotify TRUE in the same tag list
//   suppresses them. A notification that is already running is not started again by a set
//   it causes, so two objects may follow each other without looping.
// - Area objects are drawn. A window's life cycle runs, top down through the object tree:
//   MUIM_Setup (render info, font; an object is "set up"), MUIM_AskMinMax (sizes),
//   MUI_Layout (boxes), MUIM_Show (the MADF_SHOWN flag), MUIM_Draw, and back with MUIM_Hide
//   and MUIM_Cleanup. A class that overrides one of them calls its superclass first
//   (Setup, AskMinMax, Show, Draw) or last (Cleanup, Hide).
// - Groups hold children, lay them out (or let MUIA_Group_LayoutHook do it) and pass OM_SET on
//   to every child (MUIA_Group_Forward FALSE in the tag list stops that; see Group).
//   Children added or removed while the window is open need MUIM_Group_InitChange before and
//   MUIM_Group_ExitChange after; the window lays out and redraws once when the last change ends.
// - Input: the window takes the display's events and offers each to the event handlers
//   (MUIM_Window_AddEventHandler) in order of priority, higher first; a handler that answers
//   MUI_EventHandlerRC_Eat ends the event. What nobody ate, the window handles itself: the
//   input modes of areas (buttons, toggles), Tab and Shift-Tab along the cycle chain,
//   control characters and Return on the active object.
// - The application runs the input loop (MUIM_Application_NewInput), its input handlers and
//   timers, and the methods other tasks push with MUIM_Application_PushMethod.
//
// Tasks: every call here is for the GUI task only (the task that made the application),
// unless its comment says otherwise. MUIM_Application_PushMethod may be called by any task.
//
// Identifiers: attribute and method IDs that the system fixes keep their values (section 13
// and the marked ones below). The others are this layer's own: attributes 0x8046BBxx and
// methods 0x8047BBxx, BB being the class block (00 Notify ... 0B Rectangle); classes added
// later take blocks from 0x10 up. None of them meets the program's own IDs (TAG_USER with a
// class number in bits 12-15 for attributes, 0xN1xx for methods).
#pragma once

#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/utility/utility.h"

// ---- 1. Class names ------------------------------------------------------------------------

#define MUIC_Notify "Notify.mui"
#define MUIC_Family "Family.mui"
#define MUIC_Area "Area.mui"
#define MUIC_Rectangle "Rectangle.mui"
#define MUIC_Text "Text.mui"
#define MUIC_Group "Group.mui"
#define MUIC_Virtgroup "Virtgroup.mui"
#define MUIC_Scrollgroup "Scrollgroup.mui"
#define MUIC_Scrollbar "Scrollbar.mui"
#define MUIC_Window "Window.mui"
#define MUIC_Application "Application.mui"
#define MUIC_Dataspace "Dataspace.mui"

#define MUIMASTER_NAME "muimaster.library"

enum : LONG { MUI_MAXMAX = 10000 }; // the largest size any object asks for

// ---- 2. Records ----------------------------------------------------------------------------

// A class made with MUI_CreateCustomClass. mcc_Class is the BOOPSI class to make objects of
// (NewObject(mcc->mcc_Class, NULL, ...)) and to give other custom classes as their superclass.
struct MUI_CustomClass {
    APTR mcc_UserData;        // free for the class's creator
    struct IClass *mcc_Super; // the superclass
    struct IClass *mcc_Class; // the new class
};

// Sizes of an object: what it needs at least, what it likes, what it can use at most.
struct MUI_MinMax {
    LONG MinWidth, MinHeight;
    LONG MaxWidth, MaxHeight;
    LONG DefWidth, DefHeight;
};

// The pens of the GUI (index into MUI_RenderInfo.mri_Pens, which gives the pen to SetAPen).
enum {
    MPEN_SHINE = 0,
    MPEN_HALFSHINE = 1,
    MPEN_BACKGROUND = 2,
    MPEN_HALFSHADOW = 3,
    MPEN_SHADOW = 4,
    MPEN_TEXT = 5,
    MPEN_FILL = 6,
    MPEN_MARK = 7,
    MPEN_COUNT = 8
};

// What a set-up object draws with: its window, rastport and pens. Valid from MUIM_Setup to
// MUIM_Cleanup; mri_Window only while the window is open.
struct MUI_RenderInfo {
    Object *mri_WindowObject;
    LONG *mri_Pens; // MPEN_COUNT pens
    struct Window *mri_Window;
    struct RastPort *mri_RastPort;
    ULONG mri_Flags;
};

// The part of Notify's instance data that the access macros read (section 14). The rest is the
// layer's own.
struct MUI_NotifyData {
    Object *mnd_Application; // the application the object belongs to, or NULL
    Object *mnd_Window;      // its window object, or NULL
    Object *mnd_Parent;      // the group, window or application it is a member of, or NULL
    IPTR mnd_UserData;
    ULONG mnd_ObjectID;
    ULONG mnd_Flags; // MUI_NF_ kinds, set by the built-in classes
    struct MUI_NotifyPrivate *mnd_Private;
};

enum : ULONG {
    MUI_NF_AREA = 1u << 0,
    MUI_NF_GROUP = 1u << 1,
    MUI_NF_VIRTUAL = 1u << 2,
    MUI_NF_WINDOW = 1u << 3,
    MUI_NF_APPLICATION = 1u << 4
};

// The part of Area's instance data that the access macros read. Boxes are window coordinates
// of the whole object (frame included); the inner box starts mad_AddLeft, mad_AddTop in and
// is mad_SubWidth, mad_SubHeight smaller. Inside virtual groups mad_Left and mad_Top are kept
// as laid out, unscrolled: _left and _top take the scroll positions off, so that scrolling moves
// no child.
struct MUI_AreaData {
    struct MUI_RenderInfo *mad_RenderInfo; // NULL while not set up
    struct TextFont *mad_Font;
    struct MUI_MinMax mad_MinMax; // from the last MUIM_AskMinMax
    LONG mad_Left, mad_Top, mad_Width, mad_Height;
    LONG mad_AddLeft, mad_AddTop, mad_SubWidth, mad_SubHeight;
    ULONG mad_Flags; // MADF_ flags
};

// Flags of MUIM_Draw and of mad_Flags.
enum : ULONG {
    MADF_DRAWOBJECT = 1u << 0, // draw the whole object
    MADF_DRAWUPDATE = 1u << 1, // draw only what changed (the class knows what)
    MADF_SETUP = 1u << 13,     // between MUIM_Setup and MUIM_Cleanup
    MADF_SHOWN = 1u << 14      // between MUIM_Show and MUIM_Hide: the object is displayed
};

// An event handler of a window (MUIM_Window_AddEventHandler). The window sends
// MUIM_HandleEvent to ehn_Object for each event whose class is in ehn_Events, through
// ehn_Class when it is set (so that exactly that class's dispatcher sees it, also in objects
// of its subclasses), else through the object's own class. The node stays the caller's; it
// may be removed, changed and added again from inside the handler.
struct MUI_EventHandlerNode {
    struct MinNode ehn_Node;
    BYTE ehn_Reserved;
    BYTE ehn_Priority; // higher first; equal ones in the order they were added
    UWORD ehn_Flags;   // MUI_EHF_
    Object *ehn_Object;
    struct IClass *ehn_Class;
    ULONG ehn_Events; // IDCMP_ classes
};

// Which key events (IDCMP_RAWKEY and IDCMP_VANILLAKEY, but not the wheel, which goes to every
// handler) a handler gets. With neither flag: only while its object is the window's active
// object (or, with none active, the default object).
enum : UWORD {
    MUI_EHF_ALWAYSKEYS = 1u << 0, // every key event
    MUI_EHF_GUIMODE = 1u << 1     // also while no object of the window is active
};
constexpr IPTR MUI_EventHandlerRC_Eat = 1;

// The key meaning the window found for a key event (the muikey of MUIM_HandleEvent).
enum : LONG {
    MUIKEY_RELEASE = -2, // a key release
    MUIKEY_NONE = -1,    // no meaning, or not a key event
    MUIKEY_PRESS = 0,    // Return
    MUIKEY_TOGGLE,       // Space
    MUIKEY_UP,
    MUIKEY_DOWN,
    MUIKEY_PAGEUP,
    MUIKEY_PAGEDOWN,
    MUIKEY_TOP,    // Home
    MUIKEY_BOTTOM, // End
    MUIKEY_LEFT,
    MUIKEY_RIGHT,
    MUIKEY_WORDLEFT,
    MUIKEY_WORDRIGHT,
    MUIKEY_LINESTART,
    MUIKEY_LINEEND,
    MUIKEY_GADGET_NEXT, // Tab
    MUIKEY_GADGET_PREV, // Shift-Tab
    MUIKEY_GADGET_OFF,  // Escape
    MUIKEY_BACKSPACE,
    MUIKEY_DELETE
};

// An input handler of the application (MUIM_Application_AddInputHandler): with MUIIHNF_TIMER
// it sends ihn_Method to ihn_Object every ihn_Millis milliseconds, else whenever one of
// ihn_Signals arrives (those signals join the mask NewInput hands back). The node stays the
// caller's until it is removed.
struct MUI_InputHandlerNode {
    struct MinNode ihn_Node;
    Object *ihn_Object;
    ULONG ihn_Signals;
    ULONG ihn_Millis;
    ULONG ihn_Flags;
    ULONG ihn_Method;
    UQUAD ihn_Due; // the layer's own: the next time the timer fires
};
enum : ULONG { MUIIHNF_TIMER = 1u << 0 };

// The message of a group's layout hook (MUIA_Group_LayoutHook); the hook is called with the
// group as object. MUILM_MINMAX: fill lm_MinMax with the sizes the contents need (without the
// group's frame) and answer 0. MUILM_LAYOUT: place every child with MUI_Layout relative to the
// group's inner box (lm_Layout holds its size) and answer TRUE, or FALSE when that fails; a
// virtual group's hook writes the virtual size into lm_Layout. Other types answer MUILM_UNKNOWN.
enum : ULONG { MUILM_MINMAX = 1, MUILM_LAYOUT = 2 };
enum : LONG { MUILM_UNKNOWN = -1 };
struct MUI_LayoutMsg {
    ULONG lm_Type;
    struct MinList *lm_Children; // the group's children, linked through their object headers
    struct MUI_MinMax lm_MinMax;
    struct {
        LONG Width;
        LONG Height;
        ULONG priv5;
        ULONG priv6;
    } lm_Layout;
};

// ---- 3. muimaster functions ----------------------------------------------------------------

// Makes a subclass of the built-in class named superName, or of superMcc's class, with
// dataSize bytes of zeroed instance data and the dispatcher. base is the muimaster.library base
// (ignored). NULL when the superclass is unknown or memory is short.
struct MUI_CustomClass *MUI_CreateCustomClass(struct Library *base, ClassID superName,
    struct MUI_CustomClass *superMcc, LONG dataSize, ClassDispatcher dispatcher);
// Frees a custom class; FALSE (and nothing freed) while objects or subclasses of it live.
BOOL MUI_DeleteCustomClass(struct MUI_CustomClass *mcc);
// The built-in class of that name, or NULL.
struct IClass *MUI_GetClass(ClassID name);
// Makes an object of a built-in class. NULL when the class is unknown or refuses the tags.
Object *MUI_NewObjectA(ClassID className, struct TagItem *tags);
template <typename... Args> Object *MUI_NewObject(ClassID className, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return MUI_NewObjectA(className, (struct TagItem *)tags);
}
// Disposes of an object and everything it owns (a group its children, a window its root, an
// application its windows). An object that is still a member of a group or application is
// taken out first. NULL is allowed.
void MUI_DisposeObject(Object *obj);

// Draws the object now with the MADF_ flags, clipped to where it can be seen; nothing when it is
// not shown. The drawn part reaches the screen at the end of the current input pass.
void MUI_Redraw(Object *obj, ULONG flags);
// Places an object: relative to its parent group's inner box (a layout hook's coordinates), or
// to the window for a window's root. A group lays out its own children at once. FALSE when the
// object has no parent.
BOOL MUI_Layout(Object *obj, LONG left, LONG top, LONG width, LONG height, ULONG flags);

// Narrows the clipping of everything drawn through the render info's rastport to a rectangle
// or to a region (combined with the clipping already in place) until the matching remove. The
// region given to MUI_AddClipRegion belongs to MUI from the call on and is disposed of by
// MUI_RemoveClipRegion (or at once when the call fails). The handle answered is for the
// remove; NULL when memory is short (nothing changed; a remove of NULL does nothing).
APTR MUI_AddClipping(struct MUI_RenderInfo *mri, LONG left, LONG top, LONG width, LONG height);
void MUI_RemoveClipping(struct MUI_RenderInfo *mri, APTR handle);
APTR MUI_AddClipRegion(struct MUI_RenderInfo *mri, struct Region *region);
void MUI_RemoveClipRegion(struct MUI_RenderInfo *mri, APTR handle);

// ---- 4. Notify -----------------------------------------------------------------------------

enum : Tag {
    MUIA_UserData = 0x80460001,          // ISG IPTR, free for the object's owner
    MUIA_ObjectID = 0x80460002,          // ISG ULONG: the key of the object's settings
    MUIA_NoNotify = 0x80460003,          // S   BOOL: this set notifies nobody
    MUIA_ApplicationObject = 0x80460004, // G   Object *
    MUIA_WindowObject = 0x80460005,      // G   Object *
    MUIA_Parent = 0x80460006             // G   Object *
};

enum : IPTR {
    // (attribute, value or MUIV_EveryTime, target or MUIV_Notify_..., word count, method
    // words...): whenever the attribute is set to the value, the target gets the method words
    // as a method, MUIV_TriggerValue and MUIV_NotTriggerValue replaced. Answers TRUE.
    MUIM_Notify = 0x80470001,
    MUIM_Set = 0x80470002,         // (attribute, value): SetAttrs
    MUIM_NoNotifySet = 0x80470003, // (attribute, value): SetAttrs with MUIA_NoNotify
    MUIM_CallHook = 0x80470004,    // (hook, words...): CallHookPkt(hook, obj, &words)
    // (dataspace): objects with a MUIA_ObjectID put their state into the dataspace, and take it
    // back. Notify's own do nothing; Area keeps the selected state of toggle objects; groups,
    // windows and applications pass them on to their members.
    MUIM_Export = 0x80470005,
    MUIM_Import = 0x80470006,
    MUIM_FindUData = 0x80470007, // (udata): the first object of the tree with that MUIA_UserData
    // (parent) and (): an object joins or leaves a parent; the application and window pointers
    // follow. Sent by the layer; groups pass them on to their children.
    MUIM_ConnectParent = 0x80470008,
    MUIM_DisconnectParent = 0x80470009
};

// Special values of MUIM_Notify.
enum : IPTR {
    MUIV_EveryTime = 0x4B564554,       // as the value: every set
    MUIV_TriggerValue = 0x4B565456,    // in the method words: the value set
    MUIV_NotTriggerValue = 0x4B564E54, // in the method words: !value
    MUIV_Notify_Self = 1,              // as the target: the object itself
    MUIV_Notify_Window = 2,            // its window object
    MUIV_Notify_Application = 3,       // its application
    MUIV_Notify_Parent = 4             // its parent
};

struct MUIP_Notify {
    IPTR MethodID;
    IPTR TrigAttr;
    IPTR TrigVal;
    IPTR DestObj;
    IPTR FollowParams; // the number of method words that follow
    IPTR Words[1];
};
struct MUIP_Set {
    IPTR MethodID;
    IPTR Attr;
    IPTR Val;
};
struct MUIP_CallHook {
    IPTR MethodID;
    struct Hook *Hook;
    IPTR Param1; // and as many more as the hook wants
};
struct MUIP_Export {
    IPTR MethodID;
    Object *dataspace;
};
#define MUIP_Import MUIP_Export
struct MUIP_FindUData {
    IPTR MethodID;
    IPTR udata;
};
struct MUIP_ConnectParent {
    IPTR MethodID;
    Object *parent;
};

// ---- 5. Family -----------------------------------------------------------------------------

// A Family holds child objects that are not drawn (menu entries). Groups and applications
// answer the same child methods.
enum : Tag {
    MUIA_Family_Child = 0x80460101, // I   Object *: a child (repeatable); a NULL one fails
    MUIA_Family_List = 0x80460102   // G   struct MinList *: the children
};
enum : IPTR {
    MUIM_Family_AddTail = 0x80470101, // (child)
    MUIM_Family_AddHead = 0x80470102, // (child)
    MUIM_Family_Remove = 0x80470103,  // (child): taken out, not disposed of
    MUIM_Family_GetChild = 0x8042C556 // (nr, reference): the child, or NULL
};
// nr of MUIM_Family_GetChild: a position from 0, or one of these.
enum : LONG {
    MUIV_Family_GetChild_First = 0,
    MUIV_Family_GetChild_Last = -1,
    MUIV_Family_GetChild_Next = -2,    // the child after reference
    MUIV_Family_GetChild_Previous = -3 // the child before reference
};
struct MUIP_Family_Member {
    IPTR MethodID;
    Object *obj;
};
struct MUIP_Family_GetChild {
    IPTR MethodID;
    IPTR nr; // LONG
    Object *ref;
};

// ---- 6. Area -------------------------------------------------------------------------------

enum : Tag {
    MUIA_Background = 0x80460201,   // IS  MUII_ spec; unset: the parent's background
    MUIA_Frame = 0x80460202,        // I   MUIV_Frame_
    MUIA_FillArea = 0x80460203,     // IS  BOOL (TRUE): Area paints the inner box's background
    MUIA_InnerLeft = 0x80460204,    // I   LONG: space between frame and inner box
    MUIA_InnerRight = 0x80460205,   // I
    MUIA_InnerTop = 0x80460206,     // I
    MUIA_InnerBottom = 0x80460207,  // I
    MUIA_Font = 0x80460208,         // IG  MUIV_Font_ or a struct TextFont *; G: the open font
    MUIA_ShowMe = 0x80460209,       // ISG BOOL (TRUE): the object takes part in layout and display
    MUIA_Disabled = 0x8046020A,     // ISG BOOL: drawn ghosted, takes no input
    MUIA_Selected = 0x8046020B,     // ISG BOOL
    MUIA_Pressed = 0x8046020C,      // G   BOOL, notifies TRUE on press, FALSE on release inside
    MUIA_InputMode = 0x8046020D,    // I   MUIV_InputMode_
    MUIA_ShowSelState = 0x8046020E, // I   BOOL (TRUE): the selected state shows in frame and back
    MUIA_CycleChain = 0x8046020F,   // ISG BOOL: Tab reaches the object
    MUIA_ControlChar = 0x80460210,  // ISG the key (a character) that presses the object
    MUIA_ContextMenu = 0x80460211,  // ISG Object * or TRUE: the object offers a context menu
    MUIA_Dropable = 0x80460212,     // ISG BOOL (TRUE)
    MUIA_Draggable = 0x80460213,    // ISG BOOL
    MUIA_LeftEdge = 0x80460214,     // G   LONG: the box, window coordinates
    MUIA_TopEdge = 0x80460215,      // G
    MUIA_Width = 0x80460216,        // G
    MUIA_Height = 0x80460217,       // G
    MUIA_RightEdge = 0x80460218,    // G   last column
    MUIA_BottomEdge = 0x80460219,   // G   last row
    MUIA_Weight = 0x8046021A,       // I   LONG (100): share of the free space, both directions
    MUIA_HorizWeight = 0x8046021B,  // I
    MUIA_VertWeight = 0x8046021C,   // I
    MUIA_FixWidth = 0x8046021D,     // I   LONG: inner width fixed
    MUIA_FixHeight = 0x8046021E,    // I   LONG: inner height fixed
    MUIA_CustomBackfill = 0x8046021F, // I BOOL: backgrounds are painted through MUIM_Backfill
    MUIA_ShortHelp = 0x80460220,      // ISG STRPTR or TRUE: the object's bubble help
    MUIA_Area_Reserved1 = 0x8042866d  // I  accepted; has no effect here
};

enum : IPTR {
    MUIM_AskMinMax = 0x80470201,   // (struct MUI_MinMax *): add what the object needs
    MUIM_Draw = 0x80470202,        // (flags)
    MUIM_Setup = 0x80470203,       // (struct MUI_RenderInfo *): TRUE when the object can be shown
    MUIM_Cleanup = 0x80470204,     // ()
    MUIM_Show = 0x80470205,        // (): TRUE
    MUIM_Hide = 0x80470206,        // ()
    MUIM_HandleEvent = 0x80426D66, // (struct IntuiMessage *, muikey): 0 or MUI_EventHandlerRC_Eat
    // (left, top, width, height, x offset, y offset, flags): paints the background, through
    // MUIM_Backfill when the object has MUIA_CustomBackfill.
    MUIM_DrawBackground = 0x80470207,
    // (left, top, right, bottom, x offset, y offset): paints the background in the inclusive
    // rectangle; Area's own paints the object's background, clipped as the rastport is.
    MUIM_Backfill = 0x80470208,
    // (text, length, preparse, flags): the size of a text in the text engine, height in the
    // upper 16 bits and width in the lower 16.
    MUIM_TextDim = 0x80470209,
    // (left, top, width, height, text, length, preparse, flags): draws a text with the text
    // engine in the object's font and text pen, lines from top down, each aligned within width.
    MUIM_Text = 0x8047020A,
    MUIM_Layout = 0x8047020B,   // (): the object's box was set; groups place their children
    MUIM_GoActive = 0x8047020C, // (): the object became the window's active object
    MUIM_GoInactive = 0x8047020D
};

// Frames. Each has a look and its own inner spacing (MUIA_Inner... replace that spacing).
enum : LONG {
    MUIV_Frame_None = 0,
    MUIV_Frame_Button,
    MUIV_Frame_ImageButton,
    MUIV_Frame_Text,
    MUIV_Frame_String,
    MUIV_Frame_ReadList,
    MUIV_Frame_InputList,
    MUIV_Frame_Prop,
    MUIV_Frame_Gauge,
    MUIV_Frame_Group,
    MUIV_Frame_PopUp,
    MUIV_Frame_Virtual,
    MUIV_Frame_Slider,
    MUIV_Frame_Knob,
    MUIV_Frame_Drag,
    MUIV_Frame_Count
};

// Image specs of backgrounds (and of Image objects, which are built elsewhere).
enum : LONG {
    MUII_WindowBack = 0,
    MUII_RequesterBack,
    MUII_ButtonBack,
    MUII_ListBack,
    MUII_TextBack,
    MUII_PropBack,
    MUII_PopupBack,
    MUII_SelectedBack,
    MUII_ListCursor,
    MUII_ListSelect,
    MUII_ListSelCur,
    MUII_ArrowUp,
    MUII_ArrowDown,
    MUII_ArrowLeft,
    MUII_ArrowRight,
    MUII_CheckMark,
    MUII_RadioButton,
    MUII_Cycle,
    MUII_PopUp,
    MUII_PopFile,
    MUII_PopDrawer,
    MUII_PropKnob,
    MUII_Drawer,
    MUII_HardDisk,
    MUII_Disk,
    MUII_GroupBack,
    MUII_SliderBack,
    MUII_SliderKnob,
    MUII_Count,
    // plain pens
    MUII_BACKGROUND = 128,
    MUII_SHADOW,
    MUII_SHINE,
    MUII_FILL,
    MUII_HALFSHADOW,
    MUII_HALFSHINE,
    MUII_MARK,
    MUII_TEXT
};

enum : LONG {
    MUIV_InputMode_None = 0,
    MUIV_InputMode_RelVerify, // pressed while the button is down, released inside to act
    MUIV_InputMode_Immediate, // selected at the press
    MUIV_InputMode_Toggle     // each press flips MUIA_Selected
};

// Fonts of MUIA_Font: the GUI's font classes.
enum : LONG {
    MUIV_Font_Inherit = 0, // the parent's font
    MUIV_Font_Normal = -1,
    MUIV_Font_Tiny = -2,
    MUIV_Font_Fixed = -3,
    MUIV_Font_Button = -4
};

struct MUIP_AskMinMax {
    IPTR MethodID;
    struct MUI_MinMax *MinMaxInfo;
};
struct MUIP_Draw {
    IPTR MethodID;
    IPTR flags;
};
struct MUIP_Setup {
    IPTR MethodID;
    struct MUI_RenderInfo *RenderInfo;
};
struct MUIP_HandleEvent {
    IPTR MethodID;
    struct IntuiMessage *imsg;
    IPTR muikey; // LONG
};
struct MUIP_DrawBackground {
    IPTR MethodID;
    IPTR left, top, width, height; // LONG each
    IPTR xoffset, yoffset;
    IPTR flags;
};
struct MUIP_Backfill {
    IPTR MethodID;
    IPTR left, top, right, bottom; // LONG each, inclusive
    IPTR xoffset, yoffset;
};
struct MUIP_TextDim {
    IPTR MethodID;
    CONST_STRPTR text;
    IPTR len; // LONG; -1: up to the NUL
    CONST_STRPTR preparse;
    IPTR flags;
};
struct MUIP_Text {
    IPTR MethodID;
    IPTR left, top, width, height; // LONG each
    CONST_STRPTR text;
    IPTR len; // LONG; -1: up to the NUL
    CONST_STRPTR preparse;
    IPTR flags;
};

// The text engine's escapes, written "\33b" and so on inside a text.
#define MUIX_B "\33b" // bold
#define MUIX_I "\33i" // italic
#define MUIX_U "\33u" // underlined
#define MUIX_N "\33n" // normal: all styles off
#define MUIX_C "\33c" // this and the following lines centred
#define MUIX_L "\33l" // left-aligned
#define MUIX_R "\33r" // right-aligned

// ---- 7. Group ------------------------------------------------------------------------------

enum : Tag {
    MUIA_Group_Child = 0x80460301,     // I   Object *: a child (repeatable); a NULL one fails the
                                       //     creation, and the other children are disposed of
    MUIA_Group_ChildList = 0x80460302, // G   struct List *: the children, linked through their
                                       //     object headers (NextObject); other tasks may read
                                       //     it while the GUI task does not change it
    MUIA_Group_Horiz = 0x80460303,     // I   BOOL: children side by side
    MUIA_Group_Spacing = 0x80460304,   // I   LONG: both spacings
    MUIA_Group_HorizSpacing = 0x80460305, // I
    MUIA_Group_VertSpacing = 0x80460306,  // I
    MUIA_Group_SameSize = 0x80460307,     // I   BOOL: every child as large as the largest minimum
    MUIA_Group_SameWidth = 0x80460308,    // I
    MUIA_Group_SameHeight = 0x80460309,   // I
    MUIA_Group_Columns = 0x8046030A,      // I   LONG: a grid of that many columns, row by row
    MUIA_Group_Rows = 0x8046030B,         // I   LONG: a grid of that many rows
    MUIA_Group_PageMode = 0x8046030C,     // I   BOOL: only the active child is shown
    MUIA_Group_ActivePage = 0x8046030D,   // ISG LONG or MUIV_Group_ActivePage_
    MUIA_Group_LayoutHook = 0x8046030E,   // I  struct Hook *: a layout of the class's own
    // S BOOL: FALSE in a set's tag list keeps the whole set away from the children. Without
    // it, a group passes every set on to all its children, except its own attributes (the
    // Group and Virtgroup ones) and those that describe the group itself (MUIA_UserData,
    // MUIA_ObjectID, MUIA_ShowMe, MUIA_ShortHelp, MUIA_CycleChain, MUIA_ControlChar,
    // MUIA_ContextMenu, MUIA_Dropable, MUIA_Draggable, MUIA_Background, MUIA_FillArea,
    // MUIA_Weight...).
    MUIA_Group_Forward = 0x8046030F
};
enum : LONG {
    MUIV_Group_ActivePage_First = 0,
    MUIV_Group_ActivePage_Last = -1,
    MUIV_Group_ActivePage_Prev = -2,
    MUIV_Group_ActivePage_Next = -3,
    MUIV_Group_ActivePage_Advance = -4 // the next page, after the last the first
};
enum : IPTR {
    MUIM_Group_InitChange = 0x80470301,  // (): children are about to change
    MUIM_Group_ExitChange = 0x80470302,  // (): done; lay out again when children changed
    MUIM_Group_ExitChange2 = 0x8042E541, // (flags): done; with flag 1, lay out again in any case
    // (child, child, ..., NULL): the children in this order, in one step; no child leaves, so
    // none is hidden, cleaned up or set up again. Lays out again as an added child does.
    // FALSE, with nothing changed, when an object named is no child or the count differs;
    // FALSE too when a child is named twice: all stay members, in no particular order.
    MUIM_Group_Sort = 0x80470303
};
enum : ULONG { MUIV_Group_ExitChange2_Relayout = 1 };
struct MUIP_Group_ExitChange2 {
    IPTR MethodID;
    IPTR flags;
};
struct MUIP_Group_Sort {
    IPTR MethodID;
    Object *obj[1]; // as many as the group has children, then NULL
};

// ---- 8. Virtgroup, Scrollgroup and Scrollbar -----------------------------------------------

// A Virtgroup is a group whose children live on a virtual area larger than the group; the
// group shows the part at (left, top). The virtual size comes from the layout (a layout hook
// reports it in lm_Layout). Only children in view are drawn, clipped to the group's inner box.
enum : Tag {
    MUIA_Virtgroup_Left = 0x80460401,  // ISG LONG, notifies; held within the virtual area
    MUIA_Virtgroup_Top = 0x80460402,   // ISG LONG, notifies; other tasks may read it
    MUIA_Virtgroup_Width = 0x80460403, // G   LONG, notifies: the virtual width
    MUIA_Virtgroup_Height = 0x80460404 // G   LONG, notifies: the virtual height
};

// A Scrollgroup shows a virtual group with scroll bars (drag the knob, click the track or the
// arrows) and scrolls it with the wheel while the pointer is over it.
enum : Tag {
    MUIA_Scrollgroup_Contents = 0x80460501,  // I  Object *: the virtual group
    MUIA_Scrollgroup_FreeHoriz = 0x80460502, // I  BOOL (TRUE): scrolls horizontally; FALSE:
                                             //    the contents are as wide as the view
    MUIA_Scrollgroup_FreeVert = 0x80460503,  // I  BOOL (TRUE)
    MUIA_Scrollgroup_HorizBar = 0x80460504,  // G  Object *, or NULL
    MUIA_Scrollgroup_VertBar = 0x80460505    // G  Object *, or NULL
};

// A scroll bar: a track with a knob and two arrow buttons.
enum : Tag {
    MUIA_Prop_Entries = 0x80460601, // ISG LONG: the length of the whole
    MUIA_Prop_Visible = 0x80460602, // ISG LONG: the length of the part in view
    MUIA_Prop_First = 0x80460603,   // ISG LONG, notifies: where the part in view starts
    MUIA_Prop_Horiz = 0x80460604    // I   BOOL
};

// ---- 9. Window -----------------------------------------------------------------------------

enum : Tag {
    MUIA_Window_Open = 0x80460701,          // ISG BOOL, notifies; opening needs an application
    MUIA_Window_CloseRequest = 0x80460702,  // N  TRUE when the user asks to close the window
    MUIA_Window_Title = 0x80460703,         // ISG STRPTR (copied)
    MUIA_Window_ScreenTitle = 0x80460704,   // ISG STRPTR (copied)
    MUIA_Window_ID = 0x80460705,            // IG  ULONG: the key under which the settings keep the
                                            //     window's position and size
    MUIA_Window_RootObject = 0x80460706,    // IG  Object *: the contents; owned by the window
    MUIA_Window_Sleep = 0x80460707,         // ISG BOOL: busy pointer, no input; nests
    MUIA_Window_DefaultObject = 0x80460708, // ISG Object *: gets the keys while none is active
    MUIA_Window_ActiveObject = 0x80460709,  // ISG Object * or MUIV_Window_ActiveObject_
    MUIA_Window_LeftEdge = 0x8046070A,      // IG  LONG or MUIV_Window_LeftEdge_Centered
    MUIA_Window_TopEdge = 0x8046070B,       // IG  LONG or MUIV_Window_TopEdge_Centered
    MUIA_Window_Width = 0x8046070C,         // IG  LONG inner width; 0: the contents' default
    MUIA_Window_Height = 0x8046070D,        // IG
    MUIA_Window_Window = 0x8046070E,        // G   struct Window *, NULL while closed
    MUIA_Window_Activate = 0x8046070F       // G   BOOL: the window has the keyboard
};
enum : LONG {
    MUIV_Window_LeftEdge_Centered = -1,
    MUIV_Window_TopEdge_Centered = -1,
    MUIV_Window_ActiveObject_None = 0,
    MUIV_Window_ActiveObject_Next = -1,
    MUIV_Window_ActiveObject_Prev = -2
};
enum : IPTR {
    MUIM_Window_AddEventHandler = 0x80470701, // (struct MUI_EventHandlerNode *)
    MUIM_Window_RemEventHandler = 0x80470702  // (struct MUI_EventHandlerNode *)
};
struct MUIP_Window_AddEventHandler {
    IPTR MethodID;
    struct MUI_EventHandlerNode *ehnode;
};
#define MUIP_Window_RemEventHandler MUIP_Window_AddEventHandler

// ---- 10. Application -----------------------------------------------------------------------

enum : Tag {
    MUIA_Application_Title = 0x80460801,       // I  STRPTR (copied)
    MUIA_Application_Version = 0x80460802,     // I  STRPTR (copied)
    MUIA_Application_Copyright = 0x80460803,   // I  STRPTR (copied)
    MUIA_Application_Author = 0x80460804,      // I  STRPTR (copied)
    MUIA_Application_Description = 0x80460805, // I  STRPTR (copied)
    MUIA_Application_Base = 0x80460806,        // I  STRPTR: names the settings file
    MUIA_Application_DiskObject = 0x80460807,  // ISG struct DiskObject *: the program's icon (not
                                               //     owned); its windows show its picture
    MUIA_Application_Sleep = 0x80460808,       // ISG BOOL: every window sleeps; nests
    MUIA_Application_Window = 0x80460809,      // I  Object *: a window (repeatable)
    MUIA_Application_WindowList = 0x8046080A   // G  struct List *: the windows
};
enum : IPTR {
    // (ULONG *signals): handles everything that is due (display input, pushed methods, input
    // handlers, timers, redraws) and writes the signals to wait for into *signals. Answers the
    // next return ID, or 0. The caller Waits on *signals when it is not 0 and hands the
    // signals that arrived to the next call.
    MUIM_Application_NewInput = 0x80470801,
    MUIM_Application_ReturnID = 0x80470802, // (id): NewInput answers it, in order
    // (object, count word, method words...): runs the method on the object in the GUI task,
    // after all earlier pushes. The count word: bits 0-7 the number of method words (the
    // method ID included); with MUIV_PushMethod_Delay, bits 8-27 a delay in milliseconds; with
    // MUIV_PushMethod_Unique, a push of the same words to the same object that is still waiting
    // is dropped (a delay starts again). Any task. Answers TRUE, FALSE when memory is short.
    MUIM_Application_PushMethod = 0x80470803,
    MUIM_Application_AddInputHandler = 0x80470804, // (struct MUI_InputHandlerNode *)
    MUIM_Application_RemInputHandler = 0x80470805, // (struct MUI_InputHandlerNode *)
    // (MUIV_Application_Load_ENV, ..._ENVARC or a dos file name): reads the settings saved
    // under the application's base and sends MUIM_Import with them to the application. A
    // file that cannot be read or is damaged changes nothing. Answers TRUE when settings were
    // imported.
    MUIM_Application_Load = 0x80470806,
    // (MUIV_Application_Save_ENV, ..._ENVARC or a dos file name): MUIM_Export to a new
    // dataspace, then writes it with the windows' positions. Answers TRUE when written.
    MUIM_Application_Save = 0x80470807
};
enum : IPTR {
    MUIV_Application_ReturnID_Quit = (IPTR)(SIPTR)-1,
    MUIV_Application_Load_ENV = 1,
    MUIV_Application_Load_ENVARC = 2,
    MUIV_Application_Save_ENV = 1,
    MUIV_Application_Save_ENVARC = 2
};
enum : ULONG { MUIV_PushMethod_Delay = 0x10000000, MUIV_PushMethod_Unique = 0x40000000 };
struct MUIP_Application_NewInput {
    IPTR MethodID;
    ULONG *signal;
};
struct MUIP_Application_ReturnID {
    IPTR MethodID;
    IPTR retid;
};
struct MUIP_Application_PushMethod {
    IPTR MethodID;
    Object *dest;
    IPTR count;
    IPTR words[1];
};
struct MUIP_Application_AddInputHandler {
    IPTR MethodID;
    struct MUI_InputHandlerNode *ihnode;
};
#define MUIP_Application_RemInputHandler MUIP_Application_AddInputHandler
struct MUIP_Application_Load {
    IPTR MethodID;
    IPTR name; // MUIV_Application_Load_ or a STRPTR
};
#define MUIP_Application_Save MUIP_Application_Load

// ---- 11. Dataspace -------------------------------------------------------------------------

// A dataspace holds items of bytes by ID: the carrier of settings between objects and files.
enum : IPTR {
    MUIM_Dataspace_Add = 0x80470901,    // (data, length, id): a copy; replaces an item of that
                                        // ID. Answers TRUE, FALSE when memory is short
    MUIM_Dataspace_Find = 0x80470902,   // (id): the item's bytes, valid until it changes; NULL
    MUIM_Dataspace_Remove = 0x80470903, // (id): TRUE when there was one
    MUIM_Dataspace_Merge = 0x80470904,  // (dataspace): copies every item of the other in
    MUIM_Dataspace_Clear = 0x80470905,  // ()
    // (id): the length of the item in bytes, 0 when there is none; Find's answer may be read
    // that far (items read from a settings file have any length)
    MUIM_Dataspace_Size = 0x80470906
};
struct MUIP_Dataspace_Add {
    IPTR MethodID;
    APTR data;
    IPTR len;
    IPTR id;
};
struct MUIP_Dataspace_Find {
    IPTR MethodID;
    IPTR id;
};
#define MUIP_Dataspace_Remove MUIP_Dataspace_Find
struct MUIP_Dataspace_Merge {
    IPTR MethodID;
    Object *dataspace;
};

// ---- 12. Text and Rectangle ----------------------------------------------------------------

// A Text shows a text through the text engine (escapes above), vertically centred.
enum : Tag {
    MUIA_Text_Contents = 0x80460A01, // ISG STRPTR (copied); NULL shows nothing
    MUIA_Text_PreParse = 0x80460A02, // ISG STRPTR (copied): put before the contents
    MUIA_Text_SetMin = 0x80460A03,   // I   BOOL (TRUE): the text's width is the minimum
    MUIA_Text_SetMax = 0x80460A04,   // I   BOOL (FALSE): ... and the maximum
    MUIA_Text_SetVMax = 0x80460A05   // I   BOOL (TRUE): the text's height is the maximum
};
// A Rectangle draws only its background: spaces between other objects (with MUIA_FixWidth or
// MUIA_FixHeight for a fixed space, weights for a stretching one).

// ---- 13. Identifiers of classes built elsewhere --------------------------------------------

// The directory list's vocabulary; no class of this layer implements it.
enum : Tag {
    MUIA_List_Active = 0x8042391C,
    MUIA_List_Entries = 0x80421654,
    MUIA_List_DoubleClick = 0x80424635,
    MUIA_Dirlist_Directory = 0x80461001,
    MUIA_Dirlist_Path = 0x80461002,
    MUIA_Dirlist_Status = 0x80461003
};
enum : LONG {
    MUIV_Dirlist_Status_Invalid = 0,
    MUIV_Dirlist_Status_Reading = 1,
    MUIV_Dirlist_Status_Valid = 2
};
enum : IPTR {
    MUIM_List_GetEntry = 0x804280EC,
    MUIM_List_Remove = 0x8042647E,
    MUIM_Dirlist_ReRead = 0x80422D71
};

// ---- 14. Access macros ---------------------------------------------------------------------

// Notify's and Area's data sit at fixed places of every MUI object. The geometry is plain data
// that the GUI task writes while it lays out: other tasks may read it (and MUIA_Height,
// MUIA_TopEdge...) only while the GUI task does not lay out. The virtual group's position and
// size are safe to read at any time.
inline struct MUI_NotifyData *muiNotifyData(Object *obj)
{
    return (struct MUI_NotifyData *)obj;
}
// The scroll positions of the virtual groups around an object, added up: what its box has moved
// left and up by since it was laid out. 0 outside virtual groups; safe to read from any task.
LONG muiScrolledLeft(Object *obj);
LONG muiScrolledTop(Object *obj);
enum : size_t { MUI_AREADATA_OFFSET = (sizeof(struct MUI_NotifyData) + 15) & ~(size_t)15 };
inline struct MUI_AreaData *muiAreaData(Object *obj)
{
    return (struct MUI_AreaData *)((UBYTE *)obj + MUI_AREADATA_OFFSET);
}
inline struct MUI_RenderInfo *muiRenderInfo(Object *obj)
{
    return muiAreaData(obj)->mad_RenderInfo;
}

#define _app(obj) (muiNotifyData(obj)->mnd_Application)
#define _win(obj) (muiNotifyData(obj)->mnd_Window)
#define _parent(obj) (muiNotifyData(obj)->mnd_Parent)
#define _renderinfo(obj) (muiAreaData(obj)->mad_RenderInfo)
#define _rp(obj) (muiAreaData(obj)->mad_RenderInfo->mri_RastPort)
#define _window(obj)                                                                               \
    (muiAreaData(obj)->mad_RenderInfo ? muiAreaData(obj)->mad_RenderInfo->mri_Window               \
                                      : (struct Window *)NULL)
#define _pens(obj) (muiAreaData(obj)->mad_RenderInfo->mri_Pens)
#define _font(obj) (muiAreaData(obj)->mad_Font)
#define _flags(obj) (muiAreaData(obj)->mad_Flags)
#define _minwidth(obj) (muiAreaData(obj)->mad_MinMax.MinWidth)
#define _minheight(obj) (muiAreaData(obj)->mad_MinMax.MinHeight)
#define _maxwidth(obj) (muiAreaData(obj)->mad_MinMax.MaxWidth)
#define _maxheight(obj) (muiAreaData(obj)->mad_MinMax.MaxHeight)
#define _defwidth(obj) (muiAreaData(obj)->mad_MinMax.DefWidth)
#define _defheight(obj) (muiAreaData(obj)->mad_MinMax.DefHeight)
#define _left(obj) (muiAreaData(obj)->mad_Left - muiScrolledLeft(obj))
#define _top(obj) (muiAreaData(obj)->mad_Top - muiScrolledTop(obj))
#define _width(obj) (muiAreaData(obj)->mad_Width)
#define _height(obj) (muiAreaData(obj)->mad_Height)
#define _right(obj) (_left(obj) + _width(obj) - 1)
#define _bottom(obj) (_top(obj) + _height(obj) - 1)
#define _addleft(obj) (muiAreaData(obj)->mad_AddLeft)
#define _addtop(obj) (muiAreaData(obj)->mad_AddTop)
#define _subwidth(obj) (muiAreaData(obj)->mad_SubWidth)
#define _subheight(obj) (muiAreaData(obj)->mad_SubHeight)
#define _mleft(obj) (_left(obj) + _addleft(obj))
#define _mtop(obj) (_top(obj) + _addtop(obj))
#define _mwidth(obj) (_width(obj) - _subwidth(obj))
#define _mheight(obj) (_height(obj) - _subheight(obj))
#define _mright(obj) (_mleft(obj) + _mwidth(obj) - 1)
#define _mbottom(obj) (_mtop(obj) + _mheight(obj) - 1)
#define _isshown(obj) ((_flags(obj) & MADF_SHOWN) != 0)

// Reads one attribute (a short form of GetAttr).
inline IPTR xget(Object *obj, Tag attr)
{
    IPTR value = 0;
    GetAttr((ULONG)attr, obj, &value);
    return value;
}

#include "platform/mui/gadgets.h"
