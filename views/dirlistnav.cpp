// The thumbnail browser's keys, clicks and zoom, and the list-style requests of a directory list:
// the active entry, the entries, scrolling, the file information of an entry, removing, finding,
// the selected names and reading again while keeping the active entry. GUI task only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "views/container.h"
#include "views/dirlistnav.h"
#include "views/subtask.h"
#include "views/thumbnail.h"

namespace {

// Steps are added to the scale, not multiplied: 100 goes to 110, then to 120, whatever the size
// already reached.
const LONG kScaleStep = 10;
const LONG kScaleMin = 50;
const LONG kScaleMax = 400;

struct DirlistEntry *activeEntry(Object *obj)
{
    return dirlistTileEntry((Object *)xget(obj, MUIA_PhotoContainer_Active));
}

// -1 has to be caught here, since dirlistEntryAt takes a negative index as the last child. With
// nothing active the answer is NULL, not the last entry.
struct DirlistEntry *entryOrActive(Object *obj, LONG index)
{
    return index == -1 ? activeEntry(obj) : dirlistEntryAt(obj, index);
}

void selectOnly(Object *obj, Object *tile)
{
    DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, tile, tile);
}

bool insideInner(Object *obj, LONG x, LONG y)
{
    return x >= _mleft(obj) && x <= _mright(obj) && y >= _mtop(obj) && y <= _mbottom(obj);
}

bool insideBox(Object *obj, LONG x, LONG y)
{
    return x >= _left(obj) && x <= _right(obj) && y >= _top(obj) && y <= _bottom(obj);
}

// The flag is stored before the sets, so whatever they trigger finds it TRUE already. Both
// attribute names are set because a listener may wait on either, and MUIA_Group_Forward FALSE
// keeps them from being passed on to the tiles.
void announceDoubleClick(Object *obj)
{
    dirlistInstance(obj)->doubleClicked = TRUE;
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_ThumbDirlist_DoubleClick, TRUE, TAG_DONE);
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_List_DoubleClick, TRUE, TAG_DONE);
}

// The press and release of the left button. The container's handler has already made the
// pressed tile active and selected it, with shift and control as they ask.
void handleButton(Object *obj, struct ThumbDirlistData *data, struct IntuiMessage *im)
{
    LONG x = im->MouseX, y = im->MouseY;
    struct DirlistEntry *active = activeEntry(obj);
    if (im->Code == SELECTUP) {
        // Clicks are paired by their releases: the second must come in time, on the same active
        // tile and inside its inner box. A release that fails any of these but lies in the tile's
        // outer box starts a new pair below.
        if (active
            && DoubleClick(data->lastClickSeconds, data->lastClickMicros, im->Seconds, im->Micros)
            && active == data->lastClicked && insideInner(active->tile, x, y)) {
            announceDoubleClick(obj);
        } else if (active && insideBox(active->tile, x, y)) {
            data->lastClickSeconds = im->Seconds;
            data->lastClickMicros = im->Micros;
            data->lastClicked = active;
        }
    } else if (im->Code == SELECTDOWN && insideInner(obj, x, y)) {
        Object *tile
            = (Object *)DoMethod(obj, MUIM_PhotoContainer_ChildAt, (IPTR)(SIPTR)x, (IPTR)(SIPTR)y);
        if (tile && dirlistTileEntry(tile))
            SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_PhotoContainer_Active, tile, TAG_DONE);
    }
}

// Returns the entry the container moved to, or NULL when it gives no tile. The cast through SIPTR
// keeps the sign of a backward step when it is widened.
struct DirlistEntry *moveBy(Object *obj, LONG step)
{
    return dirlistTileEntry((Object *)DoMethod(
        obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, (IPTR)(SIPTR)step, 0));
}

// Home and End: the first or last entry, selected alone.
struct DirlistEntry *selectEnd(Object *obj, bool first)
{
    // This -1 goes straight to dirlistEntryAt, where it means the last child and not the active
    // entry.
    struct DirlistEntry *entry = dirlistEntryAt(obj, first ? 0 : -1);
    if (entry)
        selectOnly(obj, entry->tile);
    return entry;
}

// Control and the wheel over the browser zoom by ten percent a step.
bool zoom(Object *obj, struct ThumbDirlistData *data, struct IntuiMessage *im)
{
    // Relies on dirlistHandleEvent having stored this message's qualifier in lastQualifier before
    // the call.
    if (!insideInner(obj, im->MouseX, im->MouseY) || !(data->lastQualifier & IEQUALIFIER_CONTROL))
        return false;
    LONG step = im->Code == NM_WHEEL_UP ? kScaleStep : im->Code == NM_WHEEL_DOWN ? -kScaleStep : 0;
    if (!step)
        return false;
    LONG scale = (LONG)xget(obj, MUIA_PhotoContainer_Scale) + step;
    // 395 plus a step is 405 and becomes 400; 55 less a step is 45 and becomes 50. At a limit the
    // answer is still true, so the wheel event is eaten there too.
    scale = scale < kScaleMin ? kScaleMin : scale > kScaleMax ? kScaleMax : scale;
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_PhotoContainer_Scale, scale, TAG_DONE);
    return true;
}

} // namespace

