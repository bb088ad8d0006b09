// intuition: the BOOPSI object system (classes with dispatchers and instance data, objects,
// methods, attributes), the window record that MUI windows hand out, input event messages with
// their raw key codes and qualifiers, and the double-click test.
//
// Object system in brief: a class has a dispatcher, a superclass and a size of instance data. An
// object is one zeroed block holding a small header and, one after the other, the instance data
// of every class from the root down to its own class; INST_DATA(cl, obj) finds the part of class
// cl. A method is a message whose first word is the method ID; DoMethod sends it to the object's
// own class, whose dispatcher handles it or passes it on with DoSuperMethod. Every message word is
// an IPTR, so pointers and numbers travel alike.
//
// The object calls take no lock: an object may be used from several tasks only as its class
// allows (MUI objects are the GUI task's unless their class says otherwise).
#pragma once

#include "platform/exec/exec.h"
#include "platform/utility/utility.h"

// ---- Classes and objects -------------------------------------------------------------------

typedef IPTR Object;
typedef CONST_STRPTR ClassID;

struct _Msg {
    IPTR MethodID;
};
typedef struct _Msg *Msg;

struct IClass;
typedef IPTR (*ClassDispatcher)(struct IClass *cl, Object *obj, Msg msg);

struct IClass {
    ClassDispatcher cl_Dispatcher;
    struct IClass *cl_Super;
    ClassID cl_ID;       // the class's name; its creator may set it after MakeClass
    ULONG cl_InstOffset; // where this class's instance data starts in an object
    ULONG cl_InstSize;   // bytes of instance data of this class alone
    IPTR cl_UserData;    // free for the class's creator
    ULONG cl_SubclassCount;
    ULONG cl_ObjectCount;
    ULONG cl_Flags; // CLF_INLIST while the class is public
};
typedef struct IClass Class;

enum : ULONG { CLF_INLIST = 1u << 0 };

// The header in front of every object. o_Node links the object into its parent's list of
// members (a group's children, an application's windows).
struct _Object {
    struct MinNode o_Node;
    struct IClass *o_Class;
    IPTR o_Reserved; // keeps the instance data 16-byte aligned
};

inline struct _Object *_OBJECT(Object *obj)
{
    return (struct _Object *)obj - 1;
}
inline Object *BASEOBJECT(struct _Object *header)
{
    return (Object *)(header + 1);
}
inline struct IClass *OCLASS(Object *obj)
{
    return _OBJECT(obj)->o_Class;
}
inline APTR INST_DATA(struct IClass *cl, Object *obj)
{
    return (APTR)((UBYTE *)obj + cl->cl_InstOffset);
}

// Root methods. OM_NEW is sent with obj = the class to make (the class NewObject was given);
// the root class allocates the zeroed object and each class fills its part on the way back.
enum : IPTR {
    OM_NEW = 0x101,
    OM_DISPOSE = 0x102,
    OM_SET = 0x103,
    OM_GET = 0x104,
    OM_ADDTAIL = 0x105,
    OM_REMOVE = 0x106,
    OM_NOTIFY = 0x107,
    OM_UPDATE = 0x108,
    OM_ADDMEMBER = 0x109,
    OM_REMMEMBER = 0x10A
};

struct GadgetInfo;

// OM_NEW, OM_SET, OM_UPDATE.
struct opSet {
    IPTR MethodID;
    struct TagItem *ops_AttrList;
    struct GadgetInfo *ops_GInfo;
};

// OM_GET: the class writes the value to *opg_Storage and answers TRUE when it knows the
// attribute; unknown attributes reach the root class, which answers FALSE.
struct opGet {
    IPTR MethodID;
    IPTR opg_AttrID;
    IPTR *opg_Storage;
};

// OM_ADDMEMBER, OM_REMMEMBER.
struct opMember {
    IPTR MethodID;
    Object *opam_Object;
};
#define opAddMember opMember

// Makes a class. The superclass is superPtr, or else the public class named superID; instSize
// bytes of instance data are added behind the superclass's. With an ID the class can be made
// public with AddClass. NULL when the superclass is missing or memory is short. Any task.
struct IClass *MakeClass(
    ClassID classID, ClassID superID, struct IClass *superPtr, ULONG instSize, ULONG flags);
// Frees a class that has no objects and no subclasses left; FALSE (and nothing freed) otherwise.
// A public class is removed from the public list first.
BOOL FreeClass(struct IClass *cl);
// Makes a class public (findable by its cl_ID) or takes it off the public list. Any task.
void AddClass(struct IClass *cl);
void RemoveClass(struct IClass *cl);
// The public class of that name, or NULL. Any task.
struct IClass *FindClass(ClassID classID);

