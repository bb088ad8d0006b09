// FilterRow32 on SSE4.1. Two taps at a time: their two 8-byte entries are one aligned 16-byte
// load, the two pixels' bytes are interleaved into 16-bit lanes, and one multiply-add of signed
// 16-bit lanes (pmaddwd) adds both taps to the four 32-bit channel sums. Integer sums do not
// depend on their order, so the bytes equal the scalar filter's. Only these functions carry the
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

} // namespace

SSE41 void FilterRow32SSE41(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    // Pixels a (bytes 0-3) and b (bytes 4-7) to lanes a0 b0 a1 b1 a2 b2 a3 b3.
    const __m128i interleave
        = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    // The low halves of the two weights (bytes 4-5 and 12-13 of the entry pair), four times.
    const __m128i weights = _mm_setr_epi8(4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13);
    const __m128i pack = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi32(255 * WEIGHT_ONE);
    for (LONG k = 0; k < count; k++) {
        const struct Contributor *e = lists[k].entries;
        LONG n = lists[k].count, t = 0;
        __m128i sum = zero;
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
        sum = _mm_srli_epi32(_mm_min_epi32(_mm_max_epi32(sum, zero), most), WEIGHT_SHIFT);
        int out = _mm_cvtsi128_si32(_mm_shuffle_epi8(sum, pack));
        memcpy(dst, &out, 4);
        dst += (IPTR)step * 4;
    }
}
