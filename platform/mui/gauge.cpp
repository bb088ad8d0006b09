// Gauge: a bar filled to Current of Max with a text on it; the text is drawn dark over the empty
// part and light over the filled part, so that it reads on both.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "gadgets_private.h"

namespace {

const LONG kBarHeight = 8; // the height of a horizontal gauge without text

// Lives in the object's instance data, but holds a std::string, so gaugeNew constructs it by
// placement new and OM_DISPOSE runs its destructor by hand. After creation and after each set, 0
// <= current <= max holds; gaugeDraw relies on it to keep the fill inside the bar.
struct GaugeInstance {
    bool horiz = false;
    LONG current = 0, max = 100;
    std::string infoText;
};

GaugeInstance *gaugeData(struct IClass *cl, Object *obj)
{
    return (GaugeInstance *)INST_DATA(cl, obj);
}

// The text with "%ld" replaced by the current value.
std::string shownText(const GaugeInstance *g)
{
    std::string text = g->infoText;
    // Only the first "%ld" is replaced, and the program's text is never used as a format string,
    // so other percent signs stay as they are. With current 3, "%ld of 10" becomes "3 of 10".
    size_t at = text.find("%ld");
    if (at != std::string::npos) {
        char number[16];
        snprintf(number, sizeof(number), "%ld", (long)g->current);
        text.replace(at, 3, number);
    }
    return text;
}

IPTR gaugeNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    struct TagItem *given = msg->ops_AttrList;
    // The defaults stand in front of the caller's list, so each is first looked up in that list: a
    // frame or background given by the caller wins over the gauge's own.
    struct TagItem tags[] = {{MUIA_Frame, GetTagData(MUIA_Frame, (IPTR)MUIV_Frame_Gauge, given)},
        {MUIA_Background, GetTagData(MUIA_Background, (IPTR)MUII_TextBack, given)},
        {TAG_MORE, (IPTR)given}};
    struct opSet super = {OM_NEW, tags, msg->ops_GInfo};
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
    if (!made)
        return 0;
    // The instance data exists only once the superclass has made the object. Max is read before
    // Current because it bounds it: Max 50 with Current 80 starts at 50, and a negative Max
    // becomes 0.
    GaugeInstance *g = new (gaugeData(cl, made)) GaugeInstance();
    g->horiz = GetTagData(MUIA_Gauge_Horiz, FALSE, given) != 0;
    g->max = std::max<LONG>(0, (LONG)GetTagData(MUIA_Gauge_Max, 100, given));
    g->current = clampLong((LONG)GetTagData(MUIA_Gauge_Current, 0, given), 0, g->max);
    if (CONST_STRPTR text = (CONST_STRPTR)GetTagData(MUIA_Gauge_InfoText, 0, given))
        g->infoText = text;
    return (IPTR)made;
}

IPTR gaugeSet(struct IClass *cl, Object *obj, struct opSet *msg)
{
    GaugeInstance *g = gaugeData(cl, obj);
    bool changed = false;
    struct TagItem *state = msg->ops_AttrList;
    struct TagItem *tag;
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case MUIA_Gauge_Max:
            g->max = std::max<LONG>(0, (LONG)tag->ti_Data);
            changed = true;
            break;
        case MUIA_Gauge_Current:
            g->current = (LONG)tag->ti_Data;
            changed = true;
            break;
        case MUIA_Gauge_InfoText:
            // A copy: the program rewrites the buffer it hands over.
            g->infoText = tag->ti_Data ? (CONST_STRPTR)tag->ti_Data : "";
            changed = true;
            break;
        default:
            break;
        }
    }
    // Clamped once after the loop, so that the order of the tags does not matter. With a max of
    // 100, the tags Current 150 and Max 200 give 150, where clamping each tag at once would give
    // 100. Lowering Max alone also pulls the current value down.
    g->current = clampLong(g->current, 0, g->max);
    if (changed && muiIsShown(obj))
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR gaugeGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    GaugeInstance *g = gaugeData(cl, obj);
    switch (msg->opg_AttrID) {
    case MUIA_Gauge_Current:
        *msg->opg_Storage = (IPTR)(SIPTR)g->current;
        return TRUE;
    case MUIA_Gauge_Max:
        *msg->opg_Storage = (IPTR)(SIPTR)g->max;
        return TRUE;
    // Hands out the stored text with its "%ld" still in it. The pointer belongs to the gauge and
    // holds only until the text is set again or the object is disposed of.
    case MUIA_Gauge_InfoText:
        *msg->opg_Storage = (IPTR)g->infoText.c_str();
        return TRUE;
    case MUIA_Gauge_Horiz:
        *msg->opg_Storage = g->horiz;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, (Msg)msg);
    }
}

