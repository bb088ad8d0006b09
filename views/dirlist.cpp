// ThumbDirlistClass: reading a directory or an album into tiles, driving the loader, the tick
// that redraws finished tiles, and the status texts. Keys, clicks and the list-style requests
// are in dirlistnav.cpp.
//
// Sections: helpers; entries and tiles; reading; showing an album; the loader; the tick;
// attributes; creation and disposal; the class.
//
// The loader walks the children and reads their places from its own task, so every change of
// the child list and every layout happens under the browser's lock; and since the loader may be
// waiting for that lock, no command is sent to it while the lock is held.
#include "views/dirlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "service/service.h"
#include "views/container.h"
#include "views/customclass.h"
#include "views/dirlistnav.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/subtask.h"
#include "views/thumbnail.h"

namespace {

// Below the usual task priority of 0, so that a loader busy with pictures gives way to the tasks
// running at 0.
const LONG kLoaderPriority = -1;
const BYTE kEventPriority = 110;
// The count word of the delayed reload after a zoom: one method word, 500 ms, and a waiting push
// is replaced by a new one, so several wheel steps make the thumbnails once.
const IPTR kReloadPush = MUIV_PushMethod_Unique | MUIV_PushMethod_Delay | (500u << 8) | 1u;

struct ThumbDirlistData *dirlistData(struct IClass *cl, Object *obj)
{
    return (struct ThumbDirlistData *)INST_DATA(cl, obj);
}

// ---- Helpers -------------------------------------------------------------------------------

void copyDirectory(struct ThumbDirlistData *data, CONST_STRPTR path)
{
    // A longer path is cut to fit. strncpy writes no terminating zero when the source fills the
    // count, so the last byte is set by hand.
    strncpy(data->directory, path, sizeof(data->directory) - 1);
    data->directory[sizeof(data->directory) - 1] = 0;
}

void setStatus(Object *obj, CONST_STRPTR text, LONG status)
{
    // dirlistSet has no case for either attribute, so they only pass through to the superclass,
    // for whoever listens. A negative status sends the text alone. MUIA_Group_Forward FALSE keeps
    // the group from handing the attributes on to every tile.
    if (status < 0)
        SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_ThumbDirlist_StatusText, text, TAG_DONE);
    else
        SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_ThumbDirlist_StatusText, text,
            MUIA_Dirlist_Status, status, TAG_DONE);
}

LONG sendLoader(struct ThumbDirlistData *data, WORD command, IPTR argument = 0)
{
    // Answers 0 without a loader, so callers need no check of their own and a browser whose task
    // could not be started still lists its tiles.
    return data->loader ? subtaskSendMsg(data->loader, command, argument) : 0;
}

// ---- Entries and tiles ---------------------------------------------------------------------

void freeEntry(struct DirlistEntry *entry)
{
    // NULL is accepted because a tile's user data may be 0, as dirlistDispose leaves it. The
    // entity is not freed here: the tile was made as its owner and takes it along when it is
    // disposed.
    if (!entry)
        return;
    free(entry->name);
    free(entry->formatName);
    free(entry);
}

// Takes every tile out and frees it with its entry and entity. The loader has been flushed.
void removeAllTiles(Object *obj, struct ThumbDirlistData *data)
{
    ObtainSemaphore(&data->lock);
    // This change stays open when the function returns, so that the old tiles go and the new ones
    // come in a single layout. Every path through clearForReading must therefore reach
    // finishReading, which alone closes it.
    DoMethod(obj, MUIM_Group_InitChange);
    while (Object *tile = (Object *)DoMethod(
               obj, MUIM_Family_GetChild, MUIV_Family_GetChild_First, (IPTR) nullptr)) {
        // The order matters: the tile leaves the group before it is disposed, and the entry is
        // fetched from the tile's user data while the tile still exists. The loop asks for the
        // first child anew each time, so no iterator has to survive a removal.
        DoMethod(obj, OM_REMMEMBER, tile);
        freeEntry(dirlistTileEntry(tile));
        MUI_DisposeObject(tile);
    }
    ReleaseSemaphore(&data->lock);
}

// The caption flags and the scale for new tiles, read once per reading by pickTileLook so that all
// tiles of one pass are made alike.
struct Picked {
    LONG captions;
    LONG scale;
};

