// A JPEG file fitted into a box while it decodes. The decoder's rows go in bands straight into
// the slots of a resample stream, which filters them on band workers while the caller decodes
// the next band and makes each output row as soon as its rows are in; neither the full-size
// picture nor the intermediate image of the new width is ever held. The stream's bytes are
// ResampleCore's, so the picture is ResampleImage's over LoadJpegARGB's picture.
//
// SaveJpegFitted goes one step further for the upload: the stream's output rows go straight into
// the JPEG encoder as they are made (on the band worker, while the decode goes on), so the fitted
// picture is not held whole either; the encoder sees the rows SaveJpegCopyExif would give it.
#include "imagelib/jpegcodec.h"
#include "imagelib/resampling.h"

namespace {

// Every row of the decode through the stream, band after band; false on a codec error.
bool decodeIntoStream(struct JpegDecoder *decoder, struct ResampleStream *stream)
{
    IPTR rowBytes = (IPTR)decoder->width * 4;
    LONG rows = 0;
    UBYTE *band;
    while ((band = NextResampleBand(stream, &rows))) {
        if (!ReadJpegRowsARGB(decoder, band, rowBytes, rows))
            return false;
        PutResampleBand(stream);
    }
    return true;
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

LONG writeFittedRow(const UBYTE *row, LONG, APTR data)
{
    return WriteJpegRow((struct JpegWriter *)data, row);
}

// The fitted rows of an open decode into the writer's file; FITTED_* as SaveJpegFitted.
LONG writeFitted(struct JpegDecoder *decoder, FilterKernel kernel, DOUBLE support, LONG width,
    LONG height, CONST_STRPTR path, LONG quality, LONG optimize, LONG sampling1x1,
    const UBYTE *exif, LONG exifLength)
{
    struct JpegWriter *writer = OpenJpegWriter(
        path, width, height, PIXFMT_ARGB32, quality, optimize, sampling1x1, exif, exifLength, 1);
    if (!writer)
        return FITTED_NOT_WRITTEN;
    struct ResampleStream *stream = BeginResampleStreamToSink(width, height, 4, decoder->width,
        decoder->height, kernel, support, nullptr, writeFittedRow, writer);
    bool decoded = stream && decodeIntoStream(decoder, stream);
    bool streamed = EndResampleStream(stream) != 0;
    // A row the writer refused fails the stream as well, but it is the write that failed.
    bool refused = JpegWriterFailed(writer) != 0;
    if (CloseJpegWriter(writer, decoded && streamed))
        return FITTED_WRITTEN;
    return refused || (decoded && streamed) ? FITTED_NOT_WRITTEN : FITTED_NOT_TAKEN;
}

} // namespace

LONG SaveJpegFittedFile(CONST_STRPTR source, CONST_STRPTR path, LONG boxWidth, LONG boxHeight,
    ULONG filter, LONG quality, LONG optimize, LONG sampling1x1)
{
    FilterKernel kernel;
    DOUBLE support;
    if (!source || !path || !GetFilterKernel(filter, &kernel, &support))
        return FITTED_NOT_TAKEN;
    UBYTE *exif = nullptr;
    LONG exifLength = 0;
    // Under the Exif semaphore alone, before the JPEG one is taken, as SaveJpegCopyExif reads it.
    ReadExifSegment(source, &exif, &exifLength);
    LONG result = FITTED_NOT_TAKEN;
    // The codec's lock for the decode and the write, whose last rows the stream makes on a
    // worker on this task's behalf.
    ObtainSemaphore(&JpegSemaphore);
    struct JpegDecoder *decoder = OpenJpegFileARGB(source);
    if (decoder && (decoder->width > boxWidth || decoder->height > boxHeight)) {
        LONG width = 0, height = 0;
        FitIntoBox(decoder->width, decoder->height, boxWidth, boxHeight, &width, &height);
        result = writeFitted(decoder, kernel, support, width, height, path, quality, optimize,
            sampling1x1, exif, exifLength);
    }
    CloseJpegDecoder(decoder);
    ReleaseSemaphore(&JpegSemaphore);
    FreeExifSegment(exif);
    return result;
}

struct Picture *LoadJpegFitted(CONST_STRPTR path, LONG boxWidth, LONG boxHeight, ULONG filter)
{
    FilterKernel kernel;
    DOUBLE support;
    if (!path || !GetFilterKernel(filter, &kernel, &support))
        return nullptr;
    // The codec's lock for the decode only; the stream's last rows need none.
    ObtainSemaphore(&JpegSemaphore);
    struct JpegDecoder *decoder = OpenJpegFileARGB(path);
    struct Picture *picture = nullptr;
    struct ResampleStream *stream = nullptr;
    bool ok = true;
    if (decoder && (decoder->width > boxWidth || decoder->height > boxHeight)) {
        LONG width = 0, height = 0;
        FitIntoBox(decoder->width, decoder->height, boxWidth, boxHeight, &width, &height);
        picture = NewPicture(width, height, PIXFMT_ARGB32);
        stream = picture ? BeginResampleStream(
                     picture->image, decoder->width, decoder->height, kernel, support, nullptr)
                         : nullptr;
        ok = stream && decodeIntoStream(decoder, stream);
    } else if (decoder) {
        picture = decodeWhole(decoder);
    }
    CloseJpegDecoder(decoder);
    ReleaseSemaphore(&JpegSemaphore);
    if (stream && !EndResampleStream(stream))
        ok = false;
    if (!ok) {
        FreePicture(picture);
        picture = nullptr;
    }
    return picture;
}
