// Contributor lists: for every output index along one dimension, the source taps and their 14-bit
// weights. The positions and products are single-precision on purpose: the weights (and so the
// output bytes) are defined by exactly these steps.
#include <cmath>
#include <cstdlib>

#include "imagelib/resampling.h"

namespace {

// Beyond this a list's block could not be allocated anyway; it also keeps the tap count an int.
const FLOAT kMaxTaps = (FLOAT)(1 << 28);

// The edges reflect once: about pixel 0 on the left (not repeated), repeating the last pixel on
// the right. A tap that one reflection still leaves outside (a kernel wider than the source)
// takes the nearest edge pixel, so every index lies inside the source.
LONG reflectTap(LONG j, LONG length)
{
    QUAD k = j;
    if (k < 0)
        k = -k;
    else if (k >= length)
        k = 2 * (QUAD)length - k - 1;
    if (k < 0)
        return 0;
    if (k >= length)
        return length - 1;
    return (LONG)k;
}

LONG fixedWeight(FLOAT w)
{
    return (LONG)(w * (FLOAT)WEIGHT_ONE); // truncated toward zero
}

} // namespace

struct ContributorList *BuildContributors(
    LONG srcLen, LONG dstLen, FilterKernel kernel, FLOAT support, FLOAT scale)
{
    if (srcLen < 1 || dstLen < 1 || !kernel || !(scale > 0.0f))
        return nullptr;
    // Shrinking stretches the kernel by 1 / scale and lowers it by scale, so each list still sums
    // to about 1.
    bool shrinking = scale < 1.0f;
    FLOAT fscale = shrinking ? 1.0f / scale : 1.0f;
    FLOAT width = shrinking ? support * fscale : support;
    FLOAT taps = 2.0f * width + 1.0f;
    if (!(taps >= 1.0f) || taps > kMaxTaps)
        return nullptr;
    LONG capacity = (LONG)taps;

    struct ContributorList *lists
        = (struct ContributorList *)calloc((size_t)dstLen, sizeof(struct ContributorList));
    if (!lists)
        return nullptr;
    lists[0].listCount = dstLen;
    for (LONG i = 0; i < dstLen; i++) {
        struct Contributor *entries
            = (struct Contributor *)AllocMemoryClear((ULONG)capacity, sizeof(struct Contributor));
        if (!entries) {
            FreeContributors(lists);
            return nullptr;
        }
        lists[i].entries = entries;
        // Output i sits at source position i / scale: no half-pixel offset.
        FLOAT center = shrinking ? (FLOAT)i * fscale : (FLOAT)i * (1.0f / scale);
        LONG left = (LONG)(FLOAT)ceil((DOUBLE)(center - width));
        LONG right = (LONG)(FLOAT)floor((DOUBLE)(center + width));
        LONG count = 0;
        // Rounding of the float bounds could give one tap more than the room; that tap sits at
        // the support's edge, where every kernel is about 0.
        for (LONG j = left; j <= right && count < capacity; j++) {
            FLOAT w;
            if (shrinking) {
                FLOAT x = (center - (FLOAT)j) * (1.0f / fscale);
                w = (FLOAT)(kernel((DOUBLE)x) * (1.0 / (DOUBLE)fscale));
            } else {
                w = (FLOAT)kernel((DOUBLE)(center - (FLOAT)j));
            }
            entries[count].pixel = reflectTap(j, srcLen);
            entries[count].weight = fixedWeight(w);
            count++;
        }
        lists[i].count = count;
    }
    return lists;
}

void NormalizeContributors(struct ContributorList *lists, LONG count)
{
    if (!lists)
        return;
    for (LONG i = 0; i < count; i++) {
        struct ContributorList *list = &lists[i];
        if (list->count < 1)
            continue;
        LONG sum = 0, best = 0;
        for (LONG t = 0; t < list->count; t++) {
            sum += list->entries[t].weight;
            // Unsigned on purpose: a negative weight ranks above every positive one, so the
            // correction of a list with a negative lobe lands on its tap closest to zero.
            if ((ULONG)list->entries[t].weight > (ULONG)list->entries[best].weight)
                best = t;
        }
        list->entries[best].weight += WEIGHT_ONE - sum;
    }
}

void FreeContributors(struct ContributorList *lists)
{
    if (!lists)
        return;
    for (LONG i = 0; i < lists[0].listCount; i++)
        FreeMemory(lists[i].entries);
    free(lists);
}

LONG ContributorsFitVector(const struct ContributorList *lists, LONG count)
{
    for (LONG i = 0; i < count; i++)
        for (LONG t = 0; t < lists[i].count; t++) {
            LONG w = lists[i].entries[t].weight;
            if (w < -32768 || w > 32767)
                return 0;
        }
    return 1;
}
