// MUI gadgets and services: the classes and calls that windows are built from beyond the core of
// mui.h (which includes this header; include mui.h).
//
// Sections: 1 class names; 2 String and Textinput; 3 Cycle; 4 Numeric and Slider; 5 Gauge;
// 6 Image; 7 MUI_MakeObject; 8 Popstring and Popasl; 9 menus; 10 context menus, bubble help,
// drag and drop (methods of every Area); 11 requesters; 12 Process.
//
// Every call is for the GUI task only unless its comment says otherwise.
//
// Identifiers are this layer's own (attributes 0x8046BBxx, methods 0x8047BBxx, blocks 0x11 to
// 0x19), except where the system fixes them (MUIA_Textinput_Multiline, the drag-image flag).
#pragma once

#include <atomic>

// ---- 1. Class names ------------------------------------------------------------------------

#define MUIC_String "String.mui"
#define MUIC_Textinput "Textinput.mcc"
#define MUIC_Cycle "Cycle.mui"
#define MUIC_Numeric "Numeric.mui"
#define MUIC_Slider "Slider.mui"
#define MUIC_Gauge "Gauge.mui"
#define MUIC_Image "Image.mui"
#define MUIC_Popstring "Popstring.mui"
#define MUIC_Popasl "Popasl.mui"
#define MUIC_Menustrip "Menustrip.mui"
#define MUIC_Menu "Menu.mui"
#define MUIC_Menuitem "Menuitem.mui"
#define MUIC_Process "Process.mui"

// ---- 2. String and Textinput ---------------------------------------------------------------

// A String is a one-line text field. Click it (or reach it with Tab) and type; the cursor keys,
// Home and End move (with Shift they select, with Control or Alt by words), Backspace and
// Delete remove, Control-A selects everything, Control-C / X / V copy, cut and paste through the
// screen's clipboard (also with the Command key). Return acknowledges; Escape leaves the field.
// Text is kept in the local character set (platform/keymap: UTF-8 on a UTF-8 or C locale, else
// the locale's or KORVANEST_CHARSET's 8-bit set); a text that is valid UTF-8 (a file name) stays
// UTF-8 while it is edited.
//
// Textinput.mcc is the same gadget; with MUIA_Textinput_Multiline TRUE it holds several lines:
// Return starts a new line (Control-Return acknowledges), Up and Down move between lines, and
// MUIA_String_Contents is the whole text with its line ends.
enum : Tag {
    MUIA_String_Contents = 0x80461101,    // ISG STRPTR (copied), notifies on every edit
    MUIA_String_MaxLen = 0x80461102,      // I   LONG: bytes with the NUL (1024; 0 for a
                                          //     Textinput: no limit); longer texts are cut
    MUIA_String_Secret = 0x80461103,      // I   BOOL: shows one '*' per character; the text
                                          //     cannot be copied out and is never logged
    MUIA_String_Integer = 0x80461104,     // ISG LONG: the contents as a decimal number (0
                                          //     without digits)
    MUIA_String_Acknowledge = 0x80461105, // N   STRPTR: the contents, when Return is pressed
    MUIA_String_AdvanceOnCR = 0x80461106, // ISG BOOL: Return moves on along the cycle chain
    MUIA_String_BufferPos = 0x80461107,   // SG  LONG: the cursor, as a byte offset
    MUIA_Textinput_Multiline = 0x851B0776 // I   BOOL: several lines (Textinput and String)
};

// ---- 3. Cycle ------------------------------------------------------------------------------

// A button that shows one of its entries. A click chooses the next entry (with Shift the one
// before); holding the button down opens a list of all entries to choose from. Active, Return
// and Space or Down choose the next entry, Up the one before.
enum : Tag {
    MUIA_Cycle_Entries = 0x80461201, // I   STRPTR[]: the entries, NULL-terminated (not copied:
                                     //     they must outlive the gadget); may be empty
    MUIA_Cycle_Active = 0x80461202   // ISG LONG, notifies: the entry shown; held within the
                                     //     entries when there are any
};

