// cybergraphics pixel arrays: conversions between the memory layouts and the bitmap's ARGB words.
#include "platform/graphics/cybergraphics.h"
#include "platform/graphics/drawing.h"

namespace {

// This is the step between neighbouring pixels in the caller's array, so it must agree with the
// number of bytes loadPixel and storePixel touch for the same format.
ULONG bytesPerPixel(UBYTE format)
{
    switch (format) {
    case RECTFMT_RGB:
        return 3;
    case RECTFMT_GREY8:
        return 1;
    default:
        return 4;
    }
}

// The word is put together byte by byte, so the result does not depend on the machine's byte
// order. Formats without alpha come back opaque.
ULONG loadPixel(const UBYTE *p, UBYTE format)
{
    switch (format) {
    case RECTFMT_RGB:
        return 0xFF000000u | (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
    case RECTFMT_RGBA:
        // Without the cast, p[3] would widen to a signed int, and an alpha of 0x80 or more would
        // overflow it when shifted by 24.
        return (ULONG)p[3] << 24 | (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
    case RECTFMT_ARGB:
        return (ULONG)p[0] << 24 | (ULONG)p[1] << 16 | (ULONG)p[2] << 8 | p[3];
    case RECTFMT_GREY8:
        // The multiplier copies the grey value into red, green and blue: 0x80 becomes 0xFF808080.
        return 0xFF000000u | (ULONG)p[0] * 0x010101u;
    default:
        return 0;
    }
}

// RGB and GREY8 drop the alpha, so a translucent pixel read into them and written back turns
// opaque.
void storePixel(UBYTE *p, ULONG argb, UBYTE format)
{
    UBYTE a = (UBYTE)(argb >> 24), r = (UBYTE)(argb >> 16), g = (UBYTE)(argb >> 8), b = (UBYTE)argb;
    switch (format) {
    case RECTFMT_RGB:
        p[0] = r, p[1] = g, p[2] = b;
        break;
    case RECTFMT_RGBA:
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        break;
    case RECTFMT_ARGB:
        p[0] = a, p[1] = r, p[2] = g, p[3] = b;
        break;
    case RECTFMT_GREY8:
        // A plain average without weights: pure red gives 255 / 3 = 85, while a pixel that is
        // already grey keeps its value.
        p[0] = (UBYTE)(((ULONG)r + g + b) / 3);
        break;
    default:
        break;
    }
}

// "Over" compositing of an ARGB source pixel with an effective alpha 0..255.
ULONG composite(ULONG dst, ULONG src, ULONG alpha)
{
    if (alpha == 0)
        return dst;
    ULONG da = dst >> 24;
    // Adding 127 rounds the division to the nearest value. Alpha 128 over a destination alpha of
    // 128 gives 128 + (128 * 127 + 127) / 255 = 192; over an opaque destination it stays 255.
    ULONG outA = alpha + (da * (255 - alpha) + 127) / 255;
    ULONG out = outA << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        ULONG d = (dst >> shift) & 0xFF;
        ULONG s = (src >> shift) & 0xFF;
        out |= (blendChannel(d, s, alpha) & 0xFF) << shift;
    }
    return out;
}

// Walks the clipped part of a destination block: f(row pointer, x, y, srcCol, srcRow) per span.
template <typename F>
ULONG forEachDestSpan(struct RastPort *rp, LONG destX, LONG destY, LONG width, LONG height, F f)
{
    if (!rp || width <= 0 || height <= 0)
        return 0;
    ULONG count = 0;
    // Both edges are inclusive, hence the - 1: destX 10 with width 5 covers columns 10 to 14.
    struct Rectangle area = {destX, destY, destX + width - 1, destY + height - 1};
    forEachClipped(rp, area, [&](const struct Rectangle &piece) {
        for (LONG y = piece.MinY; y <= piece.MaxY; y++) {
            ULONG *row = bitmapRow(rp->BitMap, y);
            // The last two arguments tell the callback how far clipping moved the start, so the
            // source stays in step: with destX -3 and a piece starting at column 0, it begins at
            // source column 3.
            f(row, piece.MinX, piece.MaxX, piece.MinX - destX, y - destY);
            count += (ULONG)(piece.MaxX - piece.MinX + 1);
        }
    });
    return count;
}

} // namespace

ULONG WritePixelArray(CONST_APTR src, LONG srcX, LONG srcY, ULONG srcMod, struct RastPort *rp,
    LONG destX, LONG destY, LONG width, LONG height, UBYTE srcFormat)
{
    if (!src || srcFormat > RECTFMT_GREY8)
        return 0;
    ULONG bpp = bytesPerPixel(srcFormat);
    const UBYTE *base = (const UBYTE *)src;
    return forEachDestSpan(
        rp, destX, destY, width, height, [&](ULONG *row, LONG x0, LONG x1, LONG col, LONG line) {
            // srcMod is the length of a source row in bytes, not pixels, so rows may carry
            // padding.
            const UBYTE *p = base + (size_t)(srcY + line) * srcMod + (size_t)(srcX + col) * bpp;
            for (LONG x = x0; x <= x1; x++, p += bpp)
                row[x] = loadPixel(p, srcFormat);
        });
}

ULONG WritePixelArrayAlpha(CONST_APTR src, LONG srcX, LONG srcY, ULONG srcMod, struct RastPort *rp,
    LONG destX, LONG destY, LONG width, LONG height, ULONG globalAlpha)
{
    if (!src)
        return 0;
    // The upper 16 bits are enough for 8-bit channels, and the product with an alpha byte then
    // fits in 32 bits.
    ULONG global = globalAlpha >> 16; // 0..0xFFFF
    const UBYTE *base = (const UBYTE *)src;
    return forEachDestSpan(
        rp, destX, destY, width, height, [&](ULONG *row, LONG x0, LONG x1, LONG col, LONG line) {
            const UBYTE *p = base + (size_t)(srcY + line) * srcMod + (size_t)(srcX + col) * 4;
            for (LONG x = x0; x <= x1; x++, p += 4) {
                ULONG argb = loadPixel(p, RECTFMT_ARGB);
                // Scales the pixel's own alpha with rounding: 255 under a global value of 0x8000
                // gives 128, and 0xFFFF leaves the alpha unchanged.
                ULONG alpha = ((argb >> 24) * global + 0x7FFF) / 0xFFFF;
                row[x] = composite(row[x], argb, alpha);
            }
        });
}

// Reading is limited by the bitmap's edges alone; the clip region plays no part. Array positions
// whose source lies outside the bitmap keep their old contents and are not counted.
ULONG ReadPixelArray(APTR dst, LONG dstX, LONG dstY, ULONG dstMod, struct RastPort *rp, LONG srcX,
    LONG srcY, LONG width, LONG height, UBYTE dstFormat)
{
    if (!dst || !rp || !rp->BitMap || !rp->BitMap->bm_Pixels || width <= 0 || height <= 0
        || dstFormat > RECTFMT_GREY8)
        return 0;
    ULONG bpp = bytesPerPixel(dstFormat);
    UBYTE *base = (UBYTE *)dst;
    struct BitMap *bm = rp->BitMap;
    struct Rectangle area = rectIntersect({srcX, srcY, srcX + width - 1, srcY + height - 1},
        {0, 0, (LONG)bm->bm_Width - 1, (LONG)bm->bm_Height - 1});
    if (rectEmpty(area))
        return 0;
    ULONG count = 0;
    for (LONG y = area.MinY; y <= area.MaxY; y++) {
        const ULONG *row = bitmapRow(bm, y);
        // Offsets are taken from the requested corner, not the clipped one: with srcX -2 the first
        // pixel read is column 0, and it lands at dstX + 2.
        UBYTE *p
            = base + (size_t)(dstY + y - srcY) * dstMod + (size_t)(dstX + area.MinX - srcX) * bpp;
        for (LONG x = area.MinX; x <= area.MaxX; x++, p += bpp)
            storePixel(p, row[x], dstFormat);
        count += (ULONG)(area.MaxX - area.MinX + 1);
    }
    return count;
}

ULONG FillPixelArray(struct RastPort *rp, LONG x, LONG y, LONG width, LONG height, ULONG argb)
{
    // Replaces the pixels including their alpha, without blending, and ignores pens and draw mode.
    // The + 1 is there because std::fill stops before its end pointer.
    return forEachDestSpan(rp, x, y, width, height,
        [&](ULONG *row, LONG x0, LONG x1, LONG, LONG) { std::fill(row + x0, row + x1 + 1, argb); });
}
