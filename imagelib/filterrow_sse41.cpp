// The SSE4.1 row filters. FilterRow32SSE41 takes the taps of a list two at a time: their two
// 8-byte entries are one aligned 16-byte load, the two pixels' bytes are interleaved into 16-bit
// lanes, and one multiply-add of signed 16-bit lanes (pmaddwd) adds both taps to the four 32-bit
// channel sums. FilterRowsPackedSSE41 loads 4 adjacent pixels at once from a packed window, and
// filters four rows per pass over the weights. FilterRowsVerticalSSE41 widens 16 bytes of two
// tapped rows at a time and adds both taps with one multiply-add per 4 bytes. Integer sums do not
// depend on their order, so the bytes equal the scalar filters'. Only these functions carry the
// target attribute: the rest of the build stays baseline x86-64.
#include <cstring>
#include <immintrin.h>

#include "imagelib/resampling.h"

#define SSE41 __attribute__((target("sse4.1")))

namespace {

SSE41 inline __m128i loadPixel(const UBYTE *src, LONG index)
{
    int word;
    memcpy(&word, src + (IPTR)index * 4, 4);
    return _mm_cvtsi32_si128(word);
}

// Sums limited to 0 .. 255 x 16384, shifted down, the low byte of each lane packed in order.
SSE41 inline int finish(__m128i sum)
{
    const __m128i pack = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    sum = _mm_min_epi32(_mm_max_epi32(sum, _mm_setzero_si128()), _mm_set1_epi32(255 * WEIGHT_ONE));
    return _mm_cvtsi128_si32(_mm_shuffle_epi8(_mm_srli_epi32(sum, WEIGHT_SHIFT), pack));
}

} // namespace

SSE41 void FilterRow32SSE41(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    // Pixels a (bytes 0-3) and b (bytes 4-7) to lanes a0 b0 a1 b1 a2 b2 a3 b3.
    const __m128i interleave
        = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    // The low halves of the two weights (bytes 4-5 and 12-13 of the entry pair), four times.
    const __m128i weights = _mm_setr_epi8(4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13);
    for (LONG k = 0; k < count; k++) {
        const struct Contributor *e = lists[k].entries;
        LONG n = lists[k].count, t = 0;
        __m128i sum = _mm_setzero_si128();
        for (; t + 1 < n; t += 2) {
            __m128i pair = _mm_load_si128((const __m128i *)(e + t));
            __m128i px
                = _mm_unpacklo_epi32(loadPixel(src, e[t].pixel), loadPixel(src, e[t + 1].pixel));
            sum = _mm_add_epi32(sum,
                _mm_madd_epi16(_mm_shuffle_epi8(px, interleave), _mm_shuffle_epi8(pair, weights)));
        }
        if (t < n) {
            // The odd last tap pairs with a zero pixel and a zero weight.
            __m128i px = _mm_shuffle_epi8(loadPixel(src, e[t].pixel), interleave);
            __m128i w = _mm_set1_epi32(e[t].weight & 0xFFFF);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(px, w));
        }
        int out = finish(sum);
        memcpy(dst, &out, 4);
        dst += (IPTR)step * 4;
    }
}

namespace {

// The shuffles that take four adjacent pixels to the lanes of the tap pairs (0, 1) and (2, 3),
// for 4- and 3-byte pixels (the fourth channel of the latter stays 0). A block of 8 taps is two
// such loads: bytes 0-15 and 16-31, or 0-15 and 12-27 (reading 4 bytes past the block).
struct Shuffles {
    __m128i pairs01, pairs23;
    IPTR half, block;
    bool four;
};

SSE41 inline Shuffles shufflesFor(LONG bytesPerPixel)
{
    Shuffles s;
    s.four = bytesPerPixel == 4;
    s.pairs01 = s.four ? _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1)
                       : _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    s.pairs23 = s.four ? _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1)
                       : _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
    s.half = s.four ? 16 : 12;
    s.block = 8 * (IPTR)bytesPerPixel;
    return s;
}

// One block of 8 taps at p, with the block's four weight vectors, added to sum.
SSE41 inline __m128i addBlock(__m128i sum, const UBYTE *p, const __m128i *w, const Shuffles &s)
{
    __m128i low = _mm_loadu_si128((const __m128i *)p);
    __m128i high = _mm_loadu_si128((const __m128i *)(p + s.half));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(low, s.pairs01), w[0]));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(low, s.pairs23), w[2]));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(high, s.pairs01), w[1]));
    return _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(high, s.pairs23), w[3]));
}

SSE41 inline void store(UBYTE *dst, __m128i sum, bool four)
{
    int out = finish(sum);
    if (four) // constant sizes: stores, not a call
        memcpy(dst, &out, 4);
    else
        memcpy(dst, &out, 3);
}

// An output without a packed window, from its list.
SSE41 inline void filterList(
    const UBYTE *src, UBYTE *dst, const struct ContributorList *list, bool four)
{
    if (four)
        FilterRow32SSE41(src, dst, 1, 1, list);
    else
        FilterRow24(src, dst, 1, 1, list);
}

