// The photo container's "Container" context menu and its view settings. Both act only through
// the container's sort and caption attributes, so that a choice sorts the tiles or changes
// their captions as any other set would; an import stores the values straight away, for the
// tiles made afterwards.
#include <arpa/inet.h>
#include <cstring>

#include "views/container.h"
#include "views/containermenu.h"
#include "views/photo.h"

namespace {

enum : IPTR {
    MENU_CONTAINER = 100,
    MENU_SORT = 101,
    MENU_SORT_NAME = 102,
    MENU_SORT_DATE = 103,
    MENU_SORT_FILE_DATE = 104,
    MENU_DISPLAY = 105,
    MENU_SHOW_NAME = 106,
    MENU_SHOW_DATE = 107,
    MENU_SHOW_DIMENSIONS = 108
};

const struct NewMenu containerMenu[] = {
    {NM_TITLE, "Container", nullptr, 0, 0, (APTR)MENU_CONTAINER},
    {NM_ITEM, "Sort", nullptr, 0, 0, (APTR)MENU_SORT},
    {NM_SUB, "By File Name", nullptr, CHECKIT, 6, (APTR)MENU_SORT_NAME},
    {NM_SUB, "By File Date", nullptr, CHECKIT, 5, (APTR)MENU_SORT_FILE_DATE},
    {NM_SUB, "By Date", nullptr, CHECKIT, 3, (APTR)MENU_SORT_DATE},
    {NM_ITEM, "Display", nullptr, 0, 0, (APTR)MENU_DISPLAY},
    {NM_SUB, "File Name", nullptr, CHECKIT | MENUTOGGLE, 0, (APTR)MENU_SHOW_NAME},
    {NM_SUB, "Date", nullptr, CHECKIT | MENUTOGGLE, 0, (APTR)MENU_SHOW_DATE},
    {NM_SUB, "Image Dimensions", nullptr, CHECKIT | MENUTOGGLE, 0, (APTR)MENU_SHOW_DIMENSIONS},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// The sort items and the caption items with what each stands for.
struct MenuMeaning {
    IPTR udata;
    LONG value; // a sort mode, or a caption flag
};
const MenuMeaning sortItems[] = {{MENU_SORT_NAME, CONTAINER_SORT_NAME},
    {MENU_SORT_DATE, CONTAINER_SORT_DATE}, {MENU_SORT_FILE_DATE, CONTAINER_SORT_FILE_DATE}};
const MenuMeaning captionItems[] = {{MENU_SHOW_NAME, PHOTO_CAPTION_NAME},
    {MENU_SHOW_DATE, PHOTO_CAPTION_DATE}, {MENU_SHOW_DIMENSIONS, PHOTO_CAPTION_DIMENSIONS}};

// The settings record: four big-endian LONGs, the first its own length.
const ULONG kRecordSize = 16;
const ULONG kSettingsIdOffset = 0x8000;

struct PhotoContainerData *containerData(struct IClass *cl, Object *obj)
{
    return (struct PhotoContainerData *)INST_DATA(cl, obj);
}

// The settings item of a container with an object ID; 0 for one without, which keeps none.
IPTR settingsItemId(Object *obj)
{
    ULONG id = (ULONG)xget(obj, MUIA_ObjectID);
    return id ? (IPTR)(id + kSettingsIdOffset) : 0;
}

void setChecked(Object *strip, IPTR udata, bool checked)
{
    SetAttrs((Object *)DoMethod(strip, MUIM_FindUData, udata), MUIA_Menuitem_Checked,
        checked ? TRUE : FALSE, TAG_DONE);
}

} // namespace

IPTR containerContextMenuBuild(struct IClass *cl, Object *obj, struct MUIP_ContextMenuBuild *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    LONG x = (LONG)(SIPTR)msg->mx, y = (LONG)(SIPTR)msg->my;
    if (x >= _mleft(obj) && x <= _mright(obj) && y >= _mtop(obj) && y <= _mbottom(obj)) {
        if (Object *tile = (Object *)DoMethod(
                obj, MUIM_PhotoContainer_ChildAt, (IPTR)(SIPTR)x, (IPTR)(SIPTR)y)) {
            if (!xget(tile, MUIA_Selected))
                DoMethod(obj, MUIM_PhotoContainer_Select, CONTAINER_SELECT_ONLY, tile, tile);
            SetAttrs(obj, MUIA_PhotoContainer_Active, tile, TAG_DONE);
            return DoSuperMethodA(cl, obj, (Msg)msg);
        }
    }
    if (!data->menuStrip)
        data->menuStrip = MUI_MakeObject(MUIO_MenustripNM, containerMenu, 0);
    if (!data->menuStrip)
        return 0;
    for (const MenuMeaning &item : captionItems)
        setChecked(data->menuStrip, item.udata, (data->captionFlags & item.value) != 0);
    for (const MenuMeaning &item : sortItems)
        setChecked(data->menuStrip, item.udata, data->sortMode == item.value);
    return (IPTR)data->menuStrip;
}

IPTR containerContextMenuChoice(struct IClass *cl, Object *obj, struct MUIP_ContextMenuChoice *msg)
{
    (void)cl;
    IPTR udata = xget(msg->item, MUIA_UserData);
    LONG flags = (LONG)xget(obj, MUIA_PhotoContainer_Captions);
    for (const MenuMeaning &item : sortItems)
        if (udata == item.udata)
            SetAttrs(obj, MUIA_PhotoContainer_SortMode, item.value, TAG_DONE);
    for (const MenuMeaning &item : captionItems) {
        if (udata != item.udata)
            continue;
        if (xget(msg->item, MUIA_Menuitem_Checked))
            flags |= item.value;
        else
            flags &= ~item.value;
    }
    if (flags != (LONG)xget(obj, MUIA_PhotoContainer_Captions))
        SetAttrs(obj, MUIA_PhotoContainer_Captions, flags, TAG_DONE);
    return 0;
}

IPTR containerExport(struct IClass *cl, Object *obj, struct MUIP_Export *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    IPTR id = settingsItemId(obj);
    if (!id)
        return 0;
    ULONG record[4] = {htonl(kRecordSize), htonl((ULONG)data->sortMode),
        htonl((ULONG)data->captionFlags), htonl((ULONG)data->scale)};
    DoMethod(msg->dataspace, MUIM_Dataspace_Add, record, (IPTR)kRecordSize, id);
    return 0;
}

IPTR containerImport(struct IClass *cl, Object *obj, struct MUIP_Import *msg)
{
    struct PhotoContainerData *data = containerData(cl, obj);
    IPTR id = settingsItemId(obj);
    if (!id)
        return 0;
    // The item comes from a settings file: one shorter than the record is of another form too.
    const UBYTE *item = (const UBYTE *)DoMethod(msg->dataspace, MUIM_Dataspace_Find, id);
    if (!item || DoMethod(msg->dataspace, MUIM_Dataspace_Size, id) < kRecordSize)
        return 0;
    ULONG record[4];
    memcpy(record, item, sizeof(record));
    if (ntohl(record[0]) != kRecordSize)
        return 0;
    data->sortMode = (LONG)ntohl(record[1]);
    data->captionFlags = (LONG)ntohl(record[2]);
    data->scale = (LONG)ntohl(record[3]);
    return 0;
}
