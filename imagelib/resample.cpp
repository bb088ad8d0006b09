// Filtered resampling: ResampleImage, the two-pass ResampleCore and ResampleIntoCanvas.
//
// The horizontal pass filters each source row into an intermediate image (new width x source
// height, clamped to bytes); the vertical pass gathers 8 columns of it at a time into contiguous
// runs, filters each run with the same row filter and scatters the results into the destination.
// Both passes walk memory in order, and each is split across row workers when it is large: the
// horizontal pass by source rows, the vertical pass by tiles of columns. With the vector unit the
// filters read the lists' packed windows (adjacent taps loaded together, four rows or columns per
// load of the weights); the bytes are the scalar filters' either way.
#include <cstring>

#include "imagelib/resampling.h"

namespace {

typedef void (*RowFilter)(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);

// The vector filters take rows (and gathered columns) in groups that share each weight load.
enum { TILE_COLUMNS = 8, ROW_GROUP = 4 };

struct Pass {
    const struct Image *src; // what the pass reads
    struct Image *dst;       // what it writes
    const struct ContributorList *lists;
    // Set when the vector unit is there and the weights fit its 16-bit lanes: the lists' windows
    // for the vector filters.
    const struct PackedWeights *packed;
    LONG bytesPerPixel;
};

double averageTaps(const struct ContributorList *lists, LONG count)
{
    double taps = 0;
    for (LONG i = 0; i < count; i++)
        taps += lists[i].count;
    return count > 0 ? taps / count : 0;
}

RowFilter scalarFilter(LONG bytesPerPixel)
{
    return bytesPerPixel == 1 ? FilterRow8 : bytesPerPixel == 3 ? FilterRow24 : FilterRow32;
}

// Rows first .. last - 1 of the source into the same rows of the intermediate image. The vector
// filters take 3-byte pixels as they are (their loads widen them), so no widened copy is made.
LONG horizontalRows(LONG first, LONG last, APTR data)
{
    const Pass *pass = (const Pass *)data;
    LONG srcW = pass->src->width, dstW = pass->dst->width, bpp = pass->bytesPerPixel;
    const UBYTE *in = pass->src->data + (IPTR)first * srcW * bpp;
    UBYTE *out = pass->dst->data + (IPTR)first * dstW * bpp;
    IPTR inRow = (IPTR)srcW * bpp, outRow = (IPTR)dstW * bpp;
    if (pass->packed) {
        for (LONG y = first; y < last; y += ROW_GROUP) {
            LONG rows = last - y < ROW_GROUP ? last - y : ROW_GROUP;
            FilterRowsPacked(in + (IPTR)(y - first) * inRow, inRow,
                out + (IPTR)(y - first) * outRow, outRow, rows, dstW, bpp, pass->lists,
                pass->packed);
        }
        return 1;
    }
    RowFilter filter = scalarFilter(bpp);
    for (LONG y = first; y < last; y++, in += inRow, out += outRow)
        filter(in, out, dstW, 1, pass->lists);
    return 1;
}

// Tiles first .. last - 1 (8 columns each) of the intermediate image into the destination.
LONG verticalTiles(LONG first, LONG last, APTR data)
{
    const Pass *pass = (const Pass *)data;
    LONG width = pass->dst->width, srcH = pass->src->height, dstH = pass->dst->height;
    LONG bpp = pass->bytesPerPixel;
    // Columns of 3- and 4-byte pixels are kept in 4-byte elements: the vector filter's words
    // (3-byte pixels widened), or 3-byte pixels packed for the scalar filter.
    LONG element = bpp == 1 ? 1 : 4;
    UBYTE *columnsIn = (UBYTE *)AllocMemoryClear((ULONG)srcH * TILE_COLUMNS, (ULONG)element);
    UBYTE *columnsOut = (UBYTE *)AllocMemoryClear((ULONG)dstH * TILE_COLUMNS, (ULONG)element);
    if (!columnsIn || !columnsOut) {
        FreeMemory(columnsIn);
        FreeMemory(columnsOut);
        return 0;
    }
    LONG stride = pass->packed ? 4 : bpp;
    RowFilter filter = scalarFilter(bpp);
    for (LONG tile = first; tile < last; tile++) {
        LONG x0 = tile * TILE_COLUMNS;
        LONG n = width - x0 < TILE_COLUMNS ? width - x0 : TILE_COLUMNS;
        const UBYTE *in = pass->src->data + (IPTR)x0 * bpp;
        UBYTE *out = pass->dst->data + (IPTR)x0 * bpp;
        if (bpp == 4)
            GatherColumns32((const ULONG *)in, (ULONG *)columnsIn, srcH, width, n);
        else if (bpp == 3 && pass->packed)
            GatherColumns24To32(in, (ULONG *)columnsIn, srcH, width, n);
        else if (bpp == 3)
            GatherColumns24(in, columnsIn, srcH, width, n);
        else
            GatherColumns8(in, columnsIn, srcH, width, n);
        IPTR inColumn = (IPTR)srcH * stride, outColumn = (IPTR)dstH * stride;
        if (pass->packed) {
            for (LONG c = 0; c < n; c += ROW_GROUP)
                FilterRowsPacked(columnsIn + c * inColumn, inColumn, columnsOut + c * outColumn,
                    outColumn, n - c < ROW_GROUP ? n - c : ROW_GROUP, dstH, 4, pass->lists,
                    pass->packed);
        } else {
            for (LONG c = 0; c < n; c++)
                filter(columnsIn + c * inColumn, columnsOut + c * outColumn, dstH, 1, pass->lists);
        }
        if (bpp == 4)
            ScatterColumns32((const ULONG *)columnsOut, (ULONG *)out, dstH, width, n);
        else if (bpp == 3 && pass->packed)
            ScatterColumns32To24((const ULONG *)columnsOut, out, dstH, width, n);
        else if (bpp == 3)
            ScatterColumns24(columnsOut, out, dstH, width, n);
        else
            ScatterColumns8(columnsOut, out, dstH, width, n);
    }
    FreeMemory(columnsIn);
    FreeMemory(columnsOut);
    return 1;
}

// The lists of one dimension, normalised; NULL on short memory.
struct ContributorList *buildLists(
    LONG srcLen, LONG dstLen, FilterKernel kernel, DOUBLE support, DOUBLE scale)
{
    struct ContributorList *lists
        = BuildContributors(srcLen, dstLen, kernel, (FLOAT)support, (FLOAT)scale);
    if (lists)
        NormalizeContributors(lists, dstLen);
    return lists;
}

// Runs one pass over items; with the vector unit (and weights that fit it) through packed
// windows of the lists, whose samples are srcLen long (words for the vertical pass). Without the
// packed weights (no vector unit, or no memory for them) the scalar filters do the same work.
// 0 on short memory.
LONG runPass(Pass *pass, LONG dstLen, LONG srcLen, LONG overread, LONG items, double workPerItem,
    RowRangeFunction function)
{
    struct PackedWeights *packed = nullptr;
    if (HasAltiVec() && pass->bytesPerPixel != 1 && ContributorsFitVector(pass->lists, dstLen))
        packed = PackContributors(pass->lists, dstLen, srcLen, overread);
    pass->packed = packed;
    LONG done = RunRowRanges(items, workPerItem, function, pass);
    FreePackedWeights(packed);
    pass->packed = nullptr;
    return done;
}

} // namespace

