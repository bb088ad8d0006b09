// The JPEG section scanner from outside: every read mode, the operations on a read's sections and
// the diagnostic listing, over the input as an in-memory stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/internal.h"

namespace {

FILE *openInput(const uint8_t *data, size_t size)
{
    // fmemopen refuses an empty buffer.
    static const uint8_t kEmpty = 0;
    return fmemopen((void *)(size ? data : &kEmpty), size ? size : 1, "rb");
}

void checkTable(void)
{
    if (JpegSectionCount < 0 || JpegSectionCount > MAX_JPEG_SECTIONS)
        abort();
    for (LONG i = 0; i < JpegSectionCount; i++) {
        if (!JpegSections[i].data)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The listing and the scanner's notes print; the run needs none of it.
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const LONG kModes[] = {0, JPEG_SECTIONS_EXIF, JPEG_SECTIONS_EXIF | JPEG_SECTIONS_SCAN};
    ObtainSemaphore(&ExifSemaphore);
    for (LONG mode : kModes) {
        FILE *stream = openInput(data, size);
        if (!stream)
            break;
        ResetJpegSections();
        memset(&ExifData, 0, sizeof(ExifData));
        if (ScanJpegSections(stream, mode)) {
            checkTable();
            GetJpegSection(0xE1);
            ExifSegmentMissing();
            ResetExifOrientation();
            KeepExifAndComment();
            checkTable();
            ResetExifOrientation();
        }
        fclose(stream);
        FreeJpegSections();
    }
    FILE *stream = openInput(data, size);
    if (stream) {
        ResetJpegSections();
        ListJpegSections(stream);
        fclose(stream);
        FreeJpegSections();
    }
    ReleaseSemaphore(&ExifSemaphore);
    return 0;
}
