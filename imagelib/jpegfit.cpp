// A JPEG file fitted into a box while it decodes. The decoder's rows go in bands of a small
// reused buffer straight into the resampler's horizontal pass (on band workers, while the caller
// decodes the next band), so the full-size picture is never held: only the intermediate image
// of the new width, which the vertical pass then scales as ResampleCore does. Every row is
// filtered alone, so the bytes are those of ResampleImage over LoadJpegARGB's picture.
#include "imagelib/jpegcodec.h"
#include "imagelib/resampling.h"

namespace {

// One iMCU row of a 2 x 2 subsampled file; the slots of a 6000-pixel-wide photo take 3 MB at
// most.
const LONG kBandRows = 16;

struct FitRun {
    const struct HorizontalPass *pass;
    struct Image *mid;
    UBYTE *bands; // the slots, bandBytes each
    IPTR rowBytes;
    IPTR bandBytes;
    LONG height; // of the source
};

LONG rowsOfBand(LONG band, LONG height)
{
    LONG first = band * kBandRows;
    return height - first < kBandRows ? height - first : kBandRows;
}

LONG filterBand(LONG band, LONG slot, APTR data)
{
    const FitRun *run = (const FitRun *)data;
    IPTR midRow = (IPTR)run->mid->width * 4;
    FilterHorizontalRows(run->pass, run->bands + (IPTR)slot * run->bandBytes, run->rowBytes,
        run->mid->data + (IPTR)band * kBandRows * midRow, midRow, rowsOfBand(band, run->height));
    return 1;
}

// Every row of the decode through the horizontal pass into mid; false on a codec error or short
// memory.
bool decodeIntoPass(
    struct JpegDecoder *decoder, const struct HorizontalPass *pass, struct Image *mid)
{
    FitRun run;
    run.pass = pass;
    run.mid = mid;
    run.height = decoder->height;
    run.rowBytes = (IPTR)decoder->width * 4;
    run.bandBytes = run.rowBytes * kBandRows;
    LONG bands = (run.height + kBandRows - 1) / kBandRows;
    struct BandWorkers *workers
        = StartBandWorkers(bands, kBandRows * pass->costPerRow, filterBand, &run);
    if (!workers)
        return false;
    UQUAD bytes = (UQUAD)BandWorkerSlots(workers) * run.bandBytes;
    run.bands = bytes <= 0xFFFFFFFFu ? (UBYTE *)AllocMemory((ULONG)bytes) : nullptr;
    bool ok = run.bands != nullptr;
    for (LONG band = 0; ok && band < bands; band++) {
        LONG slot = NextBandSlot(workers);
        ok = ReadJpegRowsARGB(decoder, run.bands + (IPTR)slot * run.bandBytes, run.rowBytes,
            rowsOfBand(band, run.height));
        if (ok)
            HandOverBand(workers, slot, band);
    }
    if (!FinishBandWorkers(workers))
        ok = false;
    FreeMemory(run.bands);
    return ok;
}

// The whole decode as a picture of its own size, as LoadJpegARGB gives it.
struct Picture *decodeWhole(struct JpegDecoder *decoder)
{
    struct Picture *picture = NewPicture(decoder->width, decoder->height, PIXFMT_ARGB32);
    if (picture
        && !ReadJpegRowsARGB(
            decoder, picture->image->data, (IPTR)decoder->width * 4, decoder->height)) {
        FreePicture(picture);
        picture = nullptr;
    }
    return picture;
}

// The decode's rows through the horizontal pass to width pixels: the intermediate image, or NULL.
struct Image *filterRows(
    struct JpegDecoder *decoder, LONG width, FilterKernel kernel, DOUBLE support)
{
    struct Image *mid = NewImage(width, decoder->height, PIXFMT_ARGB32, 0);
    struct HorizontalPass pass;
    if (!mid || !BeginHorizontalPass(&pass, decoder->width, width, 4, kernel, support)) {
        FreeImage(mid);
        return nullptr;
    }
    bool ok = decodeIntoPass(decoder, &pass, mid);
    EndHorizontalPass(&pass);
    if (!ok) {
        FreeImage(mid);
        mid = nullptr;
    }
    return mid;
}

// The intermediate image through the vertical pass into a new width x height picture.
struct Picture *filterColumns(
    const struct Image *mid, LONG width, LONG height, FilterKernel kernel, DOUBLE support)
{
    struct Picture *picture = NewPicture(width, height, PIXFMT_ARGB32);
    if (picture && ResampleVertical(picture->image, mid, kernel, support) != 0) {
        FreePicture(picture);
        picture = nullptr;
    }
    return picture;
}

} // namespace

struct Picture *LoadJpegFitted(CONST_STRPTR path, LONG boxWidth, LONG boxHeight, ULONG filter)
{
    FilterKernel kernel;
    DOUBLE support;
    if (!path || !GetFilterKernel(filter, &kernel, &support))
        return nullptr;
    // The codec's lock for the decode only; the vertical pass needs none.
    ObtainSemaphore(&JpegSemaphore);
    struct JpegDecoder *decoder = OpenJpegFileARGB(path);
    struct Picture *picture = nullptr;
    struct Image *mid = nullptr;
    LONG width = 0, height = 0;
    if (decoder && (decoder->width > boxWidth || decoder->height > boxHeight)) {
        FitIntoBox(decoder->width, decoder->height, boxWidth, boxHeight, &width, &height);
        mid = filterRows(decoder, width, kernel, support);
    } else if (decoder) {
        picture = decodeWhole(decoder);
    }
    CloseJpegDecoder(decoder);
    ReleaseSemaphore(&JpegSemaphore);
    if (mid) {
        picture = filterColumns(mid, width, height, kernel, support);
        FreeImage(mid);
    }
    return picture;
}