// Makes an object of the class cl, or else of the public class classID, from the attribute tags.
// NULL when the class is unknown or any class of the chain refuses.
Object *NewObjectA(struct IClass *cl, ClassID classID, struct TagItem *tags);
template <typename... Args> Object *NewObject(struct IClass *cl, ClassID classID, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return NewObjectA(cl, classID, (struct TagItem *)tags);
}
// Sends OM_DISPOSE; NULL is allowed.
void DisposeObject(Object *obj);

// Sends a method to the object's own class; 0 for a NULL object.
IPTR DoMethodA(Object *obj, Msg msg);
template <typename... Args> IPTR DoMethod(Object *obj, Args... args)
{
    KORVANEST_TAG_ARRAY(msg, args)
    return DoMethodA(obj, (Msg)msg);
}
// Sends a method to the superclass of cl (the usual way a dispatcher passes a method on).
IPTR DoSuperMethodA(struct IClass *cl, Object *obj, Msg msg);
template <typename... Args> IPTR DoSuperMethod(struct IClass *cl, Object *obj, Args... args)
{
    KORVANEST_TAG_ARRAY(msg, args)
    return DoSuperMethodA(cl, obj, (Msg)msg);
}
// Sends a method to class cl as if the object were of that class.
IPTR CoerceMethodA(struct IClass *cl, Object *obj, Msg msg);
template <typename... Args> IPTR CoerceMethod(struct IClass *cl, Object *obj, Args... args)
{
    KORVANEST_TAG_ARRAY(msg, args)
    return CoerceMethodA(cl, obj, (Msg)msg);
}

// OM_SET with the tags; returns the classes' answer (non-zero when something needs a redraw).
IPTR SetAttrsA(Object *obj, struct TagItem *tags);
template <typename... Args> IPTR SetAttrs(Object *obj, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    return SetAttrsA(obj, (struct TagItem *)tags);
}
// OM_GET; returns TRUE when a class knew the attribute (storage is then written).
ULONG GetAttr(ULONG attrID, Object *obj, IPTR *storage);

// Walks a list of objects linked through their headers: *state starts at the list's head node;
// each call answers the next object and advances, NULL at the end.
Object *NextObject(APTR *state);

// The public name of the root class, the superclass of every class.
#define ROOTCLASS "rootclass"

// ---- Windows -------------------------------------------------------------------------------

struct RastPort;
struct DisplayWindow;

// The record of an open window, handed out by MUI windows (MUIA_Window_Window, _window(obj)).
// Positions are on the screen; the window's inner area is its rastport's bitmap.
struct Window {
    LONG LeftEdge, TopEdge;
    LONG Width, Height;
    struct RastPort *RPort;
    STRPTR Title;
    APTR UserData;                 // the MUI window object
    struct DisplayWindow *Display; // the display's handle of the window
};

// ---- Input events --------------------------------------------------------------------------

// Event classes of IntuiMessage.Class.
enum : ULONG {
    IDCMP_NEWSIZE = 0x00000002,
    IDCMP_REFRESHWINDOW = 0x00000004,
    IDCMP_MOUSEBUTTONS = 0x00000008,
    IDCMP_MOUSEMOVE = 0x00000010,
    IDCMP_CLOSEWINDOW = 0x00000200,
    IDCMP_RAWKEY = 0x00000400,
    IDCMP_ACTIVEWINDOW = 0x00040000,
    IDCMP_INACTIVEWINDOW = 0x00080000,
    IDCMP_VANILLAKEY = 0x00200000, // Code: a typed character's UCS-4 code (up to U+FFFF)
    IDCMP_INTUITICKS = 0x00400000
};

// Codes of IDCMP_MOUSEBUTTONS.
enum : UWORD {
    IECODE_UP_PREFIX = 0x80, // a key or button release carries its press code plus this bit
    SELECTDOWN = 0x68,
    SELECTUP = SELECTDOWN | IECODE_UP_PREFIX,
    MENUDOWN = 0x69,
    MENUUP = MENUDOWN | IECODE_UP_PREFIX,
    MIDDLEDOWN = 0x6A,
    MIDDLEUP = MIDDLEDOWN | IECODE_UP_PREFIX,
    IECODE_NOBUTTON = 0xFF
};

