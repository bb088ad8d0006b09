// Sun Raster files: uncompressed, standard layout (depth 8 with a colour map of all red values,
// then all green, then all blue; depth 24 as B, G, R; depth 32 as X, B, G, R; each row padded
// to an even byte count), read into ARGB32 or RGB24 Pictures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "platform/utility/bigendian.h"

namespace {

const ULONG kSunRasterMagic = 0x59A66A95;
const LONG kHeaderWords = 8;
const ULONG kColourMapBytes = 768;

struct SunRasterHeader {
    ULONG magic;
    ULONG width;
    ULONG height;
    ULONG depth;
    ULONG length;
    ULONG type;
    ULONG mapType;
    ULONG mapLength;
};

// count big-endian words into words; false when the file ends first.
bool readWords(FILE *file, ULONG *words, LONG count)
{
    UBYTE bytes[kHeaderWords * 4];
    if (fread(bytes, 4, (size_t)count, file) != (size_t)count)
        return false;
    for (LONG i = 0; i < count; i++)
        words[i] = GetBigEndian32(bytes + 4 * i);
    return true;
}

void headerFromWords(const ULONG *words, struct SunRasterHeader *header)
{
    header->magic = words[0];
    header->width = words[1];
    header->height = words[2];
    header->depth = words[3];
    header->length = words[4];
    header->type = words[5];
    header->mapType = words[6];
    header->mapLength = words[7];
}

FILE *openHostFile(CONST_STRPTR path)
{
    // Our C runtime does not know the system's assigns. Only a regular file: the readers are
    // reached by the file's name alone, and a pipe or device of that name would never end.
    return path ? OpenRegularHostFile(HostPath(path).c_str()) : nullptr;
}

// A Picture of the header's size; NULL when the size does not fit (or memory is short).
struct Picture *newPictureFor(const struct SunRasterHeader *header, ULONG format)
{
    if (header->width > 0x7FFFFFFF || header->height > 0x7FFFFFFF)
        return nullptr;
    return NewPicture((LONG)header->width, (LONG)header->height, format);
}

// Reads the pixel rows packed into pixels (rowBytes each), skipping each row's padding byte.
bool readRows(FILE *file, UBYTE *pixels, size_t rowBytes, ULONG rows)
{
    for (ULONG y = 0; y < rows; y++) {
        if (fread(pixels + rowBytes * y, 1, rowBytes, file) != rowBytes)
            return false;
        if (rowBytes & 1)
            fgetc(file);
    }
    return true;
}

// The first 768 bytes of the colour map (zeros after a shorter one); the file is left after
// the whole map.
void readColourMap(FILE *file, const struct SunRasterHeader *header, UBYTE *map)
{
    memset(map, 0, kColourMapBytes);
    if (header->mapType == 0)
        return;
    ULONG kept = header->mapLength < kColourMapBytes ? header->mapLength : kColourMapBytes;
    size_t got = fread(map, 1, kept, file);
    if (got == kept && header->mapLength > kept)
        fseek(file, (long)(header->mapLength - kept), SEEK_CUR);
}

// The 256 palette entries as R, G, B. Without a map the indexes are grey levels; indexes beyond
// the map's entries are black.
void buildPalette(const struct SunRasterHeader *header, const UBYTE *map, UBYTE *palette)
{
    memset(palette, 0, 256 * 3);
    if (header->mapType == 0) {
        for (int i = 0; i < 256; i++)
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = (UBYTE)i;
        return;
    }
    ULONG bytes = header->mapLength < kColourMapBytes ? header->mapLength : kColourMapBytes;
    ULONG entries = bytes / 3;
    for (ULONG i = 0; i < entries; i++) {
        palette[i * 3] = map[i];
        palette[i * 3 + 1] = map[entries + i];
        palette[i * 3 + 2] = map[2 * entries + i];
    }
}

void swapRedBlue24(UBYTE *pixels, size_t count)
{
    for (size_t i = 0; i < count; i++, pixels += 3) {
        UBYTE b = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = b;
    }
}

void widenPixels(const struct SunRasterHeader *header, const UBYTE *map, struct Image *image)
{
    size_t count = (size_t)image->width * (size_t)image->height;
    UBYTE *pixels = image->data;
    switch (header->depth) {
    case 8: {
        UBYTE palette[256 * 3];
        buildPalette(header, map, palette);
        for (size_t i = count; i-- > 0;) {
            const UBYTE *entry = palette + 3 * pixels[i];
            pixels[i * 4] = 255;
            pixels[i * 4 + 1] = entry[0];
            pixels[i * 4 + 2] = entry[1];
            pixels[i * 4 + 3] = entry[2];
        }
        break;
    }
    case 24:
        swapRedBlue24(pixels, count);
        ExpandRGB24ToARGB32InPlace(pixels, pixels, image->width, image->height);
        break;
    default: // 32: X, B, G, R becomes X, R, G, B
        for (size_t i = 0; i < count; i++) {
            UBYTE b = pixels[i * 4 + 1];
            pixels[i * 4 + 1] = pixels[i * 4 + 3];
            pixels[i * 4 + 3] = b;
        }
        break;
    }
}

struct Picture *readARGB(FILE *file)
{
    ULONG words[kHeaderWords];
    if (!readWords(file, words, kHeaderWords))
        return nullptr;
    struct SunRasterHeader header;
    headerFromWords(words, &header);
    if (header.magic != kSunRasterMagic) {
        kprintf("[SunRaster]: Invalid header:0x%x\n", (unsigned)header.magic);
        return nullptr;
    }
    if (header.depth != 8 && header.depth != 24 && header.depth != 32) {
        kprintf("[SunRaster]: Invalid depth:0x%x\n", (unsigned)header.depth);
        return nullptr;
    }
    struct Picture *picture = newPictureFor(&header, PIXFMT_ARGB32);
    if (!picture)
        return nullptr;
    UBYTE map[kColourMapBytes];
    readColourMap(file, &header, map);
    size_t rowBytes = (size_t)header.width * (header.depth / 8);
    if (!readRows(file, picture->image->data, rowBytes, header.height)) {
        kprintf("[Sunraster]: IO Error\n");
        FreePicture(picture);
        return nullptr;
    }
    widenPixels(&header, map, picture->image);
    return picture;
}

bool readRGB32Rows(FILE *file, struct Image *image)
{
    size_t rowBytes = (size_t)image->width * 4;
    UBYTE *row = (UBYTE *)malloc(rowBytes);
    if (!row)
        return false;
    bool ok = true;
    UBYTE *out = image->data;
    for (LONG y = 0; y < image->height && ok; y++) {
        if (fread(row, 1, rowBytes, file) != rowBytes) {
            ok = false;
            break;
        }
        for (LONG x = 0; x < image->width; x++, out += 3) {
            out[0] = row[x * 4 + 3];
            out[1] = row[x * 4 + 2];
            out[2] = row[x * 4 + 1];
        }
    }
    free(row);
    return ok;
}

struct Picture *readRGB(FILE *file)
{
    ULONG words[kHeaderWords] = {}; // a short second read leaves the rest of the header 0
    if (!readWords(file, words, 4))
        return nullptr;
    struct SunRasterHeader header = {};
    if (words[0] != kSunRasterMagic || (words[3] != 24 && words[3] != 32))
        return nullptr;
    bool complete = readWords(file, words + 4, 4);
    headerFromWords(words, &header);
    if (!complete)
        header.mapType = 0;
    struct Picture *picture = newPictureFor(&header, PIXFMT_RGB24);
    if (!picture)
        return nullptr;
    // The colour map is not used: it is passed over whole.
    if (header.mapType != 0)
        fseek(file, (long)header.mapLength, SEEK_CUR);
    struct Image *image = picture->image;
    bool ok = complete;
    if (ok && header.depth == 24) {
        ok = readRows(file, image->data, (size_t)image->width * 3, header.height);
        if (ok)
            swapRedBlue24(image->data, (size_t)image->width * (size_t)image->height);
    } else if (ok) {
        ok = readRGB32Rows(file, image);
    }
    if (!ok) {
        kprintf("[Sunraster]: IO Error\n");
        FreePicture(picture);
        return nullptr;
    }
    return picture;
}

// The file opened for reader, and closed again on every path.
struct Picture *readFile(CONST_STRPTR path, struct Picture *(*reader)(FILE *))
{
    FILE *file = openHostFile(path);
    if (!file)
        return nullptr;
    struct Picture *picture = reader(file);
    fclose(file);
    return picture;
}

} // namespace

struct Picture *LoadSunRasterARGB(CONST_STRPTR path)
{
    return readFile(path, readARGB);
}

struct Picture *LoadSunRasterRGB(CONST_STRPTR path)
{
    return readFile(path, readRGB);
}
