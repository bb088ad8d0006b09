// What the resampling modules share: the filter kernels, contributor lists, row filters (scalar
// and vector), the column gather and scatter of the vertical pass and the tile transpose of the
// blurs, the two-pass core, and the workers that split a pass. Internal to the image library
// (and its tests and benchmarks).
#pragma once

#include "imagelib/internal.h"

// ---- Kernels -------------------------------------------------------------------------------

// A reconstruction kernel: its value at distance x, in double precision.
typedef DOUBLE (*FilterKernel)(DOUBLE x);

DOUBLE BoxKernel(DOUBLE x);
DOUBLE TriangleKernel(DOUBLE x);
DOUBLE BellKernel(DOUBLE x);
DOUBLE BSplineKernel(DOUBLE x);
DOUBLE HermiteKernel(DOUBLE x);
DOUBLE Lanczos3Kernel(DOUBLE x);
DOUBLE MitchellKernel(DOUBLE x);

// The kernel and support of a filter number; 0 for a number above FILTER_MITCHELL.
LONG GetFilterKernel(ULONG filter, FilterKernel *kernel, DOUBLE *support);

// ---- Contributor lists ---------------------------------------------------------------------

enum { WEIGHT_ONE = 16384, WEIGHT_SHIFT = 14 }; // 14-bit fixed point: 16384 is 1.0

// One tap: a source index along the filtered dimension and its fixed-point weight.
struct Contributor {
    LONG pixel;
    LONG weight;
};

// The taps of one output index. listCount is set in the first list of an array only: the number
// of lists, which FreeContributors relies on. entries are 16-byte aligned from the pool.
struct ContributorList {
    LONG count;
    LONG listCount;
    struct Contributor *entries;
};

// dstLen lists of the taps that scale srcLen samples to dstLen with the kernel (single-precision
// steps, taps reflected at the edges and kept inside the source). The array comes from calloc,
// the entries from the pool. NULL for a length below 1 or short memory, nothing left allocated.
// Any task.
struct ContributorList *BuildContributors(
    LONG srcLen, LONG dstLen, FilterKernel kernel, FLOAT support, FLOAT scale);

// Makes every list's weights sum to exactly 16384 by adding the difference to its first largest
// weight, weights compared as unsigned 32-bit values.
void NormalizeContributors(struct ContributorList *lists, LONG count);

// Frees the entries and the array; NULL is ignored.
void FreeContributors(struct ContributorList *lists);

// 1 when every weight of the lists lies in the signed 16-bit range the vector filters multiply in
// (true for all seven kernels); the core falls back to the scalar filters otherwise.
LONG ContributorsFitVector(const struct ContributorList *lists, LONG count);

// The vector passes' form of one dimension's lists: over a window of blocks x 8 taps from
// start[k], output k's weights as 16-bit pairs in the order of the multiply-adds (64 bytes a
// block, cache-line aligned). start[k] is -1 for a list that taps no run of adjacent pixels (or
// whose window could not be placed); such outputs are filtered from their lists.
struct PackedWeights {
    LONG count;
    LONG blocks;
    LONG *start;
    WORD *weights;
    UBYTE *block; // the allocation weights lie in
};

// Packs lists of a dimension of srcLen samples, each window placed so that it and overread
// samples after it lie inside the source. The weights must pass ContributorsFitVector. NULL on
// short memory. Any task.
struct PackedWeights *PackContributors(
    const struct ContributorList *lists, LONG count, LONG srcLen, LONG overread);
// NULL is ignored.
void FreePackedWeights(struct PackedWeights *packed);

// ---- Row filters ---------------------------------------------------------------------------
// Output k (k = 0 .. count - 1) is list k applied to src, each channel byte alike: the weighted
// sum of the tapped bytes in 32-bit integers, stored as 0 when negative, 255 from 256 x 16384 on,
// else sum >> 14. dst then advances by step pixels. Any task.

void FilterRow8(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);
void FilterRow24(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);
void FilterRow32(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);

// FilterRow32 on the vector unit: AVX2 or SSE4.1 as the start-up found, else FilterRow32 itself.
// The weights must pass ContributorsFitVector; then every byte equals FilterRow32's.
void FilterRow32Vector(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);
// The two levels themselves; only when the processor has them (tests compare both).
void FilterRow32SSE41(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);
void FilterRow32AVX2(
    const UBYTE *src, UBYTE *dst, LONG count, LONG step, const struct ContributorList *lists);

// The row filters of the vector passes: rows rows (srcStride and dstStride bytes apart) of
// count outputs each, of 4-byte (bytesPerPixel 4) or 3-byte pixels (3; the packing then needs an
// overread of PACKED_OVERREAD_24 samples). Each output comes from its packed window, or from its
// list when it has none; the bytes are FilterRow32's and FilterRow24's. The level functions only
// when the processor has the level; FilterRowsPacked picks the start-up's (scalar without one).
void FilterRowsPackedSSE41(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG rows,
    LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed);
void FilterRowsPackedAVX2(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG rows,
    LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed);