// ---- 4. Numeric and Slider -----------------------------------------------------------------

// Numeric keeps a value within [min, max]; while active, Left and Down lower it by one, Right
// and Up raise it, Home and End go to the ends. A Slider shows it as a knob on a track: drag
// the knob, or click the track beside it for one step.
enum : Tag {
    MUIA_Numeric_Min = 0x80461301,    // ISG LONG (0)
    MUIA_Numeric_Max = 0x80461302,    // ISG LONG (100)
    MUIA_Numeric_Value = 0x80461303,  // ISG LONG, notifies; held within [min, max]
    MUIA_Numeric_Default = 0x80461304 // ISG LONG (0): kept for the program
};

// ---- 5. Gauge ------------------------------------------------------------------------------

// A bar filled to Current of Max, with a text on it. "%ld" in the text shows the current value.
enum : Tag {
    MUIA_Gauge_Horiz = 0x80461401,   // I   BOOL: fills from the left (else from the bottom)
    MUIA_Gauge_Current = 0x80461402, // ISG LONG, held within [0, max]
    MUIA_Gauge_Max = 0x80461403,     // ISG LONG (100)
    MUIA_Gauge_InfoText = 0x80461404 // ISG STRPTR (copied)
};

// ---- 6. Image ------------------------------------------------------------------------------

// A small picture drawn by the layer: MUII_CheckMark (a box with a tick while selected; as a
// toggle, MUIV_InputMode_Toggle, it is the checkmark gadget), MUII_PopDrawer, MUII_PopFile,
// MUII_PopUp, MUII_Cycle and the arrows.
enum : Tag {
    MUIA_Image_Spec = 0x80461501,     // I   MUII_ number
    MUIA_Image_FreeVert = 0x80461502, // I   BOOL: may grow in height (the picture stays centred)
    MUIA_Image_FreeHoriz = 0x80461503 // I   BOOL: may grow in width
};

// ---- 7. MUI_MakeObject ---------------------------------------------------------------------

// The kinds of ready-made objects:
// MUIO_Button (label): a text button; an underscore in the label marks the key that presses it
//   ("_Save": S underlined, the key s); text escapes such as "\33b" are kept.
// MUIO_Label (label, flags): a text label, right-aligned unless MUIO_Label_LeftAligned;
//   MUIO_Label_SingleFrame gives it the height of a framed gadget beside it.
// MUIO_PopButton (image spec): the small button of a pop-up gadget (MUII_PopDrawer ...).
// MUIO_MenustripNM (struct NewMenu *, flags): a Menustrip from a NewMenu array (section 9).
// MUIO_HSpace (width), MUIO_VSpace (height): an empty space of that fixed size, or a space that
//   takes what is left for 0.
enum : IPTR {
    MUIO_Label = 1,
    MUIO_Button = 2,
    MUIO_PopButton = 3,
    MUIO_MenustripNM = 4,
    MUIO_HSpace = 5,
    MUIO_VSpace = 6
};
enum : IPTR {
    MUIO_Label_SingleFrame = 1u << 8,
    MUIO_Label_DoubleFrame = 1u << 9,
    MUIO_Label_LeftAligned = 1u << 10,
    MUIO_Label_Centered = 1u << 11
};

// Makes an object of one of the kinds above; NULL for an unknown kind or when it cannot be made.
Object *MUI_MakeObjectA(IPTR type, IPTR *params);
template <typename... Args> Object *MUI_MakeObject(IPTR type, Args... args)
{
    IPTR params[] = {(IPTR)(args)..., 0};
    return MUI_MakeObjectA(type, params);
}

// ---- 8. Popstring and Popasl ---------------------------------------------------------------

