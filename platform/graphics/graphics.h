// graphics: 32-bit ARGB bitmaps in memory, rastports (pens and direct colours, draw modes, font,
// pen position, clip region), rectangles, regions and text in FreeType fonts found through
// fontconfig. The pixel-array calls of cybergraphics are in cybergraphics.h.
//
// Every bitmap holds 32-bit pixels 0xAARRGGBB, whatever depth it was asked for. Coordinates are
// signed 32-bit; every drawing call is clipped to the bitmap and to the rastport's clip region.
// A rastport, a bitmap or a region belongs to one task at a time; fonts may be shared.
#pragma once

#include "platform/exec/exec.h"
#include "platform/utility/tagitem.h"

// ---- Rectangles and regions ----------------------------------------------------------------

// Inclusive on all four sides: a rectangle of one pixel has MinX == MaxX.
struct Rectangle {
    LONG MinX, MinY, MaxX, MaxY;
};

// A set of pixels kept as disjoint rectangles. Opaque; made with NewRegion.
struct Region;

struct Region *NewRegion(void);            // empty; NULL when memory is short
void DisposeRegion(struct Region *region); // NULL is allowed
// Adds the rectangle's pixels; FALSE when memory is short.
BOOL OrRectRegion(struct Region *region, const struct Rectangle *rect);
// Keeps only the pixels inside the rectangle.
void AndRectRegion(struct Region *region, const struct Rectangle *rect);
// Takes the rectangle's pixels out; FALSE when memory is short.
BOOL ClearRectRegion(struct Region *region, const struct Rectangle *rect);
// dest becomes dest ∩ source, or dest ∪ source; FALSE when memory is short.
BOOL AndRegionRegion(const struct Region *source, struct Region *dest);
BOOL OrRegionRegion(const struct Region *source, struct Region *dest);
void ClearRegion(struct Region *region); // makes it empty
// The bounding box; FALSE (and bounds untouched) for an empty region.
BOOL RegionBounds(const struct Region *region, struct Rectangle *bounds);
// The number of disjoint rectangles and the i-th of them (FALSE past the end).
ULONG RegionRectangleCount(const struct Region *region);
BOOL RegionRectangle(const struct Region *region, ULONG index, struct Rectangle *rect);
// TRUE when the pixel belongs to the region.
BOOL PointInRegion(const struct Region *region, LONG x, LONG y);

// ---- Bitmaps -------------------------------------------------------------------------------

enum : ULONG {
    BMF_CLEAR = 1u << 0,
    BMF_DISPLAYABLE = 1u << 1,
    BMF_INTERLEAVED = 1u << 2,
    BMF_STANDARD = 1u << 3,
    BMF_MINPLANES = 1u << 4
};

enum : ULONG { BMA_HEIGHT = 0, BMA_DEPTH = 4, BMA_WIDTH = 8, BMA_FLAGS = 12 };

struct BitMap {
    ULONG bm_Width;
    ULONG bm_Height;
    ULONG bm_BytesPerRow;
    UBYTE bm_Depth; // always 32
    UBYTE bm_Flags;
    UWORD bm_Pad;
    ULONG *bm_Pixels; // rows of 0xAARRGGBB words, bm_BytesPerRow bytes apart
};

// A bitmap of width x height pixels, cleared to 0 (transparent black). The depth and the friend
// bitmap are accepted: every bitmap here has 32-bit pixels. NULL for a zero or too large size or
// when memory is short. Any task.
struct BitMap *AllocBitMap(
    ULONG width, ULONG height, ULONG depth, ULONG flags, const struct BitMap *friendBitMap);
void FreeBitMap(struct BitMap *bitmap); // NULL is allowed
// BMA_WIDTH, BMA_HEIGHT, BMA_DEPTH (32) or BMA_FLAGS; 0 for others or a NULL bitmap.
ULONG GetBitMapAttr(const struct BitMap *bitmap, ULONG attribute);

// ---- Fonts ---------------------------------------------------------------------------------

enum : UBYTE { FS_NORMAL = 0, FSF_UNDERLINED = 1u << 0, FSF_BOLD = 1u << 1, FSF_ITALIC = 1u << 2 };

// ta_Name is a fontconfig family ("DejaVu Sans", "DejaVu Sans Mono"); NULL takes the default
// family (KORVANEST_FONT, else DejaVu Sans). ta_YSize is the pixel size of the em square.
struct TextAttr {
    CONST_STRPTR ta_Name;
    UWORD ta_YSize;
    UBYTE ta_Style;
    UBYTE ta_Flags;
};

struct FontPrivate;

// tf_YSize is the height of a line (ascent plus descent), tf_Baseline the distance from a
// line's top to its baseline; tf_XSize a typical character width.
struct TextFont {
    UWORD tf_YSize;
    UBYTE tf_Style;
    UBYTE tf_Flags;
    UWORD tf_XSize;
    UWORD tf_Baseline;
    UWORD tf_Accessors;
    struct FontPrivate *tf_Private;
};

