// LayClass: the grid layout of the photo views. The layout hook does the sizes and the placing;
// the background fill cuts the cells in view out of a whole repaint, as the tiles paint their own
// boxes and a background painted under them first would flicker while scrolling.
#include <cmath>

#include "platform/mui/mui.h"
#include "views/customclass.h"
#include "views/lay.h"
#include "views/thumbnail.h"

namespace {

const LONG kDefaultSpacing = 4;

IPTR layLayoutFunc(struct Hook *hook, APTR object, APTR message);

// One hook for every group of the class; its data word is the class, so that the hook finds the
// instance data of whichever group it is called for.
struct Hook layLayoutHook = {{nullptr, nullptr}, layLayoutFunc, nullptr, nullptr};

struct LayData *layData(struct IClass *cl, Object *obj)
{
    return (struct LayData *)INST_DATA(cl, obj);
}

void laySizeQuery(struct LayData *data, struct MUI_LayoutMsg *lm)
{
    bool found = false;
    LONG count = 0;
    APTR state = lm->lm_Children->mlh_Head;
    Object *child;
    while ((child = NextObject(&state)) != nullptr) {
        if (!found && xget(child, MUIA_ShowMe)) {
            data->cellWidth = _minwidth(child);
            data->cellHeight = _minheight(child);
            found = true;
        }
        count++;
    }
    data->childCount = count;
    lm->lm_MinMax.MinWidth = lm->lm_MinMax.DefWidth = data->cellWidth;
    lm->lm_MinMax.MinHeight = lm->lm_MinMax.DefHeight = data->cellHeight;
    lm->lm_MinMax.MaxWidth = lm->lm_MinMax.MaxHeight = MUI_MAXMAX;
}

// The largest column count whose cells and gaps fit the width, at least 1. Where a cell and its
// gap take no width at all every count fits: then every child goes into the one row.
LONG columnsFor(const struct LayData *data, LONG width)
{
    LONG step = data->cellWidth + data->horizSpacing;
    if (step <= 0)
        return data->childCount > 1 ? data->childCount : 1;
    // K cells fit when K x cellWidth + (K - 1) x horizSpacing <= width, i.e. K x step <=
    // width + horizSpacing; an exact fit counts.
    LONG columns = (width + data->horizSpacing) / step;
    return columns > 1 ? columns : 1;
}

BOOL layLayout(Object *obj, struct LayData *data, struct MUI_LayoutMsg *lm, float ratio)
{
    LONG width = _mwidth(obj);
    LONG columns = columnsFor(data, width);
    LONG gridWidth = columns * data->cellWidth + (columns - 1) * data->horizSpacing;
    LONG offset = data->center ? (width - gridWidth) / 2 : 0;
    LONG rows = (data->childCount + columns - 1) / columns;
    // Without children there are no rows and no gap between them.
    LONG virtHeight = rows > 0 ? rows * data->cellHeight + (rows - 1) * data->vertSpacing : 0;

    if (data->keepPosition) {
        LONG top = (LONG)((float)virtHeight * ratio);
        SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, top, TAG_DONE);
        data->keepPosition = FALSE;
    }

    LONG placed = 0, col = 0, y = 0;
    APTR state = lm->lm_Children->mlh_Head;
    Object *child;
    while ((child = NextObject(&state)) != nullptr) {
        if (!MUI_Layout(child, col * (data->cellWidth + data->horizSpacing) + offset, y,
                data->cellWidth, data->cellHeight, 0))
            return FALSE;
        SetAttrs(child, MUIA_Thumbnail_Top, y + _top(obj), TAG_DONE);
        placed++;
        if (++col == columns) {
            col = 0;
            y += data->cellHeight + data->vertSpacing;
        }
    }
    data->laidOutCount = placed;
    data->columns = columns;
    data->rowStep = data->cellHeight + data->vertSpacing;
    lm->lm_Layout.Width = gridWidth;
    lm->lm_Layout.Height = virtHeight;
    return TRUE;
}

IPTR layLayoutFunc(struct Hook *hook, APTR object, APTR message)
{
    Object *obj = (Object *)object;
    struct MUI_LayoutMsg *lm = (struct MUI_LayoutMsg *)message;
    struct LayData *data = layData((struct IClass *)hook->h_Data, obj);
    LONG top = (LONG)xget(obj, MUIA_Virtgroup_Top);
    LONG height = (LONG)xget(obj, MUIA_Virtgroup_Height);
    // An empty virtual area has no position to keep: the top goes back to 0.
    float ratio = height > 0 ? (float)top / (float)height : 0.0f;
    switch (lm->lm_Type) {
    case MUILM_MINMAX:
        laySizeQuery(data, lm);
        return 0;
    case MUILM_LAYOUT:
        return layLayout(obj, data, lm, ratio);
    default:
        return (IPTR)(SIPTR)MUILM_UNKNOWN;
    }
}

