// Both Sun Raster readers from outside, over the input as a file.
#include "fuzz/targets/fuzzfile.h"
#include "imagelib/imagelib.h"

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
        unsigned long width
            = ((unsigned long)data[4] << 24) | (data[5] << 16) | (data[6] << 8) | data[7];
        unsigned long height
            = ((unsigned long)data[8] << 24) | (data[9] << 16) | (data[10] << 8) | data[11];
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
