// The two passes of the resampler as one stream over the source rows. Bands of source rows go
// through the horizontal pass into a ring of filtered rows, and each output row is made by the
// vertical pass as soon as every row its taps need is in the ring; the ring only has to hold the
// rows that the outputs still to be made may tap, so the intermediate image is never whole.
//
// The bands are filtered on band workers while the caller makes the next (a decoder's rows) or
// just hands them on (an image in memory). Whichever band completes the run of filtered rows an
// output needs makes that output, on the same worker; outputs are made in order, but several
// may be in the making at once. A band is handed on only when the ring rows it overwrites are no
// longer tapped by any output still to be made.
//
// Bytes: each filtered row is the horizontal pass's, wherever it lies, and each output byte is
// the vertical pass's sum over the same taps in the same order (FilterRowsVertical), clamped the
// same way; so the result is ResampleCore's over a whole intermediate image.
//
// A stream into a row sink (an encoder) holds no output image either: each output row is made
// into its band slot's row and passed on in order, the maker of a row waiting for the makers of
// the rows before it. Those are always at work already (outputs are claimed in order by running
// bands), so no band waits for one still queued.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "imagelib/resampling.h"

namespace {

// One iMCU row of a 2 x 2 subsampled JPEG file: the decoder makes its rows in such groups.
const LONG kBandRows = 16;

// Filtering a band costs about half of decoding it, so one worker keeps up with a decoder, and
// more would only hold more slots (and wake more often); rows in memory keep every worker busy.
const LONG kMostDecoderWorkers = 1;
const LONG kMostSourceWorkers = 4;

LONG roundUp(LONG value, LONG step)
{
    return (value + step - 1) / step * step;
}

} // namespace

struct ResampleStream {
    LONG dstWidth, dstHeight;
    UBYTE *dstData; // the output image, or NULL for a stream into the sink
    LONG srcWidth, srcHeight, bpp;
    IPTR srcRowBytes, dstRowBytes;
    struct HorizontalPass pass;
    bool passBegun;
    struct ContributorList *lists; // the vertical pass's, by source row
    // The same taps by ring row, in one block; the row filter reads these.
    struct ContributorList *ringLists;
    struct Contributor *ringTaps;
    bool vector;
    LONG *reach;  // per output: the last source row that it or any output before it taps
    LONG *before; // per band: how many outputs must be made before it may be filtered
    UBYTE *ring;
    IPTR ringStride;
    LONG ringRows;       // a multiple of the band height
    const UBYTE *source; // rows in memory, or NULL: the caller fills slots
    IPTR sourceStride;
    UBYTE *slots;
    IPTR slotBytes;
    struct BandWorkers *workers;
    LONG bands;
    LONG nextBand; // the next band to hand on
    LONG slot;     // the slot the caller fills, -1 for none

    std::mutex lock;
    std::condition_variable progress;
    UBYTE *bandDone;
    LONG bandsDone;  // bands 0 .. bandsDone - 1 are all filtered
    LONG nextOutput; // outputs before it are made or being made
    UBYTE *outputDone;
    LONG outputsDone; // outputs 0 .. outputsDone - 1 are all made

    StreamRowSink sink;
    APTR sinkData;
    UBYTE *sinkRows; // a row per band slot, ringStride apart
    std::condition_variable turn;
    LONG delivered; // outputs passed to the sink (or skipped after it failed)
    bool sinkFailed;
};