// A Popstring is a horizontal group of a string gadget and a button that opens something for it.
// A Popasl's button opens a drawer requester window: the current path, its drawers as a list
// (double-click or Return enters one), Parent, a path typed in and Return, OK and Cancel. OK
// writes the chosen path (the selected drawer, else the one shown) into the string and
// acknowledges it (MUIA_String_Acknowledge). The gadget's window sleeps while the requester is
// open.
enum : Tag {
    MUIA_Popstring_String = 0x80461601, // I  Object *: the string gadget (owned)
    MUIA_Popstring_Button = 0x80461602, // I  Object *: the button (owned)
    MUIA_Popasl_Active = 0x80461603,    // G  BOOL: the requester is open
    ASLFR_TitleText = 0x80461680,       // I  STRPTR (copied): the requester's title
    ASLFR_DrawersOnly = 0x80461681      // I  BOOL: only drawers are chosen (always so here)
};
enum : IPTR {
    MUIM_Popstring_Open = 0x80471601, // (): opens the requester
    MUIM_Popstring_Close = 0x80471602 // (result): closes it; result TRUE takes its path
};
struct MUIP_Popstring_Close {
    IPTR MethodID;
    IPTR result;
};

// ---- 9. Menus ------------------------------------------------------------------------------

// A Menustrip holds Menus, a Menu holds Menuitems, a Menuitem may hold sub-items. Strips are
// shown as context menus (section 10). Choosing an item with MUIA_Menuitem_Checkit checks it (a
// MUIA_Menuitem_Toggle item flips instead); checking an item unchecks the items of its own
// level whose positions (from 0) are bits of its exclude mask. MUIM_FindUData finds items by
// MUIA_UserData.
enum : Tag {
    MUIA_Menu_Title = 0x80461701,       // ISG STRPTR (copied)
    MUIA_Menu_Enabled = 0x80461702,     // ISG BOOL (TRUE)
    MUIA_Menuitem_Title = 0x80461703,   // ISG STRPTR (copied), or NM_BARLABEL for a line
    MUIA_Menuitem_Checkit = 0x80461704, // ISG BOOL: the item carries a checkmark
    MUIA_Menuitem_Checked = 0x80461705, // ISG BOOL, notifies
    MUIA_Menuitem_Toggle = 0x80461706,  // ISG BOOL: a choice flips the checkmark
    MUIA_Menuitem_Exclude = 0x80461707, // ISG LONG: the mutual exclusion mask
    MUIA_Menuitem_Enabled = 0x80461708, // ISG BOOL (TRUE)
    MUIA_Menuitem_Trigger = 0x80461709  // N   Object *: the item itself, when it is chosen
};

// NewMenu entries (MUIO_MenustripNM), in order, ended by an NM_END entry.
struct NewMenu {
    UBYTE nm_Type; // NM_TITLE, NM_ITEM, NM_SUB or NM_END
    CONST_STRPTR nm_Label;
    CONST_STRPTR nm_CommKey; // accepted; context menus show no command keys
    UWORD nm_Flags;
    LONG nm_MutualExclude;
    APTR nm_UserData; // becomes the object's MUIA_UserData
};
enum : UBYTE { NM_END = 0, NM_TITLE = 1, NM_ITEM = 2, NM_SUB = 3 };
#define NM_BARLABEL ((CONST_STRPTR)(IPTR)-1)
enum : UWORD {
    CHECKIT = 0x0001,
    MENUTOGGLE = 0x0008,
    NM_ITEMDISABLED = 0x0010,
    NM_MENUDISABLED = 0x0010,
    CHECKED = 0x0100
};

// ---- 10. Context menus, bubble help, drag and drop -----------------------------------------

