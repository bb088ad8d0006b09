// Scrollbar: a track with a knob and an arrow button at each end. The knob shows which part of
// a whole (MUIA_Prop_Entries) is in view (MUIA_Prop_Visible, from MUIA_Prop_First); dragging
// it, clicking the track (a page) or an arrow (a step) sets MUIA_Prop_First, which notifies.
#include <algorithm>

#include "mui_private.h"

namespace {

// Also the longest an arrow button gets along the bar; geometry() shortens both arrows when the
// inner box is small.
const LONG kThickness = 14; // inner width of a vertical bar, height of a horizontal one
// The knob stays grabbable at this length however large the whole is, unless the track itself is
// shorter.
const LONG kMinKnob = 10;

// entries, visible and first share one unit, which the bar never interprets. dragOffset has a
// meaning only while dragging is set. The handler node is embedded here because the window is
// given its address, so it must stay in place from barSetup to barCleanup.
struct ScrollbarInstance {
    bool horiz;
    LONG entries, visible, first;
    bool dragging;
    LONG dragOffset;
    bool handlerAdded;
    struct MUI_EventHandlerNode handler;
};

ScrollbarInstance *barData(struct IClass *cl, Object *obj)
{
    return (ScrollbarInstance *)INST_DATA(cl, obj);
}

// The largest first that still fills the view: 100 entries with 30 visible give 70. It is 0 when
// everything fits, so a clamp to 0..maxFirst always has a valid range.
LONG maxFirst(const ScrollbarInstance *bar)
{
    return std::max<LONG>(0, bar->entries - bar->visible);
}

// Geometry along the bar's direction, in window coordinates.
struct BarGeometry {
    LONG start, end;           // the inner box
    LONG trackStart, trackEnd; // between the arrows, inclusive
    LONG knobStart, knobLength;
};

// Drawing and hit testing both use this, so what is seen is what reacts. Example: an inner box
// 0..99 with entries 200, visible 50 and first 75 gives arrows of 14, a track 14..85 (72 long), a
// knob of 72 * 50 / 200 = 18 and a knobStart of 14 + 54 * 75 / 150 = 41.
BarGeometry geometry(Object *obj, const ScrollbarInstance *bar)
{
    BarGeometry g;
    g.start = bar->horiz ? _mleft(obj) : _mtop(obj);
    g.end = bar->horiz ? _mright(obj) : _mbottom(obj);
    // A third at most leaves the track its share of a short bar: 30 pixels become 10 for each
    // arrow and 10 for the track.
    LONG arrow = std::min(kThickness, (g.end - g.start + 1) / 3);
    g.trackStart = g.start + arrow;
    g.trackEnd = g.end - arrow;
    LONG track = std::max<LONG>(0, g.trackEnd - g.trackStart + 1);
    // With everything in view the knob fills the track and cannot move. Returning here also keeps
    // a zero entries out of the division below.
    if (bar->entries <= bar->visible || bar->entries <= 0) {
        g.knobLength = track;
        g.knobStart = g.trackStart;
        return g;
    }
    // The product is taken in 64 bits since entries may be large. The lower bound is itself held
    // to the track, so that the minimum knob cannot stick out of a tiny one.
    g.knobLength = std::max<LONG>(
        std::min(kMinKnob, track), (LONG)((int64_t)track * bar->visible / bar->entries));
    // The position is scaled over the space the knob leaves free, not over the whole track. At
    // maxFirst the knob therefore ends exactly at trackEnd, even when it was enlarged to the
    // minimum.
    LONG room = track - g.knobLength;
    g.knobStart
        = g.trackStart + (LONG)((int64_t)room * bar->first / std::max<LONG>(1, maxFirst(bar)));
    return g;
}

// User input moves the bar through SetAttrs rather than by writing the field, so that barSet
// redraws and the superclass gets the attribute to notify with. An unchanged position, such as an
// arrow click at the end of the range, sends nothing.
void setFirst(Object *obj, ScrollbarInstance *bar, LONG first)
{
    first = clampLong(first, 0, maxFirst(bar));
    if (first != bar->first)
        SetAttrs(obj, MUIA_Prop_First, first);
}

IPTR barNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem tags[] = {{MUIA_Frame, (IPTR)MUIV_Frame_Prop},
        {MUIA_Background, (IPTR)MUII_PropBack}, {TAG_MORE, (IPTR)msg->ops_AttrList}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    // On OM_NEW obj is not yet an instance; the data exists only in the object the superclass
    // returned.
    ScrollbarInstance *bar = barData(cl, made);
    bar->horiz = GetTagData(MUIA_Prop_Horiz, FALSE, msg->ops_AttrList) != 0;
    bar->entries = (LONG)GetTagData(MUIA_Prop_Entries, 0, msg->ops_AttrList);
    bar->visible = (LONG)GetTagData(MUIA_Prop_Visible, 0, msg->ops_AttrList);
    bar->first = (LONG)GetTagData(MUIA_Prop_First, 0, msg->ops_AttrList);
    return (IPTR)made;
}

// Limits are taken before the position, and the superclass comes last so that it sees the
// corrected value. The tag list is written to, so it must be modifiable.
IPTR barSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    ScrollbarInstance *bar = barData(cl, obj);
    LONG before[3] = {bar->entries, bar->visible, bar->first};
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Prop_Entries)
            bar->entries = std::max<LONG>(0, (LONG)(SIPTR)tag->ti_Data);
        else if (tag->ti_Tag == MUIA_Prop_Visible)
            bar->visible = std::max<LONG>(0, (LONG)(SIPTR)tag->ti_Data);
    }
    // A second pass, because the range of first depends on entries and visible wherever they stand
    // in the list. Going from 10 entries to 100 with 10 visible and first 50, a single pass
    // meeting first early would clamp it to 0; here the limit is already 90.
    state = msg->ops_AttrList;
    while ((tag = NextTagItem(&state)) != nullptr) {
        if (tag->ti_Tag == MUIA_Prop_First) {
            // The clamped value also replaces the one in the tag, so the superclass is handed the
            // position really held.
            bar->first = clampLong((LONG)(SIPTR)tag->ti_Data, 0, maxFirst(bar));
            tag->ti_Data = (IPTR)(SIPTR)bar->first;
        }
    }
    // Covers a list that shrinks the whole without naming a position: first 90 of 100 becomes 40
    // when entries drop to 50 with 10 visible.
    bar->first = std::min(bar->first, maxFirst(bar));
    if ((before[0] != bar->entries || before[1] != bar->visible || before[2] != bar->first)
        && muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR barGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    ScrollbarInstance *bar = barData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Prop_Entries:
        *msg->opg_Storage = (IPTR)(SIPTR)bar->entries;
        return TRUE;
    case MUIA_Prop_Visible:
        *msg->opg_Storage = (IPTR)(SIPTR)bar->visible;
        return TRUE;
    case MUIA_Prop_First:
        *msg->opg_Storage = (IPTR)(SIPTR)bar->first;
        return TRUE;
    case MUIA_Prop_Horiz:
        *msg->opg_Storage = bar->horiz;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

IPTR barSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    ScrollbarInstance *bar = barData(cl, obj);
    bar->handler = {};
    bar->handler.ehn_Object = obj;
    bar->handler.ehn_Class = cl;
    bar->handler.ehn_Events = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE;
    // handlerAdded records that the window holds the node, so barCleanup removes only what was
    // added.
    if (_win(obj)) {
        DoMethod(_win(obj), MUIM_Window_AddEventHandler, &bar->handler);
        bar->handlerAdded = true;
    }
    return TRUE;
}

