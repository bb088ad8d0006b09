// Virtgroup: a group on a virtual area larger than itself. The layout places the children on
// the virtual area and reports its size; the group then moves them by the scroll position, so
// that every child's box is in window coordinates. Scrolling moves the children again and
// redraws the group; only children in view are drawn, clipped to the inner box.
#include <algorithm>
#include <atomic>

#include "mui_private.h"
#include "platform/graphics/drawing.h"

namespace {

struct VirtgroupInstance {
    // Read by other tasks (a loader looking at what is in view) while the GUI task scrolls.
    std::atomic<LONG> left {0};
    std::atomic<LONG> top {0};
    std::atomic<LONG> virtWidth {0};
    std::atomic<LONG> virtHeight {0};
    bool layingOut = false;
    bool laidOut = false;
};

VirtgroupInstance *virtData(struct IClass *cl, Object *obj)
{
    return (VirtgroupInstance *)INST_DATA(cl, obj);
}

LONG clampScroll(LONG value, LONG virtual_, LONG visible)
{
    return clampLong(value, 0, std::max<LONG>(0, virtual_ - visible));
}

IPTR virtNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    muiNotifyData(made)->mnd_Flags |= MUI_NF_VIRTUAL;
    VirtgroupInstance *data = new (INST_DATA(cl, made)) VirtgroupInstance();
    data->left = (LONG)GetTagData(MUIA_Virtgroup_Left, 0, msg->ops_AttrList);
    data->top = (LONG)GetTagData(MUIA_Virtgroup_Top, 0, msg->ops_AttrList);
    return (IPTR)made;
}

// Scrolls to a new position now: the children move and the group is drawn again.
void scrollTo(Object *obj, VirtgroupInstance *data, LONG left, LONG top)
{
    LONG dx = left - data->left, dy = top - data->top;
    if (!dx && !dy)
        return;
    data->left = left;
    data->top = top;
    muiForEachChild(obj, [&](Object *child) { muiOffsetTree(child, -dx, -dy); });
    if (muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
}

IPTR virtSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    VirtgroupInstance *data = virtData(cl, obj);
    LONG left = data->left, top = data->top;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        bool isLeft = tag->ti_Tag == MUIA_Virtgroup_Left;
        if (!isLeft && tag->ti_Tag != MUIA_Virtgroup_Top)
            continue;
        LONG value = (LONG)(SIPTR)tag->ti_Data;
        // Before the first layout the size is unknown; during a layout the new size is not
        // known yet either: the value is kept as it is and held within the area afterwards.
        if (data->laidOut && !data->layingOut) {
            value = isLeft ? clampScroll(value, data->virtWidth, _mwidth(obj))
                           : clampScroll(value, data->virtHeight, _mheight(obj));
            tag->ti_Data = (IPTR)(SIPTR)value;
        }
        (isLeft ? left : top) = value;
    }
    if (data->laidOut && !data->layingOut)
        scrollTo(obj, data, left, top);
    else {
        data->left = left;
        data->top = top;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR virtGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    VirtgroupInstance *data = virtData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Virtgroup_Left:
        *msg->opg_Storage = (IPTR)(SIPTR)data->left.load();
        return TRUE;
    case MUIA_Virtgroup_Top:
        *msg->opg_Storage = (IPTR)(SIPTR)data->top.load();
        return TRUE;
    case MUIA_Virtgroup_Width:
        *msg->opg_Storage = (IPTR)(SIPTR)data->virtWidth.load();
        return TRUE;
    case MUIA_Virtgroup_Height:
        *msg->opg_Storage = (IPTR)(SIPTR)data->virtHeight.load();
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

IPTR virtAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg); // the group: frame plus the children's needs
    struct GroupInstance *group = muiGroup(obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    // The view needs room for one child at least (a layout hook says what it needs itself); the
    // rest scrolls. In a direction that does not scroll, the contents must fit.
    LONG minWidth = group->content.MinWidth, minHeight = group->content.MinHeight;
    if (!group->layoutHook) {
        LONG largestW = 0, largestH = 0;
        muiForEachChild(obj, [&](Object *child) {
            if (muiIsArea(child)) {
                largestW = std::max(largestW, _minwidth(child));
                largestH = std::max(largestH, _minheight(child));
            }
        });
        if (group->freeHoriz)
            minWidth = std::min(minWidth, largestW);
        if (group->freeVert)
            minHeight = std::min(minHeight, largestH);
    }
    mmi->MinWidth = _subwidth(obj) + minWidth;
    mmi->MinHeight = _subheight(obj) + minHeight;
    mmi->DefWidth = std::max(mmi->MinWidth, _subwidth(obj) + group->content.DefWidth);
    mmi->DefHeight = std::max(mmi->MinHeight, _subheight(obj) + group->content.DefHeight);
    mmi->MaxWidth = mmi->MaxHeight = MUI_MAXMAX;
    return 0;
}

