// cybergraphics: moving pixel arrays between memory and a rastport's 32-bit bitmap. Writes are
// clipped like every other drawing call; reads ignore the clip region and leave the memory of
// pixels outside the bitmap untouched.
#pragma once

#include "platform/graphics/graphics.h"

// Pixel layouts of the arrays in memory, by bytes.
enum : UBYTE {
    RECTFMT_RGB = 0,  // R, G, B
    RECTFMT_RGBA = 1, // R, G, B, A
    RECTFMT_ARGB = 2, // A, R, G, B
    RECTFMT_GREY8 = 3 // one grey byte (read as the average of R, G and B)
};

// Writes a width x height block taken from src at (srcX, srcY), srcMod bytes per source row,
// to (destX, destY) of the rastport. The pixels replace what is there (alpha included; RGB and
// grey are written opaque). Answers the number of pixels written.
ULONG WritePixelArray(CONST_APTR src, LONG srcX, LONG srcY, ULONG srcMod, struct RastPort *rp,
    LONG destX, LONG destY, LONG width, LONG height, UBYTE srcFormat);

// As WritePixelArray for RECTFMT_ARGB sources, blending each pixel over the destination by its
// alpha times globalAlpha (0xFFFFFFFF and 0xFFFF0000 are opaque; the upper 16 bits count).
ULONG WritePixelArrayAlpha(CONST_APTR src, LONG srcX, LONG srcY, ULONG srcMod, struct RastPort *rp,
    LONG destX, LONG destY, LONG width, LONG height, ULONG globalAlpha);

// Reads a width x height block at (srcX, srcY) of the rastport's bitmap into dst at
// (dstX, dstY), dstMod bytes per row (0 for a single row). Answers the pixels read.
ULONG ReadPixelArray(APTR dst, LONG dstX, LONG dstY, ULONG dstMod, struct RastPort *rp, LONG srcX,
    LONG srcY, LONG width, LONG height, UBYTE dstFormat);

// Fills the block with one 0xAARRGGBB colour, written as it is. Answers the pixels written.
ULONG FillPixelArray(struct RastPort *rp, LONG x, LONG y, LONG width, LONG height, ULONG argb);
