// Icons: "name.png" read through dos and decoded with libpng from memory into an ARGB bitmap.
#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/graphics/drawing.h"
#include "platform/icon/icon.h"

namespace {

// An icon file larger than this is not an icon.
const LONG kMaxFileSize = 16 * 1024 * 1024;

bool readWhole(CONST_STRPTR path, std::vector<UBYTE> &data)
{
    BPTR file = Open(path, MODE_OLDFILE);
    if (!file)
        return false;
    UBYTE chunk[16384];
    LONG got;
    bool ok = true;
    while ((got = Read(file, chunk, (LONG)sizeof(chunk))) > 0) {
        // Checked before the chunk is appended, so the buffer never holds more than the limit.
        if ((LONG)data.size() + got > kMaxFileSize) {
            ok = false;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    Close(file);
    // Zero means the end of the file was reached; a negative result from Read is an error, and the
    // part read so far must not pass as a whole file.
    return ok && got == 0;
}

// A read position in a buffer that it does not own; the vector has to stay alive and unchanged
// while libpng reads.
struct Source {
    const std::vector<UBYTE> *data;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    Source *src = (Source *)png_get_io_ptr(png);
    if (src->at + length > src->data->size())
        png_error(png, "short icon file");
    memcpy(out, src->data->data() + src->at, length);
    src->at += length;
}

// Decodes into RGBA rows; false on any error of the file. The buffers belong to the caller's
// frame, so that nothing this frame changes after setjmp is needed once libpng jumps back.
bool decode(const std::vector<UBYTE> &data, std::vector<UBYTE> &rgba, std::vector<png_bytep> &rows,
    LONG *width, LONG *height)
{
    // The signature is only looked at here. The source still starts at offset 0, because libpng
    // expects to read these 8 bytes itself.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Source src = {&data, 0};
    // Has to be set before the calls below, since a libpng error in any of them lands here and the
    // structures are released in this one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, readFromMemory);
    // Must precede png_read_info, which then rejects a larger picture from its header, before
    // memory is taken for the pixels.
    png_set_user_limits(png, ICON_MAX_SIZE, ICON_MAX_SIZE);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    // The transformations from here on bring the different PNG kinds to one layout, 8-bit RGBA:
    // depth is cut or widened to 8, palette and grey become RGB, and a transparency chunk becomes
    // alpha.
    if (depth == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte to pictures without alpha; those that have alpha keep theirs.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Makes the requested layout take effect in info, so the row size tested next is the size
    // after conversion.
    png_read_update_info(png, info);
    // The buffer is laid out for 4 bytes a pixel, so a 48-pixel row must be 192 bytes; a longer
    // row would be written past its place.
    if (png_get_rowbytes(png, info) != (size_t)w * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rgba.assign((size_t)w * h * 4, 0);
    rows.resize(h);
    // The row pointers point into rgba, so it must not be resized after this.
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = rgba.data() + (size_t)y * w * 4;
    png_read_image(png, rows.data());
    // Reads on to the end of the PNG, so a file cut off after its pixel data fails too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = (LONG)w;
    *height = (LONG)h;
    return true;
}

} // namespace

struct DiskObject *GetDiskObject(CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    std::string path = std::string(name) + ".png";
    std::vector<UBYTE> data, rgba;
    std::vector<png_bytep> rows;
    LONG width = 0, height = 0;
    if (!readWhole(path.c_str(), data) || !decode(data, rgba, rows, &width, &height) || width <= 0
        || height <= 0)
        return nullptr;
    struct BitMap *image = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR, nullptr);
    if (!image)
        return nullptr;
    for (LONG y = 0; y < height; y++) {
        ULONG *row = bitmapRow(image, y);
        const UBYTE *src = rgba.data() + (size_t)y * width * 4;
        // Reorders the bytes into the bitmap's words: 5A 7F B4 FF becomes 0xFF5A7FB4.
        for (LONG x = 0; x < width; x++, src += 4)
            row[x] = (ULONG)src[3] << 24 | (ULONG)src[0] << 16 | (ULONG)src[1] << 8 | src[2];
    }
    struct DiskObject *icon = new (std::nothrow) DiskObject();
    if (!icon) {
        // The image has no owner until it is stored in the icon, so it is freed here by hand.
        FreeBitMap(image);
        return nullptr;
    }
    icon->do_Magic = WB_DISKMAGIC;
    icon->do_Version = WB_DISKVERSION;
    icon->do_Type = WBTOOL;
    icon->do_Width = width;
    icon->do_Height = height;
    icon->do_Image = image;
    return icon;
}

void FreeDiskObject(struct DiskObject *icon)
{
    if (!icon)
        return;
    // The image goes first, because its pointer is lost with the record.
    FreeBitMap(icon->do_Image);
    delete icon;
}
