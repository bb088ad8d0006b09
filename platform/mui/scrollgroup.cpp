// Scrollgroup: a virtual group with a vertical scroll bar at its right and, when it may scroll
// sideways, a horizontal one below. The bars follow the group (notifications on its position
// and virtual size) and the group follows the bars; the wheel scrolls it while the pointer is
// over it.
#include <algorithm>

#include "mui_private.h"

namespace {

// The scroll group's own methods, sent by its notifications.
enum : IPTR {
    // The dispatcher reads the arguments by position, so the notifications set up in sgNew must
    // send them in this order.
    MUIM_Scrollgroup_Sync = 0x80470501,  // (): the bars take the contents' position and size
    MUIM_Scrollgroup_Scroll = 0x80470502 // (horizontal, first): the contents follow a bar
};

// A bar pointer is null when that direction may not scroll, and every use checks it; contents is
// always set, since sgNew refuses to go on without it. The wheel node must keep its address while
// the window holds it.
struct ScrollgroupInstance {
    Object *contents;
    Object *vertBar;
    Object *horizBar;
    struct MUI_EventHandlerNode wheel;
    bool wheelAdded;
};

ScrollgroupInstance *sgData(struct IClass *cl, Object *obj)
{
    return (ScrollgroupInstance *)INST_DATA(cl, obj);
}

// Takes over the contents: when they are not a group, or a bar cannot be made, they are disposed
// of here, so the caller must not use them after such a failure. Both directions are free unless
// the tags say otherwise.
IPTR sgNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *contents = (Object *)GetTagData(MUIA_Scrollgroup_Contents, 0, msg->ops_AttrList);
    bool freeHoriz = GetTagData(MUIA_Scrollgroup_FreeHoriz, TRUE, msg->ops_AttrList) != 0;
    bool freeVert = GetTagData(MUIA_Scrollgroup_FreeVert, TRUE, msg->ops_AttrList) != 0;
    if (!contents)
        return 0;
    if (!muiIsKind(contents, MUI_NF_GROUP)) {
        DisposeObject(contents);
        return 0;
    }
    Object *vertBar = freeVert ? MUI_NewObject(MUIC_Scrollbar, MUIA_Prop_Horiz, FALSE) : nullptr;
    Object *horizBar = freeHoriz ? MUI_NewObject(MUIC_Scrollbar, MUIA_Prop_Horiz, TRUE) : nullptr;
    if ((freeVert && !vertBar) || (freeHoriz && !horizBar)) {
        DisposeObject(vertBar);
        DisposeObject(horizBar);
        DisposeObject(contents);
        return 0;
    }
    // A missing bar becomes TAG_IGNORE, which keeps the list's shape without adding a null child.
    struct TagItem tags[] = {{MUIA_Group_Child, (IPTR)contents},
        {vertBar ? (Tag)MUIA_Group_Child : (Tag)TAG_IGNORE, (IPTR)vertBar},
        {horizBar ? (Tag)MUIA_Group_Child : (Tag)TAG_IGNORE, (IPTR)horizBar},
        {MUIA_Group_Spacing, 0}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    ScrollgroupInstance *data = sgData(cl, made);
    data->contents = contents;
    data->vertBar = vertBar;
    data->horizBar = horizBar;
    // The contents must know too which ways they may scroll; this is written straight into their
    // group data.
    muiGroup(contents)->freeHoriz = freeHoriz;
    muiGroup(contents)->freeVert = freeVert;
    // Any change of position or virtual size, whoever caused it, sends the one sync method, which
    // rereads all four values.
    const Tag followed[]
        = {MUIA_Virtgroup_Top, MUIA_Virtgroup_Left, MUIA_Virtgroup_Width, MUIA_Virtgroup_Height};
    for (Tag attr : followed)
        DoMethod(contents, MUIM_Notify, attr, MUIV_EveryTime, made, 1, MUIM_Scrollgroup_Sync);
    // Three words follow: the method, the direction flag and the bar's new position, put in for
    // MUIV_TriggerValue when the notification fires.
    if (vertBar)
        DoMethod(vertBar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, made, 3,
            MUIM_Scrollgroup_Scroll, FALSE, MUIV_TriggerValue);
    if (horizBar)
        DoMethod(horizBar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, made, 3,
            MUIM_Scrollgroup_Scroll, TRUE, MUIV_TriggerValue);
    return (IPTR)made;
}

// MUIA_NoNotify breaks the circle: without it a bar set here would send its position back through
// sgScroll to the contents that just reported it. Size, view and position go in one call, so the
// bar clamps against the new limits. Contents 500 high in a view of 200 let the bar run from 0 to
// 300.
IPTR sgSync(ScrollgroupInstance *data)
{
    Object *contents = data->contents;
    if (data->vertBar)
        SetAttrs(data->vertBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries,
            xget(contents, MUIA_Virtgroup_Height), MUIA_Prop_Visible, _mheight(contents),
            MUIA_Prop_First, xget(contents, MUIA_Virtgroup_Top));
    if (data->horizBar)
        SetAttrs(data->horizBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries,
            xget(contents, MUIA_Virtgroup_Width), MUIA_Prop_Visible, _mwidth(contents),
            MUIA_Prop_First, xget(contents, MUIA_Virtgroup_Left));
    return 0;
}

// MUIA_Group_Forward FALSE keeps the attribute with the contents instead of passing it on to their
// children. The contents' own notification then brings sgSync round to update the bars.
IPTR sgScroll(ScrollgroupInstance *data, bool horiz, LONG first)
{
    SetAttrs(data->contents, MUIA_Group_Forward, FALSE,
        horiz ? MUIA_Virtgroup_Left : MUIA_Virtgroup_Top, first);
    return 0;
}

// Bars add their thickness, while their minimum length only competes with the contents' size.
// Contents at least 100 wide, a vertical bar 18 wide and a horizontal one needing 42 give max(100,
// 42) + 18 = 118.
IPTR sgAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    // The area's part only: the children sit side by side and below, not in one line.
    g_muiAreaClass->cl_Dispatcher(g_muiAreaClass, obj, (Msg)msg);
    ScrollgroupInstance *data = sgData(cl, obj);
    // The children are asked here, before their sizes are read, because the group class that would
    // otherwise do it is bypassed.
    muiAskMinMax(data->contents);
    struct MUI_MinMax mm = muiAreaData(data->contents)->mad_MinMax;
    LONG barW = 0, barH = 0, barMinH = 0, barMinW = 0;
    if (data->vertBar) {
        muiAskMinMax(data->vertBar);
        barW = _minwidth(data->vertBar);
        barMinH = _minheight(data->vertBar);
    }
    if (data->horizBar) {
        muiAskMinMax(data->horizBar);
        barH = _minheight(data->horizBar);
        barMinW = _minwidth(data->horizBar);
    }
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += std::max(mm.MinWidth, barMinW) + barW;
    mmi->MinHeight += std::max(mm.MinHeight, barMinH) + barH;
    mmi->DefWidth += std::max(mm.DefWidth, barMinW) + barW;
    mmi->DefHeight += std::max(mm.DefHeight, barMinH) + barH;
    // The maximum is replaced, not added to as above, so the group's own frame and inner spacing
    // must be included by hand. The sum is capped at MUI_MAXMAX.
    mmi->MaxWidth = std::min<LONG>(MUI_MAXMAX, mm.MaxWidth + barW + _subwidth(obj));
    mmi->MaxHeight = std::min<LONG>(MUI_MAXMAX, mm.MaxHeight + barH + _subheight(obj));
    return 0;
}