// Adds the bar's needs to what the superclass put in, and fixes the thickness by making the
// maximum equal to the default. With a 13 pixel font, a horizontal gauge with text asks for 15
// pixels of height and at least 26 of width; a vertical one is 8 wide and at least 26 high.
IPTR gaugeAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    GaugeInstance *g = gaugeData(cl, obj);
    LONG line = _font(obj) ? _font(obj)->tf_YSize : 13;
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    if (g->horiz) {
        LONG height = g->infoText.empty() ? kBarHeight : line + 2;
        mmi->MinWidth += 2 * line;
        mmi->DefWidth += 12 * line;
        mmi->MinHeight += height;
        mmi->DefHeight += height;
        mmi->MaxHeight = mmi->DefHeight;
    } else {
        mmi->MinWidth += kBarHeight;
        mmi->DefWidth += kBarHeight;
        mmi->MaxWidth = mmi->DefWidth;
        mmi->MinHeight += 2 * line;
        mmi->DefHeight += 6 * line;
    }
    return 0;
}

IPTR gaugeDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    GaugeInstance *g = gaugeData(cl, obj);
    struct RastPort *rp = _rp(obj);
    LONG left = _mleft(obj), top = _mtop(obj), width = _mwidth(obj), height = _mheight(obj);
    // Starts out empty (MaxX lies left of MinX), which is how it stays when max is 0 and the
    // division below must not run.
    struct Rectangle filled = {left, top, left - 1, top + height - 1};
    if (g->max > 0) {
        if (g->horiz) {
            // Rectangle edges are inclusive, hence the -1: width 200 at 25 of 100 fills 50 pixels,
            // left to left + 49, and current 0 gives an empty rectangle. The product is taken in
            // 64 bits because width times current can exceed a LONG.
            filled.MaxX = left + (LONG)((int64_t)width * g->current / g->max) - 1;
        } else {
            filled.MinX = left;
            filled.MaxX = left + width - 1;
            // A vertical gauge grows from the bottom: height 60 at 25 of 100 fills 15 rows, from
            // top + 45 to top + 59.
            filled.MinY = top + height - (LONG)((int64_t)height * g->current / g->max);
        }
    }
    if (filled.MaxX >= filled.MinX && filled.MaxY >= filled.MinY) {
        SetRPAttrs(
            rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(MPEN_FILL));
        RectFill(rp, filled.MinX, filled.MinY, filled.MaxX, filled.MaxY);
    }
    std::string text = shownText(g);
    if (text.empty() || !_font(obj))
        return 0;
    LONG line = _font(obj)->tf_YSize;
    // Goes negative relative to top when the font is higher than the box; the clipping below then
    // cuts the text off at the edges.
    LONG y = top + (height - line) / 2;
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    // Dark over the empty part, light over the filled part.
    APTR clip = MUI_AddClipping(mri, left, top, width, height);
    muiTextRender(
        rp, _font(obj), mri->mri_Pens[MPEN_TEXT], left, y, width, text.c_str(), -1, MUIX_C);
    if (clip)
        MUI_RemoveClipping(mri, clip);
    if (filled.MaxX >= filled.MinX && filled.MaxY >= filled.MinY) {
        // The second pass draws the same text at the same position, so its glyphs cover the dark
        // ones exactly, but only inside the filled rectangle. Each clip is removed before the next
        // is added, and only if it was obtained.
        APTR over = MUI_AddClipping(mri, filled.MinX, filled.MinY, filled.MaxX - filled.MinX + 1,
            filled.MaxY - filled.MinY + 1);
        muiTextRender(
            rp, _font(obj), mri->mri_Pens[MPEN_SHINE], left, y, width, text.c_str(), -1, MUIX_C);
        if (over)
            MUI_RemoveClipping(mri, over);
    }
    return 0;
}

} // namespace

const ULONG g_muiGaugeDataSize = sizeof(GaugeInstance);

IPTR muiGaugeDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return gaugeNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        // Must come before the superclass call, which frees the memory the instance lies in.
        gaugeData(cl, obj)->~GaugeInstance();
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return gaugeSet(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return gaugeGet(cl, obj, (struct opGet *)msg);
    case MUIM_AskMinMax:
        return gaugeAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return gaugeDraw(cl, obj, (struct MUIP_Draw *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