namespace {

LONG bandRows(const struct ResampleStream *s, LONG band)
{
    LONG first = band * kBandRows;
    return s->srcHeight - first < kBandRows ? s->srcHeight - first : kBandRows;
}

// Passes output row number to the sink once every row before it has been passed.
void deliver(struct ResampleStream *s, LONG number, const UBYTE *row)
{
    bool pass;
    {
        std::unique_lock<std::mutex> hold(s->lock);
        s->turn.wait(hold, [&] { return s->delivered == number; });
        pass = !s->sinkFailed;
    }
    bool failed = pass && !s->sink(row, number, s->sinkData);
    std::lock_guard<std::mutex> hold(s->lock);
    s->sinkFailed = s->sinkFailed || failed;
    s->delivered++;
    s->turn.notify_all();
}

void makeOutputs(struct ResampleStream *s, LONG first, LONG last, LONG slot)
{
    for (LONG i = first; i < last; i++) {
        UBYTE *row = s->sink ? s->sinkRows + (IPTR)slot * s->ringStride
                             : s->dstData + (IPTR)i * s->dstRowBytes;
        if (s->vector)
            FilterRowsVerticalVector(s->ring, s->ringStride, &s->ringLists[i], row, s->dstRowBytes);
        else
            FilterRowsVertical(s->ring, s->ringStride, &s->ringLists[i], row, s->dstRowBytes);
        if (s->sink)
            deliver(s, i, row);
    }
}

LONG streamBand(LONG band, LONG slot, APTR data)
{
    struct ResampleStream *s = (struct ResampleStream *)data;
    const UBYTE *src = s->source ? s->source + (IPTR)band * kBandRows * s->sourceStride
                                 : s->slots + (IPTR)slot * s->slotBytes;
    IPTR srcStride = s->source ? s->sourceStride : s->srcRowBytes;
    UBYTE *to = s->ring + (IPTR)((band * kBandRows) % s->ringRows) * s->ringStride;
    FilterHorizontalRows(&s->pass, src, srcStride, to, s->ringStride, bandRows(s, band));

    LONG first, last;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->bandDone[band] = 1;
        while (s->bandsDone < s->bands && s->bandDone[s->bandsDone])
            s->bandsDone++;
        LONG filtered = s->bandsDone * kBandRows;
        first = s->nextOutput;
        while (s->nextOutput < s->dstHeight && s->reach[s->nextOutput] < filtered)
            s->nextOutput++;
        last = s->nextOutput;
    }
    if (first == last)
        return 1;
    makeOutputs(s, first, last, slot);
    std::lock_guard<std::mutex> hold(s->lock);
    for (LONG i = first; i < last; i++)
        s->outputDone[i] = 1;
    while (s->outputsDone < s->dstHeight && s->outputDone[s->outputsDone])
        s->outputsDone++;
    s->progress.notify_all();
    return 1;
}

// The ring's size and what each band waits for. Output i taps rows from lowest[i] up to at most
// reach[i]; it is made once reach[i] is filtered, when the ring must still hold lowest[i]. With
// the span the ring needs for that, plus a band for each slot in flight and one being written,
// a band only overwrites rows that no output waiting for the bands before it taps.
bool planRing(struct ResampleStream *s, LONG slots)
{
    LONG dstH = s->dstHeight;
    LONG *lowest = (LONG *)AllocMemory((ULONG)dstH * sizeof(LONG));
    if (!lowest)
        return false;
    LONG span = 1, most = -1;
    for (LONG i = 0; i < dstH; i++) {
        const struct ContributorList *list = &s->lists[i];
        LONG low = s->srcHeight - 1, high = 0;
        for (LONG t = 0; t < list->count; t++) {
            LONG p = list->entries[t].pixel;
            low = p < low ? p : low;
            high = p > high ? p : high;
        }
        most = high > most ? high : most;
        s->reach[i] = most;
        lowest[i] = low;
        span = most - low + 1 > span ? most - low + 1 : span;
    }
    LONG ring = roundUp(span + kBandRows * (slots + 1), kBandRows);
    LONG whole = roundUp(s->srcHeight, kBandRows);
    s->ringRows = ring < whole ? ring : whole;
    // Band b overwrites the rows ringRows before its own; every output that taps one of them
    // (lowest at or below the last) must be made first. The smallest lowest from each output on
    // rises with the output, so one walk finds them for every band.
    for (LONG i = dstH - 2; i >= 0; i--)
        lowest[i] = lowest[i] < lowest[i + 1] ? lowest[i] : lowest[i + 1];
    LONG outputs = 0;
    for (LONG b = 0; b < s->bands; b++) {
        LONG overwritten = b * kBandRows + bandRows(s, b) - 1 - s->ringRows;
        while (outputs < dstH && lowest[outputs] <= overwritten)
            outputs++;
        s->before[b] = outputs;
    }
    FreeMemory(lowest);
    return true;
}

