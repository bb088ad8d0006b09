// The JPEG picture datatype ("JFIF") on libjpeg. Grey pictures come through as pens over a grey
// ramp; colour and CMYK pictures as ARGB words.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "decoders_private.h"

namespace {

// Decodes JPEG data from memory, turning libjpeg's fatal errors into a false result. Both entry
// points build a JpegReader, run readHeader and take size and depth from headerFrom; decodeJpeg
// then chooses the output colours, allocates the pixels and lets readRows fill them. The trap's
// jump buffer is shared by readHeader and readRows, and each arms it anew before its first libjpeg
// call, because a recovery point dies with the function that set it.
struct ErrorTrap {
    // Must stay the first member: cinfo->err points here, and trapError casts that pointer to the
    // whole ErrorTrap.
    struct jpeg_error_mgr manager;
    jmp_buf jump;
};

// Every codec error ends the call through the trap; warnings and traces are dropped.
void trapError(j_common_ptr cinfo)
{
    // libjpeg does not expect error_exit to return, so control leaves for the setjmp armed last.
    longjmp(((ErrorTrap *)cinfo->err)->jump, 1);
}

// Damage that libjpeg only warns about does not fail the decode: a file cut short in its pixel
// data can still give a full-sized picture.
void dropMessage(j_common_ptr, int) { }
void dropOutput(j_common_ptr) { }

// One decompressor over the bytes, destroyed with this record.
struct JpegReader {
    struct jpeg_decompress_struct cinfo;
    ErrorTrap trap;

    JpegReader()
    {
        // Zeroed so that the destructor finds no memory manager to free if creation never got that
        // far.
        memset((void *)&cinfo, 0, sizeof(cinfo));
        // jpeg_std_error fills in every handler, so the replacements have to follow it.
        cinfo.err = jpeg_std_error(&trap.manager);
        trap.manager.error_exit = trapError;
        trap.manager.emit_message = dropMessage;
        trap.manager.output_message = dropOutput;
    }
    // Safe also after a creation that failed part way: it frees what was made.
    ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
    // A copy's cinfo.err would point into the other record's trap, and both would destroy the same
    // libjpeg memory.
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;
};

enum class Colours { Grey, RGB, CMYK };

// Goes by the colour space stored in the file, so it needs a header already read. YCCK counts as
// CMYK because libjpeg converts it to that.
Colours coloursOf(const struct jpeg_decompress_struct &cinfo)
{
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        return Colours::Grey;
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
        return Colours::CMYK;
    return Colours::RGB;
}

// The recovery points live in these frames, which hold nothing a longjmp could skip.
bool readHeader(JpegReader &reader, const SourceBytes &source)
{
    // Armed before the creation, which can itself fail through the trap.
    if (setjmp(reader.trap.jump))
        return false;
    jpeg_create_decompress(&reader.cinfo);
    jpeg_mem_src(&reader.cinfo, source.data, (unsigned long)source.length);
    return jpeg_read_header(&reader.cinfo, TRUE) == JPEG_HEADER_OK;
}

// Adobe CMYK comes inverted (255 is no ink), as libjpeg delivers it.
ULONG cmykToARGB(const UBYTE *p)
{
    // The bytes 255, 128, 0 with k 128 give 128, 64, 0, so the word is 0xFF804000.
    ULONG k = p[3];
    return 0xFF000000u | (p[0] * k / 255) << 16 | (p[1] * k / 255) << 8 | (p[2] * k / 255);
}

// The row buffer belongs to the caller, since a longjmp back into this frame must not pass over
// anything that needs freeing. It has to hold width times the components in bytes.
bool readRows(JpegReader &reader, struct DecodedPicture *picture, Colours colours, UBYTE *row)
{
    struct jpeg_decompress_struct *cinfo = &reader.cinfo;
    if (setjmp(reader.trap.jump))
        return false;
    jpeg_start_decompress(cinfo);
    int components = colours == Colours::Grey ? 1 : colours == Colours::CMYK ? 4 : 3;
    // The loop below trusts these three values for its strides, so a mismatch would run past the
    // row or the picture.
    if (cinfo->output_width != picture->header.width
        || cinfo->output_height != picture->header.height || cinfo->output_components != components)
        return false;
    ULONG width = picture->header.width;
    while (cinfo->output_scanline < cinfo->output_height) {
        // Worked out before the read, because jpeg_read_scanlines advances output_scanline.
        ULONG *out = picture->pixels.get() + (size_t)cinfo->output_scanline * width;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            return false;
        const UBYTE *p = row;
        for (ULONG x = 0; x < width; x++, p += components) {
            if (colours == Colours::Grey)
                out[x] = p[0];
            else if (colours == Colours::RGB)
                out[x] = 0xFF000000u | (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
            else
                out[x] = cmykToARGB(p);
        }
    }
    return true;
}

bool headerFrom(const struct jpeg_decompress_struct &cinfo, struct PictureHeader *header)
{
    if (cinfo.image_width == 0 || cinfo.image_height == 0)
        return false;
    header->width = cinfo.image_width;
    header->height = cinfo.image_height;
    header->depth = coloursOf(cinfo) == Colours::Grey ? 8 : 24;
    return true;
}

bool recogniseJpeg(const UBYTE *head, size_t length)
{
    return length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

bool readJpegHeader(const SourceBytes &source, struct PictureHeader *header)
{
    JpegReader reader;
    return readHeader(reader, source) && headerFrom(reader.cinfo, header);
}

bool decodeJpeg(const SourceBytes &source, struct DecodedPicture *picture)
{
    JpegReader reader;
    if (!readHeader(reader, source) || !headerFrom(reader.cinfo, &picture->header))
        return false;
    Colours colours = coloursOf(reader.cinfo);
    // Has to stand between jpeg_read_header, which sets a default here, and jpeg_start_decompress,
    // which acts on the choice.
    reader.cinfo.out_color_space = colours == Colours::Grey ? JCS_GRAYSCALE
        : colours == Colours::CMYK                          ? JCS_CMYK
                                                            : JCS_RGB;
    if (colours == Colours::Grey) {
        picture->numColors = 256;
        for (ULONG i = 0; i < 256; i++)
            picture->palette[i] = i * 0x010101u;
    }
    if (!allocatePicturePixels(picture))
        return false;
    // Four bytes a pixel fit the widest case, CMYK; grey and RGB rows use less.
    std::unique_ptr<UBYTE[], FreeDeleter> row((UBYTE *)malloc((size_t)picture->header.width * 4));
    return row && readRows(reader, picture, colours, row.get());
}

} // namespace

const struct PictureDecoder g_jpegDecoder = {"JFIF", recogniseJpeg, readJpegHeader, decodeJpeg};
