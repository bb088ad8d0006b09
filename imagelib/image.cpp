// The Image record: making, copying and freeing images, single pixels, transparency, and the
// size of a picture fitted into a box.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imagelib/imagelib.h"
#include "platform/utility/bigendian.h"

namespace {

// The pixel count of a valid image size, or 0 when there would be no pixels or the count could
// not be allocated at all.
UQUAD pixelCount(LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Neither side exceeds 31 bits, so the 64-bit product cannot wrap. 65536 x 65535 = 4294901760
    // still passes; 65536 x 65536 = 4294967296 is one too many and gives 0.
    UQUAD count = (UQUAD)width * (UQUAD)height;
    return count > 0xFFFFFFFFu ? 0 : count;
}

size_t pixelIndex(const struct Image *image, LONG x, LONG y)
{
    // Widened before multiplying, so a large image does not overflow LONG. This counts pixels, not
    // bytes: at width 10, (3, 2) gives 23, which the callers scale by the format's pixel size.
    return (size_t)y * (size_t)image->width + (size_t)x;
}

// 16-bit pixels are stored most significant byte first.
void writeWord(UBYTE *p, unsigned w)
{
    p[0] = (UBYTE)(w >> 8);
    p[1] = (UBYTE)w;
}

// Truncation toward zero of a fitted side; 0 or less (and NaN) become 1.
LONG fittedSide(FLOAT v)
{
    // Written as a negated >= because NaN fails every ordered comparison and would slip past v <
    // 1.
    if (!(v >= 1.0f))
        return 1;
    // Casting a value outside LONG's range is undefined. INT32_MAX itself rounds up to
    // 2147483648.0f as a FLOAT, so a box side of that size ends here.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return (LONG)v;
}

} // namespace

ULONG GetFormatBytesPerPixel(ULONG format)
{
    // Indexed by format number, so the order must follow the PIXFMT values. An entry left out at
    // the end would be 0, which NewImage takes as an invalid format.
    static const UBYTE bytes[PIXFMT_LAST + 1] = {3, 4, 2, 1, 2, 2, 2, 4, 1, 1, 2, 2};
    return format <= PIXFMT_LAST ? bytes[format] : 0;
}

ULONG GetBytesPerPixel(const struct Image *image)
{
    return image ? GetFormatBytesPerPixel(image->format) : 0;
}

