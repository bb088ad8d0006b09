// Column gather and scatter: the vertical pass (and the blurs' tile transpose) copies up to 8
// adjacent columns into contiguous runs, filters them like rows and copies them back. The image is
// walked row by row, so its memory is read (or written) in order; each of the up to 8 runs in the
// buffer is walked in order too. Each copy is written once over the tile width and called with
// the constant 8 for full tiles, so the compiler unrolls that case.
#include "imagelib/resampling.h"

namespace {

enum { PREFETCH_ROWS = 16 };

// Rows of a large image lie a page or more apart, which the hardware prefetchers do not cross:
// the gathers ask for the row PREFETCH_ROWS ahead themselves.
inline void prefetchAhead(const void *row, IPTR rowBytes, LONG r, LONG rows)
{
    if (r + PREFETCH_ROWS < rows)
        __builtin_prefetch((const UBYTE *)row + rowBytes * PREFETCH_ROWS);
}

inline void gather8(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += rowLength) {
        prefetchAhead(image, rowLength, r, rows);
        for (LONG k = 0; k < width; k++)
            buffer[(IPTR)k * rows + r] = image[k];
    }
}

inline void scatter8(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += rowLength)
        for (LONG k = 0; k < width; k++)
            image[k] = buffer[(IPTR)k * rows + r];
}

inline void gather24(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += (IPTR)rowLength * 3) {
        prefetchAhead(image, (IPTR)rowLength * 3, r, rows);
        for (LONG k = 0; k < width; k++) {
            UBYTE *to = buffer + ((IPTR)k * rows + r) * 3;
            to[0] = image[k * 3];
            to[1] = image[k * 3 + 1];
            to[2] = image[k * 3 + 2];
        }
    }
}

inline void scatter24(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += (IPTR)rowLength * 3)
        for (LONG k = 0; k < width; k++) {
            const UBYTE *from = buffer + ((IPTR)k * rows + r) * 3;
            image[k * 3] = from[0];
            image[k * 3 + 1] = from[1];
            image[k * 3 + 2] = from[2];
        }
}

inline void gather24To32(const UBYTE *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += (IPTR)rowLength * 3) {
        prefetchAhead(image, (IPTR)rowLength * 3, r, rows);
        for (LONG k = 0; k < width; k++) {
            const UBYTE *p = image + k * 3;
            buffer[(IPTR)k * rows + r] = (ULONG)p[0] << 16 | (ULONG)p[1] << 8 | p[2];
        }
    }
}

inline void scatter32To24(const ULONG *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += (IPTR)rowLength * 3)
        for (LONG k = 0; k < width; k++) {
            ULONG word = buffer[(IPTR)k * rows + r];
            UBYTE *p = image + k * 3;
            p[0] = (UBYTE)(word >> 16);
            p[1] = (UBYTE)(word >> 8);
            p[2] = (UBYTE)word;
        }
}

inline void gather32(const ULONG *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += rowLength) {
        prefetchAhead(image, rowLength * 4, r, rows);
        for (LONG k = 0; k < width; k++)
            buffer[(IPTR)k * rows + r] = image[k];
    }
}

inline void scatter32(const ULONG *buffer, ULONG *image, LONG rows, LONG rowLength, LONG width)
{
    for (LONG r = 0; r < rows; r++, image += rowLength)
        for (LONG k = 0; k < width; k++)
            image[k] = buffer[(IPTR)k * rows + r];
}

} // namespace

void GatherColumns8(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        gather8(image, buffer, rows, rowLength, 8);
    else
        gather8(image, buffer, rows, rowLength, width);
}

void ScatterColumns8(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        scatter8(buffer, image, rows, rowLength, 8);
    else
        scatter8(buffer, image, rows, rowLength, width);
}

void GatherColumns24(const UBYTE *image, UBYTE *buffer, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        gather24(image, buffer, rows, rowLength, 8);
    else
        gather24(image, buffer, rows, rowLength, width);
}

void ScatterColumns24(const UBYTE *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        scatter24(buffer, image, rows, rowLength, 8);
    else
        scatter24(buffer, image, rows, rowLength, width);
}

void GatherColumns24To32(const UBYTE *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        gather24To32(image, buffer, rows, rowLength, 8);
    else
        gather24To32(image, buffer, rows, rowLength, width);
}

void ScatterColumns32To24(const ULONG *buffer, UBYTE *image, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        scatter32To24(buffer, image, rows, rowLength, 8);
    else
        scatter32To24(buffer, image, rows, rowLength, width);
}

void GatherColumns32(const ULONG *image, ULONG *buffer, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        gather32(image, buffer, rows, rowLength, 8);
    else
        gather32(image, buffer, rows, rowLength, width);
}

void ScatterColumns32(const ULONG *buffer, ULONG *image, LONG rows, LONG rowLength, LONG width)
{
    if (width == 8)
        scatter32(buffer, image, rows, rowLength, 8);
    else
        scatter32(buffer, image, rows, rowLength, width);
}