// A new entry with its tile and the tile's Photo entity, or NULL (nothing left behind).
struct DirlistEntry *newEntry(struct ThumbDirlistData *data, const Picked &picked,
    CONST_STRPTR entryName, CONST_STRPTR photoName, CONST_STRPTR location, bool drawer,
    LONG selected)
{
    struct Entity *entity = entityNewPhoto();
    struct DirlistEntry *entry = (struct DirlistEntry *)calloc(1, sizeof(struct DirlistEntry));
    if (!entity || !entry) {
        entityFree(entity);
        free(entry);
        return nullptr;
    }
    entitySetAttr(entity, ENTITY_ATTR_NAME, photoName);
    entitySetAttr(entity, ENTITY_ATTR_LOCATION, location);
    if (drawer)
        entity->flags |= ENTITY_DRAWER;
    entity->selected = selected;
    Object *tile = NewObject(photoGetClass(), nullptr, MUIA_Photo_Entity, entity,
        MUIA_Photo_Spacing, data->tileSpacing, MUIA_Photo_OwnsEntity, TRUE, MUIA_Thumbnail_StoreYUV,
        data->storeYUV, MUIA_Photo_Scale, picked.scale, MUIA_Photo_Captions, picked.captions,
        MUIA_ShortHelp, TRUE, TAG_DONE);
    // Without a tile nobody has taken over the entity yet, so it is freed here by hand.
    if (!tile) {
        entityFree(entity);
        free(entry);
        return nullptr;
    }
    entry->tile = tile;
    entry->entity = entity;
    // The name has to be copied: readEntries passes fib_FileName, which the next ExNext
    // overwrites.
    entry->name = CopyString(entryName);
    entry->isDrawer = drawer ? TRUE : FALSE;
    // The way back from a tile to its entry. The user data of these tiles must not be used for
    // anything else, since dirlistTileEntry takes it for an entry and removeAllTiles frees what it
    // finds there.
    SetAttrs(tile, MUIA_UserData, entry, TAG_DONE);
    // From here on the tile owns the entity, so disposing the tile frees both; an entityFree as in
    // the branches above would free the entity twice.
    if (!entry->name) {
        MUI_DisposeObject(tile);
        free(entry);
        return nullptr;
    }
    return entry;
}

// Whether a name is listed: names with ".info" anywhere only when icons are shown.
bool listed(struct ThumbDirlistData *data, CONST_STRPTR text)
{
    // The search minds upper and lower case, so "a.info" is held back and "a.INFO" is not.
    // readEntries passes the bare file name, showAlbum the whole location, where a directory's
    // name counts as well.
    return data->showIcons || !strstr(text, ".info");
}

// ---- Reading -------------------------------------------------------------------------------

LONG compareByName(struct MinNode *a, struct MinNode *b)
{
    // The sort works on list nodes, and the cast to an entry holds only while link is the first
    // member of DirlistEntry. The two comparisons below and the walks in finishReading rest on the
    // same layout.
    return photoCompareName(((struct DirlistEntry *)a)->tile, ((struct DirlistEntry *)b)->tile);
}

LONG compareByDate(struct MinNode *a, struct MinNode *b)
{
    return photoCompareDate(((struct DirlistEntry *)a)->tile, ((struct DirlistEntry *)b)->tile);
}

LONG compareByFileDate(struct MinNode *a, struct MinNode *b)
{
    return photoCompareFileDate(((struct DirlistEntry *)a)->tile, ((struct DirlistEntry *)b)->tile);
}

Picked pickTileLook(Object *obj)
{
    return {
        (LONG)xget(obj, MUIA_PhotoContainer_Captions), (LONG)xget(obj, MUIA_PhotoContainer_Scale)};
}

// What every reading does first: the loader lets go of the old entries, nothing stays selected
// or active, and the old tiles go.
void clearForReading(Object *obj, struct ThumbDirlistData *data)
{
    // This must come before anything is freed, and before removeAllTiles takes the lock: the
    // loader may hold requests that point at the old entries.
    sendLoader(data, SUBTASK_CMD_FLUSH);
    // Selection and active tile are dropped while the tiles still exist; later the container would
    // be left with pointers to disposed objects.
    DoMethod(
        obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_REMOVE, (IPTR) nullptr, (IPTR) nullptr);
    SetAttrs(obj, MUIA_PhotoContainer_Active, (IPTR) nullptr, TAG_DONE);
    removeAllTiles(obj, data);
    // Stays FALSE until takeTileSize, so finishReading can tell a finished reading from a
    // directory that could not be read.
    data->loaded = FALSE;
    // It pointed at one of the entries just freed.
    data->lastClicked = nullptr;
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_PhotoContainer_Active, (IPTR) nullptr, TAG_DONE);
}

// After the last file: the loader makes pictures of the size the tiles now show.
void takeTileSize(struct ThumbDirlistData *data, struct DirlistEntry *last)
{
    // With no tile made, the former size stays in place. loaded is set even then: an empty
    // directory has been read too, and the scan hook is called for it.
    if (last) {
        dirlistWriteWord(&data->tileWidth, (LONG)xget(last->tile, MUIA_Thumbnail_Width));
        dirlistWriteWord(&data->tileHeight, (LONG)xget(last->tile, MUIA_Thumbnail_Height));
    }
    data->loaded = TRUE;
}