struct Image *NewImage(LONG width, LONG height, ULONG format, LONG clear)
{
    ULONG bpp = GetFormatBytesPerPixel(format);
    UQUAD count = pixelCount(width, height);
    // The allocators take 32-bit sizes. 40000 x 30000 pixels pass the pixel limit, but at 4 bytes
    // each they need 4800000000 bytes and are refused; at 3 bytes, 3600000000 still fits.
    if (bpp == 0 || count == 0 || count * bpp > 0xFFFFFFFFu)
        return nullptr;
    struct Image *image = (struct Image *)AllocMemoryClear(1, sizeof(struct Image));
    if (!image)
        return nullptr;
    if (clear)
        image->data = (UBYTE *)AllocMemoryClear(bpp, (ULONG)count);
    else
        image->data = (UBYTE *)AllocMemory((ULONG)(count * bpp));
    if (!image->data) {
        FreeMemory(image);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->format = format;
    return image;
}

struct Image *NewImageHeader(LONG width, LONG height)
{
    struct Image *image = (struct Image *)AllocMemoryClear(1, sizeof(struct Image));
    if (image) {
        image->width = width;
        image->height = height;
    }
    return image;
}

void FreeImage(struct Image *image)
{
    if (!image)
        return;
    // Pixels first: their pointer is lost with the record. A record from NewImageHeader has NULL
    // here, which FreeMemory ignores.
    FreeMemory(image->data);
    FreeMemory(image);
}

struct Image *chk_Duplicate(struct Image *image)
{
    if (!image)
        return nullptr;
    // Only reports; NewImage then refuses the size, so the out-of-memory message follows too.
    if (image->width == 0 || image->height == 0)
        printf("[CHKIMAGE]: Bogus image dimensions:%d,%d\n", (int)image->width, (int)image->height);
    struct Image *copy = NewImage(image->width, image->height, image->format, 0);
    if (!copy) {
        printf("[CHKIMAGE]: chk_Duplicate: Not enough memory\n");
        return nullptr;
    }
    memcpy(copy->data, image->data,
        (size_t)pixelCount(image->width, image->height) * GetBytesPerPixel(image));
    return copy;
}

LONG HasTransparency(const struct Image *image)
{
    if (!image || !image->data)
        return 0;
    size_t alpha;
    if (image->format == PIXFMT_ARGB32)
        alpha = 0;
    else if (image->format == PIXFMT_RGBA32)
        alpha = 3;
    else
        return 0;
    size_t count = (size_t)pixelCount(image->width, image->height);
    // Stops at the first pixel that is not opaque; an opaque image is read to its end.
    for (size_t i = 0; i < count; i++) {
        if (image->data[i * 4 + alpha] < 255)
            return 1;
    }
    return 0;
}

struct Image *GetPixel(struct Image *image, LONG x, LONG y, int *a, int *r, int *g, int *b)
{
    size_t i = pixelIndex(image, x, y);
    const UBYTE *p;
    unsigned w;
    switch (image->format) {
    case PIXFMT_RGB24:
        p = image->data + i * 3;
        *a = 255;
        *r = p[0];
        *g = p[1];
        *b = p[2];
        break;
    case PIXFMT_RGB565:
        // The low bits stay 0 instead of being scaled up, so white (0xFFFF) reads as 248, 252,
        // 248.
        w = (UWORD)GetBigEndian16(image->data + i * 2);
        *a = 255;
        *r = (w >> 8) & 0xF8;
        *g = (w >> 3) & 0xFC;
        *b = (w << 3) & 0xF8;
        break;
    case PIXFMT_ARGB4444:
        // Each nibble becomes the high half of a byte: 0x8421 gives 128, 64, 32, 16, and full
        // alpha reads as 240, not 255.
        w = (UWORD)GetBigEndian16(image->data + i * 2);
        *a = (w >> 8) & 0xF0;
        *r = (w >> 4) & 0xF0;
        *g = w & 0xF0;
        *b = (w << 4) & 0xF0;
        break;
    case PIXFMT_ARGB32:
        p = image->data + i * 4;
        *a = p[0];
        *r = p[1];
        *g = p[2];
        *b = p[3];
        break;
    case PIXFMT_GREY8:
        *a = 255;
        *r = *g = *b = image->data[i];
        break;
    case PIXFMT_ALPHA8:
        *a = image->data[i];
        *r = *g = *b = 255;
        break;
    default:
        break;
    }
    return image;
}

struct Image *SetPixel(struct Image *image, LONG x, LONG y, int a, int r, int g, int b)
{
    size_t i = pixelIndex(image, x, y);
    UBYTE *p;
    switch (image->format) {
    case PIXFMT_RGB24:
        p = image->data + i * 3;
        p[0] = (UBYTE)r;
        p[1] = (UBYTE)g;
        p[2] = (UBYTE)b;
        break;
    case PIXFMT_RGB565:
        // Components must be 0..255, as blue has no mask. (200, 100, 50) packs to 0xCB26, which
        // GetPixel reads back as 200, 100, 48.
        writeWord(image->data + i * 2,
            (((unsigned)r << 8) & 0xF800) | (((unsigned)g << 3) & 0x07E0) | ((unsigned)b >> 3));
        break;
    case PIXFMT_ARGB4444:
        writeWord(image->data + i * 2,
            (((unsigned)a << 8) & 0xF000) | (((unsigned)r << 4) & 0x0F00) | ((unsigned)g & 0xF0)
                | ((unsigned)b >> 4));
        break;
    case PIXFMT_ARGB32:
        p = image->data + i * 4;
        p[0] = (UBYTE)a;
        p[1] = (UBYTE)r;
        p[2] = (UBYTE)g;
        p[3] = (UBYTE)b;
        break;
    case PIXFMT_GREY8:
        // A plain truncated mean, so pure red gives 85; equal components, as GetPixel returns
        // them, come back exactly.
        image->data[i] = (UBYTE)((r + g + b) / 3);
        break;
    case PIXFMT_ALPHA8:
        image->data[i] = (UBYTE)a;
        break;
    default:
        break;
    }
    return image;
}

void FillImage(struct Image *image, int r, int g, int b, int a)
{
    if (!image)
        return;
    for (LONG y = 0; y < image->height; y++) {
        for (LONG x = 0; x < image->width; x++)
            SetPixel(image, x, y, a, r, g, b);
    }
}

// Works in place: the returned image still belongs to the picture and must not be freed
// separately.
struct Image *InvertPicture(struct Picture *picture)
{
    if (!picture || !picture->image)
        return nullptr;
    struct Image *image = picture->image;
    for (LONG y = 0; y < image->height; y++) {
        for (LONG x = 0; x < image->width; x++) {
            // GetPixel leaves these untouched for formats it does not handle; SetPixel skips the
            // same formats, so those pixels stay as they were.
            int a = 0, r = 0, g = 0, b = 0;
            GetPixel(image, x, y, &a, &r, &g, &b);
            // Alpha is inverted too, so opaque ARGB32 pixels become fully transparent.
            SetPixel(image, x, y, 255 - a, 255 - r, 255 - g, 255 - b);
        }
    }
    return image;
}

void FitIntoBox(LONG sourceWidth, LONG sourceHeight, LONG boxWidth, LONG boxHeight, LONG *outWidth,
    LONG *outHeight)
{
    // Single precision on purpose: callers and stored layouts depend on its exact results.
    FLOAT sw = (FLOAT)sourceWidth, sh = (FLOAT)sourceHeight;
    FLOAT bw = (FLOAT)boxWidth, bh = (FLOAT)boxHeight;
    // Dividing first is part of the exact result: regrouping may round differently and shift a
    // truncated side by one.
    FLOAT fittedHeight = (sh / sw) * bw;
    FLOAT fittedWidth = (sw / sh) * bh;
    FLOAT width, height;
    // Full box width is tried first. 4000 x 3000 in 800 x 500 would be 600 high, so height becomes
    // 500 and width 666. A 0 x 0 source gives NaN, fails this test and ends as box width x 1.
    if (fittedHeight > bh) {
        width = fittedWidth;
        height = bh;
    } else {
        width = bw;
        height = fittedHeight;
    }
    *outWidth = fittedSide(width);
    *outHeight = fittedSide(height);
}

FLOAT ClampUnit(FLOAT x)
{
    if (x < 0.0f)
        return 0.0f;
    // NaN fails both comparisons and so reaches the last return; testing x > 1 here instead would
    // let it through.
    if (x <= 1.0f)
        return x;
    return 1.0f; // above 1, and NaN
}
