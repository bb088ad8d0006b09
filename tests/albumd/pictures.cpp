// Test pictures made by the real encoders (libjpeg, libpng, giflib), so that they decode whole as
// albumd demands of an upload.
#include "tests/albumd/helpers.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace {

// A TIFF structure with one Exif IFD holding DateTimeOriginal, as a camera writes it.
std::string exifBlock(const std::string &dateTime, bool bigEndian)
{
    // Writes the two bytes in the order that the header announces: 0x8769 becomes 87 69 for "MM"
    // and 69 87 for "II".
    auto u16 = [&](uint32_t v) {
        std::string s(2, '\0');
        s[bigEndian ? 0 : 1] = static_cast<char>(v >> 8);
        s[bigEndian ? 1 : 0] = static_cast<char>(v);
        return s;
    };
    auto u32 = [&](uint32_t v) {
        std::string s(4, '\0');
        // Byte i counts from the low end, so it goes to place i in little-endian order and to 3 -
        // i in big-endian.
        for (int i = 0; i < 4; i++)
            s[bigEndian ? 3 - i : i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string tiff = bigEndian ? "MM" : "II";
    // Byte order, the fixed 42 and the offset of the first IFD take 2 + 2 + 4 = 8 bytes, hence the
    // offset 8.
    tiff += u16(42) + u32(8);
    // IFD0 at 8: one entry (ExifIFDPointer), next IFD 0; the Exif IFD follows at 26.
    tiff += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(26) + u32(0);
    // Exif IFD at 26: DateTimeOriginal, ASCII, 20 bytes at 44.
    tiff += u16(1) + u16(0x9003) + u16(2) + u32(20) + u32(44) + u32(0);
    // dateTime must have 19 characters, which with the zero byte make the 20 declared above.
    tiff += dateTime + std::string(1, '\0');
    // The length is given because the literal contains zero bytes. Offsets count from the byte
    // order mark, not from "Exif".
    return std::string("Exif\0\0", 6) + tiff;
}

uint8_t greyAt(uint32_t x, uint32_t y)
{
    // Wraps at 256: x = 40, y = 0 gives 280, stored as 24.
    return static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
}

} // namespace

std::string jpegWithExif(
    uint16_t width, uint16_t height, const std::string &dateTime, bool bigEndian)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one itself, which is why it is released with free()
    // after the copy.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::string app1 = exifBlock(dateTime, bigEndian);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(app1.data()),
        static_cast<unsigned>(app1.size()));
    std::vector<JSAMPLE> row(width);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (uint32_t x = 0; x < width; x++)
            row[x] = greyAt(x, cinfo.next_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // out and size are final only after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char *>(out), size);
    free(out);
    return bytes;
}

std::string pngPicture(uint32_t width, uint32_t height, const std::string &comment)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to here, and the caller then gets an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text {};
    if (!comment.empty()) {
        // Uncompressed, so the comment's bytes appear in the file exactly as given, which the
        // boundary test relies on.
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char *>("Comment");
        text.text = const_cast<char *>(comment.c_str());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    std::vector<png_byte> row(width);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++)
            row[x] = greyAt(x, y);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::string gifPicture(uint16_t width, uint16_t height)
{
    std::string bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(
        &bytes,
        [](GifFileType *g, const GifByteType *data, int n) {
            static_cast<std::string *>(g->UserData)
                ->append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
            // giflib takes a smaller number than n as a failed write.
            return n;
        },
        &error);
    if (!gif)
        return std::string();
    GifColorType colours[256];
    // Entry i is grey level i, so the values of greyAt() serve directly as colour indexes.
    for (int i = 0; i < 256; i++)
        colours[i] = {
            static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK
        && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(width);
    for (uint32_t y = 0; ok && y < height; y++) {
        for (uint32_t x = 0; x < width; x++)
            row[x] = greyAt(x, y);
        ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close stands first so that it also runs after an earlier failure.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? bytes : std::string();
}

// A signature, an IHDR and an IEND without pixel data and with zeros in the checksum fields:
// enough to look like a PNG, but not to decode.
std::string pngHeader(uint32_t width, uint32_t height)
{
    auto be32 = [](uint32_t v) {
        return std::string {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
            static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The 13 is the size of the IHDR data: width 4, height 4 and 5 single bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height)
        + std::string("\x08\x06\x00\x00\x00", 5) + be32(0) + be32(0) + "IEND" + be32(0);
}
