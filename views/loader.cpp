// The thumbnail loader's process: its commands, the visibility pass after a scroll, and the
// making of one thumbnail. Index: queue routines; visibility pass; one thumbnail; commands;
// main loop.
//
// The two work queues are this process's own, so they need no lock. The finished list is
// shared with the GUI task's tick and changes only under the browser's lock; so do the child
// list and the tiles' geometry on the GUI side, which is why the visibility pass reads them
// only while it holds the lock. Commands are carried out only between two thumbnails: once a
// FLUSH or FORGET is answered, no thumbnail of the browser is in progress.
#include "views/loader.h"

#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/datatypes/datatypes.h"
#include "platform/dos/dos.h"
#include "platform/thumbnails/thumbnails.h"
#include "service/service.h"
#include "views/photo.h"
#include "views/subtask.h"
#include "views/thumbnail.h"
#include "views/thumbsource.h"

namespace {

// The pause before a visibility pass: every scroll event within it is absorbed.
const ULONG kVisibilityDelay = 15;

struct Loader {
    struct ThumbDirlistData *data;
    struct Subtask *subtask;
    BOOL running;
    BOOL working;
};

struct DirlistQueueNode *firstNode(struct MinList *list)
{
    return IsMinListEmpty(list) ? nullptr : (struct DirlistQueueNode *)list->mlh_Head;
}

struct DirlistQueueNode *nextNode(struct DirlistQueueNode *node)
{
    struct MinNode *next = node->link.mln_Succ;
    return next && next->mln_Succ ? (struct DirlistQueueNode *)next : nullptr;
}

struct DirlistQueueNode *newNode(struct DirlistEntry *entry)
{
    struct DirlistQueueNode *node = (struct DirlistQueueNode *)malloc(sizeof(*node));
    if (node) {
        node->savedPred = nullptr;
        node->entry = entry;
    }
    return node;
}

bool queuesEmpty(struct ThumbDirlistData *data)
{
    return IsMinListEmpty(&data->pendingQueue) && IsMinListEmpty(&data->visibleQueue);
}

// Takes every node off the pending queue, from the tail, and frees it; its entry is no longer
// queued.
void dropPending(struct ThumbDirlistData *data)
{
    while (struct MinNode *node = RemoveTailNode(&data->pendingQueue)) {
        struct DirlistEntry *entry = ((struct DirlistQueueNode *)node)->entry;
        if (entry && dirlistReadWord(&entry->thumbState) == DIRLIST_THUMB_QUEUED)
            dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_NONE);
        free(node);
    }
}

} // namespace

// ---- Queue routines ------------------------------------------------------------------------

struct DirlistQueueNode *dirlistQueueEntry(
    struct ThumbDirlistData *data, struct DirlistEntry *entry, BOOL atHead)
{
    if (!entry || dirlistReadWord(&entry->thumbState) != DIRLIST_THUMB_NONE)
        return nullptr;
    struct DirlistQueueNode *node = newNode(entry);
    if (!node)
        return nullptr;
    if (atHead)
        InsertNode(&data->pendingQueue, &node->link, nullptr);
    else
        AddTailNode(&data->pendingQueue, &node->link);
    dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_QUEUED);
    return node;
}

void dirlistMoveVisible(struct ThumbDirlistData *data, struct DirlistQueueNode *node)
{
    struct MinNode *pred = node->link.mln_Pred;
    node->savedPred = pred->mln_Pred ? (struct DirlistQueueNode *)pred : nullptr;
    RemoveNode(&node->link);
    AddTailNode(&data->visibleQueue, &node->link);
}

void dirlistReturnVisible(struct ThumbDirlistData *data)
{
    // From the tail: a node put back after its savedPred then stands before those returned
    // before it that followed the same node, which is the order they had.
    while (struct MinNode *link = RemoveTailNode(&data->visibleQueue)) {
        struct DirlistQueueNode *node = (struct DirlistQueueNode *)link;
        InsertNode(&data->pendingQueue, link, node->savedPred ? &node->savedPred->link : nullptr);
        node->savedPred = nullptr;
    }
}

