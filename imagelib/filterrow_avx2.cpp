// The AVX2 row filters. FilterRow32AVX2 takes four taps per step, two in each 128-bit half, each
// half laid out as in the SSE4.1 filter (the byte shuffles work within halves); the halves' sums
// are added at the end, leftover taps go through the two-tap and one-tap forms.
// FilterRowsPackedAVX2 loads 8 adjacent pixels per block of a packed window, four rows per pass
// over the weights. FilterRowsVerticalAVX2 widens 32 bytes of two tapped rows at a time and adds
// both taps with one multiply-add per 4 bytes. Bytes equal the scalar filters'.
#include <cstring>
#include <immintrin.h>

#include "imagelib/resampling.h"

// Both entry points widen pixel bytes to 16 bits, multiply them by 16-bit weights and add up
// 32-bit sums, one lane per channel, which finish turns back into bytes. FilterRow32AVX2 gathers
// its pixels one by one from the indexes in the lists. FilterRowsPackedAVX2 reads adjacent pixels
// from packed->start onwards and hands a pixel with a negative start to the list filters. The
// attribute lets these functions use AVX2 without building the whole file for it, so callers must
// check the processor first.
#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 inline __m128i loadPixel(const UBYTE *src, LONG index)
{
    int word;
    // The copy reads four bytes at any alignment, which suits 4-byte pixels only: the last pixel
    // of a 3-byte row would be read one byte too far.
    memcpy(&word, src + (IPTR)index * 4, 4);
    return _mm_cvtsi32_si128(word);
}

AVX2 inline __m128i loadPixelPair(const UBYTE *src, LONG a, LONG b)
{
    return _mm_unpacklo_epi32(loadPixel(src, a), loadPixel(src, b));
}

AVX2 inline int finish(__m128i sum)
{
    const __m128i pack = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Capping at 255 * WEIGHT_ONE keeps each shifted lane within its lowest byte, the only one the
    // shuffle picks. A sum of 255.5 * WEIGHT_ONE still ends as 255, as in the scalar clamp.
    sum = _mm_min_epi32(_mm_max_epi32(sum, _mm_setzero_si128()), _mm_set1_epi32(255 * WEIGHT_ONE));
    return _mm_cvtsi128_si32(_mm_shuffle_epi8(_mm_srli_epi32(sum, WEIGHT_SHIFT), pack));
}

AVX2 inline __m128i addHalves(__m256i wide)
{
    return _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
}

} // namespace

AVX2 void FilterRow32AVX2(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    // Channel c of both pixels lands side by side as 16-bit values, the -1 entries supplying zero
    // high bytes. The multiply-add then yields a[c] * wa + b[c] * wb in lane c.
    const __m128i interleave
        = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    // An entry is 8 bytes with its weight from byte 4, so bytes 4-5 and 12-13 are the low halves
    // of two weights, repeated for the four channels. Weights must therefore fit in signed 16
    // bits.
    const __m128i weights = _mm_setr_epi8(4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13);
    const __m256i interleave2 = _mm256_broadcastsi128_si256(interleave);
    const __m256i weights2 = _mm256_broadcastsi128_si256(weights);
    for (LONG k = 0; k < count; k++) {
        const struct Contributor *e = lists[k].entries;
        LONG n = lists[k].count, t = 0;
        __m256i wide = _mm256_setzero_si256();
        // Seven taps take one step of four here, then one pair, then one single tap.
        for (; t + 3 < n; t += 4) {
            __m256i entries = _mm256_loadu_si256((const __m256i *)(e + t));
            __m256i px = _mm256_inserti128_si256(
                _mm256_castsi128_si256(loadPixelPair(src, e[t].pixel, e[t + 1].pixel)),
                loadPixelPair(src, e[t + 2].pixel, e[t + 3].pixel), 1);
            wide = _mm256_add_epi32(wide,
                _mm256_madd_epi16(
                    _mm256_shuffle_epi8(px, interleave2), _mm256_shuffle_epi8(entries, weights2)));
        }
        __m128i sum = addHalves(wide);
        if (t + 1 < n) {
            // This load needs 16-byte alignment. Since t is a multiple of 4 here, it holds
            // whenever the entries themselves start on such a boundary.
            __m128i pair = _mm_load_si128((const __m128i *)(e + t));
            __m128i px = loadPixelPair(src, e[t].pixel, e[t + 1].pixel);
            sum = _mm_add_epi32(sum,
                _mm_madd_epi16(_mm_shuffle_epi8(px, interleave), _mm_shuffle_epi8(pair, weights)));
            t += 2;
        }
        if (t < n) {
            __m128i px = _mm_shuffle_epi8(loadPixel(src, e[t].pixel), interleave);
            // The mask clears the upper half of each lane, so a weight of -3 becomes the 16-bit
            // pair (-3, 0) and the absent second tap adds nothing.
            __m128i w = _mm_set1_epi32(e[t].weight & 0xFFFF);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(px, w));
        }
        int out = finish(sum);
        memcpy(dst, &out, 4);
        dst += (IPTR)step * 4;
    }
}