// Sorts the read entries, adds their tiles, queues them, calls the scan hook, starts the
// thumbnails and tells the status. Ends the change that clearForReading began.
void finishReading(Object *obj, struct ThumbDirlistData *data, struct MinList *sorting, LONG read)
{
    LONG mode = (LONG)xget(obj, MUIA_PhotoContainer_SortMode);
    ListCompareFunction compare = mode == CONTAINER_SORT_NAME ? compareByName
        : mode == CONTAINER_SORT_DATE                         ? compareByDate
        : mode == CONTAINER_SORT_FILE_DATE                    ? compareByFileDate
                                                              : nullptr;
    // Any other sort mode leaves the entries in the order they were read.
    if (compare)
        SortList(sorting, compare);

    ObtainSemaphore(&data->lock);
    LONG index = 0;
    // The list ends at its tail marker, the node whose mln_Succ is NULL, so an empty list makes no
    // pass. The index follows the order of the children from 0: three tiles get 0, 1 and 2. The
    // list header lives on the caller's stack, so the entries' links mean nothing once the reading
    // is over.
    for (struct MinNode *node = sorting->mlh_Head; node->mln_Succ; node = node->mln_Succ) {
        struct DirlistEntry *entry = (struct DirlistEntry *)node;
        DoMethod(obj, OM_ADDMEMBER, entry->tile);
        entry->index = index++;
    }
    ReleaseSemaphore(&data->lock);
    // A second walk instead of one more line in the loop above, because commands may go out only
    // with the lock free. Queueing at the tail keeps the sorted order. A lazy browser queues
    // nothing here and relies on waking the loader instead.
    if (!data->lazy)
        for (struct MinNode *node = sorting->mlh_Head; node->mln_Succ; node = node->mln_Succ)
            sendLoader(data, SUBTASK_CMD_QUEUE_TAIL, (IPTR)(struct DirlistEntry *)node);
    ObtainSemaphore(&data->lock);
    DoMethod(obj, MUIM_Group_ExitChange);
    ReleaseSemaphore(&data->lock);

    // loaded is still FALSE when the directory could not be locked or examined or was a file, and
    // the hook is then left out. It runs with the lock released, so it may call methods that send
    // commands to the loader.
    if (data->loaded && data->scanHook)
        CallHookPkt(data->scanHook, obj, data->scanHookData);

    if (data->lazy) {
        if (!_isshown(obj))
            return;
        DoMethod(obj, MUIM_ThumbDirlist_WakeLoader, FALSE);
    } else {
        sendLoader(data, SUBTASK_CMD_START);
    }
    // With tiles to fill, only the text changes now, and the tick reports ready once the loader's
    // end marker arrives. With none there is nothing to wait for, so the valid status is sent at
    // once.
    if (read > 0)
        setStatus(obj, DIRLIST_STATUS_GENERATING, -1);
    else
        setStatus(obj, DIRLIST_STATUS_READY, MUIV_Dirlist_Status_Valid);
}

// Reads the examined directory's entries into the sorting list; answers how many were read.
LONG readEntries(
    struct ThumbDirlistData *data, BPTR lock, const Picked &picked, struct MinList *sorting)
{
    LONG read = 0;
    struct DirlistEntry *last = nullptr;
    struct FileInfoBlock *fib = &data->scanInfo;
    // ExNext goes on from the state that Examine left in scanInfo, so dirlistScanDirectory must
    // have examined this same lock with this same block, and nothing may use the block for another
    // directory during the loop.
    while (ExNext(lock, fib)) {
        // The 5 extra bytes cover a separator and the terminating zero, with some to spare:
        // "Photos" and "a.jpg" get 6 + 5 + 5 = 16 bytes, and "Photos/a.jpg" needs 13.
        size_t size = strlen(data->directory) + strlen(fib->fib_FileName) + 5;
        char *path = (char *)malloc(size);
        if (!path)
            continue;
        strcpy(path, data->directory);
        // A name refused here, or an entry that cannot be made below, costs only that one file:
        // the loop goes on, and read counts just the tiles really made.
        if (!AddPart(path, fib->fib_FileName, (ULONG)size) || !IsPictureFile(path)
            || !listed(data, fib->fib_FileName)) {
            free(path);
            continue;
        }
        // AmigaDOS gives directories a positive entry type and files a negative one.
        bool drawer = fib->fib_DirEntryType > 0;
        struct DirlistEntry *entry
            = newEntry(data, picked, fib->fib_FileName, fib->fib_FileName, path, drawer, FALSE);
        free(path);
        if (!entry)
            continue;
        AddTailNode(sorting, &entry->link);
        last = entry;
        read++;
    }
    takeTileSize(data, last);
    return read;
}

// ---- Showing an album ----------------------------------------------------------------------

