// PNG files of bitmaps and windows, written with libpng.
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

#include "display_private.h"
#include "platform/dos/dos.h"
#include "platform/timer/timer.h"

// pixels holds 0xAARRGGBB words; stride counts pixels, not bytes, between row starts, so it may
// exceed width.
bool displayWritePNG(
    const ULONG *pixels, ULONG width, ULONG height, ULONG stride, const char *hostPath)
{
    if (!pixels || width == 0 || height == 0 || !hostPath)
        return false;
    FILE *file = fopen(hostPath, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so a longjmp out of libpng lands inside its lifetime and the vector is
    // still destroyed normally.
    std::vector<png_byte> row((size_t)width * 4);
    bool ok = false;
    // A libpng error jumps back here with a nonzero value, which skips the block and leaves ok
    // false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (ULONG y = 0; y < height; y++) {
            const ULONG *src = pixels + (size_t)y * stride;
            for (ULONG x = 0; x < width; x++) {
                ULONG p = src[x];
                // PNG wants the bytes as R, G, B, A: 0x80FF2010 becomes FF 20 10 80 on either host
                // byte order.
                row[x * 4 + 0] = (png_byte)(p >> 16);
                row[x * 4 + 1] = (png_byte)(p >> 8);
                row[x * 4 + 2] = (png_byte)p;
                row[x * 4 + 3] = (png_byte)(p >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Buffered data may fail to reach the disk only at the close, so its result counts too.
    if (fclose(file) != 0)
        ok = false;
    return ok;
}

// Takes a dos path, which HostPath converts; the row length goes from bytes to four-byte pixels.
BOOL DisplaySaveBitMapPNG(const struct BitMap *bitmap, CONST_STRPTR path)
{
    if (!bitmap || !path)
        return FALSE;
    std::string host = HostPath(path);
    return displayWritePNG(bitmap->bm_Pixels, bitmap->bm_Width, bitmap->bm_Height,
               bitmap->bm_BytesPerRow / 4, host.c_str())
        ? TRUE
        : FALSE;
}

void displayTimestamp(ULONG *seconds, ULONG *micros)
{
    struct TimeVal now;
    GetSysTime(&now);
    *seconds = now.tv_secs;
    *micros = now.tv_micro;
}