// Methods every Area answers; classes override them.
//
// Context menus: a right press over an object whose MUIA_ContextMenu is set (the nearest such
// object outward from the pointer) sends it MUIM_ContextMenuBuild (x, y in window coordinates).
// Area answers the MUIA_ContextMenu value when it is a Menustrip, else NULL (no menu). The
// strip is shown at the pointer; choosing an item sends MUIM_ContextMenuChoice (item) to the same
// object (after the item's checkmark has changed). The strip stays its owner's.
//
// Bubble help: after the pointer rests on an object with MUIA_ShortHelp (the nearest outward),
// MUIM_CreateShortHelp (x, y) is asked for the text; Area answers the MUIA_ShortHelp string (or
// TRUE, which shows nothing). An answer above 1000 is a text (with the text engine's escapes),
// shown in a small window by the pointer; when it goes (the pointer leaves the object, a button
// or key is pressed, the window closes or sleeps) MUIM_DeleteShortHelp (text) is sent. Area's
// frees nothing.
//
// Drag and drop: MUIM_DoDrag (touch x, touch y, flags) starts dragging the object: it is asked
// for MUIM_CreateDragImage (Area's: a copy of the object's box, held at the touch point), the
// image follows the pointer (blended by its alpha with MUIF_DRAGIMAGE_SOURCEALPHA) until the
// left button is released (dropped) or Escape or the right button ends it (nothing dropped),
// then MUIM_DeleteDragImage gets it back. Objects of the window under the pointer with
// MUIA_Dropable are asked MUIM_DragQuery (dragged object); the first that accepts, outward from
// the pointer, is the target: MUIM_DragBegin when it becomes the target, MUIM_DragReport on
// every move over it, MUIM_DragDrop at the release, MUIM_DragFinish when it stops being the
// target. Area refuses every drop. An object with MUIA_Draggable starts a drag by itself when
// pressed and moved by more than 3 pixels. Drags stay within their window.
enum : IPTR {
    MUIM_ContextMenuBuild = 0x80471801,  // (x, y): Object * (a Menustrip) or NULL
    MUIM_ContextMenuChoice = 0x80471802, // (item): 0
    MUIM_CreateShortHelp = 0x80471803,   // (x, y): STRPTR, or 0 / TRUE for none
    MUIM_DeleteShortHelp = 0x80471804,   // (help): 0
    MUIM_DoDrag = 0x80471805,            // (touchx, touchy, flags): TRUE when the drag started
    MUIM_CreateDragImage = 0x80471806,   // (touchx, touchy, flags): struct MUI_DragImage * or NULL
    MUIM_DeleteDragImage = 0x80471807,   // (struct MUI_DragImage *): 0
    MUIM_DragQuery = 0x80471808,         // (obj): MUIV_DragQuery_Accept or _Refuse
    MUIM_DragBegin = 0x80471809,         // (obj): 0
    MUIM_DragReport = 0x8047180A,        // (obj, x, y, update): 0
    MUIM_DragDrop = 0x8047180B,          // (obj, x, y): 0
    MUIM_DragFinish = 0x8047180C         // (obj): 0
};
enum : IPTR { MUIV_DragQuery_Refuse = 0, MUIV_DragQuery_Accept = 1 };

struct MUIP_ContextMenuBuild {
    IPTR MethodID;
    IPTR mx, my; // LONG each
};
struct MUIP_ContextMenuChoice {
    IPTR MethodID;
    Object *item;
};
struct MUIP_CreateShortHelp {
    IPTR MethodID;
    IPTR mx, my; // LONG each
};
struct MUIP_DeleteShortHelp {
    IPTR MethodID;
    STRPTR help;
};
struct MUIP_DoDrag {
    IPTR MethodID;
    IPTR touchx, touchy; // LONG each, relative to the object's box
    IPTR flags;
};
#define MUIP_CreateDragImage MUIP_DoDrag
struct MUIP_DeleteDragImage {
    IPTR MethodID;
    struct MUI_DragImage *di;
};
struct MUIP_DragQuery {
    IPTR MethodID;
    Object *obj; // the object being dragged
};
#define MUIP_DragBegin MUIP_DragQuery
#define MUIP_DragFinish MUIP_DragQuery
struct MUIP_DragReport {
    IPTR MethodID;
    Object *obj;
    IPTR x, y; // LONG each, window coordinates
    IPTR update;
};
struct MUIP_DragDrop {
    IPTR MethodID;
    Object *obj;
    IPTR x, y; // LONG each, window coordinates
};

