// Whether an uploaded picture decodes whole, through the real decoders: a picture whose data is
// cut or broken is refused rather than stored as a photo nobody can look at. Only one row of
// pixels is held at a time, so a large picture costs time, not memory.
#include "albumd/albumd.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace albumd {

namespace {

// Larger than anything a JPEG or GIF can carry; a PNG claiming more is refused before its row
// buffer is allocated.
constexpr uint32_t kMaxSide = 65535;

struct JpegErrors {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Errors and warnings alike end the decode: libjpeg warns of data that ran out or was corrupt
// and then goes on with made-up pixels.
void jpegFail(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrors *>(cinfo->err)->jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        jpegFail(cinfo);
}

bool jpegDecodes(std::string_view data, const ImageInfo &info)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegFail;
    errors.mgr.emit_message = jpegMessage;
    std::vector<JSAMPLE> row;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.data()),
        static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    bool sized = cinfo.image_width == info.width && cinfo.image_height == info.height;
    // At an eighth of the size every coefficient is still decoded, which is what finds cut or
    // broken data, but the inverse transform costs far less.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(cinfo.output_width) * size_t(cinfo.output_components));
    while (sized && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    if (sized)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return sized;
}

struct MemorySource {
    std::string_view data;
    size_t pos = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto *src = static_cast<MemorySource *>(png_get_io_ptr(png));
    if (n > src->data.size() - src->pos)
        png_error(png, "cut short");
    memcpy(out, src->data.data() + src->pos, n);
    src->pos += n;
}

void pngWarning(png_structp, png_const_charp) { }

bool pngDecodes(std::string_view data, const ImageInfo &info)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png)
        return false;
    png_infop pinfo = png_create_info_struct(png);
    MemorySource src {data, 0};
    std::vector<png_byte> row;
    if (!pinfo || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, pinfo ? &pinfo : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, pinfo);
    bool sized = png_get_image_width(png, pinfo) == info.width
        && png_get_image_height(png, pinfo) == info.height;
    if (sized) {
        int passes = png_set_interlace_handling(png);
        png_read_update_info(png, pinfo);
        row.resize(png_get_rowbytes(png, pinfo));
        for (int pass = 0; pass < passes; pass++) {
            for (uint32_t y = 0; y < info.height; y++)
                png_read_row(png, row.data(), nullptr);
        }
        // Up to the end chunk, with every checksum on the way.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return sized;
}

int gifRead(GifFileType *gif, GifByteType *out, int n)
{
    auto *src = static_cast<MemorySource *>(gif->UserData);
    size_t want = n < 0 ? 0 : static_cast<size_t>(n);
    size_t take = std::min(want, src->data.size() - src->pos);
    memcpy(out, src->data.data() + src->pos, take);
    src->pos += take;
    return static_cast<int>(take);
}

bool gifDecodes(std::string_view data, const ImageInfo &info)
{
    MemorySource src {data, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&src, gifRead, &error);
    if (!gif)
        return false;
    bool ok = uint32_t(gif->SWidth) == info.width && uint32_t(gif->SHeight) == info.height;
    bool images = false, done = false;
    std::vector<GifPixelType> row;
    while (ok && !done) {
        GifRecordType type;
        ok = DGifGetRecordType(gif, &type) == GIF_OK;
        if (!ok)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            ok = DGifGetImageDesc(gif) == GIF_OK && gif->Image.Width > 0 && gif->Image.Height > 0;
            if (!ok)
                break;
            row.resize(static_cast<size_t>(gif->Image.Width));
            for (int y = 0; ok && y < gif->Image.Height; y++)
                ok = DGifGetLine(gif, row.data(), gif->Image.Width) == GIF_OK;
            images = true;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *block = nullptr;
            ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
            while (ok && block)
                ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
        } else if (type == TERMINATE_RECORD_TYPE) {
            done = true;
        }
    }
    DGifCloseFile(gif, &error);
    return ok && done && images;
}

} // namespace

bool pictureDecodesWhole(std::string_view data, const ImageInfo &info)
{
    if (info.width > kMaxSide || info.height > kMaxSide)
        return false;
    if (info.mimeType == "image/jpeg")
        return jpegDecodes(data, info);
    if (info.mimeType == "image/png")
        return pngDecodes(data, info);
    if (info.mimeType == "image/gif")
        return gifDecodes(data, info);
    return false;
}

} // namespace albumd
