// Packed YUV 4:2:2 (Y0, U, Y1, V per pixel pair) to and from RGB, in the thumbnails' own form
// (Y without offset) and in BT.601 studio range. floor() of the formulas is an arithmetic shift.
#include "imagelib/internal.h"

UBYTE ClipTable[CLIP_TABLE_SIZE];

namespace {

inline UBYTE clip(int x)
{
    return ClipTable[x + CLIP_TABLE_OFFSET];
}

// Encoders: U and V come from the first pixel of each pair; an odd width leaves the last two
// bytes of each destination row unwritten.
template <bool Studio> void encodeRows(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return;
    LONG pairs = width / 2;
    for (LONG y = 0; y < height; y++) {
        const UBYTE *s = src + (size_t)y * (size_t)width * 3;
        UBYTE *d = dst + (size_t)y * (size_t)width * 2;
        for (LONG i = 0; i < pairs; i++, s += 6, d += 4) {
            int r0 = s[0], g0 = s[1], b0 = s[2];
            int r1 = s[3], g1 = s[4], b1 = s[5];
            int y0, y1, u;
            if (Studio) {
                y0 = ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16;
                y1 = ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16;
                u = ((112 * b0 - 38 * r0 - 74 * g0 + 128) >> 8) + 128;
            } else {
                y0 = (66 * r0 + 129 * g0 + 25 * b0) >> 8;
                y1 = (66 * r1 + 129 * g1 + 25 * b1) >> 8;
                u = ((112 * b0 - 38 * r0 - 74 * g0) >> 8) + 128;
            }
            int v = ((112 * r0 - 94 * g0 - 18 * b0 + 128) >> 8) + 128;
            d[0] = (UBYTE)y0;
            d[1] = (UBYTE)u;
            d[2] = (UBYTE)y1;
            d[3] = (UBYTE)v;
        }
    }
}

// Decoders write 3 (RGB24) or 4 (ARGB32, alpha 255 first) bytes per pixel. With an odd width
// above 1 the last pixel of each row repeats the one before it; a width of 1 has no pair and
// writes nothing.
template <bool Studio, int Bytes>
void decodeRows(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    if (width <= 1 || height <= 0)
        return;
    LONG pairs = width / 2;
    // Studio form rounds; the thumbnail form does not.
    const int round = Studio ? 128 : 0;
    const int offset = Studio ? 16 : 0;
    for (LONG row = 0; row < height; row++) {
        const UBYTE *s = src + (size_t)row * (size_t)width * 2;
        UBYTE *d = dst + (size_t)row * (size_t)width * Bytes;
        for (LONG i = 0; i < pairs; i++, s += 4) {
            int u = s[1] - 128, v = s[3] - 128;
            int luma[2] = {s[0] - offset, s[2] - offset};
            for (int k = 0; k < 2; k++, d += Bytes) {
                int y = 298 * luma[k];
                UBYTE *p = d;
                if (Bytes == 4)
                    *p++ = 255;
                p[0] = clip((y + 409 * v + round) >> 8);
                p[1] = clip((y - 100 * u - 200 * v + round) >> 8);
                p[2] = clip((y + 516 * u + round) >> 8);
            }
        }
        if (width & 1) {
            for (int k = 0; k < Bytes; k++)
                d[k] = d[k - Bytes];
        }
    }
}

} // namespace

void BuildClipTable(void)
{
    for (int i = 0; i < CLIP_TABLE_SIZE; i++) {
        int v = i - CLIP_TABLE_OFFSET;
        ClipTable[i] = (UBYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void ConvertRGB24ToYUV422(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    encodeRows<false>(src, dst, width, height);
}

void ConvertRGB24ToYUV422Studio(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    encodeRows<true>(src, dst, width, height);
}

void ConvertYUV422ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    decodeRows<false, 3>(src, dst, width, height);
}

void ConvertYUV422ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    decodeRows<false, 4>(src, dst, width, height);
}

void ConvertYUV422ToRGB24Studio(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    decodeRows<true, 3>(src, dst, width, height);
}