// The vertical taps by ring row, for the row filters.
bool mapTapsToRing(struct ResampleStream *s)
{
    LONG dstH = s->dstHeight;
    QUAD taps = 0;
    for (LONG i = 0; i < dstH; i++)
        taps += s->lists[i].count;
    s->ringLists
        = (struct ContributorList *)AllocMemoryClear((ULONG)dstH, sizeof(struct ContributorList));
    s->ringTaps = taps > 0 && taps < 0x10000000
        ? (struct Contributor *)AllocMemory((ULONG)taps * sizeof(struct Contributor))
        : nullptr;
    if (!s->ringLists || !s->ringTaps)
        return false;
    struct Contributor *next = s->ringTaps;
    for (LONG i = 0; i < dstH; i++) {
        const struct ContributorList *list = &s->lists[i];
        s->ringLists[i].count = list->count;
        s->ringLists[i].entries = next;
        for (LONG t = 0; t < list->count; t++, next++) {
            next->pixel = list->entries[t].pixel % s->ringRows;
            next->weight = list->entries[t].weight;
        }
    }
    return true;
}

bool allocateStream(struct ResampleStream *s, FilterKernel kernel, DOUBLE support)
{
    LONG dstW = s->dstWidth, dstH = s->dstHeight;
    if (!BeginHorizontalPass(&s->pass, s->srcWidth, dstW, s->bpp, kernel, support))
        return false;
    s->passBegun = true;
    s->lists = BuildContributors(
        s->srcHeight, dstH, kernel, (FLOAT)support, (FLOAT)((DOUBLE)dstH / (DOUBLE)s->srcHeight));
    if (!s->lists)
        return false;
    NormalizeContributors(s->lists, dstH);
    s->vector = HasAltiVec() && ContributorsFitVector(s->lists, dstH);
    s->bands = (s->srcHeight + kBandRows - 1) / kBandRows;
    s->workers = StartBandWorkersUpTo(s->bands, kBandRows * s->pass.costPerRow,
        s->source ? kMostSourceWorkers : kMostDecoderWorkers, streamBand, s);
    s->reach = (LONG *)AllocMemory((ULONG)dstH * sizeof(LONG));
    s->before = (LONG *)AllocMemory((ULONG)s->bands * sizeof(LONG));
    s->bandDone = (UBYTE *)AllocMemoryClear((ULONG)s->bands, 1);
    s->outputDone = (UBYTE *)AllocMemoryClear((ULONG)dstH, 1);
    if (!s->workers || !s->reach || !s->before || !s->bandDone || !s->outputDone)
        return false;
    LONG slots = BandWorkerSlots(s->workers);
    if (!planRing(s, slots) || !mapTapsToRing(s))
        return false;
    // Rows on cache lines of their own, so that workers writing neighbouring rows never share one.
    s->ringStride = (s->dstRowBytes + 63) & ~(IPTR)63;
    UQUAD ringBytes = (UQUAD)s->ringStride * s->ringRows;
    s->ring = ringBytes <= 0xFFFFFFF0u ? (UBYTE *)AllocMemory((ULONG)ringBytes) : nullptr;
    if (!s->ring)
        return false;
    if (s->sink) {
        s->sinkRows = (UBYTE *)AllocMemory((ULONG)(s->ringStride * slots));
        if (!s->sinkRows)
            return false;
    }
    if (!s->source) {
        s->slotBytes = s->srcRowBytes * kBandRows;
        UQUAD slotBytes = (UQUAD)s->slotBytes * slots;
        s->slots = slotBytes <= 0xFFFFFFF0u ? (UBYTE *)AllocMemory((ULONG)slotBytes) : nullptr;
        if (!s->slots)
            return false;
    }
    return true;
}

void freeStream(struct ResampleStream *s)
{
    if (s->workers)
        FinishBandWorkers(s->workers);
    if (s->passBegun)
        EndHorizontalPass(&s->pass);
    FreeContributors(s->lists);
    FreeMemory(s->ringLists);
    FreeMemory(s->ringTaps);
    FreeMemory(s->reach);
    FreeMemory(s->before);
    FreeMemory(s->bandDone);
    FreeMemory(s->outputDone);
    FreeMemory(s->ring);
    FreeMemory(s->slots);
    FreeMemory(s->sinkRows);
    delete s;
}