namespace {

// A block of 8 pixels: 0-3 in the low half, 4-7 in the high half (bytes 0-31 for 4-byte
// pixels; 0-15 and 12-27 for 3-byte ones). Within each half the shuffles pick the tap pairs
// (0, 1) and (2, 3) of the SSE4.1 filter, which meet the weight vectors [(0, 1) | (4, 5)] and
// [(2, 3) | (6, 7)] of the packed block.
struct Shuffles {
    __m256i pairs01, pairs23;
    IPTR block;
    bool four;
};

AVX2 inline Shuffles shufflesFor(LONG bytesPerPixel)
{
    Shuffles s;
    s.four = bytesPerPixel == 4;
    // The 3-byte masks step by 3 instead of 4 and fill the fourth lane with zeros, so no byte of a
    // neighbouring pixel leaks into a sum.
    s.pairs01 = _mm256_broadcastsi128_si256(s.four
            ? _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1)
            : _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1));
    s.pairs23 = _mm256_broadcastsi128_si256(s.four
            ? _mm_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1)
            : _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1));
    s.block = 8 * (IPTR)bytesPerPixel;
    return s;
}

AVX2 inline __m256i addBlock(
    __m256i sum, const UBYTE *p, __m256i w01, __m256i w23, const Shuffles &s)
{
    // For 3-byte pixels the second load starts at pixel 4, byte 12, so one mask fits both halves.
    // It ends at byte 28, four past the block's 24, and the source must be readable that far.
    __m256i px = s.four
        ? _mm256_loadu_si256((const __m256i *)p)
        : _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i *)p)),
            _mm_loadu_si128((const __m128i *)(p + 12)), 1);
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(px, s.pairs01), w01));
    return _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(px, s.pairs23), w23));
}

AVX2 inline void store(UBYTE *dst, __m256i sum, bool four)
{
    int out = finish(addHalves(sum));
    // A 3-byte pixel must not be stored as four bytes: the last one of a row would overwrite the
    // byte after it.
    if (four) // constant sizes: stores, not a call
        memcpy(dst, &out, 4);
    else
        memcpy(dst, &out, 3);
}

AVX2 inline void filterList(
    const UBYTE *src, UBYTE *dst, const struct ContributorList *list, bool four)
{
    // One list and a count of 1 give a single output pixel. 3-byte pixels take the scalar filter
    // because the AVX2 one loads four bytes per pixel.
    if (four)
        FilterRow32AVX2(src, dst, 1, 1, list);
    else
        FilterRow24(src, dst, 1, 1, list);
}

// The four rows' sums of output k, whose packed window starts at pixel start.
AVX2 inline void fourSums(const UBYTE *src, IPTR srcStride, LONG k, LONG start,
    const struct PackedWeights *packed, const Shuffles &s, __m256i sum[4])
{
    const UBYTE *p = src + (IPTR)start * (s.four ? 4 : 3);
    const __m256i *w = (const __m256i *)(packed->weights + (IPTR)k * packed->blocks * 32);
    sum[0] = sum[1] = sum[2] = sum[3] = _mm256_setzero_si256();
    for (LONG b = 0; b < packed->blocks; b++, p += s.block, w += 2) {
        __m256i w01 = _mm256_load_si256(w), w23 = _mm256_load_si256(w + 1);
        sum[0] = addBlock(sum[0], p, w01, w23, s);
        sum[1] = addBlock(sum[1], p + srcStride, w01, w23, s);
        sum[2] = addBlock(sum[2], p + 2 * srcStride, w01, w23, s);
        sum[3] = addBlock(sum[3], p + 3 * srcStride, w01, w23, s);
    }
}

// The 4-byte outputs k and k + 1 (a and b) of two rows: each sum's halves added and limited as
// finish does, both outputs of a row in one vector, and the 8 bytes of each row stored at once.
AVX2 inline void storeTwoOfTwoRows(
    UBYTE *dst, IPTR dstStride, __m256i a0, __m256i b0, __m256i a1, __m256i b1)
{
    const __m256i zero = _mm256_setzero_si256(), most = _mm256_set1_epi32(255 * WEIGHT_ONE);
    __m256i row0 = _mm256_add_epi32(
        _mm256_permute2x128_si256(a0, b0, 0x20), _mm256_permute2x128_si256(a0, b0, 0x31));
    __m256i row1 = _mm256_add_epi32(
        _mm256_permute2x128_si256(a1, b1, 0x20), _mm256_permute2x128_si256(a1, b1, 0x31));
    row0 = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(row0, zero), most), WEIGHT_SHIFT);
    row1 = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(row1, zero), most), WEIGHT_SHIFT);
    // Per half (a, then b): row 0's four words, row 1's; then their bytes, as 32-bit lanes
    // a0 a1 a0 a1 | b0 b1 b0 b1, put in the order a0 b0 a1 b1.
    __m256i words = _mm256_packus_epi32(row0, row1);
    __m256i bytes = _mm256_packus_epi16(words, words);
    __m128i rows = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
    _mm_storel_epi64((__m128i *)dst, rows);
    _mm_storel_epi64((__m128i *)(dst + dstStride), _mm_unpackhi_epi64(rows, rows));
}

