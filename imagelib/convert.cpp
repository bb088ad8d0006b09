// Row converters between the pixel formats. Rows have no gaps, so each converter is one loop
// over width x height pixels.
#include <cstring>
#include <immintrin.h>

#include "imagelib/imagelib.h"
#include "imagelib/internal.h"

namespace {

// Counts the pixels for the converters below. A zero or negative dimension gives 0, so their loops
// and copies do nothing. Both factors are widened before multiplying: 50000 x 50000 is
// 2,500,000,000, which would overflow a 32-bit LONG product.
size_t runLength(LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (size_t)width * (size_t)height;
}

// Widens pixels n-1 down to 0, four at a time; the caller has done the pixels above n. Working
// downwards, every store lands at or above every byte still to be read, so src may be the start
// of dst (the in-place case). Each load takes 16 bytes for 12, so pixels n and n+1 must exist.
__attribute__((target("ssse3"))) void expandRGB24ToARGB32Blocks(
    const UBYTE *src, UBYTE *dst, size_t n)
{
    // An index of -1 has its high bit set, so the shuffle writes a zero there. Each group of
    // source bytes r g b thus becomes 0 r g b, and loaded bytes 12 to 15 are not used.
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    // On a little-endian machine the low byte of each 32-bit lane comes first in memory, so 0xFF
    // fills the alpha byte that the shuffle left at zero.
    const __m128i alpha = _mm_set1_epi32(0xFF);
    // i counts the pixels still to do, so the block covers pixels i-4 to i-1. n must be a multiple
    // of 4: a remainder of one to three pixels at the bottom would stay unconverted.
    for (size_t i = n; i >= 4; i -= 4) {
        __m128i rgb = _mm_loadu_si128((const __m128i *)(src + (i - 4) * 3));
        __m128i argb = _mm_or_si128(_mm_shuffle_epi8(rgb, spread), alpha);
        _mm_storeu_si128((__m128i *)(dst + (i - 4) * 4), argb);
    }
}

} // namespace

void CopyRGB24Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    // An empty image skips memcpy altogether, since memcpy requires valid pointers even for a
    // length of zero.
    if (n)
        memcpy(dst, src, n * 3);
}

void CopyARGB32Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    if (n)
        memcpy(dst, src, n * 4);
}

void CopyGrey8Pixels(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    if (n)
        memcpy(dst, src, n);
}

// The source and destination must be separate here. Walking upwards, the write position runs ahead
// of the read position, so a shared buffer would lose pixels before they are read; the in-place
// expanders further down walk the other way.
void ConvertRGB24ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 3, dst += 4) {
        dst[0] = 255;
        dst[1] = src[0];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}

void ConvertRGB24ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void ConvertRGB24ToGrey8(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    // The grey value is the plain mean of the three channels, truncated: 255, 255, 254 sum to 764
    // and give 254. The sum is an int of at most 765, so it cannot overflow a byte before the
    // division.
    for (size_t i = 0; i < n; i++, src += 3)
        dst[i] = (UBYTE)((src[0] + src[1] + src[2]) / 3);
}

void ConvertRGBA32ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    // Alpha is dropped without blending, so a transparent pixel keeps its stored colour.
    for (size_t i = 0; i < n; i++, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

void ConvertRGBA32ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 4, dst += 4) {
        // Alpha moves to the front before the colours are read, so src and dst must not be the
        // same buffer: this store would destroy the red byte that the next line needs.
        dst[0] = src[3];
        dst[1] = src[0];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}

void ConvertRGBA32ToAlpha8(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 4)
        dst[i] = src[3];
}

void ConvertRGBA32ToGrey8(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 4)
        dst[i] = (UBYTE)((src[0] + src[1] + src[2]) / 3);
}

void ConvertARGB32ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 4, dst += 3) {
        dst[0] = src[1];
        dst[1] = src[2];
        dst[2] = src[3];
    }
}

void ConvertARGB32ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, src += 4, dst += 4) {
        dst[0] = src[1];
        dst[1] = src[2];
        dst[2] = src[3];
        dst[3] = src[0];
    }
}

void ConvertXRGB32ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    // The first source byte is ignored and replaced with full opacity; the colour bytes keep their
    // places.
    for (size_t i = 0; i < n; i++, src += 4, dst += 4) {
        dst[0] = 255;
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = src[3];
    }
}

void ConvertGrey8ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, dst += 3)
        dst[0] = dst[1] = dst[2] = src[i];
}

void ConvertGrey8ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, dst += 4) {
        dst[0] = 255;
        dst[1] = dst[2] = dst[3] = src[i];
    }
}

void ConvertAlpha8ToRGB24(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    (void)src; // alpha is dropped: every pixel becomes white
    size_t n = runLength(width, height);
    if (n)
        memset(dst, 255, n * 3);
}

void ConvertAlpha8ToRGBA32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    // The coverage value becomes the alpha of a white pixel, so the shape survives in the alpha
    // channel only.
    for (size_t i = 0; i < n; i++, dst += 4) {
        dst[0] = dst[1] = dst[2] = 255;
        dst[3] = src[i];
    }
}

