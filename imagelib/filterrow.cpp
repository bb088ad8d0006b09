// The scalar row filters (1, 3 and 4 bytes per pixel) and the choice of vector level. One filter
// serves both passes: a row of the source, or one gathered column of the intermediate image. The
// vertical filter over whole rows makes an output row from the rows its list taps, every byte a
// channel of its own.
#include "imagelib/resampling.h"

namespace {

// Each output pixel is a weighted sum of the source pixels named in its contributor list, held in
// fixed point and clamped to a byte at the end. The scalar entry points share one loop and differ
// by channel count. The two dispatchers test the processor on each call, AVX2 first, and fall back
// to the scalar code. Nothing is kept between calls.
typedef void (*RowFilter)(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);

const LONG kSaturated = 256 * WEIGHT_ONE;

inline UBYTE clampSum(LONG sum)
{
    // Without this test a sum of -1 would shift to -1 and be cast to 255, turning black into
    // white.
    if (sum < 0)
        return 0;
    // Sums just below this bound still shift down to 255; at 256 * WEIGHT_ONE the shift gives 256,
    // which the cast would turn into 0.
    if (sum >= kSaturated)
        return 255;
    return (UBYTE)(sum >> WEIGHT_SHIFT);
}

// The filters of 1, 3 and 4 bytes per pixel differ only in the channel count.
inline void filterRow(const UBYTE *src, UBYTE *dst, LONG count, LONG step,
    const struct ContributorList *lists, int channels)
{
    for (LONG k = 0; k < count; k++) {
        const struct ContributorList *list = &lists[k];
        // A list without entries leaves these zeros, so its pixel is written as 0 in each channel.
        LONG sum[4] = {0, 0, 0, 0};
        for (LONG t = 0; t < list->count; t++) {
            const UBYTE *p = src + (IPTR)list->entries[t].pixel * channels;
            LONG w = list->entries[t].weight;
            for (int c = 0; c < channels; c++)
                sum[c] += w * p[c];
        }
        for (int c = 0; c < channels; c++)
            dst[c] = clampSum(sum[c]);
        // The step counts pixels, not bytes: 1 writes along a row, the destination's width in
        // pixels writes down a column.
        dst += (IPTR)step * channels;
    }
}

} // namespace

void FilterRow8(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    filterRow(src, dst, count, step, lists, 1);
}

void FilterRow24(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    filterRow(src, dst, count, step, lists, 3);
}

void FilterRow32(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    filterRow(src, dst, count, step, lists, 4);
}

void FilterRow32Vector(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists)
{
    if (HasVectorAVX2())
        FilterRow32AVX2(src, dst, count, step, lists);
    else if (HasAltiVec())
        FilterRow32SSE41(src, dst, count, step, lists);
    else
        FilterRow32(src, dst, count, step, lists);
}

void FilterRowsPacked(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG rows,
    LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed)
{
    if (HasVectorAVX2()) {
        FilterRowsPackedAVX2(
            src, srcStride, dst, dstStride, rows, count, bytesPerPixel, lists, packed);
    } else if (HasAltiVec()) {
        FilterRowsPackedSSE41(
            src, srcStride, dst, dstStride, rows, count, bytesPerPixel, lists, packed);
    } else {
        // The scalar path ignores the packed weights and reads the lists. Any pixel size but 4 is
        // taken as 3, so single-byte pixels must not come here.
        RowFilter filter = bytesPerPixel == 4 ? FilterRow32 : FilterRow24;
        for (LONG r = 0; r < rows; r++)
            filter(src + r * srcStride, dst + r * dstStride, count, 1, lists);
    }
}

void FilterRowsVertical(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes)
{
    // A run of sums stays in the first-level cache while every tap adds its row to it.
    const IPTR RUN = 512;
    LONG sum[RUN];
    for (IPTR x0 = 0; x0 < bytes; x0 += RUN) {
        IPTR n = bytes - x0 < RUN ? bytes - x0 : RUN;
        for (IPTR j = 0; j < n; j++)
            sum[j] = 0;
        for (LONG t = 0; t < list->count; t++) {
            const UBYTE *p = rows + (IPTR)list->entries[t].pixel * stride + x0;
            LONG w = list->entries[t].weight;
            for (IPTR j = 0; j < n; j++)
                sum[j] += w * p[j];
        }
        for (IPTR j = 0; j < n; j++)
            dst[x0 + j] = clampSum(sum[j]);
    }
}

void FilterRowsVerticalVector(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes)
{
    if (HasVectorAVX2())
        FilterRowsVerticalAVX2(rows, stride, list, dst, bytes);
    else if (HasAltiVec())
        FilterRowsVerticalSSE41(rows, stride, list, dst, bytes);
    else
        FilterRowsVertical(rows, stride, list, dst, bytes);
}