LONG ResampleCore(struct Image *dst, const struct Image *src, FilterKernel kernel, DOUBLE support)
{
    if (!dst || !src || !kernel || dst->format != src->format)
        return 1;
    LONG bpp = (LONG)GetBytesPerPixel(src);
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return 1;
    LONG srcW = src->width, srcH = src->height, dstW = dst->width, dstH = dst->height;
    struct Image *mid = NewImage(dstW, srcH, src->format, 0);
    if (!mid)
        return 1;

    LONG failed = 1;
    Pass pass;
    pass.bytesPerPixel = bpp;
    struct ContributorList *lists
        = buildLists(srcW, dstW, kernel, support, (DOUBLE)dstW / (DOUBLE)srcW);
    if (lists) {
        pass.src = src;
        pass.dst = mid;
        pass.lists = lists;
        LONG overread = bpp == 3 ? PACKED_OVERREAD_24 : 0;
        LONG done = runPass(
            &pass, dstW, srcW, overread, srcH, dstW * averageTaps(lists, dstW), horizontalRows);
        FreeContributors(lists);
        if (done) {
            lists = buildLists(srcH, dstH, kernel, support, (DOUBLE)dstH / (DOUBLE)srcH);
            if (lists) {
                pass.src = mid;
                pass.dst = dst;
                pass.lists = lists;
                LONG tiles = (dstW + TILE_COLUMNS - 1) / TILE_COLUMNS;
                double perTile = TILE_COLUMNS * (dstH * averageTaps(lists, dstH) + srcH);
                failed = runPass(&pass, dstH, srcH, 0, tiles, perTile, verticalTiles) ? 0 : 1;
                FreeContributors(lists);
            }
        }
    }
    FreeImage(mid);
    return failed;
}