void dirlistFreeFinished(struct ThumbDirlistData *data)
{
    while (struct MinNode *node = RemoveHeadNode(&data->finishedList))
        free(node);
}

namespace {

// ---- Visibility pass -----------------------------------------------------------------------

struct Band {
    LONG top, bottom;
};

LONG attrLong(Object *obj, Tag attr)
{
    return (LONG)(SIPTR)xget(obj, attr);
}

LONG tileTop(Object *tile)
{
    return attrLong(tile, MUIA_Thumbnail_Top);
}

// The entry of a tile: its user data, set by the browser when it made the tile.
struct DirlistEntry *entryOf(Object *tile)
{
    return (struct DirlistEntry *)xget(tile, MUIA_UserData);
}

bool inBand(Object *tile, const Band &band)
{
    LONG top = tileTop(tile);
    return top < band.bottom && top + attrLong(tile, MUIA_Height) - _subheight(tile) > band.top;
}

// Lazy mode: only the tiles in view that have no thumbnail yet are queued.
LONG queueVisibleTiles(struct ThumbDirlistData *data, const Band &band)
{
    dropPending(data);
    LONG count = 0;
    bool seen = false;
    struct List *children = (struct List *)xget(data->self, MUIA_Group_ChildList);
    APTR state = children ? children->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        if (!inBand(tile, band)) {
            if (seen || tileTop(tile) >= band.bottom)
                break;
            continue;
        }
        seen = true;
        struct DirlistEntry *entry = entryOf(tile);
        if (entry && dirlistReadWord(&entry->thumbState) == DIRLIST_THUMB_NONE) {
            dirlistQueueEntry(data, entry, FALSE);
            count++;
        }
    }
    return count;
}

// Non-lazy mode: the queued tiles in view move to the front, keeping their places to return to.
LONG moveVisibleNodes(struct ThumbDirlistData *data, const Band &band)
{
    dirlistReturnVisible(data);
    LONG count = 0;
    bool seen = false;
    struct DirlistQueueNode *node = firstNode(&data->pendingQueue);
    while (node) {
        struct DirlistQueueNode *next = nextNode(node);
        Object *tile = node->entry ? node->entry->tile : nullptr;
        if (tile && inBand(tile, band)) {
            seen = true;
            dirlistMoveVisible(data, node);
            count++;
        } else if (seen || !tile || tileTop(tile) >= band.bottom) {
            break;
        }
        node = next;
    }
    return count;
}

void visibilityPass(struct Loader *loader)
{
    struct ThumbDirlistData *data = loader->data;
    Delay(kVisibilityDelay);
    dirlistWriteWord(&data->viewChanged, FALSE);
    ObtainSemaphore(&data->lock);
    Band band;
    band.top = dirlistReadWord(&data->viewTop) + attrLong(data->self, MUIA_Virtgroup_Top);
    band.bottom = band.top + dirlistReadWord(&data->viewHeight);
    LONG count = data->lazy ? queueVisibleTiles(data, band) : moveVisibleNodes(data, band);
    ReleaseSemaphore(&data->lock);
    if (count > 0)
        loader->working = TRUE;
}

// ---- One thumbnail -------------------------------------------------------------------------

void setPicture(struct DirlistEntry *entry, struct PictureInfo *info, LONG boxWidth, LONG boxHeight,
    CONST_STRPTR path, bool *made)
{
    LONG mainWidth = 0, mainHeight = 0;
    struct Picture *picture
        = thumbLoadFitted(path, info->typeName, boxWidth, boxHeight, &mainWidth, &mainHeight);
    if (picture) {
        *made = true;
        SetAttrs(entry->tile, MUIA_Thumbnail_Image, picture->image, MUIA_Thumbnail_ScaleToFit, TRUE,
            TAG_DONE);
        FreePicture(picture);
    }
    info->width = mainWidth;
    info->height = mainHeight;
    SetAttrs(entry->tile, MUIA_Photo_PictureInfo, info, TAG_DONE);
}

