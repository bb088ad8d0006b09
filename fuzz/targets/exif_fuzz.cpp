// The Exif parser from outside: the input is the TIFF block of an Exif APP1 segment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagelib/internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A segment holds at most 65535 bytes with its length field.
    const size_t kMaxBlock = 65535 - 8;
    if (size > kMaxBlock)
        size = kMaxBlock;
    // Exactly the segment's bytes, so that any read past it is seen.
    std::vector<UBYTE> segment(size + 8);
    LONG length = (LONG)segment.size();
    segment[0] = (UBYTE)(length >> 8);
    segment[1] = (UBYTE)length;
    memcpy(&segment[2], "Exif\0\0", 6);
    if (size)
        memcpy(&segment[8], data, size);

    ObtainSemaphore(&ExifSemaphore);
    memset(&ExifData, 0, sizeof(ExifData));
    ParseExifSegment(segment.data(), length);
    ULONG blockLength = (ULONG)size;
    if (ExifData.thumbnailOffset > blockLength
        || (ExifData.thumbnailOffset
            && ExifData.thumbnailSize > blockLength - ExifData.thumbnailOffset)
        || ExifData.dateTimeCount > 10 || ExifData.comment[sizeof(ExifData.comment) - 1] != 0
        || ExifData.make[sizeof(ExifData.make) - 1] != 0)
        abort();
    ResetExifOrientation();
    if (size >= 8) {
        ULONG first = GetExif32(segment.data() + 12);
        if (first < blockLength)
            PrintExifTextValues(segment.data() + 8 + first, segment.data() + 8, blockLength);
    }
    ForgetExifSegmentState();
    memset(&ExifData, 0, sizeof(ExifData));
    ReleaseSemaphore(&ExifSemaphore);
    return 0;
}
