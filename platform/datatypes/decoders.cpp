// The table of picture decoders and what they share: reading files whole, the pixel buffer and
// the widening of pens.
#include <cstdio>
#include <cstring>

#include "decoders_private.h"
#include "platform/dos/dos.h"

namespace {

// Picks a decoder by a file's first bytes, reads files into memory and gives decoders their pixel
// buffer and pen depth. The table is asked front to back and the first match wins. A decoder must
// fill in the picture's header before allocatePicturePixels, which sizes the buffer from it.
const struct PictureDecoder *const g_decoders[]
    = {&g_pngDecoder, &g_jpegDecoder, &g_gifDecoder, &g_tiffDecoder, &g_webpDecoder};

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

} // namespace

const struct PictureDecoder *FindPictureDecoder(const UBYTE *head, size_t length)
{
    for (const struct PictureDecoder *decoder : g_decoders) {
        if (decoder->recognise(head, length))
            return decoder;
    }
    return nullptr;
}

bool ReadWholeFile(const char *hostPath, struct OwnedBytes *bytes)
{
    FileHandle file(OpenRegularHostFile(hostPath));
    if (!file)
        return false;
    // Read until the end rather than trusting a size taken first: the file may be growing.
    size_t capacity = 64 * 1024, length = 0;
    std::unique_ptr<UBYTE[], FreeDeleter> data((UBYTE *)malloc(capacity));
    if (!data)
        return false;
    for (;;) {
        // Growing before the read keeps the request above zero bytes, so a count of 0 below means
        // end or error, not a full buffer.
        if (length == capacity) {
            if (capacity > ((size_t)1 << 40))
                return false;
            UBYTE *grown = (UBYTE *)realloc(data.get(), capacity * 2);
            if (!grown)
                return false;
            // realloc has already disposed of the old block, so the holder lets go of it without
            // freeing. When realloc fails, the holder still owns the old block and frees it.
            data.release();
            data.reset(grown);
            capacity *= 2;
        }
        size_t n = fread(data.get() + length, 1, capacity - length, file.get());
        length += n;
        if (n == 0)
            break;
    }
    // fread answers 0 for an error as well as for the end; only ferror tells them apart. An empty
    // file succeeds with length 0.
    if (ferror(file.get()))
        return false;
    bytes->data = std::move(data);
    bytes->length = length;
    return true;
}

long ReadFileHead(const char *hostPath, UBYTE *head)
{
    FileHandle file(OpenRegularHostFile(hostPath));
    if (!file)
        return -1;
    size_t n = fread(head, 1, RECOGNISE_BYTES, file.get());
    return ferror(file.get()) ? -1 : (long)n;
}

bool allocatePicturePixels(struct DecodedPicture *picture)
{
    ULONG width = picture->header.width, height = picture->header.height;
    // 32768 x 32768 needs 4294967296 bytes, one more than the limit, and is refused; 32768 x 32767
    // passes.
    if (width == 0 || height == 0 || (UQUAD)width * height * 4 > 0xFFFFFFFFull)
        return false;
    picture->pixels.reset((ULONG *)malloc((size_t)width * height * sizeof(ULONG)));
    return picture->pixels != nullptr;
}

UBYTE depthForColours(ULONG count)
{
    // For 5 colours the depth goes 1, 2, 3 and stops, as 8 pens suffice. Counts of 0 and 1 give 1,
    // counts above 256 give 8.
    UBYTE depth = 1;
    while (depth < 8 && (1u << depth) < count)
        depth++;
    return depth;
}
