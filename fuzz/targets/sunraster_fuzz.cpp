// Both Sun Raster readers from outside, over the input as a file.
#include "fuzz/targets/fuzzfile.h"
#include "imagelib/imagelib.h"
#include "platform/utility/bigendian.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    InitImageLibrary(0, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The picture is made from the header before any pixel is read: larger headers would only
    // measure the machine's memory.
    if (size >= 12) {
        unsigned long width = GetBigEndian32(data + 4);
        unsigned long height = GetBigEndian32(data + 8);
        if (width * height > (1ul << 22))
            return 0;
    }
    const std::string &path = fuzzFilePath("sunraster");
    if (!writeFuzzFile(path, data, size))
        return 0;
    FreePicture(LoadSunRasterARGB(path.c_str()));
    FreePicture(LoadSunRasterRGB(path.c_str()));
    return 0;
}
