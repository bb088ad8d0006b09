// Virtgroup: a group on a virtual area larger than itself. The layout places the children on
// the virtual area and reports its size. Their boxes stay as laid out: the access macros take
// the scroll position off, so that scrolling touches no child and only redraws the group. Only
// children in view are drawn, clipped to the inner box; an index of the children by their place
// finds them without walking the whole list, so that a scroll step costs the same with ten or
// ten thousand children.
#include <algorithm>
#include <atomic>
#include <vector>

#include "mui_private.h"
#include "platform/graphics/drawing.h"

namespace {

// A child's place on the virtual area, relative to the group's inner top; its position in the
// child list keeps the drawing order.
struct Placed {
    LONG top, bottom;
    size_t order;
    Object *child;
};

struct VirtgroupInstance {
    // Read by other tasks (a loader looking at what is in view) while the GUI task scrolls.
    std::atomic<LONG> left {0};
    std::atomic<LONG> top {0};
    std::atomic<LONG> virtWidth {0};
    std::atomic<LONG> virtHeight {0};
    bool layingOut = false;
    bool laidOut = false;
    // The children by their top, made at the first draw after a change of the children or
    // their places (the group's child generation says when), with the tallest child's height.
    std::vector<Placed> placed;
    ULONG placedGeneration = 0;
    bool placedValid = false;
    LONG tallest = 0;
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

// The children's boxes follow the position the group shows.
void showPosition(Object *obj, LONG left, LONG top)
{
    struct GroupInstance *group = muiGroup(obj);
    group->scrollLeft.store(left, std::memory_order_relaxed);
    group->scrollTop.store(top, std::memory_order_relaxed);
}

// Scrolls to a new position now: the children move and the group is drawn again.
void scrollTo(Object *obj, VirtgroupInstance *data, LONG left, LONG top)
{
    if (left == data->left && top == data->top)
        return;
    data->left = left;
    data->top = top;
    showPosition(obj, left, top);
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

// The default inner size of a view that scrolls in one direction, when its contents' extent is
// not known: room for a few of its largest children in a line, and never less than the height of
// so many lines of its font, which stands in while it has no children.
const LONG kViewChildren = 3;
const LONG kViewLines = 32;

LONG usefulView(Object *obj, bool horiz)
{
    struct GroupInstance *group = muiGroup(obj);
    LONG view = kViewLines * (_font(obj) ? _font(obj)->tf_YSize : 13);
    // The largest few, largest first; a grid may hold thousands of children.
    LONG largest[kViewChildren] = {};
    LONG count = 0;
    muiForEachChild(obj, [&](Object *child) {
        if (!muiChildTakesPart(obj, child))
            return;
        LONG size = horiz ? _defwidth(child) : _defheight(child);
        LONG at = std::min(count, kViewChildren - 1);
        if (count == kViewChildren && size <= largest[at])
            return;
        for (; at > 0 && largest[at - 1] < size; at--)
            largest[at] = largest[at - 1];
        largest[at] = size;
        count = std::min(count + 1, kViewChildren);
    });
    LONG few = 0;
    for (LONG i = 0; i < count; i++)
        few += largest[i] + (i ? (horiz ? group->horizSpacing : group->vertSpacing) : 0);
    return std::max(view, few);
}

IPTR virtAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg); // the group: frame plus the children's needs
    struct GroupInstance *group = muiGroup(obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    // The view needs room for one child at least (a layout hook says what it needs itself); the
    // rest scrolls. In a direction that does not scroll, the contents must fit.
    LONG minWidth = group->content.MinWidth, minHeight = group->content.MinHeight;
    LONG defWidth = group->content.DefWidth, defHeight = group->content.DefHeight;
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
    } else {
        // Laid out by its own group the contents' default is all of them, which the window
        // keeps on the screen. A hook's default may be far less than what it lays out (a grid
        // that wraps says one cell), so a direction that scrolls opens at a useful view.
        if (group->freeHoriz)
            defWidth = std::max(defWidth, usefulView(obj, true));
        if (group->freeVert)
            defHeight = std::max(defHeight, usefulView(obj, false));
    }
    mmi->MinWidth = _subwidth(obj) + minWidth;
    mmi->MinHeight = _subheight(obj) + minHeight;
    mmi->DefWidth = std::max(mmi->MinWidth, _subwidth(obj) + defWidth);
    mmi->DefHeight = std::max(mmi->MinHeight, _subheight(obj) + defHeight);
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
    // While the children are placed their boxes read as laid out, unscrolled.
    data->layingOut = true;
    showPosition(obj, 0, 0);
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
    showPosition(obj, left, top);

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

void indexChildren(Object *obj, VirtgroupInstance *data)
{
    struct GroupInstance *group = muiGroup(obj);
    if (data->placedValid && data->placedGeneration == group->childGeneration)
        return;
    data->placed.clear();
    data->tallest = 0;
    // Both boxes as laid out: the difference is the child's place whatever the scroll position.
    LONG origin = muiAreaData(obj)->mad_Top + _addtop(obj);
    size_t order = 0;
    muiForEachChild(obj, [&](Object *child) {
        if (!muiIsArea(child))
            return;
        struct MUI_AreaData *box = muiAreaData(child);
        LONG top = box->mad_Top - origin;
        data->placed.push_back({top, top + box->mad_Height, order++, child});
        data->tallest = std::max(data->tallest, box->mad_Height);
    });
    // A grid laid out in list order is in order already.
    auto higher = [](const Placed &a, const Placed &b) { return a.top < b.top; };
    if (!std::is_sorted(data->placed.begin(), data->placed.end(), higher))
        std::stable_sort(data->placed.begin(), data->placed.end(), higher);
    data->placedGeneration = group->childGeneration;
    data->placedValid = true;
}

// The children whose boxes reach into the rows from..to of the inner box (window coordinates),
// in list order.
std::vector<Object *> childrenInRows(Object *obj, VirtgroupInstance *data, LONG from, LONG to)
{
    indexChildren(obj, data);
    // Relative to the inner top as laid out, as the index has them.
    LONG shift = muiGroup(obj)->scrollTop.load(std::memory_order_relaxed) - _mtop(obj);
    LONG first = from + shift, last = to + shift;
    auto begin = std::lower_bound(data->placed.begin(), data->placed.end(),
        first - data->tallest + 1, [](const Placed &p, LONG top) { return p.top < top; });
    std::vector<const Placed *> found;
    for (auto it = begin; it != data->placed.end() && it->top <= last; ++it)
        if (it->bottom > first)
            found.push_back(&*it);
    std::sort(found.begin(), found.end(),
        [](const Placed *a, const Placed *b) { return a->order < b->order; });
    std::vector<Object *> children;
    for (const Placed *p : found)
        children.push_back(p->child);
    return children;
}

IPTR virtDraw(Object *obj, VirtgroupInstance *data, struct MUIP_Draw *msg)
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
    for (Object *child : childrenInRows(obj, data, inner.MinY, inner.MaxY)) {
        if (!muiIsShown(child))
            continue;
        struct Rectangle box = {_left(child), _top(child), _right(child), _bottom(child)};
        if (!rectEmpty(rectIntersect(box, inner)))
            muiDrawObject(child, MADF_DRAWOBJECT);
    }
    if (clip)
        MUI_RemoveClipping(_renderinfo(obj), clip);
    return 0;
}

// The scroll positions of the virtual groups around an object, added up.
LONG scrolledBy(Object *obj, std::atomic<LONG> GroupInstance::*position)
{
    LONG shift = 0;
    for (Object *p = _parent(obj); p; p = _parent(p))
        if (muiIsKind(p, MUI_NF_VIRTUAL))
            shift += (muiGroup(p)->*position).load(std::memory_order_relaxed);
    return shift;
}

} // namespace

const ULONG g_muiVirtgroupDataSize = sizeof(VirtgroupInstance);

LONG muiScrolledLeft(Object *obj)
{
    return scrolledBy(obj, &GroupInstance::scrollLeft);
}

LONG muiScrolledTop(Object *obj)
{
    return scrolledBy(obj, &GroupInstance::scrollTop);
}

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
        return virtDraw(obj, virtData(cl, obj), (struct MUIP_Draw *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
