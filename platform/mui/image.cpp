// Image: a small picture the layer draws itself (the checkmark, the pop-up buttons' symbols,
// the cycle symbol, arrows), centred in the object's inner box. The pictures are shared with
// the other gadgets through muiDrawImage.
#include <algorithm>
#include <cstdlib>

#include "gadgets_private.h"

namespace {

// Draws a small set of built-in pictures and wraps them in a class whose instance holds one
// picture number and two flags for growing. muiImageSize gives each picture its natural size, and
// both the layout question and the drawing rely on it, so the two agree. muiDrawImage picks a
// helper by picture number, hands it a centred box and treats an unknown number as a background
// colour to fill with. The helpers keep no state besides the pen they leave set in the RastPort.
// The dispatcher routes creation, attribute reads, size questions and drawing to the handlers here
// and passes the rest to the superclass.
struct ImageInstance {
    LONG spec;
    bool freeVert, freeHoriz;
};

ImageInstance *imageData(struct IClass *cl, Object *obj)
{
    return (ImageInstance *)INST_DATA(cl, obj);
}

// Pen mode is switched off so that the foreground is a direct colour value. The setting stays in
// the RastPort, so a caller may afterwards change RPTAG_FgColor alone, as drawer does.
void pen(struct RastPort *rp, int mpen)
{
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiPenColour(mpen));
}

// A line of the given thickness (a square of pixels at each step).
void line(struct RastPort *rp, LONG x0, LONG y0, LONG x1, LONG y1, LONG thick)
{
    // Bresenham's method: dy is kept negative so that one error term serves both axes. From (0,0)
    // to (4,2) it visits (1,1), (2,1) and (3,2) on the way.
    LONG dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    LONG err = dx + dy;
    for (;;) {
        // The square grows right and down from the point, so callers must keep thick - 1 pixels
        // free on those sides.
        RectFill(rp, x0, y0, x0 + thick - 1, y0 + thick - 1);
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests use this one doubled value, taken before err changes; when both pass, the
        // step is diagonal.
        LONG e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// A filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right) in a box.
void triangle(struct RastPort *rp, LONG x, LONG y, LONG w, LONG h, int direction)
{
    LONG cx = x + w / 2, cy = y + h / 2;
    // The size is the number of rows or columns drawn. An 8 by 8 box gives 4, with strips 1, 3, 5
    // and 7 pixels long; a tiny box still gets 2.
    LONG size = std::max<LONG>(2, std::min(w, h) / 2);
    for (LONG i = 0; i < size; i++) {
        switch (direction) {
        case 0:
            RectFill(rp, cx - i, cy - size / 2 + i, cx + i, cy - size / 2 + i);
            break;
        case 1:
            RectFill(rp, cx - i, cy + size / 2 - i, cx + i, cy + size / 2 - i);
            break;
        case 2:
            RectFill(rp, cx - size / 2 + i, cy - i, cx - size / 2 + i, cy + i);
            break;
        default:
            RectFill(rp, cx + size / 2 - i, cy - i, cx + size / 2 - i, cy + i);
            break;
        }
    }
}

void checkMark(struct RastPort *rp, LONG x, LONG y, LONG w, LONG h, bool selected)
{
    // The whole box is the checkmark's face (the frame around it is the object's); the tick
    // sits in a square in its middle, so that a box grown taller keeps its shape.
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor,
        muiBackgroundColour(MUII_TextBack));
    // The face is painted even when unselected, because that is what wipes out an earlier tick.
    RectFill(rp, x, y, x + w - 1, y + h - 1);
    if (!selected)
        return;
    LONG side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    pen(rp, MPEN_TEXT);
    LONG t = std::max<LONG>(1, side / 6);
    // Room for the thickness and a margin of an eighth is taken off here. In an 11 by 10 box side
    // is 10 and t is 1, so the tick runs from (1,5) through (4,7) to (7,1), relative to the box.
    LONG low = y + side - 1 - t - side / 8;
    line(rp, x + side / 8, y + side / 2, x + side * 2 / 5, low, t);
    line(rp, x + side * 2 / 5, low, x + side - 1 - t - side / 8, y + side / 8, t);
}

void drawer(struct RastPort *rp, LONG x, LONG y, LONG w, LONG h)
{
    // A folder: a tab on the upper left, the body below.
    LONG tab = std::max<LONG>(2, h / 4);
    pen(rp, MPEN_SHADOW);
    RectFill(rp, x, y, x + w * 2 / 5, y + tab);
    RectFill(rp, x, y + tab, x + w - 1, y + h - 1);
    SetRPAttrs(rp, RPTAG_FgColor, 0xFFE8C870);
    RectFill(rp, x + 1, y + tab + 1, x + w - 2, y + h - 2);
    // The tab's face reaches down to y + tab, over the body's dark top edge, so that tab and body
    // join into one shape.
    RectFill(rp, x + 1, y + 1, x + w * 2 / 5 - 1, y + tab);
}

void page(struct RastPort *rp, LONG x, LONG y, LONG w, LONG h)
{
    pen(rp, MPEN_SHADOW);
    RectFill(rp, x, y, x + w - 1, y + h - 1);
    pen(rp, MPEN_SHINE);
    RectFill(rp, x + 1, y + 1, x + w - 2, y + h - 2);
    pen(rp, MPEN_HALFSHADOW);
    // Text lines on every second row, clear of the border: a page 12 high gets them at rows 3, 5,
    // 7 and 9.
    for (LONG ly = y + 3; ly < y + h - 2; ly += 2)
        RectFill(rp, x + 2, ly, x + w - 3, ly);
}

void cycleSymbol(struct RastPort *rp, LONG x, LONG y, LONG w, LONG h)
{
    // An open loop with an arrow head: "turn to the next".
    pen(rp, MPEN_TEXT);
    LONG right = x + w - 1, bottom = y + h - 1;
    RectFill(rp, x + 1, y, right - 2, y);           // top
    RectFill(rp, x, y + 1, x, bottom - 1);          // left
    RectFill(rp, x + 1, bottom, right - 1, bottom); // bottom
    // The right side starts only at half height, which leaves the loop open at the upper right.
    RectFill(rp, right, y + h / 2, right, bottom - 1);
    for (LONG i = 0; i < 3; i++) // the arrow head at the top's open end
        RectFill(rp, right - 2 - i, y - i, right - 2 - i, y + i);
}

} // namespace

