/*
 * Builds tiles and directory entries by hand, hands them to a loader subtask in shared instance
 * data, and lets a test drive it by messages and signals. The constructor sets up the semaphore,
 * the lists and the view's position before the subtask starts, because the subtask is given that
 * data at once. From then on data->lock guards the queues and the layout, so scrolling and list
 * reads take it. makeAll queues the entries, starts the work and polls finishedList for a node
 * without an entry. The destructor ends the subtask first, then the tiles, then the entries they
 * refer to.
 */
#include "tests/views/loaderrig.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "imagelib/imagelib.h"
#include "platform/reggae/reggae.h"
#include "service/service.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/photo.h"
#include "views/subtask.h"
#include "views/thumbnail.h"

void openMultimedia()
{
    // The base is global, so a second rig finds it set. A failed open leaves it null and the next
    // call tries again.
    if (!MultimediaBase)
        MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
}

LoaderRig::LoaderRig(
    const std::vector<RigFile> &files, LONG boxWidth, LONG boxHeight, LONG width, LONG height)
{
    makeViewClasses();
    openMultimedia();
    data = (struct ThumbDirlistData *)calloc(1, sizeof(struct ThumbDirlistData));
    std::vector<Object *> tiles;
    for (size_t i = 0; i < files.size(); i++) {
        struct Entity *entity = entityNewPhoto();
        const char *name = strrchr(files[i].path.c_str(), '/');
        entitySetAttr(entity, ENTITY_ATTR_NAME, name ? name + 1 : files[i].path.c_str());
        entitySetAttr(entity, ENTITY_ATTR_LOCATION, files[i].path.c_str());
        if (files[i].drawer)
            entity->flags |= ENTITY_DRAWER;
        // The tile owns the entity, so entry->entity is a borrowed pointer that is valid as long
        // as the tile lives.
        Object *tile = NewObject(photoGetClass(), nullptr, MUIA_Photo_Entity, entity,
            MUIA_Photo_OwnsEntity, TRUE, MUIA_Photo_Width, 120, MUIA_Photo_Height, 90,
            MUIA_Photo_Captions, 0, MUIA_Thumbnail_StoreYUV, FALSE, TAG_DONE);
        struct DirlistEntry *entry = (struct DirlistEntry *)calloc(1, sizeof(*entry));
        entry->name = strdup(name ? name + 1 : files[i].path.c_str());
        entry->isDrawer = files[i].drawer;
        entry->entity = entity;
        entry->tile = tile;
        entry->index = (LONG)i;
        SetAttrs(tile, MUIA_UserData, entry, TAG_DONE);
        entries.push_back(entry);
        tiles.push_back(tile);
    }
    container = newContainer(tiles);
    data->self = container;
    data->tileWidth = boxWidth;
    data->tileHeight = boxHeight;
    InitSemaphore(&data->lock);
    // An empty Exec list has a head that points to its own tail, so the zeroes from calloc are not
    // enough.
    NewList((struct List *)&data->pendingQueue);
    NewList((struct List *)&data->visibleQueue);
    NewList((struct List *)&data->finishedList);
    ObtainSemaphore(&data->lock);
    ui = std::make_unique<MuiApp>(container, width, height);
    ui->settle();
    // What the browser publishes at its layout.
    data->viewTop = _top(container);
    data->viewHeight = _height(container);
    ReleaseSemaphore(&data->lock);
    data->loader = subtaskCreate("[LX]:ThumbDirlistScannerTask", dirlistLoaderMain, data, -1);
    EXPECT_NE(data->loader, nullptr);
}

LoaderRig::~LoaderRig()
{
    if (data->loader) {
        send(SUBTASK_CMD_FLUSH);
        subtaskDestroy(data->loader);
    }
    ui.reset();
    for (struct DirlistEntry *entry : entries) {
        free(entry->name);
        // The constructor leaves formatName NULL, which free accepts.
        free(entry->formatName);
        free(entry);
    }
    free(data);
}

LONG LoaderRig::send(WORD command, IPTR argument)
{
    return subtaskSendMsg(data->loader, command, argument);
}

void LoaderRig::wake()
{
    // While the flag is still TRUE a signal has already been sent, so repeated calls add none.
    if (!dirlistReadWord(&data->viewChanged)) {
        dirlistWriteWord(&data->viewChanged, TRUE);
        subtaskSignal(data->loader);
    }
}

void LoaderRig::scrollTo(LONG top)
{
    ObtainSemaphore(&data->lock);
    SetAttrs(container, MUIA_Virtgroup_Top, top, TAG_DONE);
    ui->settle();
    ReleaseSemaphore(&data->lock);
}

bool LoaderRig::waitForMarker()
{
    // The lock is dropped before the sleep so that the loader can go on adding nodes. The marker
    // stays on the list: a later call finds the same one at once.
    for (int i = 0; i < 6000; i++) {
        ObtainSemaphore(&data->lock);
        bool found = false;
        for (struct MinNode *n = data->finishedList.mlh_Head; n->mln_Succ; n = n->mln_Succ)
            found = found || !((struct DirlistQueueNode *)n)->entry;
        ReleaseSemaphore(&data->lock);
        if (found)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool LoaderRig::makeAll()
{
    for (struct DirlistEntry *entry : entries)
        send(SUBTASK_CMD_QUEUE_TAIL, (IPTR)entry);
    send(SUBTASK_CMD_START);
    return waitForMarker();
}

std::vector<int> LoaderRig::order(struct MinList *list)
{
    std::vector<int> indexes;
    ObtainSemaphore(&data->lock);
    for (struct MinNode *n = list->mlh_Head; n->mln_Succ; n = n->mln_Succ) {
        struct DirlistEntry *entry = ((struct DirlistQueueNode *)n)->entry;
        indexes.push_back(entry ? entry->index : -1);
    }
    ReleaseSemaphore(&data->lock);
    return indexes;
}

const struct ThumbPicture *LoaderRig::picture(int entryIndex)
{
    const struct ThumbPicture *p
        = (const struct ThumbPicture *)xget(entries[entryIndex]->tile, MUIA_Thumbnail_Image);
    // A picture structure without pixel data counts as no picture.
    return p && p->data ? p : nullptr;
}

ULONG LoaderRig::centreColour(int entryIndex)
{
    const struct ThumbPicture *p = picture(entryIndex);
    if (!p)
        return 0xFFFFFFFF;
    // Rows are packed: at 120 x 90 the centre is pixel 45 * 120 + 60 = 5460, byte 16380 with three
    // bytes a pixel. With alpha a pixel has four bytes, alpha first, hence the + 1.
    size_t at = (size_t)(p->height / 2) * p->width + p->width / 2;
    const UBYTE *px = p->hasAlpha ? p->data + at * 4 + 1 : p->data + at * 3;
    return (ULONG)px[0] << 16 | (ULONG)px[1] << 8 | px[2];
}

std::vector<int> LoaderRig::inView()
{
    std::vector<int> indexes;
    LONG top = (LONG)xget(container, MUIA_TopEdge) + (LONG)xget(container, MUIA_Virtgroup_Top);
    LONG bottom = top + (LONG)xget(container, MUIA_Height);
    for (struct DirlistEntry *entry : entries) {
        LONG tileTop = (LONG)xget(entry->tile, MUIA_Thumbnail_Top);
        LONG tileBottom = tileTop + (LONG)xget(entry->tile, MUIA_Height) - _subheight(entry->tile);
        // Both tests are strict, so a tile that merely touches an edge of the view is left out.
        if (tileTop < bottom && tileBottom > top)
            indexes.push_back(entry->index);
    }
    return indexes;
}