void FilterRowsPacked(const UBYTE *src, IPTR srcStride, UBYTE *dst, IPTR dstStride, LONG rows,
    LONG count, LONG bytesPerPixel, const struct ContributorList *lists,
    const struct PackedWeights *packed);
enum { PACKED_OVERREAD_24 = 2 };

// One output row of the vertical pass over whole rows: list's taps index rows stride bytes apart
// (list->entries[t].pixel is the row), and every one of the bytes is a channel of its own, so
// any pixel size is filtered alike. Each byte is FilterRow8's over the same taps: the tapped
// bytes weighted in tap order, stored clamped. The vector forms take weights that pass
// ContributorsFitVector; the level functions only when the processor has the level,
// FilterRowsVerticalVector picks the start-up's (scalar without one).
void FilterRowsVertical(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes);
void FilterRowsVerticalSSE41(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes);
void FilterRowsVerticalAVX2(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes);
void FilterRowsVerticalVector(
    const UBYTE *rows, IPTR stride, const struct ContributorList *list, UBYTE *dst, IPTR bytes);

// ---- Column gather and scatter -------------------------------------------------------------
// Copy a tile of width (1..8) adjacent columns of rows rows between an image (pointer at the
// tile's first column, rowLength pixels per row) and a column buffer, where column k occupies
// rows consecutive elements from element k x rows. The 24-to-32 pair widens 3-byte pixels to
// words R << 16 | G << 8 | B and narrows them back.

void GatherColumns8(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width);
void ScatterColumns8(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width);
void GatherColumns24(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width);
void ScatterColumns24(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width);
void GatherColumns24To32(const UBYTE *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width);
void ScatterColumns32To24(const ULONG *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width);
void GatherColumns32(const ULONG *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width);
void ScatterColumns32(const ULONG *buffer, ULONG *image, LONG rows, LONG rowLength, LONG width);

// ---- Two-pass core -------------------------------------------------------------------------

// Scales src into the already made dst (same format, 1, 3 or 4 bytes per pixel): the horizontal
// pass, then the vertical pass, streamed through a ring of filtered rows (ResampleStream). 0 when
// done, 1 on short memory (dst then holds no defined result). Any task.
LONG ResampleCore(struct Image *dst, const struct Image *src, FilterKernel kernel, DOUBLE support);
// The same bytes the way the passes were first laid out: the horizontal pass into a whole
// intermediate image of dst width x src height, then the vertical pass in tiles of 8 gathered
// columns. Kept as the reference that tests and benchmarks hold the stream against. Any task.
LONG ResampleCoreTiled(
    struct Image *dst, const struct Image *src, FilterKernel kernel, DOUBLE support);

// The core's two passes, for callers that produce the source rows themselves (a JPEG decode):
// rows filtered by a horizontal pass, wherever they lie, and then the vertical pass over the
// intermediate image give exactly ResampleCore's bytes.

// The horizontal pass of srcWidth to dstWidth pixels of bytesPerPixel (1, 3 or 4): the lists
// and, with the vector unit, their packed windows; costPerRow is a row's work for RunRowRanges.
struct HorizontalPass {
    LONG srcWidth;
    LONG dstWidth;
    LONG bytesPerPixel;
    struct ContributorList *lists;
    struct PackedWeights *packed; // NULL: the scalar filters
    double costPerRow;
};

// Fills pass; 1, or 0 on short memory (nothing left allocated). Any task.
LONG BeginHorizontalPass(struct HorizontalPass *pass, LONG srcWidth, LONG dstWidth,
    LONG bytesPerPixel, FilterKernel kernel, DOUBLE support);
// Filters rows source rows (srcStride bytes apart) into rows of dstWidth pixels (dstStride
// apart). Each row's bytes depend on that row alone. Any task, also several at once.
void FilterHorizontalRows(const struct HorizontalPass *pass, const UBYTE *src, IPTR srcStride,
    UBYTE *dst, IPTR dstStride, LONG rows);
// Frees what BeginHorizontalPass allocated.
void EndHorizontalPass(struct HorizontalPass *pass);

// The vertical pass of ResampleCoreTiled: mid (dst width x source height, every row filtered by
// the horizontal pass) into dst, of the same format. 0 when done, 1 on short memory. Any task.
LONG ResampleVertical(
    struct Image *dst, const struct Image *mid, FilterKernel kernel, DOUBLE support);

// ---- Resample stream -----------------------------------------------------------------------
// Both passes as the source rows arrive, band after band, for ResampleCore (rows in memory) and
// for a decoder that makes them (LoadJpegFitted). The horizontal pass filters each band into a
// ring of rows of the new width, on band workers while the caller goes on; each output row is
// made as soon as the rows its taps need are in the ring. Everything the stream works in (the
// lists, the ring, the band slots) is allocated once when it begins. The bytes are
// ResampleCoreTiled's.

struct ResampleStream;