IPTR virtLayout(struct IClass *cl, Object *obj)
{
    VirtgroupInstance *data = virtData(cl, obj);
    struct GroupInstance *group = muiGroup(obj);
    LONG width = _mwidth(obj), height = _mheight(obj);
    LONG oldLeft = data->left, oldTop = data->top;
    LONG oldWidth = data->virtWidth, oldHeight = data->virtHeight;
    LONG availWidth = width, availHeight = height;
    if (!group->layoutHook) {
        if (group->freeHoriz)
            availWidth = std::max(width, group->content.MinWidth);
        if (group->freeVert)
            availHeight = std::max(height, group->content.MinHeight);
    }
    LONG virtWidth = availWidth, virtHeight = availHeight;
    data->layingOut = true;
    bool ok = muiGroupLayout(obj, availWidth, availHeight, &virtWidth, &virtHeight);
    data->layingOut = false;
    if (!group->freeHoriz)
        virtWidth = width;
    data->virtWidth = std::max<LONG>(virtWidth, 0);
    data->virtHeight = std::max<LONG>(virtHeight, 0);
    LONG left = clampScroll(data->left, data->virtWidth, width);
    LONG top = clampScroll(data->top, data->virtHeight, height);
    data->left = left;
    data->top = top;
    data->laidOut = true;
    muiForEachChild(obj, [&](Object *child) { muiOffsetTree(child, -left, -top); });

    // Listeners hear of every change the layout made.
    struct TagItem changes[5];
    int n = 0;
    if (data->virtWidth != oldWidth)
        changes[n++] = {MUIA_Virtgroup_Width, (IPTR)(SIPTR)data->virtWidth.load()};
    if (data->virtHeight != oldHeight)
        changes[n++] = {MUIA_Virtgroup_Height, (IPTR)(SIPTR)data->virtHeight.load()};
    if (left != oldLeft)
        changes[n++] = {MUIA_Virtgroup_Left, (IPTR)(SIPTR)left};
    if (top != oldTop)
        changes[n++] = {MUIA_Virtgroup_Top, (IPTR)(SIPTR)top};
    changes[n] = {TAG_DONE, 0};
    if (n)
        muiNotifyTags(obj, changes);
    return ok ? TRUE : FALSE;
}

IPTR virtDraw(Object *obj, struct MUIP_Draw *msg)
{
    // The area's part (background and frame), but not the group's: children are drawn here,
    // only those in view and clipped to the inner box.
    g_muiAreaClass->cl_Dispatcher(g_muiAreaClass, obj, (Msg)msg);
    if (!(msg->flags & MADF_DRAWOBJECT))
        return 0;
    struct Rectangle inner = {_mleft(obj), _mtop(obj), _mright(obj), _mbottom(obj)};
    struct Rectangle visible;
    if (!muiVisibleBox(obj, &visible))
        return 0;
    inner = rectIntersect(inner, visible);
    if (rectEmpty(inner))
        return 0;
    APTR clip = muiClipTo(_renderinfo(obj), inner);
    muiForEachChild(obj, [&](Object *child) {
        if (!muiIsShown(child))
            return;
        struct Rectangle box = {_left(child), _top(child), _right(child), _bottom(child)};
        if (!rectEmpty(rectIntersect(box, inner)))
            muiDrawObject(child, MADF_DRAWOBJECT);
    });
    if (clip)
        MUI_RemoveClipping(_renderinfo(obj), clip);
    return 0;
}

} // namespace

const ULONG g_muiVirtgroupDataSize = sizeof(VirtgroupInstance);

IPTR muiVirtgroupDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return virtNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        virtData(cl, obj)->~VirtgroupInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return virtSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return virtGet(cl, obj, (struct opGet *)msg);
    case MUIM_AskMinMax:
        return virtAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Layout:
        return virtLayout(cl, obj);
    case MUIM_Draw:
        return virtDraw(obj, (struct MUIP_Draw *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
