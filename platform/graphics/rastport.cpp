// Rastports: pens, colours, draw modes, rectangles and single pixels, the clip region.
#include <atomic>

#include "platform/graphics/drawing.h"

namespace {

// The screen palette. The GUI's pens live at the bottom; MUI sets them when it starts. Words
// are atomic so that any task may read a pen while the GUI task sets one.
std::atomic<ULONG> g_palette[256] = {};

// The single static instance fills the palette before main. Static constructors in other source
// files have no fixed order against it, so one that reads a pen may still see 0.
struct PaletteDefaults {
    PaletteDefaults()
    {
        // Starts as a grey ramp, where pen 128 is 0xFF808080; the first four entries are then
        // overwritten.
        for (int i = 0; i < 256; i++)
            g_palette[i] = 0xFF000000u | (ULONG)(i * 0x010101);
        g_palette[0] = 0xFFC8C8C8u;
        g_palette[1] = 0xFF000000u;
        g_palette[2] = 0xFFFFFFFFu;
        g_palette[3] = 0xFF5A7FB4u;
    }
} g_paletteDefaults;

} // namespace

ULONG GetPenColor(LONG pen)
{
    // The mask keeps the index inside the table by wrapping: pen 256 reads entry 0 and pen -1
    // reads entry 255. Relaxed order keeps each word whole but says nothing about the order in
    // which other tasks see several pens change.
    return g_palette[pen & 0xFF].load(std::memory_order_relaxed);
}

void SetPenColor(LONG pen, ULONG argb)
{
    g_palette[pen & 0xFF].store(argb, std::memory_order_relaxed);
}

// The whole record is reset first, so bitmap, font and clip region have to be set after this call,
// and pointers held before are dropped without being freed.
void InitRastPort(struct RastPort *rp)
{
    if (!rp)
        return;
    *rp = {};
    rp->FgPen = 1;
    rp->BgPen = 0;
    rp->DrawMode = JAM2;
    rp->PenMode = TRUE;
    // These two take effect once PenMode is FALSE. With the default palette the background then
    // changes from pen 0's 0xFFC8C8C8 to white.
    rp->FgColor = 0xFF000000u;
    rp->BgColor = 0xFFFFFFFFu;
}

void SetAPen(struct RastPort *rp, LONG pen)
{
    if (!rp)
        return;
    rp->FgPen = pen;
    // Choosing a foreground pen also leaves direct-colour mode, for the background too. SetBPen
    // does not do this, so in direct-colour mode its pen stays unseen until PenMode is TRUE again.
    rp->PenMode = TRUE;
}

void SetBPen(struct RastPort *rp, LONG pen)
{
    if (rp)
        rp->BgPen = pen;
}

void SetDrMd(struct RastPort *rp, UBYTE mode)
{
    if (rp)
        rp->DrawMode = mode;
}

void SetFont(struct RastPort *rp, struct TextFont *font)
{
    if (rp && font)
        rp->Font = font;
}

void SetSoftStyle(struct RastPort *rp, UBYTE style, UBYTE enable)
{
    if (!rp)
        return;
    // Only the bits in enable change. With AlgoStyle 3, style 4 and enable 6, bit 1 is cleared,
    // bit 2 is set and bit 0 survives, giving 5.
    rp->AlgoStyle = (UBYTE)((rp->AlgoStyle & ~enable) | (style & enable));
}

void Move(struct RastPort *rp, LONG x, LONG y)
{
    if (!rp)
        return;
    rp->cp_x = x;
    rp->cp_y = y;
}

