// The look of areas: the GUI's pens, frames, backgrounds, the disabled look and the mark of the
// active object.
#include <mutex>

#include "mui_private.h"
#include "platform/graphics/drawing.h"

namespace {

// The GUI's pens sit at these screen pens.
const LONG kFirstPen = 16;

// ARGB values indexed by MPEN_ number, so their order must match those constants.
const ULONG kPenColours[MPEN_COUNT] = {
    0xFFFFFFFF, // shine
    0xFFEDEDED, // half shine
    0xFFD9D9D9, // background
    0xFFA8A8A8, // half shadow
    0xFF5C5C5C, // shadow
    0xFF101010, // text
    0xFF4A7AB8, // fill
    0xFF2F5F9F, // mark
};

LONG g_pens[MPEN_COUNT];
std::once_flag g_pensSet;

// Runs once, through muiPens. Entry i goes to screen pen 16 + i: the background colour at index 2
// lands on pen 18.
void setPens()
{
    for (int i = 0; i < MPEN_COUNT; i++) {
        g_pens[i] = kFirstPen + i;
        SetPenColor(kFirstPen + i, kPenColours[i]);
    }
}

//                                   border  inner: left right top bottom   style
const FrameLook kFrames[MUIV_Frame_Count] = {
    {0, {0, 0, 0, 0}, FRAME_STYLE_NONE},     // None
    {2, {4, 4, 2, 2}, FRAME_STYLE_RAISED},   // Button
    {2, {2, 2, 2, 2}, FRAME_STYLE_RAISED},   // ImageButton
    {1, {3, 3, 2, 2}, FRAME_STYLE_RECESSED}, // Text
    {2, {3, 3, 2, 2}, FRAME_STYLE_RECESSED}, // String
    {2, {2, 2, 2, 2}, FRAME_STYLE_RECESSED}, // ReadList
    {2, {2, 2, 2, 2}, FRAME_STYLE_RECESSED}, // InputList
    {1, {0, 0, 0, 0}, FRAME_STYLE_RECESSED}, // Prop
    {1, {1, 1, 1, 1}, FRAME_STYLE_RECESSED}, // Gauge
    {2, {4, 4, 4, 4}, FRAME_STYLE_GROOVE},   // Group
    {2, {2, 2, 2, 2}, FRAME_STYLE_RAISED},   // PopUp
    {1, {0, 0, 0, 0}, FRAME_STYLE_RECESSED}, // Virtual
    {1, {0, 0, 0, 0}, FRAME_STYLE_RECESSED}, // Slider
    {2, {0, 0, 0, 0}, FRAME_STYLE_RAISED},   // Knob
    {1, {0, 0, 0, 0}, FRAME_STYLE_RAISED},   // Drag
};

void fill(struct RastPort *rp, ULONG colour, LONG x0, LONG y0, LONG x1, LONG y1)
{
    // With pen mode off, the colour is taken as an ARGB value instead of a pen number. The corners
    // passed to RectFill are inclusive.
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, colour, RPTAG_DrMd, JAM1);
    RectFill(rp, x0, y0, x1, y1);
}

// One ring of frame lines: top and left in one colour, bottom and right in the other.
void ring(struct RastPort *rp, LONG x0, LONG y0, LONG x1, LONG y1, ULONG topLeft, ULONG bottomRight)
{
    // Small objects leave no room for an inner ring: a box from x 10 to 11 shrinks to 11 to 10,
    // and nothing is drawn.
    if (x1 < x0 || y1 < y0)
        return;
    fill(rp, topLeft, x0, y0, x1, y0);
    fill(rp, topLeft, x0, y0, x0, y1);
    fill(rp, bottomRight, x0, y1, x1, y1);
    // Starting one line lower leaves the top right corner in the topLeft colour, while the bottom
    // left corner has just been painted over with bottomRight.
    fill(rp, bottomRight, x1, y0 + 1, x1, y1);
}

bool showsSelected(struct AreaInstance *area)
{
    return area->selected && area->showSelState;
}

} // namespace

const FrameLook &muiFrameLook(LONG frame)
{
    // A frame number outside the table falls back to no frame, so the index below stays in range.
    if (frame < 0 || frame >= MUIV_Frame_Count)
        frame = MUIV_Frame_None;
    return kFrames[frame];
}

LONG *muiPens(void)
{
    // The first call sets the pens up, and threads that arrive meanwhile wait for it. Read g_pens
    // only after this has run, since its entries are zero before.
    std::call_once(g_pensSet, setPens);
    return g_pens;
}

ULONG muiPenColour(int mpen)
{
    muiPens();
    // The mask keeps the index within the eight pens, so 9 reads pen 1. The colour comes from the
    // screen pen, not from kPenColours, so a pen changed later shows its new colour.
    return GetPenColor(g_pens[mpen & 7]);
}

ULONG muiBackgroundColour(LONG spec)
{
    switch (spec) {
    case MUII_ButtonBack:
    case MUII_PopupBack:
    case MUII_SliderKnob:
    case MUII_PropKnob:
    case MUII_HALFSHINE:
        return muiPenColour(MPEN_HALFSHINE);
    case MUII_TextBack:
    case MUII_ListBack:
    case MUII_SHINE:
        return muiPenColour(MPEN_SHINE);
    case MUII_SelectedBack:
    case MUII_PropBack:
    case MUII_SliderBack:
    case MUII_HALFSHADOW:
        return muiPenColour(MPEN_HALFSHADOW);
    case MUII_ListCursor:
    case MUII_ListSelect:
    case MUII_ListSelCur:
    case MUII_FILL:
        return muiPenColour(MPEN_FILL);
    case MUII_SHADOW:
        return muiPenColour(MPEN_SHADOW);
    case MUII_MARK:
        return muiPenColour(MPEN_MARK);
    case MUII_TEXT:
        return muiPenColour(MPEN_TEXT);
    // A spec that is not listed above is no error; it gets the plain background colour.
    default:
        return muiPenColour(MPEN_BACKGROUND);
    }
}