void showAlbum(Object *obj, struct ThumbDirlistData *data, struct Entity *album)
{
    Picked picked = pickTileLook(obj);
    clearForReading(obj, data);
    struct MinList sorting;
    InitList(&sorting);
    LONG read = 0;
    if (album) {
        setStatus(obj, DIRLIST_STATUS_READING, MUIV_Dirlist_Status_Reading);
        struct DirlistEntry *last = nullptr;
        for (struct MinNode *node = album->photos.mlh_Head; node->mln_Succ; node = node->mln_Succ) {
            struct Entity *photo = (struct Entity *)node;
            CONST_STRPTR location = photo->location;
            // A photo without a location has no file to show and is passed over, like one that is
            // no picture or is not listed.
            if (!location || !IsPictureFile(location) || !listed(data, location))
                continue;
            // The entry is named after the file while the tile carries the photo's own name, so
            // dirlistFindEntry looks for file names in an album too. The tile gets a new entity
            // rather than the album's, because it frees its entity on disposal and the album's
            // photo has to outlive it. The selection is taken over from the photo.
            struct DirlistEntry *entry = newEntry(
                data, picked, FilePart(location), photo->name, location, false, photo->selected);
            if (!entry)
                continue;
            AddTailNode(&sorting, &entry->link);
            last = entry;
            read++;
        }
        takeTileSize(data, last);
    }
    finishReading(obj, data, &sorting, read);
}

} // namespace

// ---- Lookups shared with the navigation ----------------------------------------------------

struct DirlistEntry *dirlistTileEntry(Object *tile)
{
    return tile ? (struct DirlistEntry *)xget(tile, MUIA_UserData) : nullptr;
}

struct DirlistEntry *dirlistEntryAt(Object *obj, LONG index)
{
    // A negative index and one past the end both fall through to the last tile: among five tiles,
    // -1 and 7 both give the one at 4. NULL comes back for an empty browser, which tick uses as
    // its test for having tiles.
    Object *tile = nullptr;
    if (index >= 0)
        tile = (Object *)DoMethod(obj, MUIM_Family_GetChild, (IPTR)(SIPTR)index, (IPTR) nullptr);
    if (!tile)
        tile = (Object *)DoMethod(
            obj, MUIM_Family_GetChild, (IPTR)(SIPTR)MUIV_Family_GetChild_Last, (IPTR) nullptr);
    return dirlistTileEntry(tile);
}

struct DirlistEntry *dirlistFindEntry(Object *obj, CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        struct DirlistEntry *entry = dirlistTileEntry(tile);
        // The comparison ignores case, as file names do on AmigaDOS. The first match in child
        // order wins, which matters in an album, where files of the same name may come from
        // several directories.
        if (entry && entry->name && Stricmp(entry->name, name) == 0)
            return entry;
    }
    return nullptr;
}

void dirlistScanDirectory(struct IClass *cl, Object *obj)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    Picked picked = pickTileLook(obj);
    BPTR lock = Lock(data->directory, SHARED_LOCK);
    clearForReading(obj, data);
    struct MinList sorting;
    InitList(&sorting);
    LONG read = 0;
    // When the path cannot be locked or names a file, the list stays empty, but finishReading must
    // run all the same: the old tiles are gone by now and the group change is still open.
    if (lock) {
        if (Examine(lock, &data->scanInfo) && data->scanInfo.fib_DirEntryType > 0) {
            setStatus(obj, DIRLIST_STATUS_READING, MUIV_Dirlist_Status_Reading);
            read = readEntries(data, lock, picked, &sorting);
        }
        UnLock(lock);
    }
    finishReading(obj, data, &sorting, read);
}

void dirlistRemoveTile(Object *obj, struct DirlistEntry *entry)
{
    struct ThumbDirlistData *data = dirlistData(dirlistGetClass(), obj);
    DoMethod(obj, MUIM_Group_InitChange);
    DoMethod(obj, OM_REMMEMBER, entry->tile);
    MUI_DisposeObject(entry->tile);
    // The entry is freed next, so a pointer to it must not stay behind for the following click.
    if (data->lastClicked == entry)
        data->lastClicked = nullptr;
    freeEntry(entry);
    dirlistRenumber(obj);
}

void dirlistRenumber(Object *obj)
{
    // Brings every entry's index back in line with the child order after a sort or a removal.
    // Taking out the tile at 1 of four leaves 0, 2 and 3, which become 0, 1 and 2. Tiles without
    // an entry are passed over and use up no number.
    LONG index = 0;
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state))
        if (struct DirlistEntry *entry = dirlistTileEntry(tile))
            entry->index = index++;
}