// A stream of srcWidth x srcHeight source rows into dst (already made; 1, 3 or 4 bytes per pixel,
// the source's format). source: the rows in memory (srcWidth x bytes per pixel apart), fed by
// StreamSourceRows; NULL: the caller fills each band with NextResampleBand and PutResampleBand.
// NULL on short memory or bad sizes. Any task; the stream then belongs to it.
struct ResampleStream *BeginResampleStream(struct Image *dst, LONG srcWidth, LONG srcHeight,
    FilterKernel kernel, DOUBLE support, const UBYTE *source);
// Takes output row number (width x bytes per pixel bytes at row, valid during the call only);
// rows come in order, one call at a time, on whichever task made the row. Returns 0 on failure:
// no further rows are passed then.
typedef LONG (*StreamRowSink)(const UBYTE *row, LONG number, APTR data);
// As BeginResampleStream, but each of the width x height output rows (of bytesPerPixel 1, 3 or 4,
// as the source) goes to sink instead of into an image: a row per band slot is all the output
// the stream holds. NULL for a NULL sink, on short memory or bad sizes. Any task.
struct ResampleStream *BeginResampleStreamToSink(LONG width, LONG height, LONG bytesPerPixel,
    LONG srcWidth, LONG srcHeight, FilterKernel kernel, DOUBLE support, const UBYTE *source,
    StreamRowSink sink, APTR sinkData);
// The buffer for the next band's rows (srcWidth x bytes per pixel apart; *rows of them, the band
// height or fewer at the end), waiting for a free one; NULL once every band has been put, or for
// a stream over rows in memory.
UBYTE *NextResampleBand(struct ResampleStream *stream, LONG *rows);
// The band NextResampleBand gave is filled: it is filtered (here or on a worker).
void PutResampleBand(struct ResampleStream *stream);
// Feeds every band of a stream over rows in memory; 0 for a stream without them.
LONG StreamSourceRows(struct ResampleStream *stream);
// Waits for the work in flight and frees the stream; 1 when every output row was made (and taken
// by the sink), 0 when bands are missing (the caller stopped early), the sink failed, or for NULL.
LONG EndResampleStream(struct ResampleStream *stream);
// The rows of a full band.
LONG ResampleStreamBandRows(void);
// How many filtered rows the stream's ring holds (never more than the source's rows rounded up
// to a band).
LONG ResampleStreamRingRows(const struct ResampleStream *stream);

// ---- Row workers ---------------------------------------------------------------------------
// A pass whose work is large is split into contiguous ranges of its items (rows or tiles); the
// calling task does the first range and the worker pool the others: processes at priority -1
// (below the GUI task), started when first wanted and kept for the life of the program. Every item
// is computed alone, so the bytes never depend on the split.

// Does items first .. last - 1 of a pass; returns 0 on short memory.
typedef LONG (*RowRangeFunction)(LONG first, LONG last, APTR data);

// Runs function over items 0 .. items - 1, split when items x costPerItem reaches the minimum
// work per range (at most one range per worker). Returns 0 when any range failed. Any task.
LONG RunRowRanges(LONG items, double costPerItem, RowRangeFunction function, APTR data);

// The number of ranges a pass may be split into (0: one per online processor, at most 16) and
// the least work (items x cost) a range must have. For tests and benchmarks, while no pass runs.
// The pool keeps the workers already started.
void SetRowWorkers(LONG workers, double minWorkPerRange);

// ---- Band workers --------------------------------------------------------------------------
// A pass whose rows the calling task makes itself, band after band (a decoder's rows): the caller
// fills a slot (one of its band buffers) and hands it over, and a worker of the pool runs the
// function on that band while the caller fills the next; the slot comes back once the function
// is done. A band function must not wait for another band. Without workers (one task to the pass,
// too little work, or no process to be had) HandOverBand runs the function itself. The number of
// workers follows SetRowWorkers, less the caller, and at most 4.

// Does band (its rows in the caller's slot); returns 0 on failure. Any task.
typedef LONG (*BandFunction)(LONG band, LONG slot, APTR data);

struct BandWorkers;

// Starts the workers of a pass of bands bands of costPerBand work each; NULL on short memory.
// The calling task then makes and hands over the bands, and finishes the pass.
struct BandWorkers *StartBandWorkers(
    LONG bands, double costPerBand, BandFunction function, APTR data);
// The same with at most mostWorkers workers (1 .. 4): fewer slots for a pass that a few keep up
// with.
struct BandWorkers *StartBandWorkersUpTo(
    LONG bands, double costPerBand, LONG mostWorkers, BandFunction function, APTR data);
// How many slots (band buffers) the caller cycles through: 1 without workers.
LONG BandWorkerSlots(const struct BandWorkers *workers);
// The slot to fill next: one not handed over yet, else the first to come back (waiting for it).
LONG NextBandSlot(struct BandWorkers *workers);
// The band in slot is filled; its function runs on a worker (or here, without workers).
void HandOverBand(struct BandWorkers *workers, LONG slot, LONG band);
// Waits until every band handed over is done and the workers have ended, and frees the record;
// 1, or 0 when any band failed (also for NULL).
LONG FinishBandWorkers(struct BandWorkers *workers);
