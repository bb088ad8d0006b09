// The fast scalers: ResizeImage, ResizeImageInPlace and ResizeImageToFormat. They step through
// the source in 16.16 fixed point, either taking the nearest pixel or blending the four
// neighbours. The steps use width - 1 and height - 1, so the integer position never passes the
// second-last pixel and the right and lower neighbours exist; for a source 1 pixel wide or high
// there is no such neighbour and the edge pixel is taken again.
//
// Positions are kept in 64 bits: for sources up to 32768 pixels they are exactly the 32-bit
// values, and wider sources do not overflow.
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"

namespace {

enum { YUV_ROW_BYTES = 2048 };

struct Steps {
    QUAD x, y; // 16.16
};

Steps stepsFor(const struct Image *src, LONG nw, LONG nh)
{
    Steps s;
    s.x = ((QUAD)(src->width - 1) << 16) / nw;
    s.y = ((QUAD)(src->height - 1) << 16) / nh;
    return s;
}

// The neighbour after index, or index itself at the last one.
inline LONG nextIndex(LONG index, LONG length)
{
    return index + 1 < length ? index + 1 : index;
}

// 16-bit weights of the 3-byte blend; wBR takes the rest, so even an exact position gives the
// lower-right neighbour a trace (65534 / 2).
struct Weights {
    ULONG tl, tr, bl, br;
};

inline Weights blendWeights(ULONG fx, ULONG fy, int shift, ULONG total)
{
    Weights w;
    w.tl = ((0xFFFF - fx) * (0xFFFF - fy)) >> shift;
    w.tr = (fx * (0xFFFF - fy)) >> shift;
    w.bl = ((0xFFFF - fx) * fy) >> shift;
    w.br = total - w.tl - w.tr - w.bl;
    return w;
}

inline ULONG loadWord(const UBYTE *p)
{
    ULONG v;
    memcpy(&v, p, 4);
    return v;
}

// The 4-byte blend with 7-bit weights, two bytes per multiplication (masked lanes); each byte is
// its weighted sum divided by 128, truncated.
inline ULONG blendWords(ULONG tl, ULONG tr, ULONG bl, ULONG br, const Weights &w)
{
    const ULONG odd = 0x00FF00FF, even = 0xFF00FF00;
    ULONG lo = (tl & odd) * w.tl + (tr & odd) * w.tr + (bl & odd) * w.bl + (br & odd) * w.br;
    ULONG hi = ((tl & even) >> 8) * w.tl + ((tr & even) >> 8) * w.tr + ((bl & even) >> 8) * w.bl
        + ((br & even) >> 8) * w.br;
    return ((lo >> 7) & odd) | ((hi << 1) & even);
}

// Blends destination row y of 4-byte pixels from the two source rows top and bottom.
void blendRow32(
    const UBYTE *top, const UBYTE *bottom, UBYTE *out, LONG sw, LONG nw, QUAD xStep, ULONG fy)
{
    QUAD xPos = 0;
    for (LONG x = 0; x < nw; x++, xPos += xStep, out += 4) {
        LONG xi = (LONG)(xPos >> 16), xn = nextIndex(xi, sw);
        Weights w = blendWeights((ULONG)(xPos & 0xFFFF), fy, 25, 128);
        ULONG v = blendWords(loadWord(top + (IPTR)xi * 4), loadWord(top + (IPTR)xn * 4),
            loadWord(bottom + (IPTR)xi * 4), loadWord(bottom + (IPTR)xn * 4), w);
        memcpy(out, &v, 4);
    }
}

void blend24(const struct Image *src, struct Image *dst, Steps s)
{
    LONG sw = src->width, sh = src->height;
    UBYTE *out = dst->data;
    QUAD yPos = 0;
    for (LONG y = 0; y < dst->height; y++, yPos += s.y) {
        LONG yi = (LONG)(yPos >> 16);
        const UBYTE *top = src->data + (IPTR)yi * sw * 3;
        const UBYTE *bottom = src->data + (IPTR)nextIndex(yi, sh) * sw * 3;
        ULONG fy = (ULONG)(yPos & 0xFFFF);
        QUAD xPos = 0;
        for (LONG x = 0; x < dst->width; x++, xPos += s.x, out += 3) {
            LONG xi = (LONG)(xPos >> 16), xn = nextIndex(xi, sw);
            Weights w = blendWeights((ULONG)(xPos & 0xFFFF), fy, 16, 0x10000);
            const UBYTE *tl = top + (IPTR)xi * 3, *tr = top + (IPTR)xn * 3;
            const UBYTE *bl = bottom + (IPTR)xi * 3, *br = bottom + (IPTR)xn * 3;
            for (int c = 0; c < 3; c++)
                out[c] = (UBYTE)((tl[c] * w.tl + tr[c] * w.tr + bl[c] * w.bl + br[c] * w.br) >> 16);
        }
    }
}

void blend32(const struct Image *src, struct Image *dst, Steps s)
{
    LONG sw = src->width, sh = src->height;
    QUAD yPos = 0;
    for (LONG y = 0; y < dst->height; y++, yPos += s.y) {
        LONG yi = (LONG)(yPos >> 16);
        blendRow32(src->data + (IPTR)yi * sw * 4, src->data + (IPTR)nextIndex(yi, sh) * sw * 4,
            dst->data + (IPTR)y * dst->width * 4, sw, dst->width, s.x, (ULONG)(yPos & 0xFFFF));
    }
}

void nearest(const struct Image *src, struct Image *dst, Steps s, LONG bpp)
{
    UBYTE *out = dst->data;
    QUAD yPos = 0;
    for (LONG y = 0; y < dst->height; y++, yPos += s.y) {
        const UBYTE *row = src->data + (IPTR)(yPos >> 16) * src->width * bpp;
        QUAD xPos = 0;
        for (LONG x = 0; x < dst->width; x++, xPos += s.x, out += bpp)
            memcpy(out, row + (IPTR)(xPos >> 16) * bpp, (size_t)bpp);
    }
}

// Each source row is decoded once, and a destination row that samples the same source row as
// the one before is copied instead of computed.
void nearestYUV(const struct Image *src, struct Image *dst, Steps s)
{
    LONG sw = src->width, nw = dst->width;
    if (3 * (QUAD)sw > YUV_ROW_BYTES || 3 * (QUAD)nw > YUV_ROW_BYTES) {
        kprintf("[System:Resize]: Too wide (%d->%d) image for optimized YUV resizing\n", (int)sw,
            (int)nw);
        return;
    }
    // Cleared: a row of width 1 has no complete pair to decode.
    UBYTE decoded[YUV_ROW_BYTES] = {0};
    UBYTE scaled[YUV_ROW_BYTES];
    LONG lastRow = -1;
    QUAD yPos = 0;
    for (LONG y = 0; y < dst->height; y++, yPos += s.y) {
        LONG yi = (LONG)(yPos >> 16);
        UBYTE *out = dst->data + (IPTR)y * nw * 2;
        if (yi == lastRow) {
            memcpy(out, out - (IPTR)nw * 2, (size_t)nw * 2);
            continue;
        }
        ConvertYUV422ToRGB24(src->data + (IPTR)yi * sw * 2, decoded, sw, 1);
        QUAD xPos = 0;
        for (LONG x = 0; x < nw; x++, xPos += s.x)
            memcpy(scaled + x * 3, decoded + (IPTR)(xPos >> 16) * 3, 3);
        ConvertRGB24ToYUV422(scaled, out, nw, 1);
        lastRow = yi;
    }
}

// Any other format, pixel by pixel; note the plain x * sw / nw mapping.
void generic(const struct Image *src, struct Image *dst)
{
    kprintf("[System:Resize]: Unoptimized scaling routine used\n");
    struct Image *from = (struct Image *)src; // GetPixel only reads
    for (LONG y = 0; y < dst->height; y++) {
        LONG sy = (LONG)((QUAD)y * src->height / dst->height);
        for (LONG x = 0; x < dst->width; x++) {
            int a = 0, r = 0, g = 0, b = 0;
            GetPixel(from, (LONG)((QUAD)x * src->width / dst->width), sy, &a, &r, &g, &b);
            SetPixel(dst, x, y, a, r, g, b);
        }
    }
}

} // namespace