namespace {

// ---- The loader ----------------------------------------------------------------------------

IPTR wakeLoader(Object *obj, struct ThumbDirlistData *data, BOOL force)
{
    // While viewChanged is still set, an earlier wake has not been taken yet, so a long scroll
    // does not signal at every step. The word is written before the signal, so that the woken
    // loader finds it set. Without force a hidden browser is left alone.
    if (data->loader && (_isshown(obj) || force) && !dirlistReadWord(&data->viewChanged)) {
        dirlistWriteWord(&data->viewChanged, TRUE);
        subtaskSignal(data->loader);
    }
    return 0;
}

IPTR reloadAll(Object *obj, struct ThumbDirlistData *data)
{
    if (!data->loader)
        return 0;
    // The flush comes first, so that old requests do not run beside the new ones. The wake at the
    // end is forced because the delayed call pushed by setScale may arrive when the browser is no
    // longer shown.
    sendLoader(data, SUBTASK_CMD_FLUSH);
    sendLoader(data, SUBTASK_CMD_QUEUE_ALL);
    return wakeLoader(obj, data, TRUE);
}

IPTR loadFirst(Object *obj, struct ThumbDirlistData *data, LONG index)
{
    // Only -1 means the active tile. Other indices go through dirlistEntryAt, so one out of range,
    // such as -2, loads the last tile.
    struct DirlistEntry *entry = index == -1
        ? dirlistTileEntry((Object *)xget(obj, MUIA_PhotoContainer_Active))
        : dirlistEntryAt(obj, index);
    if (!entry || !data->loader)
        return 0;
    // The lock is held just for the look at the list and let go before the commands below. A start
    // command follows only when no finished node was waiting at that moment.
    ObtainSemaphore(&data->lock);
    bool idle = IsListEmpty((struct List *)&data->finishedList);
    ReleaseSemaphore(&data->lock);
    // Reset before the entry is queued, so that the loader finds no earlier state when it gets to
    // the request.
    dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_NONE);
    sendLoader(data, SUBTASK_CMD_QUEUE_HEAD, (IPTR)entry);
    if (idle)
        sendLoader(data, SUBTASK_CMD_START);
    return 0;
}

// ---- The tick ------------------------------------------------------------------------------

// Redraws the tiles the loader finished and tells the status. The status is set after the lock
// is let go, so that whoever listens may talk to the loader.
IPTR tick(Object *obj, struct ThumbDirlistData *data)
{
    LONG lastIndex = -1;
    bool ready = false;
    ObtainSemaphore(&data->lock);
    // A node without an entry is the loader's end marker. Nodes for tiles 4 and 5 followed by the
    // marker leave lastIndex at -1 and report only ready; the marker followed by a node for tile 6
    // reports ready and then scanning, since new work came after the end. Each node is taken off
    // the list and freed here.
    while (struct DirlistQueueNode *node
        = (struct DirlistQueueNode *)RemHead((struct List *)&data->finishedList)) {
        if (node->entry) {
            MUI_Redraw(node->entry->tile, MADF_DRAWOBJECT);
            lastIndex = node->entry->index;
        } else {
            ready = true;
            lastIndex = -1;
        }
        free(node);
    }
    bool scanning = lastIndex != -1 && dirlistEntryAt(obj, -1);
    ReleaseSemaphore(&data->lock);
    if (ready)
        setStatus(obj, DIRLIST_STATUS_READY, MUIV_Dirlist_Status_Valid);
    if (scanning)
        setStatus(obj, DIRLIST_STATUS_SCANNING, -1);
    return 0;
}

// ---- Attributes ----------------------------------------------------------------------------

void setDirectory(struct IClass *cl, Object *obj, CONST_STRPTR path)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    if (!path)
        return;
    // Setting the same path again, even in other letter case, reads nothing. The attribute
    // therefore cannot serve as a refresh; MUIM_Dirlist_ReRead is the method for that.
    if (strlen(path) == strlen(data->directory) && Stricmp(path, data->directory) == 0)
        return;
    sendLoader(data, SUBTASK_CMD_FLUSH);
    copyDirectory(data, path);
    dirlistScanDirectory(cl, obj);
}

void setAlbum(struct IClass *cl, Object *obj, struct Entity *album)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    if (!album)
        return;
    // An album that stands for a directory is shown by setting the directory attribute on the
    // object itself. That runs through dirlistSet again and reaches setDirectory, so those who
    // listen to the attribute hear of it as of any other change.
    if (album->directory && *album->directory) {
        SetAttrs(obj, MUIA_Dirlist_Directory, album->directory, TAG_DONE);
        return;
    }
    sendLoader(data, SUBTASK_CMD_FLUSH);
    // The tiles no longer come from a directory. With the path empty, going back to the directory
    // shown before the album counts as a change and is read again.
    data->directory[0] = 0;
    showAlbum(obj, data, album);
}