// Raw key codes of IDCMP_RAWKEY (the key's position, not its character). A release adds
// IECODE_UP_PREFIX. The wheel comes as two key codes without a release.
enum : UWORD {
    RAWKEY_TILDE = 0x00,
    RAWKEY_1 = 0x01, // 0x01..0x0A: 1 2 3 4 5 6 7 8 9 0
    RAWKEY_MINUS = 0x0B,
    RAWKEY_EQUAL = 0x0C,
    RAWKEY_BACKSLASH = 0x0D,
    RAWKEY_KP_0 = 0x0F,
    RAWKEY_Q = 0x10, // 0x10..0x19: q w e r t y u i o p
    RAWKEY_LBRACKET = 0x1A,
    RAWKEY_RBRACKET = 0x1B,
    RAWKEY_KP_1 = 0x1D,
    RAWKEY_KP_2 = 0x1E,
    RAWKEY_KP_3 = 0x1F,
    RAWKEY_A = 0x20, // 0x20..0x28: a s d f g h j k l
    RAWKEY_SEMICOLON = 0x29,
    RAWKEY_QUOTE = 0x2A,
    RAWKEY_KP_4 = 0x2D,
    RAWKEY_KP_5 = 0x2E,
    RAWKEY_KP_6 = 0x2F,
    RAWKEY_LESSGREATER = 0x30,
    RAWKEY_Z = 0x31, // 0x31..0x37: z x c v b n m
    RAWKEY_COMMA = 0x38,
    RAWKEY_PERIOD = 0x39,
    RAWKEY_SLASH = 0x3A,
    RAWKEY_KP_DECIMAL = 0x3C,
    RAWKEY_KP_7 = 0x3D,
    RAWKEY_KP_8 = 0x3E,
    RAWKEY_KP_9 = 0x3F,
    RAWKEY_SPACE = 0x40,
    RAWKEY_BACKSPACE = 0x41,
    RAWKEY_TAB = 0x42,
    RAWKEY_KP_ENTER = 0x43,
    RAWKEY_RETURN = 0x44,
    RAWKEY_ESCAPE = 0x45,
    RAWKEY_DELETE = 0x46,
    RAWKEY_INSERT = 0x47,
    RAWKEY_PAGEUP = 0x48,
    RAWKEY_PAGEDOWN = 0x49,
    RAWKEY_KP_MINUS = 0x4A,
    RAWKEY_UP = 0x4C,
    RAWKEY_DOWN = 0x4D,
    RAWKEY_RIGHT = 0x4E,
    RAWKEY_LEFT = 0x4F,
    RAWKEY_F1 = 0x50, // 0x50..0x59: F1 .. F10
    RAWKEY_KP_DIVIDE = 0x5C,
    RAWKEY_KP_MULTIPLY = 0x5D,
    RAWKEY_KP_PLUS = 0x5E,
    RAWKEY_HELP = 0x5F,
    RAWKEY_LSHIFT = 0x60,
    RAWKEY_RSHIFT = 0x61,
    RAWKEY_CAPSLOCK = 0x62,
    RAWKEY_CONTROL = 0x63,
    RAWKEY_LALT = 0x64,
    RAWKEY_RALT = 0x65,
    RAWKEY_LAMIGA = 0x66,
    RAWKEY_RAMIGA = 0x67,
    RAWKEY_HOME = 0x70,
    RAWKEY_END = 0x71,
    NM_WHEEL_UP = 0x7A,
    NM_WHEEL_DOWN = 0x7B
};

// Qualifier bits of IntuiMessage.Qualifier.
enum : UWORD {
    IEQUALIFIER_LSHIFT = 0x0001,
    IEQUALIFIER_RSHIFT = 0x0002,
    IEQUALIFIER_CAPSLOCK = 0x0004,
    IEQUALIFIER_CONTROL = 0x0008,
    IEQUALIFIER_LALT = 0x0010,
    IEQUALIFIER_RALT = 0x0020,
    IEQUALIFIER_LCOMMAND = 0x0040,
    IEQUALIFIER_RCOMMAND = 0x0080,
    IEQUALIFIER_NUMERICPAD = 0x0100,
    IEQUALIFIER_REPEAT = 0x0200,
    IEQUALIFIER_MIDBUTTON = 0x1000,
    IEQUALIFIER_RBUTTON = 0x2000,
    IEQUALIFIER_LEFTBUTTON = 0x4000
};
enum : UWORD {
    IEQUALIFIER_SHIFT = IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT,
    IEQUALIFIER_ALT = IEQUALIFIER_LALT | IEQUALIFIER_RALT
};

// One input event of a window. MouseX and MouseY are the pointer's position in the window's
// inner area at the time of the event, for every class. For IDCMP_RAWKEY, Char is the character
// the key stands for without shift (lower case; 0 for keys without one), as control characters
// are matched.
struct IntuiMessage {
    struct Message ExecMessage;
    ULONG Class;
    UWORD Code;
    UWORD Qualifier;
    APTR IAddress;
    WORD MouseX, MouseY;
    ULONG Seconds, Micros;
    struct Window *IDCMPWindow;
    ULONG Char;
};

// TRUE when the second click (current) follows the first (start) within the double-click time.
// Any task.
BOOL DoubleClick(ULONG startSecs, ULONG startMicros, ULONG currentSecs, ULONG currentMicros);
// The double-click time (0.5 s unless changed). Any task.
void SetDoubleClickTime(ULONG seconds, ULONG micros);
void GetDoubleClickTime(ULONG *seconds, ULONG *micros);