struct Image *ResizeImage(const struct Image *image, LONG newWidth, LONG newHeight, LONG bilinear)
{
    if (!image || newWidth < 1 || newHeight < 1)
        return nullptr;
    ULONG format = image->format;
    bool rgb24 = format == PIXFMT_RGB24;
    bool word32 = format == PIXFMT_RGBA32 || format == PIXFMT_ARGB32;
    bool yuv = format == PIXFMT_YUV422 && !bilinear;
    // The YUV and pixel-by-pixel paths may leave pixels unwritten (too wide a row, odd widths,
    // formats without pixel access): those stay zero rather than undefined.
    struct Image *dst = NewImage(newWidth, newHeight, format, !(rgb24 || word32));
    if (!dst)
        return nullptr;
    Steps s = stepsFor(image, newWidth, newHeight);
    if (rgb24 && bilinear)
        blend24(image, dst, s);
    else if (rgb24)
        nearest(image, dst, s, 3);
    else if (word32 && bilinear)
        blend32(image, dst, s);
    else if (word32)
        nearest(image, dst, s, 4);
    else if (yuv)
        nearestYUV(image, dst, s);
    else
        generic(image, dst);
    return dst;
}

void ResizeImageInPlace(struct Image *image, LONG newWidth, LONG newHeight, LONG bilinear)
{
    struct Image *resized = ResizeImage(image, newWidth, newHeight, bilinear);
    if (!resized)
        return;
    FreeMemory(image->data);
    image->data = resized->data;
    image->width = resized->width;
    image->height = resized->height;
    FreeMemory(resized); // the record only; its pixels now belong to image
}

