// The PNG picture datatype on libpng. Palette and grey pictures without transparency come
// through as pens with colour registers; everything else as ARGB words.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "decoders_private.h"

namespace {

// Decodes PNG data from memory through libpng. PngReader feeds the bytes in, readInfo reads
// everything ahead of the pixels, and headerFromInfo settles the depth, which in turn decides
// between decodePens and decodeColours. Both request their transforms first, then call
// setUpTransforms and readImage, and turn the bytes into words within the picture's own buffer.
// Each libpng step that may fail by longjmp runs in a small function that arms its own recovery
// point.
const UBYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct MemoryReader {
    SourceBytes source;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, size_t count)
{
    MemoryReader *reader = (MemoryReader *)png_get_io_ptr(png);
    // position never passes length, so the subtraction cannot wrap. With 10 bytes left, a request
    // for 13 ends in png_error, which does not return, and nothing is copied.
    if (count > reader->source.length - reader->position)
        png_error(png, "file ends early");
    memcpy(out, reader->source.data + reader->position, count);
    reader->position += count;
}

// libpng's own handlers print; ours stay silent and return to the recovery point of the call.
void silentError(png_structp png, png_const_charp)
{
    // libpng requires that its error handler not return; this jumps to the setjmp armed last on
    // this png.
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) { }

// One libpng read structure over the bytes, destroyed with this record.
struct PngReader {
    MemoryReader reader;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngReader(const SourceBytes &source)
        : reader {source, 0}
    {
        // A failure of either creation leaves info null, so callers need to test only reader.info.
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_read_fn(png, &reader, readFromMemory);
    }
    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    // libpng keeps the address of the reader member, and the destructor frees the structures, so a
    // copy would free them twice.
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
};

// The recovery points live in these frames, which hold nothing a longjmp could skip.
bool readInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool readImage(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

bool setUpTransforms(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Lets png_read_image run all passes of an interlaced file, so the rows come out complete.
    png_set_interlace_handling(png);
    // Applies the requested transforms to info, so they must all be set before this; the row size
    // asked for afterwards is the transformed one.
    png_read_update_info(png, info);
    return true;
}

bool hasTransparency(png_structp png, png_infop info)
{
    // Meaningful only after readInfo, which has read the tRNS chunk if there is one.
    return png_get_valid(png, info, PNG_INFO_tRNS) != 0;
}

// What the header promises: pens for palette and grey pictures without transparency.
bool headerFromInfo(png_structp png, png_infop info, struct PictureHeader *header)
{
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (width == 0 || height == 0)
        return false;
    header->width = width;
    header->height = height;
    // Transparency comes either from a tRNS chunk, possible even for palette pictures, or from an
    // alpha channel in the colour type. Either one rules out pens, as a pen has no place for
    // alpha.
    bool transparent = hasTransparency(png, info) || (colourType & PNG_COLOR_MASK_ALPHA);
    if (transparent)
        header->depth = 32;
    else if (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY)
        header->depth = (UBYTE)(bitDepth > 8 ? 8 : bitDepth);
    else
        header->depth = 24;
    return true;
}

bool recognisePng(const UBYTE *head, size_t length)
{
    return length >= sizeof(kSignature) && memcmp(head, kSignature, sizeof(kSignature)) == 0;
}

bool readPngHeader(const SourceBytes &source, struct PictureHeader *header)
{
    PngReader reader(source);
    return reader.info && readInfo(reader.png, reader.info)
        && headerFromInfo(reader.png, reader.info, header);
}

// Pens one byte each, read into the front of the word buffer and widened from the back.
bool decodePens(PngReader &reader, struct DecodedPicture *picture, png_bytepp rows)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    ULONG width = picture->header.width, height = picture->header.height;
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &colours, &count))
            return false;
        picture->numColors = (ULONG)count;
        for (int i = 0; i < count && i < 256; i++)
            picture->palette[i]
                = (ULONG)colours[i].red << 16 | (ULONG)colours[i].green << 8 | colours[i].blue;
    } else {
        // Two-bit grey has 4 levels: 0, 85, 170 and 255, so pen 1 becomes 0x555555. 16-bit grey
        // shares the 256 levels of 8-bit.
        ULONG levels = bitDepth >= 8 ? 256 : 1u << bitDepth;
        picture->numColors = levels;
        for (ULONG i = 0; i < levels; i++)
            picture->palette[i] = (i * 255 / (levels - 1)) * 0x010101u;
    }
    // Spreads pens that share a byte to one byte each without scaling them, so they still index
    // the palette built above.
    if (bitDepth < 8)
        png_set_packing(png);
    // Keeps the high byte of each sample, which gives pens 0 to 255.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (!setUpTransforms(png, info))
        return false;
    UBYTE *bytes = (UBYTE *)picture->pixels.get();
    for (ULONG y = 0; y < height; y++)
        rows[y] = bytes + (size_t)y * width;
    if (!readImage(png, rows))
        return false;
    ULONG *words = picture->pixels.get();
    // Word i covers bytes 4i to 4i + 3, so going down it overwrites only pens already widened.
    // Going up, word 0 would destroy pens 1 to 3 before they were read.
    for (size_t i = (size_t)width * height; i-- > 0;)
        words[i] = bytes[i];
    return true;
}

// R, G, B, A bytes in each word's place, then made words.
bool decodeColours(PngReader &reader, struct DecodedPicture *picture, png_bytepp rows)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    ULONG width = picture->header.width, height = picture->header.height;
    // Together these four bring every colour type to 8-bit R, G, B, A: palettes and small greys
    // are expanded, tRNS becomes alpha, and pictures without alpha get 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // The rows below are laid out at width * 4 bytes, so any other row size would overrun them.
    if (!setUpTransforms(png, info) || png_get_rowbytes(png, info) != (size_t)width * 4)
        return false;
    UBYTE *bytes = (UBYTE *)picture->pixels.get();
    for (ULONG y = 0; y < height; y++)
        rows[y] = bytes + (size_t)y * width * 4;
    if (!readImage(png, rows))
        return false;
    ULONG *words = picture->pixels.get();
    for (size_t i = 0, n = (size_t)width * height; i < n; i++) {
        const UBYTE *p = bytes + i * 4;
        // All four bytes are read before the word replaces them, so going upwards works here.
        // Bytes 10, 20, 30, FF in hex become 0xFF102030 whatever the host's byte order.
        words[i] = (ULONG)p[3] << 24 | (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
    }
    return true;
}

bool decodePng(const SourceBytes &source, struct DecodedPicture *picture)
{
    PngReader reader(source);
    // The order matters: the header needs the info read, and the allocation needs the header's
    // size.
    if (!reader.info || !readInfo(reader.png, reader.info)
        || !headerFromInfo(reader.png, reader.info, &picture->header)
        || !allocatePicturePixels(picture))
        return false;
    // Held in this frame, outside the functions that call setjmp, so the row table is freed after
    // a failed read too.
    std::unique_ptr<png_bytep[], FreeDeleter> rows(
        (png_bytepp)malloc(sizeof(png_bytep) * picture->header.height));
    if (!rows)
        return false;
    if (picture->header.depth <= 8)
        return decodePens(reader, picture, rows.get());
    return decodeColours(reader, picture, rows.get());
}

} // namespace

const struct PictureDecoder g_pngDecoder = {"PNG", recognisePng, readPngHeader, decodePng};
