// PhotoContainerClass: the grid of photo tiles (PhotoClass) that the user selects from, on the
// grid layout group. One active tile and a multiple selection (each tile's MUIA_Selected) with
// ranges and moves of the active tile; clicks, shift and control clicks, and a drag of the active
// tile once the pointer has moved more than 4 pixels from the press; sorting by name, date or
// file date; the tiles' caption lines and scale; a "Container" context menu for the sort order
// and the captions; a 250 ms tick for subclasses; and the view settings kept in MUI's settings
// under MUIA_ObjectID + 0x8000. GUI task only.
#pragma once

#include "platform/mui/mui.h"

enum : Tag {
    // S G Object *: the active tile; a set stores it only (no selection, scrolling or notifying)
    MUIA_PhotoContainer_Active = 0x80006001,
    MUIA_PhotoContainer_Scale = 0x80006004, // I S G LONG (100): tile size in percent
    // S G LONG (CONTAINER_SORT_NAME): a changed value sorts the tiles
    MUIA_PhotoContainer_SortMode = 0x80006006,
    // I S G LONG PHOTO_CAPTION_* flags (0 when not given): a changed value reaches every tile
    MUIA_PhotoContainer_Captions = 0x80006007
};

enum : IPTR {
    MUIM_PhotoContainer_AddTimer = 0x6102,    // (): installs the tick while set up; 0
    MUIM_PhotoContainer_RemTimer = 0x6103,    // (): removes it; 0
    MUIM_PhotoContainer_Tick = 0x6104,        // (): every 250 ms while set up; for subclasses
    MUIM_PhotoContainer_Select = 0x6105,      // struct MUIP_PhotoContainer_Select
    MUIM_PhotoContainer_ShowChild = 0x6106,   // (tile): scrolls it into view, 5 pixels in; 0
    MUIM_PhotoContainer_ChildAt = 0x6107,     // (x, y window coordinates): the tile there or NULL
    MUIM_PhotoContainer_GetSelected = 0x6108, // struct MUIP_PhotoContainer_GetSelected
    MUIM_PhotoContainer_Remove = 0x6109,      // (tile): OM_REMMEMBER's answer; a subclass hears of
                                              // every removal through it
    MUIM_PhotoContainer_Sort = 0x610c         // (mode): sorts the tiles; no tile is active after it
};

enum : LONG { CONTAINER_SORT_NAME = 0, CONTAINER_SORT_DATE = 1, CONTAINER_SORT_FILE_DATE = 2 };

// Modes of MUIM_PhotoContainer_Select: what becomes of the tiles in the range and outside it.
enum : LONG {
    CONTAINER_SELECT_ONLY = 0,   // in: selected; outside: not selected
    CONTAINER_SELECT_ADD = 1,    // in: selected; outside: kept
    CONTAINER_SELECT_REMOVE = 2, // in: not selected; outside: kept
    CONTAINER_SELECT_TOGGLE = 3  // in: flipped; outside: kept
};

// Mode CONTAINER_SELECT_ONLY with first 1, -1, 2 or -2 moves the active tile to the next, the
// previous, the one below or the one above, selects only it and answers it (the first tile when
// none was active). Otherwise the range runs from first to last in either order, or over every
// tile when first is NULL; it answers 0, and changes nothing when an end is not a tile of the
// container (a debug line tells of it).
struct MUIP_PhotoContainer_Select {
    IPTR MethodID;
    IPTR mode;  // LONG
    IPTR first; // Object *, or a move
    Object *last;
};

struct MUIP_PhotoContainer_Tile {
    IPTR MethodID;
    Object *tile;
};

struct MUIP_PhotoContainer_ChildAt {
    IPTR MethodID;
    IPTR x, y; // LONG each
};

// Answers the number of selected tiles and stores a new NULL-terminated array of copies of their
// locations (full paths), in list order; the caller frees each string and the array. With none
// selected, or when memory is short or a selected tile has no Photo entity or no location, it
// stores NULL and answers 0. A NULL result pointer only counts.
struct MUIP_PhotoContainer_GetSelected {
    IPTR MethodID;
    STRPTR **result;
};

struct MUIP_PhotoContainer_Sort {
    IPTR MethodID;
    IPTR mode; // CONTAINER_SORT_*
};

// Instance data of PhotoContainerClass; starts zeroed.
struct PhotoContainerData {
    Object *activeTile;                    // MUIA_PhotoContainer_Active
    struct MUI_EventHandlerNode eventNode; // mouse buttons and keys, moves while a drag is armed
    struct MUI_InputHandlerNode timerNode; // the 250 ms tick
    LONG timerInstalled;
    LONG scale;        // MUIA_PhotoContainer_Scale
    LONG sortMode;     // MUIA_PhotoContainer_SortMode
    LONG captionFlags; // MUIA_PhotoContainer_Captions
    LONG pressX;       // window position of the press that armed a drag; -1 when none is armed
    LONG pressY;
    LONG isSetUp;      // between MUIM_Setup and MUIM_Cleanup
    Object *menuStrip; // the context menu, made at the first need, disposed at MUIM_Cleanup
    Object *removing;  // the member OM_REMMEMBER is taking out while it tells the subclasses
};

// Makes the class on LayClass; FALSE when MUI refuses or LayClass is not made yet. Called once, at
// start-up, after layCreateClass.
BOOL containerCreateClass(void);
// Frees the class; FALSE (and the class kept) while objects of it live. TRUE when there is none.
BOOL containerDeleteClass(void);
// The class to make containers of, and its MCC (the thumbnail browser is made on it); NULL before
// containerCreateClass.
struct IClass *containerGetClass(void);
struct MUI_CustomClass *containerGetMcc(void);
// The class's dispatcher, reached through its objects.
IPTR containerDispatcher(struct IClass *cl, Object *obj, Msg msg);