// Bars get their minimum thickness and the contents the rest. In 300 by 200 with bars of 18 the
// contents take 282 by 182, and the 18 by 18 corner where the bars would meet stays empty.
IPTR sgLayout(struct IClass *cl, Object *obj)
{
    ScrollgroupInstance *data = sgData(cl, obj);
    LONG width = _mwidth(obj), height = _mheight(obj);
    LONG barW = data->vertBar ? _minwidth(data->vertBar) : 0;
    LONG barH = data->horizBar ? _minheight(data->horizBar) : 0;
    BOOL ok = MUI_Layout(data->contents, 0, 0, width - barW, height - barH, 0);
    if (data->vertBar)
        MUI_Layout(data->vertBar, width - barW, 0, barW, height - barH, 0);
    if (data->horizBar)
        MUI_Layout(data->horizBar, 0, height - barH, width - barW, barH, 0);
    // The size of the view is not among the followed attributes, so a resize reaches the bars only
    // through this call. It must come after the contents' layout, whose new inner size it reads.
    sgSync(data);
    return ok;
}

// The wheel arrives as raw key codes, so that is the event class asked for. The node is registered
// only once the superclass has succeeded, and wheelAdded tells sgCleanup whether there is one to
// remove.
IPTR sgSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    ScrollgroupInstance *data = sgData(cl, obj);
    data->wheel = {};
    data->wheel.ehn_Object = obj;
    data->wheel.ehn_Class = cl;
    data->wheel.ehn_Events = IDCMP_RAWKEY;
    if (_win(obj)) {
        DoMethod(_win(obj), MUIM_Window_AddEventHandler, &data->wheel);
        data->wheelAdded = true;
    }
    return TRUE;
}