LONG dirlistActiveIndex(Object *obj)
{
    struct DirlistEntry *entry = activeEntry(obj);
    return entry ? entry->index : -1;
}

LONG dirlistCount(Object *obj)
{
    LONG count = 0;
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (NextObject(&state))
        count++;
    return count;
}

// -1 clears the active tile. Any other index follows dirlistEntryAt, so 99 among ten entries picks
// index 9. In an empty browser such an index changes nothing.
void dirlistSetActive(Object *obj, LONG index)
{
    Object *tile = nullptr;
    if (index == -1) {
        DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_REMOVE, (IPTR) nullptr,
            (IPTR) nullptr);
    } else {
        struct DirlistEntry *entry = dirlistEntryAt(obj, index);
        if (!entry)
            return;
        tile = entry->tile;
        selectOnly(obj, tile);
        DoMethod(obj, MUIM_ThumbDirlist_ShowByName, entry->name);
    }
    // MUIA_NoNotify keeps this set from triggering notifications on the container's attribute,
    // unlike the one that ends dirlistHandleEvent.
    SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_PhotoContainer_Active, tile, TAG_DONE);
}

void dirlistScrollTo(Object *obj, LONG index)
{
    struct DirlistEntry *entry = dirlistEntryAt(obj, index);
    if (!entry)
        return;
    // The layout stores a tile's top as its row offset plus the group's top edge, so the edge is
    // taken off again. With a row step of 84 and the group at 30, the third row is stored as 198
    // and scrolls to 168.
    LONG top = (LONG)xget(entry->tile, MUIA_Thumbnail_Top) - (LONG)xget(obj, MUIA_TopEdge);
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top, TAG_DONE);
}

IPTR dirlistGetTile(Object *obj, struct MUIP_ThumbDirlist_GetTile *msg)
{
    if (msg->result)
        *msg->result = entryOrActive(obj, (LONG)msg->index);
    return 0;
}

IPTR dirlistGetEntry(Object *obj, struct MUIP_ThumbDirlist_GetEntry *msg)
{
    struct ThumbDirlistData *data = dirlistInstance(obj);
    // Cleared first, so that each failing return below leaves the caller with NULL.
    if (msg->result)
        *msg->result = nullptr;
    struct DirlistEntry *entry = entryOrActive(obj, (LONG)(SIPTR)msg->index);
    if (!entry || !msg->result)
        return 0;
    // The path is built in the scratch buffer because AddPart changes its buffer in place and
    // data->directory must stay as it is. AddPart fails when the joined path would not fit.
    snprintf(data->scratchPath, sizeof(data->scratchPath), "%s", data->directory);
    if (!AddPart(data->scratchPath, entry->name, sizeof(data->scratchPath)))
        return 0;
    BPTR lock = Lock(data->scratchPath, SHARED_LOCK);
    if (!lock)
        return 0;
    if (Examine(lock, &data->entryInfo))
        *msg->result = &data->entryInfo;
    UnLock(lock);
    return 0;
}

IPTR dirlistRemoveEntry(Object *obj, LONG index)
{
    struct ThumbDirlistData *data = dirlistInstance(obj);
    struct DirlistEntry *entry = dirlistEntryAt(obj, index);
    if (!entry)
        return 0;
    // Kept because the entry is freed below, and read from the entry because the index passed in
    // may be negative or past the end.
    LONG removed = entry->index;
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_List_Active, -1, TAG_DONE);
    // The loader must drop the entry before it is freed. The command goes out before the semaphore
    // is taken, as the loader may itself be waiting for that semaphore.
    if (data->loader)
        subtaskSendMsg(data->loader, SUBTASK_CMD_FORGET, (IPTR)entry);
    ObtainSemaphore(&data->lock);
    dirlistRemoveTile(obj, entry);
    LONG count = dirlistCount(obj);
    // The entry that moves up into the gap becomes active, or the new last one. Of five entries,
    // removing index 1 leaves 1 active, and removing 4 leaves a count of 4 and makes 3 active.
    // Removing the only entry gives -1, none.
    LONG active = removed == count ? removed - 1 : removed;
    SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_List_Active, active, TAG_DONE);
    // Ending the change can lay the tiles out again, so it happens before the semaphore is
    // released.
    DoMethod(obj, MUIM_Group_ExitChange);
    ReleaseSemaphore(&data->lock);
    // The tiles that move up may come into view without a thumbnail, which a lazy loader has not
    // been asked for yet.
    if (data->lazy)
        DoMethod(obj, MUIM_ThumbDirlist_WakeLoader, FALSE);
    return 0;
}