void SetRPAttrsA(struct RastPort *rp, const struct TagItem *tags)
{
    if (!rp)
        return;
    struct TagItem *state = (struct TagItem *)tags;
    struct TagItem *tag;
    // Tags apply in list order, and that matters: RPTAG_PenMode FALSE followed by RPTAG_APen ends
    // in pen mode, the reverse order in direct-colour mode. The colour tags do not switch the mode
    // themselves.
    while ((tag = NextTagItem(&state)) != nullptr) {
        switch (tag->ti_Tag) {
        case RPTAG_Font:
            SetFont(rp, (struct TextFont *)tag->ti_Data);
            break;
        case RPTAG_APen:
            SetAPen(rp, (LONG)tag->ti_Data);
            break;
        case RPTAG_BPen:
            SetBPen(rp, (LONG)tag->ti_Data);
            break;
        case RPTAG_DrMd:
            SetDrMd(rp, (UBYTE)tag->ti_Data);
            break;
        case RPTAG_PenMode:
            rp->PenMode = tag->ti_Data ? TRUE : FALSE;
            break;
        case RPTAG_FgColor:
            rp->FgColor = (ULONG)tag->ti_Data;
            break;
        case RPTAG_BgColor:
            rp->BgColor = (ULONG)tag->ti_Data;
            break;
        default:
            break;
        }
    }
}

// The pen is looked up at drawing time, so a later SetPenColor affects new drawing without
// touching the rastport. The caller must have checked rp, as RectFill does.
ULONG RastPortFgColor(const struct RastPort *rp)
{
    return rp->PenMode ? GetPenColor(rp->FgPen) : rp->FgColor;
}

ULONG RastPortBgColor(const struct RastPort *rp)
{
    return rp->PenMode ? GetPenColor(rp->BgPen) : rp->BgColor;
}

void RectFill(struct RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax)
{
    if (!rp)
        return;
    ULONG colour = RastPortFgColor(rp);
    bool invert = (rp->DrawMode & COMPLEMENT) != 0;
    forEachClipped(rp, {xMin, yMin, xMax, yMax}, [&](const struct Rectangle &piece) {
        for (LONG y = piece.MinY; y <= piece.MaxY; y++) {
            ULONG *row = bitmapRow(rp->BitMap, y);
            if (invert) {
                // Flips the colour bits and leaves alpha alone: 0xFF5A7FB4 becomes 0xFFA5804B, and
                // a second fill restores it. A pixel must therefore come up in just one piece, or
                // it would be flipped back.
                for (LONG x = piece.MinX; x <= piece.MaxX; x++)
                    row[x] ^= 0x00FFFFFFu;
            } else {
                std::fill(row + piece.MinX, row + piece.MaxX + 1, colour);
            }
        }
    });
}

void WritePixel(struct RastPort *rp, LONG x, LONG y)
{
    RectFill(rp, x, y, x, y);
}

// Ignores the clip region. The 0 for a position outside the bitmap cannot be told from a stored
// pixel of value 0.
ULONG ReadPixel(struct RastPort *rp, LONG x, LONG y)
{
    if (!rp || !rp->BitMap || x < 0 || y < 0 || x >= (LONG)rp->BitMap->bm_Width
        || y >= (LONG)rp->BitMap->bm_Height)
        return 0;
    return bitmapRow(rp->BitMap, y)[x];
}

LONG ReadPixelLine8(
    struct RastPort *rp, LONG x, LONG y, ULONG width, UBYTE *array, struct RastPort *tempRP)
{
    (void)tempRP;
    if (!rp || !rp->BitMap || !array || y < 0 || y >= (LONG)rp->BitMap->bm_Height)
        return 0;
    const ULONG *row = bitmapRow(rp->BitMap, y);
    LONG count = 0;
    for (ULONG i = 0; i < width; i++) {
        LONG px = x + (LONG)i;
        // Skipped columns leave their array entry untouched, and array[i] still belongs to column
        // x + i, so the result is not packed together.
        if (px < 0 || px >= (LONG)rp->BitMap->bm_Width)
            continue;
        array[i] = (UBYTE)(row[px] & 0xFF);
        count++;
    }
    return count;
}

// Only the pointer is exchanged. The region must outlive its time in the rastport, and the caller
// gets the previous one back to reinstall or dispose of.
struct Region *InstallClipRegion(struct RastPort *rp, struct Region *region)
{
    if (!rp)
        return nullptr;
    struct Region *old = rp->ClipRegion;
    rp->ClipRegion = region;
    return old;
}
