// Slider: a Numeric shown as a knob on a track, the value written on the knob. Drag the knob,
// or click the track beside it for one step toward the click.
#include <algorithm>
#include <cstdio>

#include "gadgets_private.h"

namespace {

const LONG kKnobPad = 6; // beside the value's text on the knob

// The value itself is not kept here: it belongs to the superclass and is read anew for each draw
// and event, so the knob's place follows from it. The struct holds just the drag, which runs from
// a press on the knob to the release or to MUIM_Cleanup.
struct SliderInstance {
    bool dragging;
    LONG dragOffset; // the pointer's distance from the knob's left edge while dragging
    bool handlerAdded;
    struct MUI_EventHandlerNode handler;
};

SliderInstance *sliderData(struct IClass *cl, Object *obj)
{
    return (SliderInstance *)INST_DATA(cl, obj);
}

LONG numeric(Object *obj, Tag attr)
{
    return (LONG)xget(obj, attr);
}

void format(char *buffer, size_t size, LONG value)
{
    snprintf(buffer, size, "%ld", (long)value);
}

// Measured from the texts of both limits and not from the current value, so that the knob keeps
// its width while the value changes. Limits drawn 9 and 21 pixels wide give 21 + 2 * 6 = 33. The
// minimum counts too, since "-100" can be wider than "5".
LONG knobWidth(Object *obj)
{
    char low[16], high[16];
    format(low, sizeof(low), numeric(obj, MUIA_Numeric_Min));
    format(high, sizeof(high), numeric(obj, MUIA_Numeric_Max));
    // MUIM_TextDim packs the width in the low 16 bits and the height above them.
    LONG a = (LONG)(DoMethod(obj, MUIM_TextDim, low, -1, nullptr, 0) & 0xFFFF);
    LONG b = (LONG)(DoMethod(obj, MUIM_TextDim, high, -1, nullptr, 0) & 0xFFFF);
    return std::max(a, b) + 2 * kKnobPad;
}

// The knob's left edge for a value, and the value for a knob position.
LONG knobLeft(Object *obj, LONG knob)
{
    LONG min = numeric(obj, MUIA_Numeric_Min), max = numeric(obj, MUIA_Numeric_Max);
    LONG room = std::max<LONG>(0, _mwidth(obj) - knob);
    // An empty range has one place for the knob, and the division below needs max above min.
    if (max <= min)
        return _mleft(obj);
    // The product is taken in 64 bits because room times a large range overflows a LONG. With room
    // 200, range 0 to 100 and value 25 the knob stands 50 pixels in.
    return _mleft(obj)
        + (LONG)((int64_t)room * (numeric(obj, MUIA_Numeric_Value) - min) / (max - min));
}

// The inverse of knobLeft. With room 200 and range 0 to 10 a value spans 20 pixels: offset 29
// gives (290 + 100) / 200 = 1, offset 30 gives 2.
LONG valueAt(Object *obj, LONG knob, LONG left)
{
    LONG min = numeric(obj, MUIA_Numeric_Min), max = numeric(obj, MUIA_Numeric_Max);
    LONG room = _mwidth(obj) - knob;
    if (room <= 0)
        return min;
    // A pointer dragged past either end of the track yields exactly the minimum or the maximum.
    LONG offset = clampLong(left - _mleft(obj), 0, room);
    // Rounded to the nearest value, so that the knob lands where it was dropped.
    return min + (LONG)(((int64_t)offset * (max - min) + room / 2) / room);
}

// Skips the set when nothing changes, as many mouse moves fall on the same value. The cast through
// SIPTR keeps the sign of negative values.
void setValue(Object *obj, LONG value)
{
    if (value != numeric(obj, MUIA_Numeric_Value))
        SetAttrs(obj, MUIA_Numeric_Value, (IPTR)(SIPTR)value);
}

IPTR sliderNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    // The defaults stand in front of the creator's list, but each takes the creator's own value if
    // that list has one.
    struct TagItem tags[] = {{MUIA_Frame, GetTagData(MUIA_Frame, (IPTR)MUIV_Frame_Slider, given)},
        {MUIA_Background, GetTagData(MUIA_Background, (IPTR)MUII_SliderBack, given)},
        {TAG_MORE, (IPTR)given}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    return DoSuperMethodA(cl, obj, (Msg)&super);
}

IPTR sliderSetup(struct IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return FALSE;
    SliderInstance *s = sliderData(cl, obj);
    // The flag records whether the handler went in, for sliderCleanup to pass on when it removes
    // it.
    s->handlerAdded
        = muiAddEventHandler(obj, cl, &s->handler, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE);
    return TRUE;
}

IPTR sliderCleanup(struct IClass *cl, Object *obj, Msg msg)
{
    SliderInstance *s = sliderData(cl, obj);
    muiRemEventHandler(obj, &s->handler, &s->handlerAdded);
    // The release may not arrive once the handler is gone, so a drag must not survive into the
    // next setup.
    s->dragging = false;
    return DoSuperMethodA(cl, obj, msg);
}

// Adds to what the superclass put in. A 33 pixel knob asks for 66 pixels at least and 165 by
// default; the height is fixed at the font's plus 4.
IPTR sliderAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    LONG knob = knobWidth(obj);
    LONG height = (_font(obj) ? _font(obj)->tf_YSize : 13) + 4;
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += knob * 2;
    mmi->DefWidth += knob * 5;
    mmi->MinHeight += height;
    mmi->DefHeight += height;
    mmi->MaxHeight = mmi->DefHeight;
    return 0;
}