// A font, anti-aliased, shared between all who open the same family and size; NULL when no font
// file can be loaded. Each OpenFont needs a CloseFont. Any task.
struct TextFont *OpenFont(const struct TextAttr *textAttr);
void CloseFont(struct TextFont *font); // NULL is allowed
// The family used when a TextAttr names none.
CONST_STRPTR DefaultFontFamily(void);

// Where text lies relative to the pen position (baseline at y 0).
struct TextExtent {
    UWORD te_Width;  // advance of the whole text
    UWORD te_Height; // the font's line height
    struct Rectangle te_Extent;
};

// ---- Rastports -----------------------------------------------------------------------------

enum : UBYTE {
    JAM1 = 0,       // draw the foreground only
    JAM2 = 1,       // foreground and background (text cells are filled)
    COMPLEMENT = 2, // invert the colour of the pixels drawn
    INVERSVID = 4
};

struct RastPort {
    struct BitMap *BitMap;
    struct TextFont *Font;
    LONG FgPen, BgPen; // pens of the screen palette, used while PenMode is TRUE
    UBYTE DrawMode;
    UBYTE PenMode;   // TRUE: colours come from the pens; FALSE: FgColor and BgColor
    UBYTE AlgoStyle; // FSF_ soft style of Text
    UBYTE Pad;
    ULONG FgColor, BgColor;    // 0xAARRGGBB
    LONG cp_x, cp_y;           // pen position; Text draws with its baseline at cp_y
    struct Region *ClipRegion; // NULL: only the bitmap's bounds clip
};

// Resets a rastport: no bitmap and no font, pens 1 on 0, JAM2, pen mode on, no clip region.
void InitRastPort(struct RastPort *rp);

// The screen palette of pens. Pens 0..255; the lowest are the GUI's (set by MUI). Any task.
ULONG GetPenColor(LONG pen);
void SetPenColor(LONG pen, ULONG argb);

void SetAPen(struct RastPort *rp, LONG pen); // also turns pen mode on
void SetBPen(struct RastPort *rp, LONG pen);
void SetDrMd(struct RastPort *rp, UBYTE mode);
void SetFont(struct RastPort *rp, struct TextFont *font); // the caller keeps the font open
void SetSoftStyle(struct RastPort *rp, UBYTE style, UBYTE enable);
void Move(struct RastPort *rp, LONG x, LONG y);

// Tags of SetRPAttrs.
enum : Tag {
    RPTAG_Font = 0x84500001,    // struct TextFont *
    RPTAG_APen = 0x84500002,    // pen
    RPTAG_BPen = 0x84500003,    // pen
    RPTAG_DrMd = 0x84500004,    // draw mode
    RPTAG_PenMode = 0x84500005, // BOOL
    RPTAG_FgColor = 0x84500006, // 0xAARRGGBB, used while pen mode is off
    RPTAG_BgColor = 0x84500007  // 0xAARRGGBB, used while pen mode is off
};
void SetRPAttrsA(struct RastPort *rp, const struct TagItem *tags);
template <typename... Args> void SetRPAttrs(struct RastPort *rp, Args... args)
{
    KORVANEST_TAG_ARRAY(tags, args)
    SetRPAttrsA(rp, (const struct TagItem *)tags);
}

// The colours the rastport draws with now (from the pens or the direct colours).
ULONG RastPortFgColor(const struct RastPort *rp);
ULONG RastPortBgColor(const struct RastPort *rp);

// Fills the inclusive rectangle with the foreground colour (written as it is, alpha included),
// or inverts it in COMPLEMENT mode. Nothing for an empty rectangle.
void RectFill(struct RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax);
// One pixel in the foreground colour; ReadPixel answers 0 outside the bitmap.
void WritePixel(struct RastPort *rp, LONG x, LONG y);
ULONG ReadPixel(struct RastPort *rp, LONG x, LONG y);
// The pens of width pixels of row y from x on, one byte each into array: the low byte of each
// pixel word, where the bitmaps of pictures with colour registers keep their pens. Ignores the
// clip region; pixels outside the bitmap leave their bytes untouched. tempRP is the scratch
// rastport the call is given; nothing here needs it. Answers the number of pens read.
LONG ReadPixelLine8(
    struct RastPort *rp, LONG x, LONG y, ULONG width, UBYTE *array, struct RastPort *tempRP);

// Makes the region the rastport's clip region and answers the one it had. The rastport does not
// own regions.
struct Region *InstallClipRegion(struct RastPort *rp, struct Region *region);

// Draws count bytes of text at the pen position (baseline at cp_y) and moves the pen to its end.
// Text is UTF-8 when the bytes are valid UTF-8, else ISO-8859-1. In JAM2 the text's cell is
// filled with the background colour first; glyphs are blended by their coverage.
void Text(struct RastPort *rp, CONST_STRPTR string, ULONG count);
// The advance of the text in the rastport's font and soft style; 0 without a font.
LONG TextLength(struct RastPort *rp, CONST_STRPTR string, ULONG count);
void TextExtent(struct RastPort *rp, CONST_STRPTR string, LONG count, struct TextExtent *extent);