// Four rows at once: each block's weights are loaded once for all four. Two neighbouring 4-byte
// outputs that both have windows are finished together.
AVX2 void filterFourRows(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG count,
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
        __m256i a[4];
        fourSums(src, srcStride, k, start, packed, s, a);
        if (s.four && k + 1 < count && packed->start[k + 1] >= 0) {
            __m256i b[4];
            fourSums(src, srcStride, k + 1, packed->start[k + 1], packed, s, b);
            storeTwoOfTwoRows(dst, dstStride, a[0], b[0], a[1], b[1]);
            storeTwoOfTwoRows(dst + 2 * dstStride, dstStride, a[2], b[2], a[3], b[3]);
            k++;
            dst += bpp;
            continue;
        }
        for (int r = 0; r < 4; r++)
            store(dst + r * dstStride, a[r], s.four);
    }
}

AVX2 void filterOneRow(const UBYTE *src, UBYTE *dst, LONG count,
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
        const __m256i *w = (const __m256i *)(packed->weights + (IPTR)k * packed->blocks * 32);
        __m256i sum = _mm256_setzero_si256();
        for (LONG b = 0; b < packed->blocks; b++, p += s.block, w += 2)
            sum = addBlock(sum, p, _mm256_load_si256(w), _mm256_load_si256(w + 1), s);
        store(dst, sum, s.four);
    }
}

} // namespace

AVX2 void FilterRowsPackedAVX2(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride,
    LONG rows, LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed)
{
    Shuffles s = shufflesFor(bytesPerPixel);
    LONG r = 0;
    // Ten rows make two passes of four, and the last two go through filterOneRow.
    for (; r + 4 <= rows; r += 4)
        filterFourRows(src + r * srcStride, srcStride, dst + r * dstStride, dstStride, count, lists,
            packed, s);
    for (; r < rows; r++)
        filterOneRow(src + r * srcStride, dst + r * dstStride, count, lists, packed, s);
}

namespace {

AVX2 inline __m256i limit(__m256i sum)
{
    sum = _mm256_min_epi32(
        _mm256_max_epi32(sum, _mm256_setzero_si256()), _mm256_set1_epi32(255 * WEIGHT_ONE));
    return _mm256_srli_epi32(sum, WEIGHT_SHIFT);
}

// Adds rows a and b (32 bytes each, as 16-bit lanes) with the weight pair w to the sums. Within
// each 128-bit half the unpacks give bytes 0-3 and 4-7 of that half's 8 (the packs restore the
// order): sum[0] and sum[1] hold bytes 0-15, sum[2] and sum[3] bytes 16-31.
AVX2 inline void addPair(__m256i sum[4], const UBYTE *a, const UBYTE *b, __m256i w)
{
    __m256i a0 = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)a));
    __m256i a1 = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(a + 16)));
    __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)b));
    __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(b + 16)));
    sum[0] = _mm256_add_epi32(sum[0], _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w));
    sum[1] = _mm256_add_epi32(sum[1], _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w));
    sum[2] = _mm256_add_epi32(sum[2], _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w));
    sum[3] = _mm256_add_epi32(sum[3], _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w));
}

// The 16 bytes of a pair of sums: per half, 32-bit lanes to 16-bit in byte order, then to bytes,
// and the halves' 8 bytes joined.
AVX2 inline __m128i packSums(__m256i low, __m256i high)
{
    __m256i words = _mm256_packus_epi32(limit(low), limit(high));
    __m256i bytes = _mm256_packus_epi16(words, words);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

} // namespace

AVX2 void FilterRowsVerticalAVX2(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes)
{
    const struct Contributor *e = list->entries;
    LONG n = list->count;
    IPTR x = 0;
    for (; x + 32 <= bytes; x += 32) {
        __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
            _mm256_setzero_si256()};
        LONG t = 0;
        for (; t + 1 < n; t += 2) {
            // Tap t's weight in the low half of each lane pair, tap t + 1's in the high half.
            __m256i w = _mm256_set1_epi32(
                (int)(((ULONG)e[t].weight & 0xFFFF) | ((ULONG)e[t + 1].weight << 16)));
            addPair(sum, rows + (IPTR)e[t].pixel * stride + x,
                rows + (IPTR)e[t + 1].pixel * stride + x, w);
        }
        if (t < n) {
            // The odd last tap pairs with its own row at weight 0.
            const UBYTE *a = rows + (IPTR)e[t].pixel * stride + x;
            addPair(sum, a, a, _mm256_set1_epi32(e[t].weight & 0xFFFF));
        }
        _mm_storeu_si128((__m128i *)(dst + x), packSums(sum[0], sum[1]));
        _mm_storeu_si128((__m128i *)(dst + x + 16), packSums(sum[2], sum[3]));
    }
    if (x < bytes)
        FilterRowsVerticalSSE41(rows + x, stride, list, dst + x, bytes - x);
}