struct Image *ResizeImageToFormat(
    const struct Image *image, LONG newWidth, LONG newHeight, ULONG format)
{
    if (!image || newWidth < 1 || newHeight < 1)
        return nullptr;
    // Conversions that ConvertPixels does not know leave pixels unwritten: those stay zero.
    bool converts = format == PIXFMT_RGB24 || format == PIXFMT_ARGB32;
    struct Image *dst = NewImage(newWidth, newHeight, format, !converts);
    if (!dst)
        return nullptr;
    LONG sw = image->width, sh = image->height;
    // Two converted source rows and one blended row, all ARGB32; cleared for the same reason.
    UBYTE *work = (UBYTE *)calloc(1, (size_t)newWidth * 4 + (size_t)sw * 8);
    if (!work) {
        FreeImage(dst);
        return nullptr;
    }
    UBYTE *top = work, *bottom = work + (size_t)sw * 4, *blended = work + (size_t)sw * 8;
    ULONG srcBpp = GetBytesPerPixel(image), dstBpp = GetBytesPerPixel(dst);
    Steps s = stepsFor(image, newWidth, newHeight);
    QUAD yPos = 0;
    for (LONG y = 0; y < newHeight; y++, yPos += s.y) {
        LONG yi = (LONG)(yPos >> 16);
        const UBYTE *rows = image->data + (IPTR)yi * sw * srcBpp;
        ConvertPixels(rows, image->format, top, PIXFMT_ARGB32, sw, 1);
        ConvertPixels(image->data + (IPTR)nextIndex(yi, sh) * sw * srcBpp, image->format, bottom,
            PIXFMT_ARGB32, sw, 1);
        blendRow32(top, bottom, blended, sw, newWidth, s.x, (ULONG)(yPos & 0xFFFF));
        ConvertPixels(
            blended, PIXFMT_ARGB32, dst->data + (IPTR)y * newWidth * dstBpp, format, newWidth, 1);
    }
    free(work);
    return dst;
}