// The picture of a drag: bm is shown with its top-left corner at the pointer minus
// (touchx, touchy). With MUIF_DRAGIMAGE_SOURCEALPHA each pixel is blended by its own alpha;
// else a mask (one bit per pixel, rows of (width + 15) / 16 * 2 bytes, set: shown) may cut it
// out, and without one the image is opaque.
struct MUI_DragImage {
    struct BitMap *bm;
    WORD width, height;
    WORD touchx, touchy;
    ULONG flags;
    UBYTE *mask;
};
enum : ULONG { MUIF_DRAGIMAGE_HASMASK = 1u << 0, MUIF_DRAGIMAGE_SOURCEALPHA = 1u << 1 };

// ---- 11. Requesters ------------------------------------------------------------------------

// Shows a modal requester and answers the button chosen: 1 for the first, 2 for the second ...
// and 0 for the last (so a single button answers 0). gadgets lists the buttons separated by
// '|': '*' before one marks the default (Return presses it; the first without a mark), '_'
// marks its key. The body is format with printf conversions filled from params (one IPTR per
// conversion; a NULL params shows the format as it is), drawn by the text engine. Escape and
// the close gadget answer 0. app (may be NULL, also before any application exists) sleeps
// while the requester is up; no other window takes input then. win and flags are accepted.
// When no window can be shown the title and body go to standard error and the answer is 0.
LONG MUI_RequestA(Object *app, Object *win, ULONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
    CONST_STRPTR format, IPTR *params);
template <typename... Args>
LONG MUI_Request(Object *app, Object *win, ULONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
    CONST_STRPTR format, Args... args)
{
    IPTR params[] = {(IPTR)(args)..., 0};
    return MUI_RequestA(app, win, flags, title, gadgets, format, params);
}

// ---- 12. Process ---------------------------------------------------------------------------

// A Process object runs a worker task whose body is the source object's MUIM_Process_Process
// (through MUIA_Process_SourceClass when given). MUIM_Process_Launch starts it (once; with
// MUIA_Process_AutoLaunch at creation). Disposing of the object sets the kill word, sends the
// task Ctrl-C and waits until the body has returned; a body must therefore look at the kill
// word after every wait. The object itself is a SignalSemaphore: any task may
// ObtainSemaphore((struct SignalSemaphore *)obj) and ReleaseSemaphore it. A Process object is
// not a Notify object: it has no notifications and joins no group.
enum : Tag {
    MUIA_Process_SourceClass = 0x80461901,  // I  struct IClass *
    MUIA_Process_SourceObject = 0x80461902, // I  Object *
    MUIA_Process_Name = 0x80461903,         // I  STRPTR (copied): the task's name
    MUIA_Process_Priority = 0x80461904,     // I  LONG (0); below 0: scheduled after the GUI task
    MUIA_Process_AutoLaunch = 0x80461905,   // I  BOOL (TRUE)
    MUIA_Process_StackSize = 0x80461906,    // I  LONG: at least this many bytes of stack
    MUIA_Process_Task = 0x80461907          // G  struct Process *: NULL before the launch and
                                            //    after the body returned
};
enum : IPTR {
    MUIM_Process_Launch = 0x80471901, // (): TRUE when the task runs (also when it already ran)
    MUIM_Process_Signal = 0x80471902, // (signals): exec Signal to the task; nothing before the
                                      // launch. Any task.
    MUIM_Process_Process = 0x80471903 // (kill, proc): the body, sent in the worker task
};
struct MUIP_Process_Signal {
    IPTR MethodID;
    IPTR sigs;
};
// The body's message. *kill reads non-zero once the object wants the task to end (an atomic
// word: the body reads it while the GUI task sets it).
struct MUIP_Process_Process {
    IPTR MethodID;
    std::atomic<ULONG> *kill;
    Object *proc;
};