IPTR sliderDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    struct RastPort *rp = _rp(obj);
    // A track narrower than the knob shrinks it. sliderHandleEvent computes the same width, so
    // that clicks match what is drawn.
    LONG knob = std::min(knobWidth(obj), _mwidth(obj));
    LONG x0 = knobLeft(obj, knob), x1 = x0 + knob - 1;
    LONG y0 = _mtop(obj), y1 = _mbottom(obj);
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
        muiBackgroundColour(MUII_SliderKnob));
    RectFill(rp, x0, y0, x1, y1);
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHINE));
    RectFill(rp, x0, y0, x1, y0);
    RectFill(rp, x0, y0, x0, y1);
    // Drawn after the shine, so the corners that both edges share come out in shadow.
    SetRPAttrs(rp, RPTAG_FgColor, muiPenColour(MPEN_SHADOW));
    RectFill(rp, x0, y1, x1, y1);
    RectFill(rp, x1, y0, x1, y1);
    char text[16];
    format(text, sizeof(text), numeric(obj, MUIA_Numeric_Value));
    LONG height = _font(obj) ? _font(obj)->tf_YSize : 13;
    DoMethod(
        obj, MUIM_Text, x0, y0 + (y1 - y0 + 1 - height) / 2, knob, height, text, -1, MUIX_C, 0);
    return 0;
}

IPTR sliderHandleEvent(struct IClass *cl, Object *obj, struct MUIP_HandleEvent *msg)
{
    SliderInstance *s = sliderData(cl, obj);
    struct IntuiMessage *im = msg->imsg;
    if (!im || !muiIsShown(obj) || !muiEnabled(obj))
        return 0;
    LONG knob = std::min(knobWidth(obj), _mwidth(obj));
    LONG x = im->MouseX, y = im->MouseY;
    // While dragging, moves count wherever the pointer is, even outside the slider.
    if (im->Class == IDCMP_MOUSEMOVE) {
        if (!s->dragging)
            return 0;
        setValue(obj, valueAt(obj, knob, x - s->dragOffset));
        return MUI_EventHandlerRC_Eat;
    }
    // Tested before the position, so that a release anywhere ends the drag.
    if (im->Code == SELECTUP) {
        if (!s->dragging)
            return 0;
        s->dragging = false;
        return MUI_EventHandlerRC_Eat;
    }
    bool inside = muiPointOn(obj, x, y);
    if (im->Code != SELECTDOWN || !inside)
        return 0;
    if (muiArea(obj)->cycleChain)
        SetAttrs(_win(obj), MUIA_Window_ActiveObject, (IPTR)obj);
    LONG left = knobLeft(obj, knob);
    LONG value = numeric(obj, MUIA_Numeric_Value);
    if (x < left)
        setValue(obj, std::max(numeric(obj, MUIA_Numeric_Min), value - 1));
    else if (x >= left + knob)
        setValue(obj, std::min(numeric(obj, MUIA_Numeric_Max), value + 1));
    else {
        s->dragging = true;
        // Keeps the knob from jumping to the pointer: pressed at 110 with the edge at 100 the
        // offset is 10, and a move to 130 puts the edge at 120.
        s->dragOffset = x - left;
    }
    return MUI_EventHandlerRC_Eat;
}

} // namespace

const ULONG g_muiSliderDataSize = sizeof(SliderInstance);

// OM_SET and OM_GET go to the superclass, which owns the numeric attributes.
IPTR muiSliderDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return sliderNew(cl, obj, (struct opSet *)msg);
    case MUIM_Setup:
        return sliderSetup(cl, obj, msg);
    case MUIM_Cleanup:
        return sliderCleanup(cl, obj, msg);
    case MUIM_AskMinMax:
        return sliderAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return sliderDraw(cl, obj, (struct MUIP_Draw *)msg);
    case MUIM_HandleEvent:
        return sliderHandleEvent(cl, obj, (struct MUIP_HandleEvent *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
