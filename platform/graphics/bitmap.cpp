// Bitmaps: 32-bit ARGB pixels in memory.
#include <cstdlib>

#include "platform/graphics/drawing.h"

namespace {
// No bitmap is wider or higher than this; it keeps every byte offset well inside 32 bits' worth
// of rows and catches sizes computed from garbage.
const ULONG kMaxSide = 16384;
} // namespace

struct BitMap *AllocBitMap(
    ULONG width, ULONG height, ULONG depth, ULONG flags, const struct BitMap *friendBitMap)
{
    (void)depth;
    (void)friendBitMap;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    struct BitMap *bm = (struct BitMap *)calloc(1, sizeof(struct BitMap));
    if (!bm)
        return nullptr;
    bm->bm_Pixels = (ULONG *)calloc((size_t)width * height, sizeof(ULONG));
    if (!bm->bm_Pixels) {
        free(bm);
        return nullptr;
    }
    bm->bm_Width = width;
    bm->bm_Height = height;
    bm->bm_BytesPerRow = width * 4;
    bm->bm_Depth = 32;
    bm->bm_Flags = (UBYTE)(flags & 0xFF);
    return bm;
}

void FreeBitMap(struct BitMap *bitmap)
{
    if (!bitmap)
        return;
    free(bitmap->bm_Pixels);
    free(bitmap);
}

ULONG GetBitMapAttr(const struct BitMap *bitmap, ULONG attribute)
{
    if (!bitmap)
        return 0;
    switch (attribute) {
    case BMA_WIDTH:
        return bitmap->bm_Width;
    case BMA_HEIGHT:
        return bitmap->bm_Height;
    case BMA_DEPTH:
        return bitmap->bm_Depth;
    case BMA_FLAGS:
        return bitmap->bm_Flags;
    default:
        return 0;
    }
}