IPTR sgCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    ScrollgroupInstance *data = sgData(cl, obj);
    if (data->wheelAdded && _win(obj))
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, &data->wheel);
    data->wheelAdded = false;
    return DoSuperMethodA(cl, obj, msg);
}

// Returning 0 leaves the event to other handlers, so other keys and a wheel turned elsewhere in
// the window pass through.
IPTR sgHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    ScrollgroupInstance *data = sgData(cl, obj);
    struct IntuiMessage *imsg = msg->imsg;
    if (!imsg || imsg->Class != IDCMP_RAWKEY
        || (imsg->Code != NM_WHEEL_UP && imsg->Code != NM_WHEEL_DOWN) || !muiIsShown(obj)
        || muiArea(obj)->disabled)
        return 0;
    LONG x = imsg->MouseX, y = imsg->MouseY;
    // The whole object counts, so the wheel also works over the bars.
    if (x < _left(obj) || x > _right(obj) || y < _top(obj) || y > _bottom(obj))
        return 0;
    // Shift turns the wheel sideways only if there is a horizontal bar; without one it scrolls
    // vertically as usual.
    bool sideways = (imsg->Qualifier & IEQUALIFIER_SHIFT) && data->horizBar;
    if (!sideways && !data->vertBar)
        return 0;
    Object *contents = data->contents;
    LONG view = sideways ? _mwidth(contents) : _mheight(contents);
    // An eighth of the view, but at least 16 pixels: a view of 400 moves by 50, one of 80 by 16.
    LONG step = std::max<LONG>(16, view / 8);
    Tag attr = sideways ? MUIA_Virtgroup_Left : MUIA_Virtgroup_Top;
    LONG now = (LONG)xget(contents, attr);
    LONG next = imsg->Code == NM_WHEEL_UP ? now - step : now + step;
    // Only the contents are moved; the bars catch up through the notification and sgSync. The
    // event is eaten even if the position did not change.
    SetAttrs(contents, MUIA_Group_Forward, FALSE, attr, next);
    return MUI_EventHandlerRC_Eat;
}

// A direction without a bar answers with a null object, so callers must check before using it.
IPTR sgGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    ScrollgroupInstance *data = sgData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Scrollgroup_Contents:
        *msg->opg_Storage = (IPTR)data->contents;
        return TRUE;
    case MUIA_Scrollgroup_HorizBar:
        *msg->opg_Storage = (IPTR)data->horizBar;
        return TRUE;
    case MUIA_Scrollgroup_VertBar:
        *msg->opg_Storage = (IPTR)data->vertBar;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

} // namespace

const ULONG g_muiScrollgroupDataSize = sizeof(ScrollgroupInstance);

// OM_SET is not handled here, so the contents and the free directions are fixed once the object is
// made.
IPTR muiScrollgroupDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return sgNew(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return sgGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return sgSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return sgCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return sgAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Layout:
        return sgLayout(cl, obj);
    case MUIM_HandleEvent:
        return sgHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    case MUIM_Scrollgroup_Sync:
        return sgSync(sgData(cl, obj));
    // The message is read as plain words: 0 is the method, 1 the direction, 2 the position. The
    // signed cast keeps a negative position negative.
    case MUIM_Scrollgroup_Scroll:
        return sgScroll(sgData(cl, obj), ((IPTR *)msg)[1] != 0, (LONG)(SIPTR)((IPTR *)msg)[2]);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