void ConvertAlpha8ToARGB32(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    for (size_t i = 0; i < n; i++, dst += 4) {
        dst[0] = src[i];
        dst[1] = dst[2] = dst[3] = 255;
    }
}

// The expanders widen pixels that a loader decoded into the front of the final buffer: walking
// from the last pixel to the first, each pixel is read whole before its wider form is written,
// and the write never reaches a pixel still to be read.
void ExpandRGB24ToRGBA32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    // The test compares i before decrementing it, so the body sees the last index down to 0 and an
    // empty image never enters. An unsigned i tested with >= 0 would never end.
    for (size_t i = runLength(width, height); i-- > 0;) {
        // The three bytes go into locals first because at pixel 0 the source and destination start
        // at the same byte when the buffer is shared.
        UBYTE r = src[i * 3], g = src[i * 3 + 1], b = src[i * 3 + 2];
        dst[i * 4] = r;
        dst[i * 4 + 1] = g;
        dst[i * 4 + 2] = b;
        dst[i * 4 + 3] = 255;
    }
}

void ExpandRGB24ToARGB32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    size_t n = runLength(width, height);
    size_t i = n;
    // Six pixels are the least that leave one block of four plus the two pixels above it that the
    // 16-byte load needs. With n = 8 the loop below goes down to i = 4, because 8 + 2 exceeds 8;
    // with n = 10 it stops at i = 8.
    if (HasAltiVec() && n >= 6) {
        // The top pixels one by one, until a whole number of blocks remains whose last load
        // still ends inside the source.
        for (; i % 4 != 0 || i + 2 > n; i--) {
            // i is a count here, so the pixel being widened is i - 1.
            UBYTE r = src[(i - 1) * 3], g = src[(i - 1) * 3 + 1], b = src[(i - 1) * 3 + 2];
            dst[(i - 1) * 4] = 255;
            dst[(i - 1) * 4 + 1] = r;
            dst[(i - 1) * 4 + 2] = g;
            dst[(i - 1) * 4 + 3] = b;
        }
        // i is now a multiple of 4 and at least 4, with two or more source pixels above it, as the
        // block routine requires.
        expandRGB24ToARGB32Blocks(src, dst, i);
        return;
    }
    // Without the block path i still equals n, so this loop handles the whole image.
    for (; i-- > 0;) {
        UBYTE r = src[i * 3], g = src[i * 3 + 1], b = src[i * 3 + 2];
        dst[i * 4] = 255;
        dst[i * 4 + 1] = r;
        dst[i * 4 + 2] = g;
        dst[i * 4 + 3] = b;
    }
}

void ExpandGrey8ToARGB32InPlace(const UBYTE *src, UBYTE *dst, LONG width, LONG height)
{
    for (size_t i = runLength(width, height); i-- > 0;) {
        // The grey byte is saved first: for pixel 0 in a shared buffer, the alpha store overwrites
        // it.
        UBYTE v = src[i];
        dst[i * 4] = 255;
        dst[i * 4 + 1] = dst[i * 4 + 2] = dst[i * 4 + 3] = v;
    }
}

// Picks one converter by format pair and runs it over the whole image. There is no result to
// report an unsupported pair: for one the switch does not list, such as ARGB32 to RGBA32, nothing
// is written to dst.
void ConvertPixels(
    const UBYTE *src, ULONG srcFormat, UBYTE *dst, ULONG dstFormat, LONG width, LONG height)
{
    if (srcFormat == dstFormat) {
        size_t n = runLength(width, height);
        // Equal formats need only a byte copy. A format whose pixel size is reported as 0 gives
        // zero bytes and leaves dst untouched.
        size_t bytes = n * GetFormatBytesPerPixel(srcFormat);
        if (bytes)
            memcpy(dst, src, bytes);
        return;
    }
    PixelRowConverter convert = nullptr;
    switch (srcFormat) {
    case PIXFMT_RGB24:
        if (dstFormat == PIXFMT_RGBA32)
            convert = ConvertRGB24ToRGBA32;
        else if (dstFormat == PIXFMT_ARGB32)
            convert = ConvertRGB24ToARGB32;
        break;
    case PIXFMT_RGBA32:
        if (dstFormat == PIXFMT_RGB24)
            convert = ConvertRGBA32ToRGB24;
        else if (dstFormat == PIXFMT_ARGB32)
            convert = ConvertRGBA32ToARGB32;
        break;
    case PIXFMT_ARGB32:
        if (dstFormat == PIXFMT_RGB24)
            convert = ConvertARGB32ToRGB24;
        break;
    case PIXFMT_YUV422:
        if (dstFormat == PIXFMT_RGB24)
            convert = ConvertYUV422ToRGB24;
        else if (dstFormat == PIXFMT_ARGB32)
            convert = ConvertYUV422ToARGB32;
        break;
    default:
        break;
    }
    if (convert)
        convert(src, dst, width, height);
}
