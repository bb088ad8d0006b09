// The drag image of photo tiles. The bitmap's alpha channel carries the translucency, so the
// thumbnails are composited by hand over the dark background: a plain write would replace the
// background's alpha with the picture's.
#include "views/photodrag.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/graphics/cybergraphics.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

const ULONG kBackground = 0x55000000;
const ULONG kEmptyCell = 0x55AAAAAA;
const ULONG kTextColour = 0xFFFFFFFF;
const LONG kTextAlpha = 0x55;
const LONG kMostShown = 64;
const LONG kImageSide = 256; // the cells share this width
const LONG kChunkPixels = 256;

struct DragLayout {
    LONG n, columns, cell, rows, cellHeight, width, height;
};

// The grid for n selected tiles of a tile box of boxWidth x boxHeight. A cell grows to twice a
// small tile's larger side, but never past its share of the image's width: a tile that is
// narrow and very tall would otherwise ask for a bitmap many times the screen's size.
DragLayout dragLayout(LONG n, LONG boxWidth, LONG boxHeight, LONG fontHeight)
{
    DragLayout l = {};
    l.n = n;
    LONG shown = n < kMostShown ? n : kMostShown;
    if (n >= kMostShown) {
        l.columns = 8;
        l.cell = 32;
    } else {
        l.columns = (LONG)ceil(sqrt((double)n));
        l.cell = kImageSide / l.columns;
        if (l.cell > 2 * boxWidth || l.cell > 2 * boxHeight) {
            LONG grown = 2 * (boxWidth > boxHeight ? boxWidth : boxHeight);
            l.cell = grown < l.cell ? grown : l.cell;
        }
    }
    l.rows = (LONG)ceilf((float)shown / (float)l.columns);
    l.cellHeight = l.cell * 8 / 10;
    l.width = l.columns * l.cell;
    l.height = l.rows * l.cell * 8 / 10 + fontHeight + 2;
    return l;
}

BOOL isSelected(Object *child)
{
    IPTR selected = 0;
    GetAttr(MUIA_Selected, child, &selected);
    return selected != 0;
}

LONG countSelected(struct List *children)
{
    LONG n = 0;
    APTR state = children->lh_Head;
    while (Object *child = NextObject(&state))
        if (isSelected(child))
            n++;
    return n;
}

struct BitMap *allocDragBitMap(Object *tile, const DragLayout &l)
{
    struct Window *window = _window(tile);
    struct BitMap *screen = window && window->RPort ? window->RPort->BitMap : nullptr;
    if (GetBitMapAttr(screen, BMA_DEPTH) > 23)
        return AllocBitMap((ULONG)l.width, (ULONG)l.height, 32,
            BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES, screen);
    return AllocBitMap((ULONG)l.width, (ULONG)l.height, 32, BMF_CLEAR, nullptr);
}

void drawCells(struct RastPort *rp, struct List *children, const DragLayout &l)
{
    LONG i = 0;
    APTR state = children->lh_Head;
    while (Object *child = NextObject(&state)) {
        if (!isSelected(child))
            continue;
        struct Image *picture = (struct Image *)DoMethod(child, MUIM_Thumbnail_GetScaled,
            (IPTR)(SIPTR)(l.cell - 2), (IPTR)(SIPTR)(l.cellHeight - 2));
        LONG left = (i % l.columns) * l.cell;
        LONG top = (i / l.columns) * l.cell * 8 / 10;
        if (picture) {
            photoBlendImage(rp, left - picture->width / 2 + l.cell / 2,
                top - picture->height / 2 + l.cell * 8 / 20, picture);
            FreeImage(picture);
        } else {
            FillPixelArray(rp, left + 1, top + 1, l.cell - 2, l.cellHeight - 2, kEmptyCell);
        }
        if (++i >= l.columns * l.columns)
            break;
    }
}

// The count line in opaque white; its strip keeps the background's translucency.
void drawCount(struct RastPort *rp, struct TextFont *font, const DragLayout &l)
{
    if (!font)
        return;
    char text[128];
    snprintf(text, sizeof(text), "Dragging %d image%s", (int)l.n, l.n > 1 ? "s" : "");
    SetFont(rp, font);
    SetRPAttrs(
        rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, kTextColour, RPTAG_BgColor, kBackground, TAG_DONE);
    Move(rp, 2, l.height - font->tf_YSize + font->tf_Baseline - 1);
    Text(rp, text, (ULONG)strlen(text));
    for (LONG y = l.height - font->tf_YSize - 1; y <= l.height - 1; y++)
        photoRaiseAlphaRow(rp, y, l.width, kTextAlpha);
}

} // namespace