IPTR layNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    layLayoutHook.h_Data = cl;
    struct TagItem tags[]
        = {{MUIA_Group_LayoutHook, (IPTR)&layLayoutHook}, {MUIA_CustomBackfill, TRUE},
            {MUIA_Group_SameSize, TRUE}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet newMsg = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&newMsg);
    if (!made)
        return 0;
    struct LayData *data = layData(cl, made);
    data->horizSpacing
        = (LONG)GetTagData(MUIA_Lay_HorizSpacing, kDefaultSpacing, msg->ops_AttrList);
    data->vertSpacing = (LONG)GetTagData(MUIA_Lay_VertSpacing, kDefaultSpacing, msg->ops_AttrList);
    data->center = GetTagData(MUIA_Lay_Center, TRUE, msg->ops_AttrList) ? TRUE : FALSE;
    data->columns = 1;
    return (IPTR)made;
}

IPTR laySet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct LayData *data = layData(cl, obj);
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr)
        if (tag->ti_Tag == MUIA_Lay_KeepPosition)
            data->keepPosition = tag->ti_Data ? TRUE : FALSE;
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

// The requested rectangle less the cells in view: from the first row at least partly in view,
// one row more than the group's height holds. NULL when memory is short.
struct Region *layClipRegion(Object *obj, struct LayData *data, const struct Rectangle &rect)
{
    struct Region *region = NewRegion();
    if (!region)
        return nullptr;
    LONG top = (LONG)xget(obj, MUIA_Virtgroup_Top);
    OrRectRegion(region, &rect);
    Object *first = (Object *)DoMethod(obj, MUIM_Family_GetChild, MUIV_Family_GetChild_First);
    // Rows of no height hide nothing (and leave no row to count in).
    if (!first || data->rowStep <= 0)
        return region;
    LONG firstTop = (LONG)xget(first, MUIA_Thumbnail_Top);
    LONG rowsAbove = (_top(obj) + top - firstTop) / data->rowStep;
    LONG y = firstTop + rowsAbove * data->rowStep;
    LONG left = data->laidOutCount - data->columns * rowsAbove;
    float rowsInView = std::ceil((float)(LONG)xget(obj, MUIA_Height) / (float)data->rowStep) + 1;
    float inView = (float)data->columns * rowsInView;
    LONG cells = (float)left < inView ? left : (LONG)inView;
    LONG w = _width(first), h = _height(first);
    for (LONG i = 0, col = 0, x = _left(first); i < cells; i++) {
        if (col == data->columns) {
            col = 0;
            x = _left(first);
            y += data->rowStep;
        }
        struct Rectangle cell = {x, y - top, x + w - 1, y - top + h - 1};
        ClearRectRegion(region, &cell);
        col++;
        x += w + data->horizSpacing;
    }
    return region;
}

IPTR layBackfill(struct IClass *cl, Object *obj, struct MUIP_Backfill *msg)
{
    struct LayData *data = layData(cl, obj);
    struct Rectangle rect = {(LONG)msg->left, (LONG)msg->top, (LONG)msg->right, (LONG)msg->bottom};
    if (rect.MaxY < rect.MinY || rect.MaxX < rect.MinX)
        return 0;
    struct Region *region = nullptr;
    APTR clip = nullptr;
    bool whole
        = rect.MaxX - rect.MinX + 1 == _mwidth(obj) && rect.MaxY - rect.MinY + 1 == _mheight(obj);
    if (_renderinfo(obj)
        && (_width(obj) != data->clipWidth || _height(obj) != data->clipHeight || whole)) {
        data->clipWidth = _width(obj);
        data->clipHeight = _height(obj);
        region = layClipRegion(obj, data, rect);
        // The region is MUI's from here on; MUI_RemoveClipRegion disposes of it.
        if (region)
            clip = MUI_AddClipRegion(_renderinfo(obj), region);
    }
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (region)
        MUI_RemoveClipRegion(_renderinfo(obj), clip);
    return 0;
}

struct ViewClass layClass
    = {"LayClass", MUIC_Virtgroup, nullptr, sizeof(struct LayData), layDispatcher, nullptr};

} // namespace

IPTR layDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return layNew(cl, obj, (struct opSet *)msg);
    case OM_SET:
        return laySet(cl, obj, (struct opSet *)msg);
    case MUIM_Backfill:
        return layBackfill(cl, obj, (struct MUIP_Backfill *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

BOOL layCreateClass(void)
{
    return viewClassCreate(&layClass);
}

BOOL layDeleteClass(void)
{
    return viewClassDelete(&layClass);
}

struct IClass *layGetClass(void)
{
    return viewClassGet(&layClass);
}

struct MUI_CustomClass *layGetMcc(void)
{
    return layClass.mcc;
}