// Four rows at once: each block's weights are loaded once for all four.
SSE41 void filterFourRows(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG count,
    const struct ContributorList *lists, const struct PackedWeights *packed, const Shuffles &s)
{
    IPTR bpp = s.four ? 4 : 3;
    for (LONG k = 0; k < count; k++, dst += bpp) {
        LONG start = packed->start[k];
        if (start < 0) {
            for (int r = 0; r < 4; r++)
                filterList(src + r * srcStride, dst + r * dstStride, &lists[k], s.four);
            continue;
        }
        const UBYTE *p = src + (IPTR)start * bpp;
        const __m128i *w = (const __m128i *)(packed->weights + (IPTR)k * packed->blocks * 32);
        __m128i sum0 = _mm_setzero_si128(), sum1 = sum0, sum2 = sum0, sum3 = sum0;
        for (LONG b = 0; b < packed->blocks; b++, p += s.block, w += 4) {
            __m128i weights[4] = {w[0], w[1], w[2], w[3]};
            sum0 = addBlock(sum0, p, weights, s);
            sum1 = addBlock(sum1, p + srcStride, weights, s);
            sum2 = addBlock(sum2, p + 2 * srcStride, weights, s);
            sum3 = addBlock(sum3, p + 3 * srcStride, weights, s);
        }
        store(dst, sum0, s.four);
        store(dst + dstStride, sum1, s.four);
        store(dst + 2 * dstStride, sum2, s.four);
        store(dst + 3 * dstStride, sum3, s.four);
    }
}

SSE41 void filterOneRow(const UBYTE *src, UBYTE *dst, LONG count,
    const struct ContributorList *lists, const struct PackedWeights *packed, const Shuffles &s)
{
    IPTR bpp = s.four ? 4 : 3;
    for (LONG k = 0; k < count; k++, dst += bpp) {
        LONG start = packed->start[k];
        if (start < 0) {
            filterList(src, dst, &lists[k], s.four);
            continue;
        }
        const UBYTE *p = src + (IPTR)start * bpp;
        const __m128i *w = (const __m128i *)(packed->weights + (IPTR)k * packed->blocks * 32);
        __m128i sum = _mm_setzero_si128();
        for (LONG b = 0; b < packed->blocks; b++, p += s.block, w += 4)
            sum = addBlock(sum, p, w, s);
        store(dst, sum, s.four);
    }
}

} // namespace

SSE41 void FilterRowsPackedSSE41(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride,
    LONG rows, LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed)
{
    Shuffles s = shufflesFor(bytesPerPixel);
    LONG r = 0;
    for (; r + 4 <= rows; r += 4)
        filterFourRows(src + r * srcStride, srcStride, dst + r * dstStride, dstStride, count, lists,
            packed, s);
    for (; r < rows; r++)
        filterOneRow(src + r * srcStride, dst + r * dstStride, count, lists, packed, s);
}

namespace {

// Sums limited to 0 .. 255 x 16384 and shifted down, as finish does per lane.
SSE41 inline __m128i limit(__m128i sum)
{
    sum = _mm_min_epi32(_mm_max_epi32(sum, _mm_setzero_si128()), _mm_set1_epi32(255 * WEIGHT_ONE));
    return _mm_srli_epi32(sum, WEIGHT_SHIFT);
}

// Adds rows a and b (16 bytes each, as 16-bit lanes) with the weight pair w to the four sums of
// bytes 0-3, 4-7, 8-11 and 12-15.
SSE41 inline void addPair(__m128i sum[4], const UBYTE *a, const UBYTE *b, __m128i w)
{
    __m128i pa = _mm_loadu_si128((const __m128i *)a), pb = _mm_loadu_si128((const __m128i *)b);
    __m128i zero = _mm_setzero_si128();
    __m128i a0 = _mm_unpacklo_epi8(pa, zero), a1 = _mm_unpackhi_epi8(pa, zero);
    __m128i b0 = _mm_unpacklo_epi8(pb, zero), b1 = _mm_unpackhi_epi8(pb, zero);
    sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w));
    sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w));
    sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w));
    sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w));
}

} // namespace

SSE41 void FilterRowsVerticalSSE41(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes)
{
    const struct Contributor *e = list->entries;
    LONG n = list->count;
    IPTR x = 0;
    for (; x + 16 <= bytes; x += 16) {
        __m128i sum[4]
            = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        LONG t = 0;
        for (; t + 1 < n; t += 2) {
            // Tap t's weight in the low half of each lane pair, tap t + 1's in the high half.
            __m128i w = _mm_set1_epi32(
                (int)(((ULONG)e[t].weight & 0xFFFF) | ((ULONG)e[t + 1].weight << 16)));
            addPair(sum, rows + (IPTR)e[t].pixel * stride + x,
                rows + (IPTR)e[t + 1].pixel * stride + x, w);
        }
        if (t < n) {
            // The odd last tap pairs with its own row at weight 0.
            const UBYTE *a = rows + (IPTR)e[t].pixel * stride + x;
            addPair(sum, a, a, _mm_set1_epi32(e[t].weight & 0xFFFF));
        }
        __m128i low = _mm_packus_epi32(limit(sum[0]), limit(sum[1]));
        __m128i high = _mm_packus_epi32(limit(sum[2]), limit(sum[3]));
        _mm_storeu_si128((__m128i *)(dst + x), _mm_packus_epi16(low, high));
    }
    if (x < bytes)
        FilterRowsVertical(rows + x, stride, list, dst + x, bytes - x);
}