// Natural sizes without any frame. The arrows and every number not named here get 8 by 8.
void muiImageSize(LONG spec, LONG *width, LONG *height)
{
    switch (spec) {
    case MUII_CheckMark:
        *width = 11, *height = 10;
        break;
    case MUII_PopDrawer:
        *width = 14, *height = 11;
        break;
    case MUII_PopFile:
        *width = 10, *height = 12;
        break;
    case MUII_PopUp:
    case MUII_Cycle:
        *width = 10, *height = 10;
        break;
    default:
        *width = 8, *height = 8;
        break;
    }
}

void muiDrawImage(
    struct RastPort *rp, LONG spec, LONG left, LONG top, LONG width, LONG height, bool selected)
{
    LONG w, h;
    muiImageSize(spec, &w, &h);
    if (spec == MUII_CheckMark) {
        // The checkmark fills its box, so that it can grow with the gadget.
        checkMark(rp, left, top, width, height, selected);
        return;
    }
    // These pictures keep their natural size however large the box is: a 14 by 11 drawer in a 20
    // by 15 box starts 3 pixels in and 2 down.
    LONG x = left + (width - w) / 2, y = top + (height - h) / 2;
    switch (spec) {
    case MUII_PopDrawer:
        drawer(rp, x, y, w, h);
        break;
    case MUII_PopFile:
        page(rp, x, y, w, h);
        break;
    case MUII_PopUp:
    case MUII_ArrowDown:
    case MUII_ArrowUp:
    case MUII_ArrowLeft:
    case MUII_ArrowRight:
        pen(rp, MPEN_TEXT);
        // The pop-up symbol shares the last choice, the downward triangle, with MUII_ArrowDown.
        triangle(rp, x, y, w, h,
            spec == MUII_ArrowUp          ? 0
                : spec == MUII_ArrowLeft  ? 2
                : spec == MUII_ArrowRight ? 3
                                          : 1);
        break;
    case MUII_Cycle:
        cycleSymbol(rp, x, y, w, h);
        break;
    default:
        SetRPAttrs(
            rp, RPTAG_PenMode, FALSE, RPTAG_DrMd, JAM1, RPTAG_FgColor, muiBackgroundColour(spec));
        // A background has no natural size, so the fill covers the whole box and ignores the
        // centred x and y.
        RectFill(rp, left, top, left + width - 1, top + height - 1);
        break;
    }
}