struct MUI_DragImage *photoCreateDragImage(Object *tile)
{
    Object *parent = (Object *)xget(tile, MUIA_Parent);
    struct List *children = parent ? (struct List *)xget(parent, MUIA_Group_ChildList) : nullptr;
    if (!children)
        return nullptr;
    // Without a selected tile there is no grid to lay out (it would have no columns).
    LONG n = countSelected(children);
    if (n == 0)
        return nullptr;
    struct TextFont *font = _font(tile);
    DragLayout l = dragLayout(n, _width(tile), _height(tile), font ? font->tf_YSize : 0);
    struct MUI_DragImage *di = (struct MUI_DragImage *)calloc(1, sizeof(struct MUI_DragImage));
    if (!di)
        return nullptr;
    di->bm = allocDragBitMap(tile, l);
    if (!di->bm) {
        free(di);
        return nullptr;
    }
    di->width = (WORD)l.width;
    di->height = (WORD)l.height;
    di->touchx = (WORD)(l.width / 2);
    di->touchy = (WORD)(l.height / 2);
    di->flags = MUIF_DRAGIMAGE_SOURCEALPHA;
    di->mask = nullptr;

    struct RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = di->bm;
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, kBackground, TAG_DONE);
    RectFill(&rp, 0, 0, l.width - 1, l.height - 1);
    drawCells(&rp, children, l);
    drawCount(&rp, font, l);
    return di;
}

void photoDeleteDragImage(struct MUI_DragImage *di)
{
    if (!di)
        return;
    FreeBitMap(di->bm);
    free(di);
}

LONG photoBlend(LONG a, LONG b, LONG weight)
{
    return a + (((b - a) * weight) >> 8);
}

// Row by row through a small buffer on the stack, a chunk at a time.
void photoBlendRow(struct RastPort *rp, const UBYTE *pixels, LONG x, LONG y, LONG count)
{
    UBYTE row[kChunkPixels * 4];
    for (LONG done = 0; done < count; done += kChunkPixels) {
        LONG n = count - done < kChunkPixels ? count - done : kChunkPixels;
        memset(row, 0, (size_t)n * 4);
        ReadPixelArray(row, 0, 0, 0, rp, x + done, y, n, 1, RECTFMT_RGBA);
        const UBYTE *src = pixels + (size_t)done * 4;
        for (LONG i = 0; i < n; i++) {
            UBYTE *d = row + i * 4;
            const UBYTE *s = src + i * 4; // A, R, G, B
            LONG alpha = s[0];
            d[0] = (UBYTE)photoBlend(d[0], s[1], alpha);
            d[1] = (UBYTE)photoBlend(d[1], s[2], alpha);
            d[2] = (UBYTE)photoBlend(d[2], s[3], alpha);
            d[3] = d[3] > alpha ? d[3] : (UBYTE)alpha;
        }
        WritePixelArray(row, 0, 0, 0, rp, x + done, y, n, 1, RECTFMT_RGBA);
    }
}

void photoBlendImage(struct RastPort *rp, LONG x, LONG y, const struct Image *image)
{
    for (LONG r = 0; r < image->height; r++)
        photoBlendRow(
            rp, image->data + (size_t)r * (size_t)image->width * 4, x, y + r, image->width);
}

void photoRaiseAlphaRow(struct RastPort *rp, LONG y, LONG count, LONG alpha)
{
    UBYTE row[kChunkPixels * 4];
    for (LONG done = 0; done < count; done += kChunkPixels) {
        LONG n = count - done < kChunkPixels ? count - done : kChunkPixels;
        memset(row, 0, (size_t)n * 4);
        ReadPixelArray(row, 0, 0, 0, rp, done, y, n, 1, RECTFMT_RGBA);
        for (LONG i = 0; i < n; i++) {
            UBYTE *d = row + i * 4;
            d[3] = d[0] > alpha ? d[0] : (UBYTE)alpha;
        }
        WritePixelArray(row, 0, 0, 0, rp, done, y, n, 1, RECTFMT_RGBA);
    }
}
