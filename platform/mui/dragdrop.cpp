// Drag and drop inside a window: the drag image follows the pointer, blended over the window's
// contents when the window is presented (the window's own bitmap stays as its objects drew it),
// the target under the pointer is found by asking MUIM_DragQuery outward from the pointer, and
// the drop goes to it. Also Area's own drag image and the drags of MUIA_Draggable objects.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gadgets_private.h"
#include "platform/graphics/drawing.h"

namespace {

const LONG kDragDistance = 3;       // a draggable object starts a drag past this many pixels
const ULONG kAreaImageAlpha = 0xC0; // Area's drag image lets the target show through

struct Drag {
    Object *window = nullptr; // while a drag runs
    Object *source = nullptr;
    struct MUI_DragImage *image = nullptr;
    Object *target = nullptr;
    LONG x = 0, y = 0; // the pointer, window coordinates
    LONG touchX = 0, touchY = 0;
    struct Rectangle shown = {0, 0, -1, -1}; // where the image is blended in
    struct BitMap *composed = nullptr;       // the presented pixels of the window
};

struct Armed {
    Object *window = nullptr;
    Object *object = nullptr; // a MUIA_Draggable object pressed and held
    LONG x = 0, y = 0;
};

// The last pointer position each event reported, for a drag that starts from a method.
struct Pointer {
    Object *window = nullptr;
    LONG x = 0, y = 0;
};

// GUI task only.
Drag g_drag;
Armed g_armed;
Pointer g_pointer;

struct Rectangle imageBox()
{
    if (!g_drag.image || !g_drag.image->bm)
        return {0, 0, -1, -1};
    LONG left = g_drag.x - g_drag.touchX, top = g_drag.y - g_drag.touchY;
    return {left, top, left + g_drag.image->width - 1, top + g_drag.image->height - 1};
}

void moveImage()
{
    struct Rectangle now = imageBox();
    if (!rectEmpty(g_drag.shown))
        muiDamage(g_drag.window, g_drag.shown);
    if (!rectEmpty(now))
        muiDamage(g_drag.window, now);
    g_drag.shown = now;
}

// The nearest object outward from the pointer that accepts the dragged object.
Object *targetAt(LONG x, LONG y)
{
    Object *root = (Object *)xget(g_drag.window, MUIA_Window_RootObject);
    for (Object *p = muiHitTest(root, x, y); p && muiIsArea(p); p = _parent(p)) {
        if (p == g_drag.source || !muiArea(p)->dropable || !muiEnabled(p))
            continue;
        if (DoMethod(p, MUIM_DragQuery, g_drag.source) == MUIV_DragQuery_Accept)
            return p;
    }
    return nullptr;
}

void track()
{
    Object *target = targetAt(g_drag.x, g_drag.y);
    if (target != g_drag.target) {
        if (g_drag.target)
            DoMethod(g_drag.target, MUIM_DragFinish, g_drag.source);
        g_drag.target = target;
        if (target)
            DoMethod(target, MUIM_DragBegin, g_drag.source);
    }
    if (g_drag.target)
        DoMethod(g_drag.target, MUIM_DragReport, g_drag.source, (IPTR)(SIPTR)g_drag.x,
            (IPTR)(SIPTR)g_drag.y, TRUE);
}

// Ends the drag; with drop, the target (if any) takes the dragged object first.
void finish(bool drop)
{
    if (!g_drag.window)
        return;
    Drag drag = g_drag;
    g_drag = Drag();
    if (drag.target) {
        if (drop)
            DoMethod(
                drag.target, MUIM_DragDrop, drag.source, (IPTR)(SIPTR)drag.x, (IPTR)(SIPTR)drag.y);
        DoMethod(drag.target, MUIM_DragFinish, drag.source);
    }
    if (!rectEmpty(drag.shown))
        muiDamage(drag.window, drag.shown);
    FreeBitMap(drag.composed);
    if (drag.image)
        DoMethod(drag.source, MUIM_DeleteDragImage, drag.image);
}

bool armedMove(Object *window, const struct IntuiMessage &im)
{
    if (!g_armed.object || window != g_armed.window)
        return false;
    if (im.Class == IDCMP_MOUSEBUTTONS && im.Code == SELECTUP) {
        g_armed = Armed();
        return false;
    }
    if (im.Class != IDCMP_MOUSEMOVE || !(im.Qualifier & IEQUALIFIER_LEFTBUTTON))
        return false;
    if (std::abs(im.MouseX - g_armed.x) <= kDragDistance
        && std::abs(im.MouseY - g_armed.y) <= kDragDistance)
        return false;
    Object *obj = g_armed.object;
    LONG touchX = g_armed.x - _left(obj), touchY = g_armed.y - _top(obj);
    g_armed = Armed();
    // No button acts at the release: the drag took the press over.
    muiWindowCancelPress(window);
    DoMethod(obj, MUIM_DoDrag, (IPTR)(SIPTR)touchX, (IPTR)(SIPTR)touchY, 0);
    return true;
}

// Blends one row of the drag image over a row of the window.
void blendRow(ULONG *dst, const ULONG *src, const UBYTE *maskRow, LONG from, LONG count, bool alpha)
{
    for (LONG i = 0; i < count; i++) {
        LONG sx = from + i;
        ULONG p = src[sx];
        if (alpha) {
            dst[i] = blendPixel(dst[i], p | 0xFF000000u, p >> 24);
        } else if (!maskRow || (maskRow[sx >> 3] & (0x80 >> (sx & 7)))) {
            dst[i] = p | 0xFF000000u;
        }
    }
}

} // namespace

