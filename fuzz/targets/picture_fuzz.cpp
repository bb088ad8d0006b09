// Picture information and loading from outside: the input as a file under every name the
// loaders tell apart (the JPEG and Sun Raster suffixes, names too short for them, and the
// datatypes' and Reggae's own formats), through every decoder behind them.
#include <cstdlib>
#include <cstring>

#include "fuzz/targets/fuzzfile.h"
#include "imagelib/imagelib.h"
#include "platform/clipboard/clipboard.h"
#include "platform/dos/dos.h"
#include "platform/reggae/reggae.h"
#include "platform/utility/bigendian.h"

namespace {

// Pictures are made at the size their headers give before any pixel is read: larger ones would
// only measure the machine's memory.
const unsigned long kMaxPixels = 1ul << 22;

const char *const kNames[] = {"x.jpg", "X.JPG", "x.ras", "x.ras24", "x.RAS32", ".ras", "jpg",
    "x.png", "x.gif", "x.tif", "x.webp", "x.heic", "x"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    InitImageLibrary(0, nullptr);
    MultimediaBase = OpenLibrary("multimedia/multimedia.class", 52);
    // The clipboard lives in T:, which must not be the shared temporary folder.
    AssignPath("T", fuzzFolderPath("clipboard").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The Sun Raster readers take their size from the header alone.
    if (size >= 12
        && (unsigned long)GetBigEndian32(data + 4) * GetBigEndian32(data + 8) > kMaxPixels)
        return 0;
    const std::string &folder = fuzzFolderPath("pictures");
    for (const char *name : kNames) {
        std::string path = folder + "/" + name;
        if (!writeFuzzFile(path, data, size))
            return 0;
        for (ULONG flags = 0; flags < 4; flags++) {
            struct PictureInfo *info = GetPictureInfo(path.c_str(), flags);
            if (!info || !info->typeName || info->fileSize != size)
                abort();
            if (!(flags & PICINFO_GET_SIZE) && (info->width || info->height))
                abort();
            bool tooLarge = (unsigned long)(ULONG)info->width * (ULONG)info->height > kMaxPixels;
            FreePictureInfo(info);
            if (tooLarge)
                return 0;
        }
        IsPictureFile(path.c_str());
        struct Picture *picture = LoadPictureARGB(path.c_str());
        if (picture
            && (!picture->fileName || !picture->formatName
                || picture->image->format != PIXFMT_ARGB32))
            abort();
        FreePicture(picture);
    }
    // The same bytes as the clipboard's picture.
    if (WriteClip(PRIMARY_CLIP, data, (ULONG)size))
        FreePicture(LoadPictureRGB(nullptr));
    return 0;
}