// Hands the band in slot on once the ring rows it overwrites are free.
void handOn(struct ResampleStream *s, LONG slot)
{
    LONG band = s->nextBand++;
    LONG older = band - s->ringRows / kBandRows; // the band whose ring rows it takes
    {
        std::unique_lock<std::mutex> hold(s->lock);
        s->progress.wait(
            hold, [&] { return s->outputsDone >= s->before[band] && s->bandsDone > older; });
    }
    HandOverBand(s->workers, slot, band);
}

} // namespace

namespace {

struct ResampleStream *beginStream(LONG dstWidth, LONG dstHeight, LONG bpp, UBYTE *dstData,
    LONG srcWidth, LONG srcHeight, FilterKernel kernel, DOUBLE support, const UBYTE *source,
    StreamRowSink sink, APTR sinkData)
{
    if (!kernel || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1)
        return nullptr;
    if (bpp != 1 && bpp != 3 && bpp != 4)
        return nullptr;
    struct ResampleStream *s = new (std::nothrow) ResampleStream();
    if (!s)
        return nullptr;
    s->dstWidth = dstWidth;
    s->dstHeight = dstHeight;
    s->dstData = dstData;
    s->srcWidth = srcWidth;
    s->srcHeight = srcHeight;
    s->bpp = bpp;
    s->srcRowBytes = (IPTR)srcWidth * bpp;
    s->dstRowBytes = (IPTR)dstWidth * bpp;
    s->source = source;
    s->sourceStride = s->srcRowBytes;
    s->slot = -1;
    s->sink = sink;
    s->sinkData = sinkData;
    if (!allocateStream(s, kernel, support)) {
        freeStream(s);
        return nullptr;
    }
    return s;
}

} // namespace

struct ResampleStream *BeginResampleStream(struct Image *dst, LONG srcWidth, LONG srcHeight,
    FilterKernel kernel, DOUBLE support, const UBYTE *source)
{
    if (!dst)
        return nullptr;
    return beginStream(dst->width, dst->height, (LONG)GetBytesPerPixel(dst), dst->data, srcWidth,
        srcHeight, kernel, support, source, nullptr, nullptr);
}

struct ResampleStream *BeginResampleStreamToSink(LONG width, LONG height, LONG bytesPerPixel,
    LONG srcWidth, LONG srcHeight, FilterKernel kernel, DOUBLE support, const UBYTE *source,
    StreamRowSink sink, APTR sinkData)
{
    if (!sink)
        return nullptr;
    return beginStream(width, height, bytesPerPixel, nullptr, srcWidth, srcHeight, kernel, support,
        source, sink, sinkData);
}

UBYTE *NextResampleBand(struct ResampleStream *stream, LONG *rows)
{
    if (stream->source || stream->nextBand >= stream->bands)
        return nullptr;
    stream->slot = NextBandSlot(stream->workers);
    *rows = bandRows(stream, stream->nextBand);
    return stream->slots + (IPTR)stream->slot * stream->slotBytes;
}

void PutResampleBand(struct ResampleStream *stream)
{
    if (stream->slot < 0)
        return;
    handOn(stream, stream->slot);
    stream->slot = -1;
}

LONG StreamSourceRows(struct ResampleStream *stream)
{
    if (!stream->source)
        return 0;
    while (stream->nextBand < stream->bands)
        handOn(stream, NextBandSlot(stream->workers));
    return 1;
}

LONG EndResampleStream(struct ResampleStream *stream)
{
    if (!stream)
        return 0;
    LONG ok = FinishBandWorkers(stream->workers);
    stream->workers = nullptr;
    ok = ok && stream->nextBand == stream->bands && stream->outputsDone == stream->dstHeight
        && !stream->sinkFailed;
    freeStream(stream);
    return ok ? 1 : 0;
}

LONG ResampleStreamBandRows(void)
{
    return kBandRows;
}

LONG ResampleStreamRingRows(const struct ResampleStream *stream)
{
    return stream->ringRows;
}
