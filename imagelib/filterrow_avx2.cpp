// FilterRow32 on AVX2: four taps per step, two in each 128-bit half, each half laid out as in the
// SSE4.1 filter (the byte shuffles work within halves). The halves' sums are added at the end;
// leftover taps go through the two-tap and one-tap forms. Bytes equal the scalar filter's.
#include <cstring>
#include <immintrin.h>

#include "imagelib/resampling.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 inline __m128i loadPixel(const UBYTE *src, LONG index)
{
    int word;
    memcpy(&word, src + (IPTR)index * 4, 4);
    return _mm_cvtsi32_si128(word);
}

AVX2 inline __m128i loadPixelPair(const UBYTE *src, LONG a, LONG b)
{
    return _mm_unpacklo_epi32(loadPixel(src, a), loadPixel(src, b));
}

} // namespace

AVX2 void FilterRow32AVX2(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    const __m128i interleave
        = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m128i weights = _mm_setr_epi8(4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13, 4, 5, 12, 13);
    const __m256i interleave2 = _mm256_broadcastsi128_si256(interleave);
    const __m256i weights2 = _mm256_broadcastsi128_si256(weights);
    const __m128i pack = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i most = _mm_set1_epi32(255 * WEIGHT_ONE);
    for (LONG k = 0; k < count; k++) {
        const struct Contributor *e = lists[k].entries;
        LONG n = lists[k].count, t = 0;
        __m256i wide = _mm256_setzero_si256();
        for (; t + 3 < n; t += 4) {
            __m256i entries = _mm256_loadu_si256((const __m256i *)(e + t));
            __m256i px = _mm256_inserti128_si256(
                _mm256_castsi128_si256(loadPixelPair(src, e[t].pixel, e[t + 1].pixel)),
                loadPixelPair(src, e[t + 2].pixel, e[t + 3].pixel), 1);
            wide = _mm256_add_epi32(wide,
                _mm256_madd_epi16(
                    _mm256_shuffle_epi8(px, interleave2), _mm256_shuffle_epi8(entries, weights2)));
        }
        __m128i sum
            = _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
        if (t + 1 < n) {
            __m128i pair = _mm_load_si128((const __m128i *)(e + t));
            __m128i px = loadPixelPair(src, e[t].pixel, e[t + 1].pixel);
            sum = _mm_add_epi32(sum,
                _mm_madd_epi16(_mm_shuffle_epi8(px, interleave), _mm_shuffle_epi8(pair, weights)));
            t += 2;
        }
        if (t < n) {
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
