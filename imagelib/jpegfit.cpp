// A JPEG file fitted into a box while it decodes. The decoder's rows go in bands straight into
// the slots of a resample stream, which filters them on band workers while the caller decodes
// the next band and makes each output row as soon as its rows are in; neither the full-size
// picture nor the intermediate image of the new width is ever held. The stream's bytes are
// ResampleCore's, so the picture is ResampleImage's over LoadJpegARGB's picture.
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

} // namespace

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
