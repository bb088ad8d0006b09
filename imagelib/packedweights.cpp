// Packed weights: the vector passes' form of a dimension's contributor lists. Almost every list
// taps a run of adjacent source pixels, so its weights are laid out over a window of whole 8-tap
// blocks from a start pixel, as 16-bit pairs in the order the multiply-adds take them; the filter
// then loads 4 or 8 adjacent pixels at a time instead of one per tap. Taps outside the list weigh
// 0. The window is placed inside the source (with room for what the loads read beyond it), so no
// load leaves the row or column. Lists that are no such run (the reflected edges) keep start -1
// and are filtered from their lists.
#include <cstring>

#include "imagelib/resampling.h"

namespace {

enum { BLOCK_TAPS = 8, BLOCK_WORDS = 32 };

// A block is four vectors of eight words: the tap pairs (0, 1), (4, 5), (2, 3) and (6, 7), each
// pair four times (once per channel). Tap i goes to word slot(i) and the 3 words 2, 4, 6 after it.
LONG slot(LONG i)
{
    static const LONG pairVector[4] = {0, 2, 1, 3}; // of the pairs (0, 1) (2, 3) (4, 5) (6, 7)
    return pairVector[i / 2] * 8 + (i & 1);
}

bool isRun(const struct ContributorList *list)
{
    for (LONG t = 1; t < list->count; t++)
        if (list->entries[t].pixel != list->entries[0].pixel + t)
            return false;
    return list->count > 0;
}

} // namespace

struct PackedWeights *PackContributors(
    const struct ContributorList *lists, LONG count, LONG srcLen, LONG overread)
{
    LONG most = 0;
    for (LONG k = 0; k < count; k++)
        if (lists[k].count > most)
            most = lists[k].count;
    LONG blocks = (most + BLOCK_TAPS - 1) / BLOCK_TAPS;
    if ((QUAD)count * blocks * BLOCK_WORDS > 0x3FFFFFFF)
        return nullptr;
    struct PackedWeights *packed
        = (struct PackedWeights *)AllocMemoryClear(1, sizeof(struct PackedWeights));
    if (!packed)
        return nullptr;
    packed->count = count;
    packed->blocks = blocks;
    packed->start = (LONG *)AllocMemoryClear((ULONG)count, sizeof(LONG));
    // 64 bytes more, so the weights can start on a cache line (the wide loads then never split).
    packed->block
        = (UBYTE *)AllocMemoryClear((ULONG)count * (ULONG)blocks * BLOCK_WORDS + 32, sizeof(WORD));
    if (!packed->start || !packed->block) {
        FreePackedWeights(packed);
        return nullptr;
    }
    packed->weights = (WORD *)(((IPTR)packed->block + 63) & ~(IPTR)63);

    LONG window = blocks * BLOCK_TAPS;
    for (LONG k = 0; k < count; k++) {
        const struct ContributorList *list = &lists[k];
        LONG first = list->count > 0 ? list->entries[0].pixel : 0;
        LONG start = first;
        if ((QUAD)start + window + overread > srcLen)
            start = srcLen - window - overread;
        if (!isRun(list) || start < 0 || first + list->count > start + window) {
            packed->start[k] = -1;
            continue;
        }
        packed->start[k] = start;
        WORD *w = packed->weights + (IPTR)k * blocks * BLOCK_WORDS;
        for (LONG t = 0; t < list->count; t++) {
            LONG at = first - start + t;
            WORD *b = w + (IPTR)(at / BLOCK_TAPS) * BLOCK_WORDS + slot(at % BLOCK_TAPS);
            for (int lane = 0; lane < 4; lane++)
                b[lane * 2] = (WORD)list->entries[t].weight;
        }
    }
    return packed;
}

void FreePackedWeights(struct PackedWeights *packed)
{
    if (!packed)
        return;
    FreeMemory(packed->start);
    FreeMemory(packed->block);
    FreeMemory(packed);
}