// A new scale: the tiles take it at once, the thumbnails are made again once the zoom rests.
void setScale(Object *obj, struct ThumbDirlistData *data, LONG scale)
{
    // dirlistSet calls this before the superclass sees the tag, so the value read here is still
    // the old scale. Passing the message up first would make every change look like none.
    if (scale == (LONG)xget(obj, MUIA_PhotoContainer_Scale))
        return;
    ObtainSemaphore(&data->lock);
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    Object *first = nullptr;
    // New size and cleared thumbnail state are set for all tiles within one hold of the lock, so
    // the loader's walk does not meet a half-changed set. The first tile then supplies the size
    // for the pictures to come.
    while (Object *tile = NextObject(&state)) {
        SetAttrs(tile, MUIA_Thumbnail_Scale, scale, MUIA_NoNotify, TRUE, TAG_DONE);
        first = first ? first : tile;
        if (struct DirlistEntry *entry = dirlistTileEntry(tile))
            dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_NONE);
    }
    if (first) {
        dirlistWriteWord(&data->tileWidth, (LONG)xget(first, MUIA_Thumbnail_Width));
        dirlistWriteWord(&data->tileHeight, (LONG)xget(first, MUIA_Thumbnail_Height));
    }
    ReleaseSemaphore(&data->lock);
    // Before the object belongs to an application there is no queue to push into, and no reload is
    // asked for.
    if (!data->lazy && _app(obj))
        DoMethod(
            _app(obj), MUIM_Application_PushMethod, obj, kReloadPush, MUIM_ThumbDirlist_ReloadAll);
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_Lay_KeepPosition, TRUE, TAG_DONE);
    ObtainSemaphore(&data->lock);
    // No child comes or goes in this change; it is made only for the relayout that the flag on its
    // end asks for, as the tiles have new sizes. The lock is taken because the layout moves tiles.
    DoMethod(obj, MUIM_Group_InitChange);
    DoMethod(obj, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    ReleaseSemaphore(&data->lock);
    if (data->lazy)
        wakeLoader(obj, data, TRUE);
}

IPTR dirlistSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    // Tags take effect in the order given. A call that sets MUIA_ThumbDirlist_ShowIcons and then
    // MUIA_Dirlist_Directory reads with the new setting; the other way round the directory is read
    // with the old one.
    while ((tag = NextTagItem(&state)) != nullptr) {
        IPTR value = tag->ti_Data;
        switch (tag->ti_Tag) {
        case MUIA_ThumbDirlist_ShowIcons:
            data->showIcons = value ? TRUE : FALSE;
            break;
        case MUIA_ThumbDirlist_Lazy:
            data->lazy = value ? TRUE : FALSE;
            break;
        case MUIA_ThumbDirlist_ScanHookData:
            data->scanHookData = (APTR)value;
            break;
        case MUIA_ThumbDirlist_TileWidth:
            dirlistWriteWord(&data->tileWidth, (LONG)value);
            break;
        case MUIA_ThumbDirlist_TileHeight:
            dirlistWriteWord(&data->tileHeight, (LONG)value);
            break;
        case MUIA_ThumbDirlist_TileSpacing:
            data->tileSpacing = (LONG)value;
            break;
        case MUIA_ThumbDirlist_StoreYUV:
            data->storeYUV = value ? TRUE : FALSE;
            break;
        case MUIA_Dirlist_Directory:
            setDirectory(cl, obj, (CONST_STRPTR)value);
            break;
        case MUIA_ThumbDirlist_Album:
            setAlbum(cl, obj, (struct Entity *)value);
            break;
        case MUIA_PhotoContainer_Scale:
            setScale(obj, data, (LONG)value);
            break;
        case MUIA_List_Active:
        case MUIA_ThumbDirlist_Active:
            dirlistSetActive(obj, (LONG)value);
            break;
        case MUIA_ThumbDirlist_ScrollTo:
            dirlistScrollTo(obj, (LONG)value);
            break;
        default:
            break;
        }
    }
    // The superclass comes last, so its notifications go out when the browser has already changed:
    // a listener to MUIA_Dirlist_Directory finds the new path in place.
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR dirlistGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_ThumbDirlist_StatusText:
    case MUIA_Dirlist_Status:
        return TRUE;
    // The answer is the browser's own buffer, not a copy. The next directory or album overwrites
    // it, and it goes with the object.
    case MUIA_Dirlist_Directory:
        *msg->opg_Storage = (IPTR)data->directory;
        return TRUE;
    case MUIA_List_Active:
    case MUIA_ThumbDirlist_Active:
        *msg->opg_Storage = (IPTR)(SIPTR)dirlistActiveIndex(obj);
        return TRUE;
    case MUIA_List_Entries:
    case MUIA_ThumbDirlist_Entries:
        *msg->opg_Storage = (IPTR)(SIPTR)dirlistCount(obj);
        return TRUE;
    case MUIA_List_DoubleClick:
    case MUIA_ThumbDirlist_DoubleClick:
        *msg->opg_Storage = (IPTR)data->doubleClicked;
        // Reading the attribute uses it up: the first get after a double click answers TRUE, the
        // next one FALSE.
        data->doubleClicked = FALSE;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// ---- Creation and disposal -----------------------------------------------------------------

