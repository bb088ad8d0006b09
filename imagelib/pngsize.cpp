// The size of a PNG file from its signature and header chunk, without decoding pixels.
#include <csetjmp>
#include <cstdio>
#include <string>

#include <png.h>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"

namespace {

const size_t kSignatureBytes = 8;

// libpng's own handlers print; ours stay silent and return to readHeader's recovery point.
void silentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) { }

// Width and height from the open file; 0 for anything that is not a sound PNG header.
LONG readHeader(FILE *file, LONG *width, LONG *height)
{
    png_byte signature[kSignatureBytes];
    if (fread(signature, 1, kSignatureBytes, file) != kSignatureBytes
        || png_sig_cmp(signature, 0, kSignatureBytes) != 0)
        return 0;
    // The version of the library we were built against: libpng refuses any other.
    png_structp png
        = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, (int)kSignatureBytes);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int bitDepth, colourType, interlace, compression, filter;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, &interlace, &compression, &filter);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = (LONG)w;
    *height = (LONG)h;
    return 1;
}

} // namespace

LONG ReadPngSize(CONST_STRPTR path, LONG *width, LONG *height)
{
    *width = 0;
    *height = 0;
    if (!path)
        return 0;
    // Our C runtime does not know the system's assigns.
    FILE *file = fopen(HostPath(path).c_str(), "r");
    if (!file)
        return 0;
    LONG ok = readHeader(file, width, height);
    fclose(file);
    return ok;
}
