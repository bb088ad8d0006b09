// Small picture files of every format the picture loaders read, made from given pixels by the
// reference tools (netpbm, tiffset, cwebp, heif-enc), for tests of the decoders and loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels of a test picture: R, G, B per pixel, and an alpha per pixel when alpha is not empty.
struct TestPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;

    uint32_t argb(int x, int y) const; // alpha 255 when there is none
};

// width x height pixels, each of its own colour (as far as 256 colours go), rows top first.
TestPixels distinctColours(int width, int height);
// width x height pixels of more than 256 colours (every pixel its own up to 65536), so that
// palette-choosing tools write them as true colour.
TestPixels rampColours(int width, int height);
// The same with alpha values that vary per pixel (0 and 255 among them).
TestPixels withAlpha(TestPixels pixels);
// width x height grey levels, R = G = B.
TestPixels greyLevels(int width, int height);

enum class PictureKind {
    PngRGB,         // 8-bit truecolour
    PngRGBA,        // 8-bit truecolour with alpha
    PngPalette,     // colour map (bit depth by the number of colours)
    PngGrey,        // 8-bit grey (of the R channel)
    Jpeg,           // cjpeg, quality 95
    Gif,            // pamtogif
    GifTransparent, // pamtogif with the colour of pixel (0, 0) transparent
    Tiff,           // pamtotiff, RGB
    TiffAlpha,      // pamtotiff, RGB with unassociated alpha
    WebP,           // cwebp, lossless
    WebPAlpha,      // cwebp, lossless with alpha
    Heif,           // heif-enc, lossless 4:4:4
    SunRaster       // pnmtorast -standard
};

// Writes the picture file at path; false when a tool failed.
bool makePicture(const std::string &path, PictureKind kind, const TestPixels &pixels);