bool muiDragEvent(Object *window, const struct IntuiMessage &im)
{
    if (im.Class == IDCMP_MOUSEBUTTONS || im.Class == IDCMP_MOUSEMOVE) {
        g_pointer = {window, im.MouseX, im.MouseY};
    }
    if (!g_drag.window)
        return armedMove(window, im);
    if (window != g_drag.window)
        return false;
    switch (im.Class) {
    case IDCMP_MOUSEMOVE:
        g_drag.x = im.MouseX;
        g_drag.y = im.MouseY;
        moveImage();
        track();
        return true;
    case IDCMP_MOUSEBUTTONS:
        g_drag.x = im.MouseX;
        g_drag.y = im.MouseY;
        if (im.Code == SELECTUP) {
            track();
            finish(true);
        } else if (im.Code == MENUDOWN) {
            finish(false);
        }
        return true;
    case IDCMP_RAWKEY:
        if (im.Code == RAWKEY_ESCAPE)
            finish(false);
        return true;
    case IDCMP_VANILLAKEY:
        return true;
    default:
        return false;
    }
}

void muiDragArm(Object *window, Object *hit, LONG x, LONG y)
{
    g_armed = Armed();
    for (Object *p = hit; p && muiIsArea(p); p = _parent(p)) {
        if (muiArea(p)->draggable) {
            if (muiEnabled(p))
                g_armed = {window, p, x, y};
            return;
        }
    }
}

void muiDragForget(Object *obj)
{
    if (g_armed.object == obj || g_armed.window == obj)
        g_armed = Armed();
    if (g_pointer.window == obj)
        g_pointer = Pointer();
    if (!g_drag.window)
        return;
    if (obj == g_drag.target) {
        // The target goes: the drag goes on without it.
        DoMethod(obj, MUIM_DragFinish, g_drag.source);
        g_drag.target = nullptr;
    }
    if (obj == g_drag.window || obj == g_drag.source)
        finish(false);
}