IPTR dirlistNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    IPTR captions = GetTagData(MUIA_PhotoContainer_Captions, PHOTO_CAPTION_NAME, given);
    // Without a caption tag from the caller, new browsers show the file name. The own tag comes
    // first and TAG_MORE chains the caller's list behind it; if that holds the tag as well, both
    // carry the same value.
    struct TagItem tags[] = {{MUIA_PhotoContainer_Captions, captions}, {TAG_MORE, (IPTR)given}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made) {
        printf("Failed to create superclass\n");
        return 0;
    }
    struct ThumbDirlistData *data = dirlistData(cl, made);
    memset(data, 0, sizeof(*data));
    data->self = made;
    data->scanHook = (struct Hook *)GetTagData(MUIA_ThumbDirlist_ScanHook, 0, given);
    data->scanHookData = (APTR)GetTagData(MUIA_ThumbDirlist_ScanHookData, 0, given);
    data->showIcons = GetTagData(MUIA_ThumbDirlist_ShowIcons, FALSE, given) ? TRUE : FALSE;
    data->lazy = GetTagData(MUIA_ThumbDirlist_Lazy, FALSE, given) ? TRUE : FALSE;
    // Plain assignments are enough here, as the loader does not run yet; later changes go through
    // dirlistWriteWord. 120 by 80 holds until takeTileSize or setScale measures a real tile.
    data->tileWidth = (LONG)GetTagData(MUIA_ThumbDirlist_TileWidth, 120, given);
    data->tileHeight = (LONG)GetTagData(MUIA_ThumbDirlist_TileHeight, 80, given);
    data->tileSpacing = (LONG)GetTagData(MUIA_ThumbDirlist_TileSpacing, 0, given);
    data->storeYUV = GetTagData(MUIA_ThumbDirlist_StoreYUV, TRUE, given) ? TRUE : FALSE;
    data->contextMenu = (LONG)GetTagData(MUIA_ThumbDirlist_ContextMenu, FALSE, given);
    SetAttrs(made, MUIA_ContextMenu, (IPTR)(SIPTR)data->contextMenu, TAG_DONE);
    // The path is only stored, and creation reads nothing. Setting MUIA_Dirlist_Directory to this
    // same path afterwards reads nothing either, because setDirectory sees no change.
    if (CONST_STRPTR path = (CONST_STRPTR)GetTagData(MUIA_Dirlist_Path, 0, given))
        copyDirectory(data, path);
    // Scrolling moves other tiles into view, so every change of the top position wakes the loader.
    // It is not forced, and a hidden browser ignores it.
    DoMethod(made, MUIM_Notify, MUIA_Virtgroup_Top, MUIV_EveryTime, MUIV_Notify_Self, 2,
        MUIM_ThumbDirlist_WakeLoader, FALSE);
    // The lock and the three lists must be ready before subtaskCreate, since the new task receives
    // data and may use them at once.
    InitSemaphore(&data->lock);
    InitList(&data->pendingQueue);
    InitList(&data->visibleQueue);
    InitList(&data->finishedList);
    data->loader
        = subtaskCreate("[LX]:ThumbDirlistScannerTask", dirlistLoaderMain, data, kLoaderPriority);
    // A missing loader does not fail the creation. The field stays NULL, and the calls that need a
    // loader test for it.
    if (!data->loader)
        printf("[ThumbDirlist]: Failed to initialize subtask\n");
    return (IPTR)made;
}

IPTR dirlistDispose(struct IClass *cl, Object *obj, Msg msg)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    if (data->loader) {
        // The loader ends before any entry is freed. From then on no other task looks at the
        // children, so the loops below need no lock.
        sendLoader(data, SUBTASK_CMD_FLUSH);
        subtaskDestroy(data->loader);
        data->loader = nullptr;
    }
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        // The tiles stay in the group, and the superclass disposes them together with their
        // entities. Clearing the user data keeps dirlistTileEntry from handing out a freed entry
        // if something asks during that disposal.
        freeEntry(dirlistTileEntry(tile));
        SetAttrs(tile, MUIA_UserData, 0, TAG_DONE);
    }
    // Whatever the loader finished last and no tick took.
    while (struct MinNode *node = (struct MinNode *)RemHead((struct List *)&data->finishedList))
        free(node);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR dirlistSetup(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR result = DoSuperMethodA(cl, obj, msg);
    // After a failed setup MUI sends no cleanup, so a handler added here would never be removed.
    if (!result)
        return 0;
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    data->eventNode.ehn_Priority = kEventPriority;
    data->eventNode.ehn_Flags = MUI_EHF_GUIMODE;
    data->eventNode.ehn_Object = obj;
    data->eventNode.ehn_Class = cl;
    data->eventNode.ehn_Events = IDCMP_RAWKEY | IDCMP_MOUSEBUTTONS;
    DoMethod(_win(obj), MUIM_Window_AddEventHandler, &data->eventNode);
    return result;
}

IPTR dirlistCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    // The handler goes before the superclass cleans up, while _win still gives the window it was
    // added to.
    DoMethod(_win(obj), MUIM_Window_RemEventHandler, &dirlistData(cl, obj)->eventNode);
    return DoSuperMethodA(cl, obj, msg);
}

IPTR dirlistShow(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR result = DoSuperMethodA(cl, obj, msg);
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    // Makes up for a reading done while the browser was hidden, when finishReading returns before
    // waking a lazy loader. Forced, so that it does not depend on _isshown in the middle of
    // showing.
    if (result && data->lazy && data->loader)
        wakeLoader(obj, data, TRUE);
    return result;
}

