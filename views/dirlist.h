// ThumbDirlistClass: the thumbnail browser of the application's window. A photo container that
// shows one photo tile per picture file of a directory, or per photo of an album, while its
// loader subtask makes the thumbnails in the background, the tiles in view first. It answers
// enough of a directory list's attributes and methods (MUIA_Dirlist_*, MUIA_List_*,
// MUIM_List_GetEntry, MUIM_List_Remove, MUIM_Dirlist_ReRead) to stand where one would stand, and
// adds keys, double clicks and zoom with the wheel.
//
// Two tasks share the records below: the GUI task (every method of the class, the tick that
// redraws finished tiles) and the browser's loader process. What each may touch is stated at
// each field; the words that both write are read and written through dirlistReadWord and
// dirlistWriteWord.
#pragma once

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/mui/mui.h"

struct Subtask;
struct Entity;

// ---- Attributes and methods ------------------------------------------------------------------

enum : Tag {
    MUIA_ThumbDirlist_ShowIcons = 0x80009003,    // I S BOOL (FALSE): list names with ".info" too
    MUIA_ThumbDirlist_StatusText = 0x80009005,   // G N STRPTR: the status text (a get answers TRUE
                                                 //     and stores nothing)
    MUIA_ThumbDirlist_ContextMenu = 0x80009006,  // I BOOL (FALSE): the container's menu
    MUIA_ThumbDirlist_Lazy = 0x80009007,         // I S BOOL (FALSE): thumbnails only for tiles in
                                                 //     view
    MUIA_ThumbDirlist_Active = 0x80009008,       // S G LONG: as MUIA_List_Active
    MUIA_ThumbDirlist_Entries = 0x80009009,      // G LONG: as MUIA_List_Entries
    MUIA_ThumbDirlist_DoubleClick = 0x8000900A,  // G N BOOL: as MUIA_List_DoubleClick
    MUIA_ThumbDirlist_ScrollTo = 0x8000900B,     // S LONG: scroll an entry's row to the top
    MUIA_ThumbDirlist_Album = 0x8000900D,        // S struct Entity *: show an album
    MUIA_ThumbDirlist_ScanHook = 0x8000A001,     // I struct Hook *: called after every reading
    MUIA_ThumbDirlist_ScanHookData = 0x8000A002, // I S APTR: the message given to that hook
    MUIA_ThumbDirlist_TileWidth = 0x8000A005,    // I S LONG (120): the loader's box width
    MUIA_ThumbDirlist_TileHeight = 0x8000A006,   // I S LONG (80): the loader's box height
    MUIA_ThumbDirlist_TileSpacing = 0x8000A007,  // I S LONG (0): MUIA_Photo_Spacing of new tiles
    MUIA_ThumbDirlist_StoreYUV = 0x8000A009      // I S BOOL (TRUE): of new tiles
};

enum : IPTR {
    MUIM_ThumbDirlist_GetTile = 0x9101,          // struct MUIP_ThumbDirlist_GetTile; 0
    MUIM_ThumbDirlist_LoadFirst = 0x9105,        // struct MUIP_ThumbDirlist_Index; 0
    MUIM_ThumbDirlist_GetSelectedPaths = 0x9106, // struct MUIP_ThumbDirlist_GetSelectedPaths
    MUIM_ThumbDirlist_ShowByName = 0x9107,       // struct MUIP_ThumbDirlist_ShowByName
    MUIM_ThumbDirlist_GetEntry = 0x9108,         // struct MUIP_ThumbDirlist_GetEntry; 0
    MUIM_ThumbDirlist_RemoveEntry = 0x9109,      // struct MUIP_ThumbDirlist_Index; 0
    MUIM_ThumbDirlist_WakeLoader = 0xA105,       // struct MUIP_ThumbDirlist_WakeLoader; 0
    MUIM_ThumbDirlist_ReloadAll = 0xA106         // (): every thumbnail made again; 0
};

// The status texts, in the order a reading shows them.
#define DIRLIST_STATUS_READING "Reading..."
#define DIRLIST_STATUS_GENERATING "Generating..."
#define DIRLIST_STATUS_SCANNING "Scanning..."
#define DIRLIST_STATUS_READY "Ready..."

// index -1 is the active entry; an index past the last, or another negative one, the last.
struct MUIP_ThumbDirlist_GetTile {
    IPTR MethodID;
    IPTR index; // LONG
    struct DirlistEntry **result;
};

// LoadFirst (index -1: the active entry) and RemoveEntry / MUIM_List_Remove.
struct MUIP_ThumbDirlist_Index {
    IPTR MethodID;
    IPTR index; // LONG
};

// Stores a new NULL-terminated array of copies of the selected tiles' file names (no directory
// part), in child order, and answers their number; the caller frees each name and the array.
// NULL and 0 when none is selected or memory is short.
struct MUIP_ThumbDirlist_GetSelectedPaths {
    IPTR MethodID;
    char ***result;
};

// Scrolls the tile of that file name (ASCII case ignored) into view.
struct MUIP_ThumbDirlist_ShowByName {
    IPTR MethodID;
    CONST_STRPTR name;
};

// The entry's file examined into the browser's record (valid until the next call); NULL when
// there is no such entry or its file cannot be examined.
struct MUIP_ThumbDirlist_GetEntry {
    IPTR MethodID;
    IPTR index; // LONG
    struct FileInfoBlock **result;
};

// force TRUE wakes the loader even while the browser is not shown.
struct MUIP_ThumbDirlist_WakeLoader {
    IPTR MethodID;
    IPTR force; // BOOL
};