void muiPaintBackground(Object *obj, LONG left, LONG top, LONG width, LONG height)
{
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    if (!mri || width <= 0 || height <= 0)
        return;
    struct AreaInstance *area = muiArea(obj);
    LONG spec = area->effectiveBackground;
    // Only button and window backgrounds change with selection; a selected object with another
    // background, such as MUII_TextBack, keeps it.
    if (showsSelected(area) && (spec == MUII_ButtonBack || spec == MUII_WindowBack))
        spec = MUII_SelectedBack;
    // The right and bottom edges are inclusive, hence the minus one: left 10 and width 5 fill
    // columns 10 to 14.
    fill(mri->mri_RastPort, muiBackgroundColour(spec), left, top, left + width - 1,
        top + height - 1);
}

void muiDrawFrame(Object *obj)
{
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    struct AreaInstance *area = muiArea(obj);
    const FrameLook &look = muiFrameLook(area->frame);
    if (!mri || look.style == FRAME_STYLE_NONE || look.border <= 0)
        return;
    struct RastPort *rp = mri->mri_RastPort;
    LONG x0 = _left(obj), y0 = _top(obj), x1 = _right(obj), y1 = _bottom(obj);
    ULONG shine = muiPenColour(MPEN_SHINE), shadow = muiPenColour(MPEN_SHADOW);
    ULONG halfShine = muiPenColour(MPEN_HALFSHINE), halfShadow = muiPenColour(MPEN_HALFSHADOW);
    int style = look.style;
    // Swapping the style makes a selected button look pressed in; frames that are already recessed
    // or grooved do not change.
    if (showsSelected(area) && style == FRAME_STYLE_RAISED)
        style = FRAME_STYLE_RECESSED;
    switch (style) {
    case FRAME_STYLE_RAISED:
        ring(rp, x0, y0, x1, y1, shine, shadow);
        if (look.border > 1)
            ring(rp, x0 + 1, y0 + 1, x1 - 1, y1 - 1, halfShine, halfShadow);
        break;
    case FRAME_STYLE_RECESSED:
        ring(rp, x0, y0, x1, y1, shadow, shine);
        if (look.border > 1)
            ring(rp, x0 + 1, y0 + 1, x1 - 1, y1 - 1, halfShadow, halfShine);
        break;
    case FRAME_STYLE_GROOVE:
        // The inner ring reverses the colours of the outer one, so the two together read as a line
        // cut into the surface.
        ring(rp, x0, y0, x1, y1, shadow, shine);
        if (look.border > 1)
            ring(rp, x0 + 1, y0 + 1, x1 - 1, y1 - 1, shine, shadow);
        break;
    default:
        break;
    }
}

void muiGhost(Object *obj)
{
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    if (!mri)
        return;
    struct RastPort *rp = mri->mri_RastPort;
    // Toward what lies behind the object, so that even its own background fades.
    Object *parent = _parent(obj);
    // The parent need not be an area; without an area as parent, the window background is what
    // lies behind.
    LONG behind = muiIsArea(parent) ? muiArea(parent)->effectiveBackground : (LONG)MUII_WindowBack;
    ULONG veil = muiBackgroundColour(behind);
    struct Rectangle box = {_left(obj), _top(obj), _right(obj), _bottom(obj)};
    // Halfway toward the background: still readable, plainly inactive.
    forEachClipped(rp, box, [&](const struct Rectangle &piece) {
        // These writes go straight into the bitmap, where no drawing call clips them, so they must
        // stay inside the clipped piece. Each pixel is blended with what is already there: the
        // object has to be drawn first, and a second pass without a redraw would fade it further.
        for (LONG y = piece.MinY; y <= piece.MaxY; y++) {
            ULONG *row = bitmapRow(rp->BitMap, y);
            for (LONG x = piece.MinX; x <= piece.MaxX; x++)
                row[x] = blendPixel(row[x], veil | 0xFF000000u, 140);
        }
    });
}

void muiDrawFocus(Object *obj)
{
    struct MUI_RenderInfo *mri = _renderinfo(obj);
    if (!mri)
        return;
    struct RastPort *rp = mri->mri_RastPort;
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, muiPenColour(MPEN_MARK), RPTAG_DrMd, JAM1);
    LONG x0 = _left(obj), y0 = _top(obj), x1 = _right(obj), y1 = _bottom(obj);
    // Every second pixel is set, giving a dotted box: from x 10 to 15 the dots fall on 10, 12 and
    // 14. They lie on the object's outermost pixels, over the outer frame ring, so removing the
    // mark takes a redraw of that edge.
    for (LONG x = x0; x <= x1; x += 2) {
        WritePixel(rp, x, y0);
        WritePixel(rp, x, y1);
    }
    for (LONG y = y0; y <= y1; y += 2) {
        WritePixel(rp, x0, y);
        WritePixel(rp, x1, y);
    }
}
