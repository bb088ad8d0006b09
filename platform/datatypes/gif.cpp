// The GIF picture datatype on giflib: the first image of the file on its logical screen, as
// pens with colour registers, or as ARGB words when it has a transparent colour.
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "decoders_private.h"

namespace {

struct MemoryReader {
    SourceBytes source;
    size_t position;
};

int readFromMemory(GifFileType *gif, GifByteType *out, int count)
{
    MemoryReader *reader = (MemoryReader *)gif->UserData;
    size_t left = reader->source.length - reader->position;
    size_t n = count < 0 ? 0 : (size_t)count < left ? (size_t)count : left;
    memcpy(out, reader->source.data + reader->position, n);
    reader->position += n;
    return (int)n;
}

// One giflib decoder over the bytes, closed with this record.
struct GifReader {
    MemoryReader reader;
    GifFileType *gif = nullptr;

    explicit GifReader(const SourceBytes &source)
        : reader {source, 0}
    {
        int error = 0;
        gif = DGifOpen(&reader, readFromMemory, &error);
    }
    ~GifReader()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
    GifReader(const GifReader &) = delete;
    GifReader &operator=(const GifReader &) = delete;
};

// What comes before the first image's pixels.
struct FirstImage {
    const ColorMapObject *colours; // the image's own map, else the file's
    int transparent;               // pen, or NO_TRANSPARENT_COLOR
    ULONG canvasWidth, canvasHeight;
};

// Reads up to the first image descriptor, taking the transparent pen from a graphics control
// extension on the way; false when there is no image or no colour map.
bool readToFirstImage(GifFileType *gif, FirstImage *first)
{
    first->transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            return false;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK)
                return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(4, block + 1, &control) == GIF_OK)
                    first->transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                    return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) != GIF_OK)
            return false;
        const GifImageDesc &image = gif->Image;
        if (image.Width <= 0 || image.Height <= 0)
            return false;
        first->colours = image.ColorMap ? image.ColorMap : gif->SColorMap;
        if (!first->colours || first->colours->ColorCount <= 0)
            return false;
        // A screen of no size is taken to be the image's.
        first->canvasWidth = (ULONG)(gif->SWidth > 0 ? gif->SWidth : image.Left + image.Width);
        first->canvasHeight = (ULONG)(gif->SHeight > 0 ? gif->SHeight : image.Top + image.Height);
        return true;
    }
}

// The pens become ARGB words, the transparent one with alpha 0; the picture is then of depth 32.
void expandPensToARGB(struct DecodedPicture *picture, ULONG transparentPen)
{
    ULONG *words = picture->pixels.get();
    for (size_t i = 0, n = (size_t)picture->header.width * picture->header.height; i < n; i++) {
        ULONG pen = words[i] & 0xFF;
        words[i] = (pen == transparentPen ? 0 : 0xFF000000u) | picture->palette[pen];
    }
    picture->header.depth = 32;
    picture->numColors = 0;
}

bool transparentPenIsReal(const FirstImage &first)
{
    return first.transparent >= 0 && first.transparent < first.colours->ColorCount;
}

void headerFrom(const FirstImage &first, struct PictureHeader *header)
{
    header->width = first.canvasWidth;
    header->height = first.canvasHeight;
    header->depth
        = transparentPenIsReal(first) ? 32 : depthForColours((ULONG)first.colours->ColorCount);
}

bool recogniseGif(const UBYTE *head, size_t length)
{
    return length >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0);
}

bool readGifHeader(const SourceBytes &source, struct PictureHeader *header)
{
    GifReader reader(source);
    FirstImage first;
    if (!reader.gif || !readToFirstImage(reader.gif, &first))
        return false;
    headerFrom(first, header);
    return true;
}

// The image's rows onto the canvas, in the file's (possibly interlaced) order, clipped to it.
bool readImageRows(GifFileType *gif, struct DecodedPicture *picture)
{
    const GifImageDesc &image = gif->Image;
    ULONG width = picture->header.width, height = picture->header.height;
    std::vector<GifPixelType> line((size_t)image.Width);
    static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; pass++) {
        int start = image.Interlace ? kPassStart[pass] : 0;
        int step = image.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < image.Height; row += step) {
            if (DGifGetLine(gif, line.data(), image.Width) != GIF_OK)
                return false;
            ULONG y = (ULONG)image.Top + (ULONG)row;
            if (y >= height)
                continue;
            ULONG *out = picture->pixels.get() + (size_t)y * width;
            for (int col = 0; col < image.Width; col++) {
                ULONG x = (ULONG)image.Left + (ULONG)col;
                if (x < width)
                    out[x] = line[(size_t)col];
            }
        }
    }
    return true;
}

bool decodeGif(const SourceBytes &source, struct DecodedPicture *picture)
{
    GifReader reader(source);
    FirstImage first;
    if (!reader.gif || !readToFirstImage(reader.gif, &first))
        return false;
    headerFrom(first, &picture->header);
    bool transparent = transparentPenIsReal(first);
    // Pens until the end; a transparent picture is widened afterwards.
    picture->header.depth = depthForColours((ULONG)first.colours->ColorCount);
    if (!allocatePicturePixels(picture))
        return false;
    const ColorMapObject *colours = first.colours;
    picture->numColors = (ULONG)(colours->ColorCount < 256 ? colours->ColorCount : 256);
    for (ULONG i = 0; i < picture->numColors; i++) {
        const GifColorType &c = colours->Colors[i];
        picture->palette[i] = (ULONG)c.Red << 16 | (ULONG)c.Green << 8 | c.Blue;
    }
    // What the image does not cover shows through, or is the screen's background.
    ULONG background = (ULONG)reader.gif->SBackGroundColor;
    ULONG around = transparent            ? (ULONG)first.transparent
        : background < picture->numColors ? background
                                          : 0;
    ULONG *words = picture->pixels.get();
    for (size_t i = 0, n = (size_t)picture->header.width * picture->header.height; i < n; i++)
        words[i] = around;
    if (!readImageRows(reader.gif, picture))
        return false;
    if (transparent)
        expandPensToARGB(picture, (ULONG)first.transparent);
    return true;
}

} // namespace

const struct PictureDecoder g_gifDecoder = {"GIF", recogniseGif, readGifHeader, decodeGif};