// thumbnails.class's thumbnail; the tile copies the pixels before the handle is freed.
void setClassThumbnail(struct DirlistEntry *entry, struct PictureInfo *info, LONG boxWidth,
    LONG boxHeight, CONST_STRPTR path, bool *made)
{
    struct Thumbnail *handle = MakeThumbnail(
        path, THUMBA_TileWidth, boxWidth, THUMBA_TileHeight, boxHeight, THUMBA_Reserved, 0);
    if (!handle)
        return;
    LONG width = 0, height = 0, fileWidth = 0, fileHeight = 0;
    UBYTE *pixels = nullptr;
    ReadThumbnail(handle, THUMBA_Width, &width, THUMBA_Height, &height, THUMBA_Pixels, &pixels,
        THUMBA_FileWidth, &fileWidth, THUMBA_FileHeight, &fileHeight);
    *made = true;
    info->width = fileWidth;
    info->height = fileHeight;
    struct Image image = {width, height, pixels, PIXFMT_RGB24};
    bool hasPixels = pixels && width > 0 && height > 0;
    SetAttrs(entry->tile, MUIA_Photo_PictureInfo, info,
        hasPixels ? (Tag)MUIA_Thumbnail_Image : (Tag)TAG_IGNORE, &image, MUIA_Thumbnail_ScaleToFit,
        TRUE, TAG_DONE);
    FreeThumbnail(handle);
}

void makeThumbnail(struct Loader *loader, struct DirlistQueueNode *node)
{
    struct ThumbDirlistData *data = loader->data;
    struct DirlistEntry *entry = node->entry;
    struct Entity *entity = (struct Entity *)xget(entry->tile, MUIA_Photo_Entity);
    CONST_STRPTR path = entity ? entity->location : nullptr;
    dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_DONE);
    bool made = false;
    struct PictureInfo *info = path ? GetPictureInfo(path, PICINFO_USE_DATATYPES) : nullptr;
    if (info) {
        free(entry->formatName);
        entry->formatName = info->typeName ? strdup(info->typeName) : nullptr;
        entry->fileType = info->groupId;
        LONG boxWidth = dirlistReadWord(&data->tileWidth);
        LONG boxHeight = dirlistReadWord(&data->tileHeight);
        // Sun Raster files are listed by their names, though no datatype knows them.
        if (info->groupId == GID_PICTURE || thumbIsSunRasterName(path))
            setPicture(entry, info, boxWidth, boxHeight, path, &made);
        else if (!entry->isDrawer && ThumbnailsBase)
            setClassThumbnail(entry, info, boxWidth, boxHeight, path, &made);
        FreePictureInfo(info);
    }
    ObtainSemaphore(&data->lock);
    RemoveNode(&node->link);
    if (made)
        AddTailNode(&data->finishedList, &node->link);
    else
        free(node);
    ReleaseSemaphore(&data->lock);
}

// The next node, one thumbnail, and the end marker once both queues have run dry.
void work(struct Loader *loader)
{
    struct ThumbDirlistData *data = loader->data;
    struct DirlistQueueNode *node = firstNode(&data->visibleQueue);
    if (!node)
        node = firstNode(&data->pendingQueue);
    if (node)
        makeThumbnail(loader, node);
    if (!queuesEmpty(data))
        return;
    ObtainSemaphore(&data->lock);
    loader->working = FALSE;
    if (struct DirlistQueueNode *marker = newNode(nullptr))
        AddTailNode(&data->finishedList, &marker->link);
    ReleaseSemaphore(&data->lock);
}

// ---- Commands ------------------------------------------------------------------------------

void stop(struct Loader *loader)
{
    struct ThumbDirlistData *data = loader->data;
    if (!data->lazy)
        dirlistReturnVisible(data);
    dropPending(data);
    loader->working = FALSE;
}

bool sameTile(struct DirlistQueueNode *node, Object *tile)
{
    return node->entry && node->entry->tile == tile;
}