namespace {

IPTR imageNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    // The superclass creates the object first; the instance data must be reached through the
    // returned object, since obj is not the new instance during OM_NEW.
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    ImageInstance *image = imageData(cl, made);
    struct TagItem *tags = msg->ops_AttrList;
    image->spec = (LONG)GetTagData(MUIA_Image_Spec, MUII_CheckMark, tags);
    image->freeVert = GetTagData(MUIA_Image_FreeVert, FALSE, tags) != 0;
    image->freeHoriz = GetTagData(MUIA_Image_FreeHoriz, FALSE, tags) != 0;
    return (IPTR)made;
}

IPTR imageGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    // The number is widened through a signed type, so a negative one keeps its sign in the
    // caller's storage.
    if (msg->opg_AttrID == MUIA_Image_Spec) {
        *msg->opg_Storage = (IPTR)(SIPTR)imageData(cl, obj)->spec;
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, (Msg)msg);
}

IPTR imageAskMinMax(struct IClass *cl, Object *obj, struct MUIP_AskMinMax *msg)
{
    // The superclass must answer first, because the picture's size is added to what it leaves in
    // the structure.
    DoSuperMethodA(cl, obj, (Msg)msg);
    ImageInstance *image = imageData(cl, obj);
    LONG w, h;
    muiImageSize(image->spec, &w, &h);
    struct MUI_MinMax *mmi = msg->MinMaxInfo;
    mmi->MinWidth += w;
    mmi->DefWidth += w;
    mmi->MinHeight += h;
    mmi->DefHeight += h;
    // The maximum is replaced, not added to, and must come after DefWidth is complete. Without the
    // free flag the object cannot grow past its default size.
    mmi->MaxWidth = image->freeHoriz ? MUI_MAXMAX : mmi->DefWidth;
    mmi->MaxHeight = image->freeVert ? MUI_MAXMAX : mmi->DefHeight;
    return 0;
}

IPTR imageDraw(struct IClass *cl, Object *obj, struct MUIP_Draw *msg)
{
    DoSuperMethodA(cl, obj, (Msg)msg);
    // An update redraws the whole picture just as a full draw does; with neither flag set nothing
    // is painted here.
    if (!(msg->flags & (MADF_DRAWOBJECT | MADF_DRAWUPDATE)))
        return 0;
    ImageInstance *image = imageData(cl, obj);
    LONG left = _mleft(obj), top = _mtop(obj), width = _mwidth(obj), height = _mheight(obj);
    muiDrawImage(_rp(obj), image->spec, left, top, width, height, muiArea(obj)->selected);
    return 0;
}

} // namespace

const ULONG g_muiImageDataSize = sizeof(ImageInstance);

IPTR muiImageDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return imageNew(cl, obj, (struct opSet *)msg);
    case OM_GET:
        return imageGet(cl, obj, (struct opGet *)msg);
    case MUIM_AskMinMax:
        return imageAskMinMax(cl, obj, (struct MUIP_AskMinMax *)msg);
    case MUIM_Draw:
        return imageDraw(cl, obj, (struct MUIP_Draw *)msg);
    default:
        // OM_SET ends up here too, so the picture number and the free flags stay as they were at
        // creation.
        return DoSuperMethodA(cl, obj, msg);
    }
}