struct Image *ResampleImage(const struct Image *source, LONG newWidth, LONG newHeight, ULONG filter)
{
    ULONG bpp = GetBytesPerPixel(source);
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return nullptr;
    struct Image *image = NewImage(newWidth, newHeight, source->format, 0);
    if (!image)
        return nullptr;
    FilterKernel kernel;
    DOUBLE support;
    if (!GetFilterKernel(filter, &kernel, &support)
        || ResampleCore(image, source, kernel, support)) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

namespace {

LONG clampIndex(QUAD v, LONG length)
{
    return v < 0 ? 0 : v >= length ? length - 1 : (LONG)v;
}

void placeWithEdges(
    struct Image *canvas, const struct Image *picture, LONG xOff, LONG yOff, LONG bpp)
{
    for (LONG y = 0; y < canvas->height; y++) {
        const UBYTE *row = picture->data
            + (IPTR)clampIndex((QUAD)y - yOff, picture->height) * picture->width * bpp;
        UBYTE *to = canvas->data + (IPTR)y * canvas->width * bpp;
        for (LONG x = 0; x < canvas->width; x++, to += bpp)
            memcpy(to, row + (IPTR)clampIndex((QUAD)x - xOff, picture->width) * bpp, (size_t)bpp);
    }
}

// The picture's top-left corner goes to (xOff, yOff); what falls outside the canvas is dropped.
void placeClipped(struct Image *canvas, const struct Image *picture, LONG xOff, LONG yOff, LONG bpp)
{
    QUAD x0 = xOff > 0 ? xOff : 0, y0 = yOff > 0 ? yOff : 0;
    QUAD x1 = (QUAD)xOff + picture->width, y1 = (QUAD)yOff + picture->height;
    if (x1 > canvas->width)
        x1 = canvas->width;
    if (y1 > canvas->height)
        y1 = canvas->height;
    if (x0 >= x1 || y0 >= y1)
        return;
    for (QUAD y = y0; y < y1; y++)
        memcpy(canvas->data + ((IPTR)y * canvas->width + x0) * bpp,
            picture->data + ((IPTR)(y - yOff) * picture->width + (x0 - xOff)) * bpp,
            (size_t)(x1 - x0) * bpp);
}

} // namespace

struct Image *ResampleIntoCanvas(const struct Image *source, LONG newWidth, LONG newHeight, LONG r,
    LONG g, LONG b, LONG a, LONG xOffset, LONG yOffset, LONG edge)
{
    LONG bpp = (LONG)GetBytesPerPixel(source);
    if (bpp != 1 && bpp != 4)
        return nullptr;
    // Cleared, because FillImage cannot fill every format (RGBA32, RAW8): those keep zeros.
    struct Image *canvas = NewImage(source->width > newWidth ? source->width : newWidth,
        source->height > newHeight ? source->height : newHeight, source->format, 1);
    if (!canvas)
        return nullptr;
    struct Image *scaled = nullptr;
    if (newWidth < source->width || newHeight < source->height) {
        scaled = NewImage(newWidth, newHeight, source->format, 0);
        if (!scaled || ResampleCore(scaled, source, Lanczos3Kernel, 3.0)) {
            FreeImage(scaled);
            FreeImage(canvas);
            return nullptr;
        }
    }
    const struct Image *picture = scaled ? scaled : source;
    FillImage(canvas, r, g, b, a);
    if (edge)
        placeWithEdges(canvas, picture, xOffset, yOffset, bpp);
    else
        placeClipped(canvas, picture, xOffset, yOffset, bpp);
    FreeImage(scaled);
    return canvas;
}
