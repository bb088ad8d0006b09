// What code that draws straight into a rastport's bitmap shares with the graphics modules: the
// region's rectangles, the clipped walk over the drawable pixels, and pixel blending. Any task
// that owns the rastport.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/graphics/graphics.h"

struct Region {
    std::vector<struct Rectangle> rects; // disjoint, none empty
};

inline bool rectEmpty(const struct Rectangle &r)
{
    return r.MinX > r.MaxX || r.MinY > r.MaxY;
}

inline struct Rectangle rectIntersect(const struct Rectangle &a, const struct Rectangle &b)
{
    return {std::max(a.MinX, b.MinX), std::max(a.MinY, b.MinY), std::min(a.MaxX, b.MaxX),
        std::min(a.MaxY, b.MaxY)};
}

inline ULONG *bitmapRow(const struct BitMap *bm, LONG y)
{
    return (ULONG *)((UBYTE *)bm->bm_Pixels + (size_t)y * bm->bm_BytesPerRow);
}

// Calls f(piece) for every non-empty piece of area that lies inside the rastport's bitmap and its
// clip region. Nothing without a bitmap.
template <typename F> void forEachClipped(const struct RastPort *rp, struct Rectangle area, F f)
{
    if (!rp || !rp->BitMap || !rp->BitMap->bm_Pixels)
        return;
    struct Rectangle bounds
        = {0, 0, (LONG)rp->BitMap->bm_Width - 1, (LONG)rp->BitMap->bm_Height - 1};
    area = rectIntersect(area, bounds);
    if (rectEmpty(area))
        return;
    if (!rp->ClipRegion) {
        f(area);
        return;
    }
    for (const struct Rectangle &clip : rp->ClipRegion->rects) {
        struct Rectangle piece = rectIntersect(area, clip);
        if (!rectEmpty(piece))
            f(piece);
    }
}

// Blends one channel value toward another by coverage 0..255.
inline ULONG blendChannel(ULONG dst, ULONG src, ULONG coverage)
{
    return (dst * (255 - coverage) + src * coverage + 127) / 255;
}

// Blends every channel (alpha included) of colour over dst by coverage 0..255.
inline ULONG blendPixel(ULONG dst, ULONG colour, ULONG coverage)
{
    if (coverage >= 255)
        return colour;
    if (coverage == 0)
        return dst;
    ULONG out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        ULONG d = (dst >> shift) & 0xFF;
        ULONG s = (colour >> shift) & 0xFF;
        out |= (blendChannel(d, s, coverage) & 0xFF) << shift;
    }
    return out;
}