// Layouts and sorting move the tiles that the loader may be reading.
IPTR underLock(struct IClass *cl, Object *obj, Msg msg)
{
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    // Exec semaphores nest within one task, so this also works when the caller, such as setScale
    // or finishReading, already holds the lock.
    ObtainSemaphore(&data->lock);
    IPTR result = DoSuperMethodA(cl, obj, msg);
    ReleaseSemaphore(&data->lock);
    return result;
}

// The browser's place, published for the loader's visibility pass once the tiles are laid out.
IPTR dirlistLayout(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR result = underLock(cl, obj, msg);
    struct ThumbDirlistData *data = dirlistData(cl, obj);
    dirlistWriteWord(&data->viewTop, _top(obj));
    dirlistWriteWord(&data->viewHeight, _height(obj));
    return result;
}

IPTR dirlistSort(struct IClass *cl, Object *obj, Msg msg)
{
    IPTR result = underLock(cl, obj, msg);
    // The superclass has moved the children, and the entries still carry their former places.
    dirlistRenumber(obj);
    return result;
}

// The superclass is found through its accessor at creation time, so the container class has to be
// made before this one, or dirlistCreateClass answers FALSE. The last field is filled in by
// viewClassCreate.
struct ViewClass dirlistClass = {"ThumbDirlistClass", nullptr, containerGetMcc,
    sizeof(struct ThumbDirlistData), dirlistDispatcher, nullptr};

} // namespace

// ---- The class -----------------------------------------------------------------------------

IPTR dirlistDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return dirlistNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return dirlistDispose(cl, obj, msg);
    case OM_SET:
        return dirlistSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return dirlistGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return dirlistSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return dirlistCleanup(cl, obj, msg);
    case MUIM_Show:
        return dirlistShow(cl, obj, msg);
    case MUIM_Layout:
        return dirlistLayout(cl, obj, msg);
    case MUIM_HandleEvent:
        return dirlistHandleEvent(obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_DragQuery:
        return MUIV_DragQuery_Refuse;
    case MUIM_Dirlist_ReRead:
        return dirlistReRead(cl, obj);
    case MUIM_PhotoContainer_Tick:
        return tick(obj, dirlistData(cl, obj));
    case MUIM_PhotoContainer_Sort:
        return dirlistSort(cl, obj, msg);
    // Answered here without the superclass, so the container's own removal does not run for a
    // browser, whose tiles have entries that must be freed with them. dirlistRemoveTile does that.
    case MUIM_PhotoContainer_Remove:
        return 0;
    case MUIM_ThumbDirlist_GetTile:
        return dirlistGetTile(obj, (struct MUIP_ThumbDirlist_GetTile *)msg);
    case MUIM_ThumbDirlist_LoadFirst:
        return loadFirst(
            obj, dirlistData(cl, obj), (LONG)((struct MUIP_ThumbDirlist_Index *)msg)->index);
    case MUIM_ThumbDirlist_GetSelectedPaths:
        return dirlistGetSelectedPaths(obj, (struct MUIP_ThumbDirlist_GetSelectedPaths *)msg);
    case MUIM_ThumbDirlist_ShowByName:
        return dirlistShowByName(obj, ((struct MUIP_ThumbDirlist_ShowByName *)msg)->name);
    case MUIM_ThumbDirlist_GetEntry:
    case MUIM_List_GetEntry:
        return dirlistGetEntry(obj, (struct MUIP_ThumbDirlist_GetEntry *)msg);
    // Both methods are read through one message struct, which requires the index to be the first
    // argument after the method ID in each. The same holds for the pair of GetEntry methods above.
    case MUIM_ThumbDirlist_RemoveEntry:
    case MUIM_List_Remove:
        return dirlistRemoveEntry(obj, (LONG)((struct MUIP_ThumbDirlist_Index *)msg)->index);
    case MUIM_ThumbDirlist_WakeLoader:
        return wakeLoader(
            obj, dirlistData(cl, obj), (BOOL)((struct MUIP_ThumbDirlist_WakeLoader *)msg)->force);
    case MUIM_ThumbDirlist_ReloadAll:
        return reloadAll(obj, dirlistData(cl, obj));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

BOOL dirlistCreateClass(void)
{
    return viewClassCreate(&dirlistClass);
}

BOOL dirlistDeleteClass(void)
{
    return viewClassDelete(&dirlistClass);
}

struct IClass *dirlistGetClass(void)
{
    return viewClassGet(&dirlistClass);
}

struct MUI_CustomClass *dirlistGetMcc(void)
{
    // What a subclass would name as superMcc in its own record, as this class does with
    // containerGetMcc. NULL until dirlistCreateClass has succeeded.
    return dirlistClass.mcc;
}

struct ThumbDirlistData *dirlistInstance(Object *obj)
{
    // Only for objects of this class or a subclass, and only while the class exists: the instance
    // data is found by the class's offset within the object, and nothing here checks the type.
    return dirlistData(dirlistGetClass(), obj);
}