const struct BitMap *muiDragComposite(
    Object *window, const struct BitMap *bitmap, const struct Rectangle &rect)
{
    if (window != g_drag.window || !g_drag.image || !g_drag.image->bm || !bitmap)
        return bitmap;
    struct Rectangle area = rectIntersect(rect, g_drag.shown);
    area = rectIntersect(area, {0, 0, (LONG)bitmap->bm_Width - 1, (LONG)bitmap->bm_Height - 1});
    if (rectEmpty(area))
        return bitmap;
    if (!g_drag.composed || g_drag.composed->bm_Width != bitmap->bm_Width
        || g_drag.composed->bm_Height != bitmap->bm_Height) {
        FreeBitMap(g_drag.composed);
        g_drag.composed = AllocBitMap(bitmap->bm_Width, bitmap->bm_Height, 32, 0, nullptr);
        if (!g_drag.composed)
            return bitmap;
    }
    // The whole presented rectangle comes from the composed copy: the window's pixels, and the
    // image over them where it lies.
    struct Rectangle copy
        = rectIntersect(rect, {0, 0, (LONG)bitmap->bm_Width - 1, (LONG)bitmap->bm_Height - 1});
    for (LONG y = copy.MinY; y <= copy.MaxY; y++)
        memcpy(bitmapRow(g_drag.composed, y) + copy.MinX, bitmapRow(bitmap, y) + copy.MinX,
            (size_t)(copy.MaxX - copy.MinX + 1) * 4);
    const struct MUI_DragImage *image = g_drag.image;
    bool alpha = (image->flags & MUIF_DRAGIMAGE_SOURCEALPHA) != 0;
    LONG maskBytes = ((image->width + 15) / 16) * 2;
    for (LONG y = area.MinY; y <= area.MaxY; y++) {
        LONG sy = y - g_drag.shown.MinY;
        const UBYTE *maskRow = image->mask ? image->mask + (size_t)sy * maskBytes : nullptr;
        blendRow(bitmapRow(g_drag.composed, y) + area.MinX, bitmapRow(image->bm, sy), maskRow,
            area.MinX - g_drag.shown.MinX, area.MaxX - area.MinX + 1, alpha);
    }
    return g_drag.composed;
}

IPTR muiAreaDoDrag(Object *obj, struct MUIP_DoDrag *msg)
{
    Object *window = muiOpenWindowOf(obj);
    if (!window || g_drag.window)
        return FALSE;
    LONG touchX = (LONG)(SIPTR)msg->touchx, touchY = (LONG)(SIPTR)msg->touchy;
    g_drag.window = window;
    g_drag.source = obj;
    g_drag.x = _left(obj) + touchX;
    g_drag.y = _top(obj) + touchY;
    if (g_pointer.window == window) {
        g_drag.x = g_pointer.x;
        g_drag.y = g_pointer.y;
    }
    g_drag.image = (struct MUI_DragImage *)DoMethod(
        obj, MUIM_CreateDragImage, msg->touchx, msg->touchy, msg->flags);
    if (g_drag.image) {
        g_drag.touchX = g_drag.image->touchx;
        g_drag.touchY = g_drag.image->touchy;
    }
    moveImage();
    track();
    return TRUE;
}

IPTR muiAreaCreateDragImage(Object *obj, struct MUIP_DoDrag *msg)
{
    struct RastPort *rp = _renderinfo(obj) ? _rp(obj) : nullptr;
    if (!rp || !rp->BitMap || _width(obj) <= 0 || _height(obj) <= 0)
        return 0;
    struct MUI_DragImage *di = (struct MUI_DragImage *)calloc(1, sizeof(struct MUI_DragImage));
    if (!di)
        return 0;
    di->bm = AllocBitMap((ULONG)_width(obj), (ULONG)_height(obj), 32, BMF_CLEAR, rp->BitMap);
    if (!di->bm) {
        free(di);
        return 0;
    }
    // A translucent copy of what the object shows now.
    for (LONG y = 0; y < _height(obj); y++) {
        LONG sy = _top(obj) + y;
        if (sy < 0 || sy >= (LONG)rp->BitMap->bm_Height)
            continue;
        ULONG *dst = bitmapRow(di->bm, y);
        const ULONG *src = bitmapRow(rp->BitMap, sy);
        for (LONG x = 0; x < _width(obj); x++) {
            LONG sx = _left(obj) + x;
            if (sx >= 0 && sx < (LONG)rp->BitMap->bm_Width)
                dst[x] = (src[sx] & 0x00FFFFFFu) | (kAreaImageAlpha << 24);
        }
    }
    di->width = (WORD)_width(obj);
    di->height = (WORD)_height(obj);
    di->touchx = (WORD)(LONG)(SIPTR)msg->touchx;
    di->touchy = (WORD)(LONG)(SIPTR)msg->touchy;
    di->flags = MUIF_DRAGIMAGE_SOURCEALPHA;
    return (IPTR)di;
}

IPTR muiAreaDeleteDragImage(Object *obj, struct MUIP_DeleteDragImage *msg)
{
    (void)obj;
    if (msg->di) {
        FreeBitMap(msg->di->bm);
        free(msg->di);
    }
    return 0;
}