// ---- Records ---------------------------------------------------------------------------------

enum : LONG { DIRLIST_THUMB_NONE = 0, DIRLIST_THUMB_QUEUED = 1, DIRLIST_THUMB_DONE = 2 };

// One per tile, made and freed by the GUI task together with its tile. The loader reads it
// and sets thumbState, formatName and fileType while it works on it; the GUI task frees it only
// after a FLUSH or FORGET has returned.
struct DirlistEntry {
    struct MinNode link;   // the sorting list while a directory or album is read
    char *name;            // owned: the file name
    UBYTE isDrawer;        // TRUE for a directory
    char *formatName;      // owned: the picture type name the loader found; loader only
    ULONG fileType;        // the group code the loader found ('pict' for pictures); loader only
    struct Entity *entity; // the tile's Photo entity, owned by the tile
    Object *tile;          // the PhotoClass tile; its MUIA_UserData is this entry
    LONG index;            // position among the browser's children, from 0
    LONG thumbState;       // DIRLIST_THUMB_*, shared: dirlistReadWord / dirlistWriteWord
};

// A node of the loader's queues and of the finished list, made with malloc. entry NULL marks the
// loader's end marker on the finished list. A node belongs to exactly one of the three lists.
struct DirlistQueueNode {
    struct MinNode link;
    struct DirlistQueueNode *savedPred; // its place in pendingQueue while on visibleQueue
    struct DirlistEntry *entry;
};

// Instance data of ThumbDirlistClass; starts zeroed.
struct ThumbDirlistData {
    char directory[1024]; // the directory shown; empty while an album's photos are shown
    char scratchPath[1024];
    struct FileInfoBlock scanInfo;  // of the reading in progress
    struct FileInfoBlock entryInfo; // handed out by MUIM_List_GetEntry
    Object *self;
    LONG contextMenu;
    LONG loaded; // TRUE once a directory or album was read completely
    struct Hook *scanHook;
    APTR scanHookData;
    LONG tileWidth;   // the loader's thumbnail box; shared: dirlistReadWord / dirlistWriteWord
    LONG tileHeight;  //
    LONG tileSpacing; // given to new tiles
    LONG storeYUV;    // given to new tiles
    LONG showIcons;
    LONG lazy; // set by the GUI task only while the loader is idle between readings
    struct MUI_EventHandlerNode eventNode;
    ULONG lastQualifier;
    ULONG lastClickSeconds, lastClickMicros;
    struct DirlistEntry *lastClicked;
    LONG doubleClicked;
    // Guards finishedList, and the browser's children and their geometry: the GUI task holds it
    // while it adds, removes, disposes of or lays out tiles, and another task reads the child
    // list or a tile's place and size only while holding it. Nobody sends a loader command
    // while holding it (the loader may be waiting for it).
    struct SignalSemaphore lock;
    struct Subtask *loader;      // NULL when starting it failed
    struct MinList pendingQueue; // the loader's own: changed only by the loader
    struct MinList visibleQueue; // the loader's own: changed only by the loader
    struct MinList finishedList; // under lock: the loader appends, the tick frees
    LONG viewChanged;            // shared: dirlistReadWord / dirlistWriteWord
    // The browser's top edge in its window and its height, as of its last layout: the loader
    // reads these instead of the box, which the window's layout sets without the lock.
    LONG viewTop, viewHeight; // shared: dirlistReadWord / dirlistWriteWord
};

// The words both tasks use (viewChanged, viewTop, viewHeight, tileWidth, tileHeight, an entry's
// thumbState) are
// single words read and stored whole. Any task.
inline LONG dirlistReadWord(const LONG *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}
inline void dirlistWriteWord(LONG *word, LONG value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

// ---- The class -------------------------------------------------------------------------------

// Makes the class on PhotoContainerClass; FALSE when MUI refuses or that class is not made yet.
// Called once, at start-up, after containerCreateClass. GUI task only.
BOOL dirlistCreateClass(void);
// Frees the class; FALSE (and the class kept) while browsers live. TRUE when there is none.
BOOL dirlistDeleteClass(void);
// The class to make browsers of, and its MCC; NULL before dirlistCreateClass.
struct IClass *dirlistGetClass(void);
struct MUI_CustomClass *dirlistGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR dirlistDispatcher(struct IClass *cl, Object *obj, Msg msg);

// The loader's process (its entry, started by the browser with subtaskCreate under the name
// "[LX]:ThumbDirlistScannerTask" at priority -1 and the browser's ThumbDirlistData as user
// data). It serves SUBTASK_CMD_START, FLUSH, QUEUE_TAIL, FORGET, QUEUE_HEAD, QUEUE_ALL and QUIT
// (views/subtask.h) between two thumbnails, and a Ctrl-D after viewChanged was set.
void dirlistLoaderMain(void);

// ---- Shared with the navigation (dirlistnav.cpp) ---------------------------------------------

// The entry of a tile (its user data); NULL for a NULL tile. GUI task only.
struct DirlistEntry *dirlistTileEntry(Object *tile);
// The entry of the index-th child; for a negative index or one past the last child, the last
// child's; NULL when there is no child. GUI task only.
struct DirlistEntry *dirlistEntryAt(Object *obj, LONG index);
// The entry of the first child whose name equals name ignoring ASCII case, or NULL.
struct DirlistEntry *dirlistFindEntry(Object *obj, CONST_STRPTR name);
// Reads data->directory into tiles again, as a set of MUIA_Dirlist_Directory does.
void dirlistScanDirectory(struct IClass *cl, Object *obj);