// The handler leaves the window before the superclass cleans up. A drag in progress is dropped, or
// the bar would still follow the mouse after its next setup.
IPTR barCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    ScrollbarInstance *bar = barData(cl, obj);
    if (bar->handlerAdded && _win(obj))
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, &bar->handler);
    bar->handlerAdded = false;
    bar->dragging = false;
    return DoSuperMethodA(cl, obj, msg);
}

// Adds to what the superclass reported. Across the bar the maximum equals the minimum, so layout
// cannot widen it; along the bar the minimum grows by 2 * 14 + 10 = 38 and the maximum is left as
// the superclass set it.
IPTR barAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    ScrollbarInstance *bar = barData(cl, obj);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    LONG *thick = bar->horiz ? &mmi->MinHeight : &mmi->MinWidth;
    LONG *thickDef = bar->horiz ? &mmi->DefHeight : &mmi->DefWidth;
    LONG *thickMax = bar->horiz ? &mmi->MaxHeight : &mmi->MaxWidth;
    *thick += kThickness;
    *thickDef += kThickness;
    *thickMax = *thick;
    LONG *along = bar->horiz ? &mmi->MinWidth : &mmi->MinHeight;
    LONG *alongDef = bar->horiz ? &mmi->DefWidth : &mmi->DefHeight;
    *along += 2 * kThickness + kMinKnob;
    *alongDef += 6 * kThickness;
    return 0;
}

// The shadow is drawn after the shine and so owns the two corners they share, top right and bottom
// left.
void box(struct RastPort *rp, LONG x0, LONG y0, LONG x1, LONG y1, ULONG face)
{
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, face);
    RectFill(rp, x0, y0, x1, y1);
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHINE));
    RectFill(rp, x0, y0, x1, y0);
    RectFill(rp, x0, y0, x0, y1);
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHADOW));
    RectFill(rp, x0, y1, x1, y1);
    RectFill(rp, x1, y0, x1, y1);
}

// A small filled triangle pointing along the bar (toward the start when back is TRUE).
void arrow(struct RastPort *rp, LONG x0, LONG y0, LONG x1, LONG y1, bool horiz, bool back)
{
    LONG cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Only the colour is set; the draw mode is the one left by the boxes, which barDraw paints
    // first.
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_TEXT));
    // Four lines of 1, 3, 5 and 7 pixels. d places them: with back the single pixel comes first,
    // at the centre - 2, otherwise last, at the centre + 1.
    for (LONG i = 0; i < 4; i++) {
        LONG d = back ? i : 3 - i;
        if (horiz)
            RectFill(rp, cx - 2 + d, cy - i, cx - 2 + d, cy + i);
        else
            RectFill(rp, cx - i, cy - 2 + d, cx + i, cy - 2 + d);
    }
}

