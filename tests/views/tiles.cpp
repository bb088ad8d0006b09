#include "tests/views/tiles.h"

#include <gtest/gtest.h>

#include "imagelib/imagelib.h"
#include "service/service.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"

void makeViewClasses()
{
    static bool made = false;
    if (made)
        return;
    InitImageLibrary(0, nullptr);
    ASSERT_TRUE(thumbCreateClass());
    ASSERT_TRUE(photoCreateClass());
    ASSERT_TRUE(layCreateClass());
    ASSERT_TRUE(containerCreateClass());
    made = true;
}

Object *newTile(const TileSpec &spec, LONG captions)
{
    struct Entity *entity = entityNewPhoto();
    entitySetAttr(entity, ENTITY_ATTR_NAME, spec.name.c_str());
    if (!spec.location.empty())
        entitySetAttr(entity, ENTITY_ATTR_LOCATION, spec.location.c_str());
    if (spec.drawer)
        entity->flags |= ENTITY_DRAWER;
    entity->fileDate = spec.fileDate;
    entity->exifDate = spec.exifDate;
    return NewObject(photoGetClass(), nullptr, MUIA_Photo_Entity, entity, MUIA_Photo_OwnsEntity,
        TRUE, MUIA_Photo_Width, 80, MUIA_Photo_Height, 60, MUIA_Photo_Captions, captions, TAG_DONE);
}

std::vector<Object *> newTiles(const std::vector<TileSpec> &specs, LONG captions)
{
    std::vector<Object *> tiles;
    for (const TileSpec &spec : specs)
        tiles.push_back(newTile(spec, captions));
    return tiles;
}

struct Entity *tileEntity(Object *tile)
{
    return (struct Entity *)xget(tile, MUIA_Photo_Entity);
}

std::vector<Object *> newThumbs(int count, LONG width, LONG height)
{
    std::vector<Object *> thumbs;
    for (int i = 0; i < count; i++)
        thumbs.push_back(NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Width, width,
            MUIA_Thumbnail_Height, height, TAG_DONE));
    return thumbs;
}

Object *newContainer(
    const std::vector<Object *> &children, std::vector<struct TagItem> tags, struct IClass *cl)
{
    for (Object *child : children)
        tags.push_back({MUIA_Group_Child, (IPTR)child});
    tags.push_back({TAG_DONE, 0});
    return (Object *)NewObjectA(cl ? cl : containerGetClass(), nullptr, tags.data());
}

struct PhotoContainerData *containerOf(Object *container)
{
    return (struct PhotoContainerData *)INST_DATA(containerGetClass(), container);
}

std::vector<Object *> childrenOf(Object *group)
{
    std::vector<Object *> children;
    struct List *list = (struct List *)xget(group, MUIA_Group_ChildList);
    APTR state = list->lh_Head;
    while (Object *child = NextObject(&state))
        children.push_back(child);
    return children;
}

std::string selection(Object *group)
{
    std::string pattern;
    for (Object *child : childrenOf(group))
        pattern += xget(child, MUIA_Selected) ? '1' : '0';
    return pattern;
}

void setSelection(Object *group, const std::string &pattern)
{
    std::vector<Object *> children = childrenOf(group);
    for (size_t i = 0; i < children.size() && i < pattern.size(); i++)
        SetAttrs(children[i], MUIA_NoNotify, TRUE, MUIA_Selected, pattern[i] == '1', TAG_DONE);
}

namespace {

IPTR dragSpyDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_DoDrag) {
        DragSpy *spy = (DragSpy *)INST_DATA(cl, obj);
        struct MUIP_DoDrag *drag = (struct MUIP_DoDrag *)msg;
        spy->drags++;
        spy->touchX = (LONG)(SIPTR)drag->touchx;
        spy->touchY = (LONG)(SIPTR)drag->touchy;
        spy->flags = (ULONG)drag->flags;
        return 0;
    }
    return DoSuperMethodA(cl, obj, msg);
}

} // namespace

struct IClass *dragSpyClass()
{
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, nullptr, thumbGetMcc(), sizeof(DragSpy), dragSpyDispatcher);
    return mcc ? mcc->mcc_Class : nullptr;
}

Object *newDragSpy()
{
    return NewObject(
        dragSpyClass(), nullptr, MUIA_Thumbnail_Width, 80, MUIA_Thumbnail_Height, 60, TAG_DONE);
}

DragSpy *dragSpy(Object *obj)
{
    return (DragSpy *)INST_DATA(dragSpyClass(), obj);
}
