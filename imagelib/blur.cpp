// Stack blurs of 4-byte images: BlurImage (bytes 1..3, byte 0 set to 255) and BlurFirstByte
// (byte 0 only). Each line is blurred with a ring of 2r + 1 entries and running sums, so the cost
// per pixel does not depend on the radius. Rows are blurred in place in memory order; columns are
// turned into rows of a work tile 8 at a time (the resampler's column gather), blurred and
// turned back.
#include <cstdlib>

#include "imagelib/resampling.h"

namespace {

enum { MAX_RADIUS = 127, MOD_TABLE = 512, TILE_COLUMNS = 8 };

struct Blur {
    LONG radius;
    ULONG multiplier;     // 65536 / (r + 1)^2: the weights of a window sum to (r + 1)^2
    UBYTE mod[MOD_TABLE]; // i mod (2r + 1), to step through the ring
    LONG *enter;          // per position, the pixel that enters the window after it
};

void setEnterTable(Blur *blur, LONG length)
{
    for (LONG x = 0; x < length; x++) {
        QUAD next = (QUAD)x + blur->radius + 1;
        blur->enter[x] = next < length ? (LONG)next : length - 1;
    }
}

// One channel of one line of length pixels, step bytes apart. in and out may be the same: a
// pixel is read only before it is written, except the last, which enters after the final output.
void blurLine(const UBYTE *in, UBYTE *out, LONG length, LONG step, const Blur *blur)
{
    LONG r = blur->radius, size = 2 * r + 1, last = length - 1;
    UBYTE ring[2 * MAX_RADIUS + 1];
    ULONG sum = 0, sumIn = 0, sumOut = 0;
    for (LONG i = -r; i <= r; i++) {
        LONG at = i < 0 ? 0 : i > last ? last : i;
        UBYTE p = in[(IPTR)at * step];
        ring[i + r] = p;
        sum += p * (ULONG)(r + 1 - (i < 0 ? -i : i));
        if (i > 0)
            sumIn += p;
        else
            sumOut += p;
    }
    LONG centre = r;
    for (LONG x = 0; x < length; x++) {
        out[(IPTR)x * step] = (UBYTE)((sum * blur->multiplier) >> 16);
        sum -= sumOut;
        LONG leaving = blur->mod[centre + size - r];
        sumOut -= ring[leaving];
        UBYTE p = in[(IPTR)blur->enter[x] * step];
        ring[leaving] = p;
        sumIn += p;
        sum += sumIn;
        centre = blur->mod[centre + 1];
        sumOut += ring[centre];
        sumIn -= ring[centre];
    }
}

bool blurrable(const struct Image *source, const struct Image *destination)
{
    return source && destination && GetBytesPerPixel(source) == 4
        && GetBytesPerPixel(destination) == 4 && source->width == destination->width
        && source->height == destination->height && source->width > 0 && source->height > 0;
}

// Rows from source into destination, then the destination's columns in place, over the channel
// bytes first .. last of each pixel. Nothing is written when the work buffers cannot be had.
void stackBlur(const struct Image *source, struct Image *destination, LONG radius, LONG first,
    LONG last, bool opaque)
{
    LONG w = source->width, h = source->height;
    Blur blur;
    blur.radius = radius < 0 ? 0 : radius > MAX_RADIUS ? MAX_RADIUS : radius;
    blur.multiplier = 65536 / (ULONG)((blur.radius + 1) * (blur.radius + 1));
    for (LONG i = 0; i < MOD_TABLE; i++)
        blur.mod[i] = (UBYTE)(i % (2 * blur.radius + 1));
    blur.enter = (LONG *)malloc(sizeof(LONG) * (size_t)(w > h ? w : h));
    ULONG *tile = (ULONG *)AllocMemoryClear((ULONG)h, TILE_COLUMNS * 4);
    if (!blur.enter || !tile) {
        free(blur.enter);
        FreeMemory(tile);
        return;
    }

    setEnterTable(&blur, w);
    for (LONG y = 0; y < h; y++) {
        const UBYTE *in = source->data + (IPTR)y * w * 4;
        UBYTE *out = destination->data + (IPTR)y * w * 4;
        for (LONG c = first; c <= last; c++)
            blurLine(in + c, out + c, w, 4, &blur);
        if (opaque)
            for (LONG x = 0; x < w; x++)
                out[(IPTR)x * 4] = 255;
    }

    setEnterTable(&blur, h);
    for (LONG x0 = 0; x0 < w; x0 += TILE_COLUMNS) {
        LONG n = w - x0 < TILE_COLUMNS ? w - x0 : TILE_COLUMNS;
        ULONG *columns = (ULONG *)destination->data + x0;
        GatherColumns32(columns, tile, h, w, n);
        for (LONG k = 0; k < n; k++) {
            UBYTE *line = (UBYTE *)(tile + (IPTR)k * h);
            for (LONG c = first; c <= last; c++)
                blurLine(line + c, line + c, h, 4, &blur);
        }
        ScatterColumns32(tile, columns, h, w, n);
    }
    free(blur.enter);
    FreeMemory(tile);
}

} // namespace

void BlurImage(const struct Image *source, struct Image *destination, LONG radius)
{
    StopwatchStartB();
    if (blurrable(source, destination))
        stackBlur(source, destination, radius, 1, 3, true);
}

void BlurFirstByte(const struct Image *source, struct Image *destination, LONG radius)
{
    StopwatchStartB();
    if (blurrable(source, destination))
        stackBlur(source, destination, radius, 0, 0, false);
}