void forget(struct Loader *loader, struct DirlistEntry *entry)
{
    struct ThumbDirlistData *data = loader->data;
    if (!data->lazy)
        dirlistReturnVisible(data);
    if (entry) {
        Object *tile = entry->tile;
        ObtainSemaphore(&data->lock);
        for (struct DirlistQueueNode *node = firstNode(&data->pendingQueue), *next; node;
             node = next) {
            next = nextNode(node);
            if (!sameTile(node, tile))
                continue;
            RemoveNode(&node->link);
            if (dirlistReadWord(&node->entry->thumbState) == DIRLIST_THUMB_QUEUED)
                dirlistWriteWord(&node->entry->thumbState, DIRLIST_THUMB_NONE);
            free(node);
        }
        for (struct DirlistQueueNode *node = firstNode(&data->finishedList), *next; node;
             node = next) {
            next = nextNode(node);
            if (sameTile(node, tile)) {
                RemoveNode(&node->link);
                free(node);
            }
        }
        ReleaseSemaphore(&data->lock);
    }
    if (!data->lazy)
        dirlistWriteWord(&data->viewChanged, TRUE);
}

// Every tile again, whatever its state; a tile whose node cannot be had is skipped.
void queueAll(struct ThumbDirlistData *data)
{
    struct List *children = (struct List *)xget(data->self, MUIA_Group_ChildList);
    APTR state = children ? children->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        struct DirlistEntry *entry = entryOf(tile);
        if (!entry)
            continue;
        if (struct DirlistQueueNode *node = newNode(entry)) {
            AddTailNode(&data->pendingQueue, &node->link);
            dirlistWriteWord(&entry->thumbState, DIRLIST_THUMB_QUEUED);
        }
    }
}

void carryOut(struct Loader *loader, struct SubtaskMsg *msg)
{
    struct ThumbDirlistData *data = loader->data;
    struct DirlistEntry *entry = (struct DirlistEntry *)msg->argument;
    switch (msg->command) {
    case SUBTASK_CMD_START:
        if (!queuesEmpty(data)) {
            ObtainSemaphore(&data->lock);
            loader->working = TRUE;
            dirlistFreeFinished(data);
            ReleaseSemaphore(&data->lock);
        }
        break;
    case SUBTASK_CMD_FLUSH:
        // The GUI task waits for this answer, so its tick cannot be walking the list.
        dirlistFreeFinished(data);
        stop(loader);
        break;
    case SUBTASK_CMD_QUEUE_TAIL:
        dirlistQueueEntry(data, entry, FALSE);
        break;
    case SUBTASK_CMD_FORGET:
        forget(loader, entry);
        break;
    case SUBTASK_CMD_QUEUE_HEAD:
        dirlistQueueEntry(data, entry, TRUE);
        break;
    case SUBTASK_CMD_STOP:
        stop(loader);
        break;
    case SUBTASK_CMD_RESUME:
        if (!queuesEmpty(data))
            loader->working = TRUE;
        break;
    case SUBTASK_CMD_QUEUE_ALL:
        queueAll(data);
        break;
    default:
        break;
    }
    msg->result = 0;
}

} // namespace

// ---- Main loop -----------------------------------------------------------------------------

void dirlistLoaderMain(void)
{
    struct Subtask *subtask = subtaskInit();
    if (!subtask)
        return;
    struct Loader loader = {(struct ThumbDirlistData *)subtask->userData, subtask, TRUE, FALSE};
    struct ThumbDirlistData *data = loader.data;
    ULONG portMask = 1u << subtask->port->mp_SigBit;
    struct SubtaskMsg *quit = nullptr;
    while (loader.running) {
        if (dirlistReadWord(&data->viewChanged))
            visibilityPass(&loader);
        while (struct SubtaskMsg *msg = (struct SubtaskMsg *)GetMsg(subtask->port)) {
            if (msg->command == SUBTASK_CMD_QUIT) {
                loader.running = FALSE;
                quit = msg;
                break;
            }
            carryOut(&loader, msg);
            ReplyMsg(&msg->message);
        }
        if (!loader.running)
            break;
        if (!loader.working) {
            // A reading queues its tiles one command after another.
            if (!subtaskLookBriefly(portMask | SIGBREAKF_CTRL_D))
                Wait(portMask | SIGBREAKF_CTRL_D);
            continue;
        }
        work(&loader);
    }
    subtaskExit(subtask, quit);
}
