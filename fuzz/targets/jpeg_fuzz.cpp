// The JPEG loaders, ReadJpegSize, the Exif thumbnail loader and the Exif reader's entry points
// from outside, over the input as a file. The loader that fits while it decodes must give the
// ARGB loader's picture resampled, byte for byte, and fail where it fails.
#include <cstdlib>
#include <cstring>

#include "fuzz/targets/fuzzfile.h"
#include "imagelib/imagelib.h"

namespace {

// Decoding is bounded by the pictures' memory: larger headers are only sized.
const long kMaxPixels = 1 << 20;

bool small(LONG width, LONG height)
{
    return (long)width * height <= kMaxPixels;
}

void freeAll(struct Picture *picture)
{
    FreePicture(picture);
}

// LoadJpegFitted against LoadJpegARGB and ResampleImage, in a box that shrinks most inputs.
void checkFitted(CONST_STRPTR path)
{
    const LONG box = 24;
    struct Picture *fitted = LoadJpegFitted(path, box, box, FILTER_LANCZOS3);
    struct Picture *whole = LoadJpegARGB(path);
    if (!fitted != !whole)
        abort();
    if (whole) {
        struct Image *expected = whole->image;
        struct Image *scaled = nullptr;
        if (expected->width > box || expected->height > box) {
            LONG width = 0, height = 0;
            FitIntoBox(expected->width, expected->height, box, box, &width, &height);
            scaled = ResampleImage(expected, width, height, FILTER_LANCZOS3);
            if (!scaled)
                abort();
            expected = scaled;
        }
        const struct Image *got = fitted->image;
        if (got->width != expected->width || got->height != expected->height
            || memcmp(got->data, expected->data, (size_t)got->width * got->height * 4) != 0)
            abort();
        FreeImage(scaled);
    }
    freeAll(fitted);
    freeAll(whole);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    InitImageLibrary(0, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = fuzzFilePath("jpeg");
    if (!writeFuzzFile(path, data, size))
        return 0;
    LONG width = 0, height = 0;
    if (ReadJpegSize(path.c_str(), &width, &height) && small(width, height)) {
        checkFitted(path.c_str());
        freeAll(LoadJpegGrey(path.c_str()));
        LONG w = 0, h = 0;
        struct Picture *scaled = LoadJpegScaled(path.c_str(), 16, 12, &w, &h);
        if (scaled && (w != width || h != height))
            abort();
        freeAll(scaled);
    }

    struct ExifInfo *info = ReadExifInfo(path.c_str());
    FreeExifInfo(info);
    UBYTE *bytes = nullptr;
    LONG length = 0;
    if (ReadExifSegment(path.c_str(), &bytes, &length)) {
        if (length < 6 || length > 65533)
            abort();
        FreeExifSegment(bytes);
    }
    if (ReadExifThumbnailData(path.c_str(), &bytes, &length)) {
        // The thumbnail is decoded only when its own header is small enough.
        const std::string &thumbPath = fuzzFilePath("thumb");
        bool decode = writeFuzzFile(thumbPath, bytes, (size_t)length)
            && ReadJpegSize(thumbPath.c_str(), &width, &height) && small(width, height);
        FreeExifThumbnail(bytes);
        if (decode) {
            LONG mainWidth = 0, mainHeight = 0;
            freeAll(LoadExifThumbnail(path.c_str(), &mainWidth, &mainHeight, 0, 0));
        }
    }
    return 0;
}