IPTR dirlistGetSelectedPaths(Object *obj, struct MUIP_ThumbDirlist_GetSelectedPaths *msg)
{
    struct ThumbDirlistData *data = dirlistInstance(obj);
    if (!msg->result)
        return 0;
    *msg->result = nullptr;
    // Held over both passes, so that the array sized by the first still fits what the second
    // finds.
    ObtainSemaphore(&data->lock);
    LONG count = 0;
    struct List *list = (struct List *)xget(obj, MUIA_Group_ChildList);
    APTR state = list ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state))
        if (xget(tile, MUIA_Selected))
            count++;
    // The extra zeroed slot is the terminating NULL. If the allocation fails, the second pass has
    // nothing to walk and the answer is NULL and 0.
    char **names = count ? (char **)calloc((size_t)count + 1, sizeof(char *)) : nullptr;
    LONG stored = 0;
    bool failed = false;
    state = list && names ? list->lh_Head : nullptr;
    while (Object *tile = NextObject(&state)) {
        struct DirlistEntry *entry = dirlistTileEntry(tile);
        if (!entry || !xget(tile, MUIA_Selected))
            continue;
        struct FileInfoBlock *fib = nullptr;
        DoMethod(obj, MUIM_List_GetEntry, (IPTR)(SIPTR)entry->index, &fib);
        // A selected file that can't be examined is left out, so the number answered can be below
        // the number selected. If that happens to all of them, the answer is 0 but the array still
        // has to be freed.
        if (!fib)
            continue;
        // Copied at once, because the next MUIM_List_GetEntry overwrites the same record. On
        // failure stored is not raised, so the cleanup frees exactly the names made so far.
        if (!(names[stored] = CopyString(fib->fib_FileName))) {
            failed = true;
            break;
        }
        stored++;
    }
    ReleaseSemaphore(&data->lock);
    if (failed) {
        for (LONG i = 0; i < stored; i++)
            free(names[i]);
        free(names);
        return 0;
    }
    *msg->result = names;
    return (IPTR)stored;
}

IPTR dirlistShowByName(Object *obj, CONST_STRPTR name)
{
    struct DirlistEntry *entry = dirlistFindEntry(obj, name);
    return entry ? DoMethod(obj, MUIM_PhotoContainer_ShowChild, entry->tile) : 0;
}

IPTR dirlistReRead(struct IClass *cl, Object *obj)
{
    struct DirlistEntry *active = activeEntry(obj);
    // The reading replaces the tiles and their entries, so only a copy of the name can lead back
    // to the active one. If the copy fails or the file is gone, nothing is restored.
    char *name = active ? CopyString(active->name) : nullptr;
    dirlistScanDirectory(cl, obj);
    if (struct DirlistEntry *again = name ? dirlistFindEntry(obj, name) : nullptr) {
        SetAttrs(again->tile, MUIA_NoNotify, TRUE, MUIA_Selected, TRUE, TAG_DONE);
        SetAttrs(obj, MUIA_NoNotify, TRUE, MUIA_PhotoContainer_Active, again->tile, TAG_DONE);
    }
    free(name);
    return 0;
}

IPTR dirlistHandleEvent(Object *obj, struct MUIP_HandleEvent *msg)
{
    struct ThumbDirlistData *data = dirlistInstance(obj);
    // Taken before any key is handled, to tell at the end whether the active entry has to change.
    struct DirlistEntry *old = activeEntry(obj);
    struct IntuiMessage *im = msg->imsg;
    if (!_isshown(obj) || xget(obj, MUIA_Disabled) || !im)
        return 0;
    if (im->Class == IDCMP_MOUSEBUTTONS) {
        data->lastQualifier = im->Qualifier;
        handleButton(obj, data, im);
        // Button events are never eaten, so other handlers can still receive them.
        return 0;
    }
    if (im->Class != IDCMP_RAWKEY)
        return 0;
    data->lastQualifier = im->Qualifier;
    // Keys named in the switch are eaten even when nothing moves, such as Return with no active
    // entry.
    bool eat = true;
    struct DirlistEntry *target = old;
    switch (im->Code) {
    case RAWKEY_RETURN:
        if (old) {
            announceDoubleClick(obj);
            return MUI_EventHandlerRC_Eat;
        }
        break;
    case RAWKEY_UP:
        target = moveBy(obj, -2);
        break;
    case RAWKEY_DOWN:
        target = moveBy(obj, 2);
        break;
    case RAWKEY_RIGHT:
        target = moveBy(obj, 1);
        break;
    case RAWKEY_LEFT:
        target = moveBy(obj, -1);
        break;
    case RAWKEY_HOME:
        target = selectEnd(obj, true);
        break;
    case RAWKEY_END:
        target = selectEnd(obj, false);
        break;
    default:
        eat = false;
        break;
    }
    // The wheel arrives as a raw key that the switch doesn't know, so eat is FALSE until zoom
    // accepts it.
    if (zoom(obj, data, im))
        eat = true;
    // A NULL target, from a move that found no tile or from an empty browser, leaves the active
    // entry alone.
    if (target != old && target) {
        DoMethod(obj, MUIM_ThumbDirlist_ShowByName, target->name);
        SetAttrs(obj, MUIA_PhotoContainer_Active, target->tile, TAG_DONE);
    }
    return eat ? MUI_EventHandlerRC_Eat : 0;
}
