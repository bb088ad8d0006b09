// ReadPngSize from outside, over the input as a file: libpng's errors must come back as 0.
#include <cstdlib>

#include "fuzz/targets/fuzzfile.h"
#include "imagelib/imagelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = fuzzFilePath("png");
    if (!writeFuzzFile(path, data, size))
        return 0;
    LONG width = -1, height = -1;
    if (!ReadPngSize(path.c_str(), &width, &height) && (width != 0 || height != 0))
        abort();
    return 0;
}
