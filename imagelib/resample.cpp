// Filtered resampling: ResampleImage, the two-pass ResampleCore and its passes, and
// ResampleIntoCanvas.
//
// ResampleCore streams the source rows through both passes (resamplestream.cpp). The tiled form
// kept here is the reference it is held against: the horizontal pass filters each source row into
// an intermediate image (new width x source height, clamped to bytes); the vertical pass gathers
// 8 columns of it at a time into contiguous runs, filters each run with the same row filter and
// scatters the results into the destination.
// Both passes walk memory in order, and each is split across row workers when it is large: the
// horizontal pass by source rows, the vertical pass by tiles of columns. With the vector unit the
// filters read the lists' packed windows (adjacent taps loaded together, four rows or columns per
// load of the weights); the bytes are the scalar filters' either way. The horizontal pass takes
// its rows from wherever they come (the source image here, a JPEG decode's bands elsewhere),
// since each row is filtered alone.
#include <cstring>

#include "imagelib/resampling.h"

namespace {

typedef void (*RowFilter)(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);

// The vector filters take rows (and gathered columns) in groups that share each weight load.
enum { TILE_COLUMNS = 8, ROW_GROUP = 4 };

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

// With the vector unit (and weights that fit its lanes) the lists' packed windows over samples
// srcLen long; NULL for the scalar filters, also when there is no memory for them.
struct PackedWeights *packFor(
    const struct ContributorList *lists, LONG dstLen, LONG srcLen, LONG overread, LONG bpp)
{
    if (HasAltiVec() && bpp != 1 && ContributorsFitVector(lists, dstLen))
        return PackContributors(lists, dstLen, srcLen, overread);
    return nullptr;
}

struct HorizontalRun {
    const struct HorizontalPass *pass;
    const struct Image *src;
    struct Image *dst;
};

// Rows first .. last - 1 of the source into the same rows of the intermediate image.
LONG horizontalRows(LONG first, LONG last, APTR data)
{
    const HorizontalRun *run = (const HorizontalRun *)data;
    LONG bpp = run->pass->bytesPerPixel;
    IPTR inRow = (IPTR)run->src->width * bpp, outRow = (IPTR)run->dst->width * bpp;
    FilterHorizontalRows(run->pass, run->src->data + (IPTR)first * inRow, inRow,
        run->dst->data + (IPTR)first * outRow, outRow, last - first);
    return 1;
}

struct VerticalRun {
    const struct Image *src; // the intermediate image
    struct Image *dst;
    const struct ContributorList *lists;
    struct PackedWeights *packed; // NULL: the scalar filters
    LONG bytesPerPixel;
};

// Tiles first .. last - 1 (8 columns each) of the intermediate image into the destination.
LONG verticalTiles(LONG first, LONG last, APTR data)
{
    const VerticalRun *run = (const VerticalRun *)data;
    LONG width = run->dst->width, srcH = run->src->height, dstH = run->dst->height;
    LONG bpp = run->bytesPerPixel;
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
    LONG stride = run->packed ? 4 : bpp;
    RowFilter filter = scalarFilter(bpp);
    for (LONG tile = first; tile < last; tile++) {
        LONG x0 = tile * TILE_COLUMNS;
        LONG n = width - x0 < TILE_COLUMNS ? width - x0 : TILE_COLUMNS;
        const UBYTE *in = run->src->data + (IPTR)x0 * bpp;
        UBYTE *out = run->dst->data + (IPTR)x0 * bpp;
        if (bpp == 4)
            GatherColumns32((const ULONG *)in, (ULONG *)columnsIn, srcH, width, n);
        else if (bpp == 3 && run->packed)
            GatherColumns24To32(in, (ULONG *)columnsIn, srcH, width, n);
        else if (bpp == 3)
            GatherColumns24(in, columnsIn, srcH, width, n);
        else
            GatherColumns8(in, columnsIn, srcH, width, n);
        IPTR inColumn = (IPTR)srcH * stride, outColumn = (IPTR)dstH * stride;
        if (run->packed) {
            for (LONG c = 0; c < n; c += ROW_GROUP)
                FilterRowsPacked(columnsIn + c * inColumn, inColumn, columnsOut + c * outColumn,
                    outColumn, n - c < ROW_GROUP ? n - c : ROW_GROUP, dstH, 4, run->lists,
                    run->packed);
        } else {
            for (LONG c = 0; c < n; c++)
                filter(columnsIn + c * inColumn, columnsOut + c * outColumn, dstH, 1, run->lists);
        }
        if (bpp == 4)
            ScatterColumns32((const ULONG *)columnsOut, (ULONG *)out, dstH, width, n);
        else if (bpp == 3 && run->packed)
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

} // namespace

LONG BeginHorizontalPass(struct HorizontalPass *pass, LONG srcWidth, LONG dstWidth,
    LONG bytesPerPixel, FilterKernel kernel, DOUBLE support)
{
    memset(pass, 0, sizeof(*pass));
    pass->lists
        = buildLists(srcWidth, dstWidth, kernel, support, (DOUBLE)dstWidth / (DOUBLE)srcWidth);
    if (!pass->lists)
        return 0;
    pass->srcWidth = srcWidth;
    pass->dstWidth = dstWidth;
    pass->bytesPerPixel = bytesPerPixel;
    pass->costPerRow = dstWidth * averageTaps(pass->lists, dstWidth);
    // 3-byte pixels are not widened: the vector loads read 2 pixels past a window.
    LONG overread = bytesPerPixel == 3 ? PACKED_OVERREAD_24 : 0;
    pass->packed = packFor(pass->lists, dstWidth, srcWidth, overread, bytesPerPixel);
    return 1;
}

void FilterHorizontalRows(const struct HorizontalPass *pass, const UBYTE *src, IPTR srcStride,
    UBYTE *dst, IPTR dstStride, LONG rows)
{
    if (pass->packed) {
        for (LONG y = 0; y < rows; y += ROW_GROUP)
            FilterRowsPacked(src + (IPTR)y * srcStride, srcStride, dst + (IPTR)y * dstStride,
                dstStride, rows - y < ROW_GROUP ? rows - y : ROW_GROUP, pass->dstWidth,
                pass->bytesPerPixel, pass->lists, pass->packed);
        return;
    }
    RowFilter filter = scalarFilter(pass->bytesPerPixel);
    for (LONG y = 0; y < rows; y++, src += srcStride, dst += dstStride)
        filter(src, dst, pass->dstWidth, 1, pass->lists);
}

void EndHorizontalPass(struct HorizontalPass *pass)
{
    FreePackedWeights(pass->packed);
    FreeContributors(pass->lists);
    memset(pass, 0, sizeof(*pass));
}

LONG ResampleVertical(
    struct Image *dst, const struct Image *mid, FilterKernel kernel, DOUBLE support)
{
    LONG srcH = mid->height, dstH = dst->height;
    struct ContributorList *lists
        = buildLists(srcH, dstH, kernel, support, (DOUBLE)dstH / (DOUBLE)srcH);
    if (!lists)
        return 1;
    VerticalRun run;
    run.src = mid;
    run.dst = dst;
    run.lists = lists;
    run.bytesPerPixel = (LONG)GetBytesPerPixel(mid);
    run.packed = packFor(lists, dstH, srcH, 0, run.bytesPerPixel);
    LONG tiles = (dst->width + TILE_COLUMNS - 1) / TILE_COLUMNS;
    double perTile = TILE_COLUMNS * (dstH * averageTaps(lists, dstH) + srcH);
    LONG done = RunRowRanges(tiles, perTile, verticalTiles, &run);
    FreePackedWeights(run.packed);
    FreeContributors(lists);
    return done ? 0 : 1;
}

LONG ResampleCore(struct Image *dst, const struct Image *src, FilterKernel kernel, DOUBLE support)
{
    if (!dst || !src || !kernel || dst->format != src->format)
        return 1;
    struct ResampleStream *stream
        = BeginResampleStream(dst, src->width, src->height, kernel, support, src->data);
    if (!stream)
        return 1;
    StreamSourceRows(stream);
    return EndResampleStream(stream) ? 0 : 1;
}

LONG ResampleCoreTiled(
    struct Image *dst, const struct Image *src, FilterKernel kernel, DOUBLE support)
{
    if (!dst || !src || !kernel || dst->format != src->format)
        return 1;
    LONG bpp = (LONG)GetBytesPerPixel(src);
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return 1;
    struct Image *mid = NewImage(dst->width, src->height, src->format, 0);
    if (!mid)
        return 1;
    LONG failed = 1;
    struct HorizontalPass pass;
    if (BeginHorizontalPass(&pass, src->width, dst->width, bpp, kernel, support)) {
        HorizontalRun run = {&pass, src, mid};
        LONG done = RunRowRanges(src->height, pass.costPerRow, horizontalRows, &run);
        EndHorizontalPass(&pass);
        if (done)
            failed = ResampleVertical(dst, mid, kernel, support);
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