IPTR barDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    ScrollbarInstance *bar = barData(cl, obj);
    struct RastPort *rp = _rp(obj);
    BarGeometry g = geometry(obj, bar);
    LONG a0 = bar->horiz ? _mtop(obj) : _mleft(obj);
    LONG a1 = bar->horiz ? _mbottom(obj) : _mright(obj);
    ULONG face = muiPenColour(MPEN_HALFSHINE);
    // Takes positions along the bar and fills its full width across, so the code below serves both
    // directions.
    auto rect = [&](LONG s0, LONG s1, ULONG colour, bool raised) {
        LONG x0 = bar->horiz ? s0 : a0, x1 = bar->horiz ? s1 : a1;
        LONG y0 = bar->horiz ? a0 : s0, y1 = bar->horiz ? a1 : s1;
        if (raised) {
            box(rp, x0, y0, x1, y1, colour);
        } else {
            SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, colour);
            RectFill(rp, x0, y0, x1, y1);
        }
    };
    rect(g.trackStart, g.trackEnd, muiBackgroundColour(MUII_PropBack), false);
    rect(g.start, g.trackStart - 1, face, true);
    rect(g.trackEnd + 1, g.end, face, true);
    // The knob goes over the track, hence after it; a bar too small for a track has none.
    if (g.knobLength > 0)
        rect(g.knobStart, g.knobStart + g.knobLength - 1, face, true);
    auto arrowAt = [&](LONG s0, LONG s1, bool back) {
        if (bar->horiz)
            arrow(rp, s0, a0, s1, a1, true, back);
        else
            arrow(rp, a0, s0, a1, s1, false, back);
    };
    arrowAt(g.start, g.trackStart - 1, true);
    arrowAt(g.trackEnd + 1, g.end, false);
    return 0;
}

IPTR barHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    ScrollbarInstance *bar = barData(cl, obj);
    struct IntuiMessage *imsg = msg->imsg;
    if (!imsg || !muiIsShown(obj) || muiArea(obj)->disabled)
        return 0;
    LONG x = imsg->MouseX, y = imsg->MouseY;
    LONG pos = bar->horiz ? x : y;
    BarGeometry g = geometry(obj, bar);
    // A page is one step short of the view, so some of the old content stays visible: 50 visible
    // give a step of 5 and a page of 45. Both are at least 1, so a click still moves when visible
    // is 0.
    LONG step = std::max<LONG>(1, bar->visible / 10);
    LONG page = std::max<LONG>(1, bar->visible - step);
    if (imsg->Class == IDCMP_MOUSEMOVE) {
        if (!bar->dragging)
            return 0;
        // The inverse of geometry(): with 54 pixels of room and a maxFirst of 150, a knob 27
        // pixels into the track means 27 * 150 / 54 = 75. A pointer beyond the track gives a value
        // out of range, which setFirst clamps.
        LONG room = (g.trackEnd - g.trackStart + 1) - g.knobLength;
        LONG knob = pos - bar->dragOffset - g.trackStart;
        if (room > 0)
            setFirst(obj, bar, (LONG)((int64_t)knob * maxFirst(bar) / room));
        return MUI_EventHandlerRC_Eat;
    }
    if (imsg->Class != IDCMP_MOUSEBUTTONS)
        return 0;
    // Tested before the pointer's place, as a drag may well end outside the bar.
    if (imsg->Code == SELECTUP && bar->dragging) {
        bar->dragging = false;
        return MUI_EventHandlerRC_Eat;
    }
    bool inside = x >= _left(obj) && x <= _right(obj) && y >= _top(obj) && y <= _bottom(obj);
    if (imsg->Code != SELECTDOWN || !inside)
        return 0;
    if (pos < g.trackStart)
        setFirst(obj, bar, bar->first - step);
    else if (pos > g.trackEnd)
        setFirst(obj, bar, bar->first + step);
    else if (pos < g.knobStart)
        setFirst(obj, bar, bar->first - page);
    else if (pos >= g.knobStart + g.knobLength)
        setFirst(obj, bar, bar->first + page);
    else {
        // Remembers where the knob was gripped, so it does not jump to the pointer: a press at 45
        // on a knob starting at 41 keeps an offset of 4.
        bar->dragging = true;
        bar->dragOffset = pos - g.knobStart;
    }
    return MUI_EventHandlerRC_Eat;
}

} // namespace

// The instance type is private to this file, so its size is exported for whoever creates the
// class.
const ULONG g_muiScrollbarDataSize = sizeof(ScrollbarInstance);

IPTR muiScrollbarDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return barNew(cl, obj, (struct opSet *)msg);
    case OM_SET:
        return barSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return barGet(cl, obj, (struct opGet *)msg);
    case MUIM_Setup:
        return barSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return barCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return barAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return barDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_HandleEvent:
        return barHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
