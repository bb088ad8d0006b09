// The thumbnail browser's navigation and list access (dirlistnav.cpp), and the pieces of the
// class (dirlist.cpp) it shares. Internal to the views layer; GUI task only.
#pragma once

#include "views/dirlist.h"

// The browser's instance data.
struct ThumbDirlistData *dirlistInstance(Object *obj);
// Takes an entry's tile out, disposes of it with its entity and frees the entry, then numbers
// the others again. The caller has made the loader forget the entry and holds the lock.
void dirlistRemoveTile(Object *obj, struct DirlistEntry *entry);
// Numbers every entry by its tile's place among the children.
void dirlistRenumber(Object *obj);

// The index of the active entry, -1 when none; the number of tiles.
LONG dirlistActiveIndex(Object *obj);
LONG dirlistCount(Object *obj);
// MUIA_List_Active and MUIA_ThumbDirlist_ScrollTo.
void dirlistSetActive(Object *obj, LONG index);
void dirlistScrollTo(Object *obj, LONG index);

// The methods, each answering what its method answers.
IPTR dirlistHandleEvent(Object *obj, struct MUIP_HandleEvent *msg);
IPTR dirlistReRead(struct IClass *cl, Object *obj);
IPTR dirlistGetTile(Object *obj, struct MUIP_ThumbDirlist_GetTile *msg);
IPTR dirlistGetSelectedPaths(Object *obj, struct MUIP_ThumbDirlist_GetSelectedPaths *msg);
IPTR dirlistShowByName(Object *obj, CONST_STRPTR name);
IPTR dirlistGetEntry(Object *obj, struct MUIP_ThumbDirlist_GetEntry *msg);
IPTR dirlistRemoveEntry(Object *obj, LONG index);
