// Regions as lists of disjoint rectangles. The lists stay short (a window's clip, a grid's cells
// in view), so plain splitting is fast enough and easy to trust.
#include <new>

#include "platform/graphics/drawing.h"

namespace {

// Appends the parts of a that lie outside b (at most four rectangles).
void subtract(
    const struct Rectangle &a, const struct Rectangle &b, std::vector<struct Rectangle> &out)
{
    struct Rectangle cut = rectIntersect(a, b);
    if (rectEmpty(cut)) {
        out.push_back(a);
        return;
    }
    // The strips above and below take the full width of a; the side pieces cover just the rows of
    // the cut, so no two overlap. Taking (3,3)-(5,5) out of (0,0)-(9,9) leaves rows 0-2, rows 6-9,
    // and columns 0-2 and 6-9 of rows 3-5. If b covers a, nothing is added.
    if (a.MinY < cut.MinY)
        out.push_back({a.MinX, a.MinY, a.MaxX, cut.MinY - 1});
    if (cut.MaxY < a.MaxY)
        out.push_back({a.MinX, cut.MaxY + 1, a.MaxX, a.MaxY});
    if (a.MinX < cut.MinX)
        out.push_back({a.MinX, cut.MinY, cut.MinX - 1, cut.MaxY});
    if (cut.MaxX < a.MaxX)
        out.push_back({cut.MaxX + 1, cut.MinY, a.MaxX, cut.MaxY});
}

// Keeps the list disjoint by adding only what is new: the rectangle is cut by each one already
// present, and the remainders are appended. Lack of memory shows as bad_alloc, which the public
// callers turn into FALSE.
bool addRect(struct Region *region, const struct Rectangle &rect)
{
    std::vector<struct Rectangle> pieces {rect};
    for (const struct Rectangle &have : region->rects) {
        std::vector<struct Rectangle> next;
        for (const struct Rectangle &piece : pieces)
            subtract(piece, have, next);
        pieces.swap(next);
        // The area is already covered, so the list stays as it is.
        if (pieces.empty())
            return true;
    }
    region->rects.insert(region->rects.end(), pieces.begin(), pieces.end());
    return true;
}

} // namespace

struct Region *NewRegion(void)
{
    return new (std::nothrow) Region();
}

// A rastport keeps only the pointer given to InstallClipRegion, so take the region out of it
// before disposing of it here.
void DisposeRegion(struct Region *region)
{
    delete region;
}

BOOL OrRectRegion(struct Region *region, const struct Rectangle *rect)
{
    if (!region || !rect)
        return FALSE;
    if (rectEmpty(*rect))
        return TRUE;
    try {
        return addRect(region, *rect) ? TRUE : FALSE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

// Cutting disjoint rectangles by one rectangle keeps them disjoint, so no splitting is needed. If
// none of them meets rect, the region ends up empty.
void AndRectRegion(struct Region *region, const struct Rectangle *rect)
{
    if (!region || !rect)
        return;
    std::vector<struct Rectangle> kept;
    for (const struct Rectangle &have : region->rects) {
        struct Rectangle cut = rectIntersect(have, *rect);
        if (!rectEmpty(cut))
            kept.push_back(cut);
    }
    region->rects.swap(kept);
}

BOOL ClearRectRegion(struct Region *region, const struct Rectangle *rect)
{
    if (!region || !rect)
        return FALSE;
    if (rectEmpty(*rect))
        return TRUE;
    try {
        // The result is built aside and swapped in at the end, so running out of memory leaves the
        // region unchanged.
        std::vector<struct Rectangle> kept;
        for (const struct Rectangle &have : region->rects)
            subtract(have, *rect, kept);
        region->rects.swap(kept);
        return TRUE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

BOOL AndRegionRegion(const struct Region *source, struct Region *dest)
{
    if (!source || !dest)
        return FALSE;
    try {
        std::vector<struct Rectangle> kept;
        // Intersects each pair. Both lists are disjoint, so a point lies in at most one pair and
        // the results are disjoint too. The list can grow to the product of the two counts.
        for (const struct Rectangle &a : dest->rects) {
            for (const struct Rectangle &b : source->rects) {
                struct Rectangle cut = rectIntersect(a, b);
                if (!rectEmpty(cut))
                    kept.push_back(cut);
            }
        }
        dest->rects.swap(kept);
        return TRUE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

BOOL OrRegionRegion(const struct Region *source, struct Region *dest)
{
    if (!source || !dest)
        return FALSE;
    try {
        // Rectangles go in one at a time, so after FALSE dest may already hold some of source.
        // Passing the same region twice is harmless to the loop: each rectangle is found covered
        // and nothing is inserted while iterating.
        for (const struct Rectangle &rect : source->rects)
            addRect(dest, rect);
        return TRUE;
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

void ClearRegion(struct Region *region)
{
    if (region)
        region->rects.clear();
}

BOOL RegionBounds(const struct Region *region, struct Rectangle *bounds)
{
    if (!region || region->rects.empty() || !bounds)
        return FALSE;
    // The check above guarantees a first rectangle to start from. (0,0)-(4,4) and (10,2)-(12,8)
    // give (0,0)-(12,8), gaps included.
    struct Rectangle box = region->rects.front();
    for (const struct Rectangle &r : region->rects) {
        box.MinX = std::min(box.MinX, r.MinX);
        box.MinY = std::min(box.MinY, r.MinY);
        box.MaxX = std::max(box.MaxX, r.MaxX);
        box.MaxY = std::max(box.MaxY, r.MaxY);
    }
    *bounds = box;
    return TRUE;
}

ULONG RegionRectangleCount(const struct Region *region)
{
    return region ? (ULONG)region->rects.size() : 0;
}

// Indexes run from 0 to RegionRectangleCount - 1 in list order, which is not sorted by position.
// Operations that cut the region rebuild the list, so do not keep an index across them.
BOOL RegionRectangle(const struct Region *region, ULONG index, struct Rectangle *rect)
{
    if (!region || index >= region->rects.size() || !rect)
        return FALSE;
    *rect = region->rects[index];
    return TRUE;
}

BOOL PointInRegion(const struct Region *region, LONG x, LONG y)
{
    if (!region)
        return FALSE;
    for (const struct Rectangle &r : region->rects) {
        // The right and bottom edges belong to the rectangle, as everywhere in these lists.
        if (x >= r.MinX && x <= r.MaxX && y >= r.MinY && y <= r.MaxY)
            return TRUE;
    }
    return FALSE;
}
