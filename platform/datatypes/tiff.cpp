// The TIFF picture datatype on libtiff: the first directory of the file, through libtiff's RGBA
// interface, as ARGB words (depth 32 when the file has an alpha channel).
#include <cstring>

#include <tiffio.h>

#include "decoders_private.h"

namespace {

// No single buffer of libtiff's may be larger: a damaged header cannot ask for more.
const tmsize_t kMaxSingleAllocation = (tmsize_t)1 << 30;

struct MemoryFile {
    SourceBytes source;
    toff_t position;
};

tmsize_t readProc(thandle_t handle, void *out, tmsize_t count)
{
    MemoryFile *file = (MemoryFile *)handle;
    if (count <= 0 || file->position >= file->source.length)
        return 0;
    toff_t left = file->source.length - file->position;
    toff_t n = (toff_t)count < left ? (toff_t)count : left;
    memcpy(out, file->source.data + file->position, (size_t)n);
    file->position += n;
    return (tmsize_t)n;
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile *file = (MemoryFile *)handle;
    toff_t base = whence == SEEK_CUR ? file->position
        : whence == SEEK_END         ? (toff_t)file->source.length
                                     : 0;
    // Offsets come from the file; one past every sane position reads as the end.
    if (offset > (toff_t)1 << 62 || base + offset > (toff_t)1 << 62)
        return (toff_t)-1;
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return ((MemoryFile *)handle)->source.length;
}

// The bytes are already in memory: libtiff reads them in place.
int mapProc(thandle_t handle, void **base, toff_t *size)
{
    MemoryFile *file = (MemoryFile *)handle;
    *base = (void *)file->source.data;
    *size = file->source.length;
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) { }

int silentHandler(TIFF *, void *, const char *, const char *, va_list)
{
    return 1; // handled: nothing is printed
}

// One libtiff handle over the bytes, with its RGBA reader, both ended with this record.
struct TiffReader {
    MemoryFile file;
    TIFF *tiff = nullptr;
    TIFFRGBAImage image;
    bool begun = false;

    explicit TiffReader(const SourceBytes &source)
        : file {source, 0}
    {
        memset((void *)&image, 0, sizeof(image));
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, silentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, silentHandler, nullptr);
        tiff = TIFFClientOpenExt("picture", "r", (thandle_t)&file, readProc, writeProc, seekProc,
            closeProc, sizeProc, mapProc, unmapProc, options);
        TIFFOpenOptionsFree(options);
        char message[1024];
        if (tiff && TIFFRGBAImageOK(tiff, message))
            begun = TIFFRGBAImageBegin(&image, tiff, 0, message) != 0;
    }
    ~TiffReader()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
        if (tiff)
            TIFFClose(tiff);
    }
    TiffReader(const TiffReader &) = delete;
    TiffReader &operator=(const TiffReader &) = delete;
};

bool headerFrom(const TiffReader &reader, struct PictureHeader *header)
{
    if (!reader.begun || reader.image.width == 0 || reader.image.height == 0)
        return false;
    header->width = reader.image.width;
    header->height = reader.image.height;
    header->depth = reader.image.alpha ? 32 : 24;
    return true;
}

ULONG unpremultiply(ULONG channel, ULONG alpha)
{
    ULONG straight = (channel * 255 + alpha / 2) / alpha;
    return straight > 255 ? 255 : straight;
}

// libtiff's packed A, B, G, R word, premultiplied when there is alpha, as a straight ARGB word.
ULONG toARGB(uint32_t abgr, bool alpha)
{
    ULONG a = TIFFGetA(abgr), r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
    if (!alpha)
        a = 255;
    else if (a == 0)
        r = g = b = 0;
    else if (a < 255) {
        r = unpremultiply(r, a);
        g = unpremultiply(g, a);
        b = unpremultiply(b, a);
    }
    return a << 24 | r << 16 | g << 8 | b;
}

bool recogniseTiff(const UBYTE *head, size_t length)
{
    if (length < 4)
        return false;
    // Classic (42) and big (43) TIFF, in either byte order.
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0)
        || (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

bool readTiffHeader(const SourceBytes &source, struct PictureHeader *header)
{
    TiffReader reader(source);
    return headerFrom(reader, header);
}

bool decodeTiff(const SourceBytes &source, struct DecodedPicture *picture)
{
    TiffReader reader(source);
    if (!headerFrom(reader, &picture->header) || !allocatePicturePixels(picture))
        return false;
    ULONG width = picture->header.width, height = picture->header.height;
    reader.image.req_orientation = ORIENTATION_TOPLEFT;
    uint32_t *raster = (uint32_t *)picture->pixels.get();
    if (!TIFFRGBAImageGet(&reader.image, raster, width, height))
        return false;
    bool alpha = picture->header.depth == 32;
    for (size_t i = 0, n = (size_t)width * height; i < n; i++)
        raster[i] = toARGB(raster[i], alpha);
    return true;
}

} // namespace

const struct PictureDecoder g_tiffDecoder = {"TIFF", recogniseTiff, readTiffHeader, decodeTiff};
