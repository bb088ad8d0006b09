/*
 * Builds pictures with known pixels and has external command line tools encode them. The pattern
 * functions fill a TestPixels row by row, and withAlpha() can add transparency to the result.
 * makePicture() writes those pixels as Netpbm files in a temporary folder and runs the converter
 * for the wanted kind on them. A test can then compare what it decodes with argb().
 */
#include "tests/support/picturefiles.h"

#include <cstdio>
#include <fstream>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return (bool)out;
}

std::string netpbmHeader(const char *magic, const TestPixels &p)
{
    return std::string(magic) + "\n" + std::to_string(p.width) + " " + std::to_string(p.height)
        + "\n255\n";
}

std::string ppm(const TestPixels &p)
{
    return netpbmHeader("P6", p) + std::string(p.rgb.begin(), p.rgb.end());
}

// The grey value is the red sample alone, so only pixels with three equal channels, as from
// greyLevels(), keep their look. With alpha set, p.alpha must hold a value for each pixel.
std::string pgmOf(const TestPixels &p, bool alpha)
{
    std::string out = netpbmHeader("P5", p);
    for (size_t i = 0; i < (size_t)p.width * p.height; i++)
        out += (char)(alpha ? p.alpha[i] : p.rgb[i * 3]);
    return out;
}

std::string pam(const TestPixels &p)
{
    std::string out = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT "
        + std::to_string(p.height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (size_t i = 0; i < (size_t)p.width * p.height; i++) {
        out.append((const char *)&p.rgb[i * 3], 3);
        out += (char)p.alpha[i];
    }
    return out;
}

// Runs the tool and writes what it prints to path.
bool toolToFile(const std::vector<std::string> &args, const std::string &path)
{
    std::string out;
    // A tool that exits with 0 but prints nothing counts as failed, and path is then left
    // untouched.
    return runProcess(args, &out) == 0 && !out.empty() && writeFile(path, out);
}

std::string hexColour(const TestPixels &p, int x, int y)
{
    char text[32];
    const uint8_t *c = &p.rgb[((size_t)y * p.width + x) * 3];
    snprintf(text, sizeof(text), "rgb:%02x/%02x/%02x", c[0], c[1], c[2]);
    return text;
}

} // namespace

uint32_t TestPixels::argb(int x, int y) const
{
    size_t i = (size_t)y * width + x;
    // Without an alpha plane each pixel is opaque: 10, 20, 30 gives 0xff0a141e.
    uint32_t a = alpha.empty() ? 255 : alpha[i];
    return a << 24 | (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
}

TestPixels distinctColours(int width, int height)
{
    TestPixels p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; i++) {
        // The casts wrap at 256: pixel 7 gets 276 - 256 = 20 for red. As 37 is odd, red repeats
        // only after 256 pixels, so no two colours are equal in a picture up to that size.
        p.rgb.push_back((uint8_t)(17 + i * 37));
        p.rgb.push_back((uint8_t)(250 - i * 23));
        p.rgb.push_back((uint8_t)(i * 71 % 256));
    }
    return p;
}

TestPixels rampColours(int width, int height)
{
    TestPixels p;
    p.width = width;
    p.height = height;
    // Green steps up by 40 every 256 pixels, so larger pictures have more colours than a palette
    // of 256 can hold. Pixel 300 is 44, 53, 211.
    for (int i = 0; i < width * height; i++)
        p.rgb.insert(p.rgb.end(), {(uint8_t)i, (uint8_t)(13 + (i >> 8) * 40), (uint8_t)(255 - i)});
    return p;
}

TestPixels withAlpha(TestPixels pixels)
{
    size_t n = (size_t)pixels.width * pixels.height;
    // The first two pixels pin down the extremes, fully transparent and opaque; the others vary,
    // such as 106 for pixel 2. The values are appended, so pixels must come in without alpha.
    for (size_t i = 0; i < n; i++)
        pixels.alpha.push_back(i == 0 ? 0 : i == 1 ? 255 : (uint8_t)(i * 53 % 256));
    return pixels;
}

TestPixels greyLevels(int width, int height)
{
    TestPixels p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; i++) {
        // Spreads the levels from 0 to exactly 255; 16 pixels give steps of 17. At least two
        // pixels are needed, or the divisor is 0.
        uint8_t level = (uint8_t)(i * 255 / (width * height - 1));
        p.rgb.insert(p.rgb.end(), {level, level, level});
    }
    return p;
}

bool makePicture(const std::string &path, PictureKind kind, const TestPixels &pixels)
{
    TempDir work;
    std::string colour = work.write("in.ppm", ppm(pixels));
    std::string grey = work.write("in.pgm", pgmOf(pixels, false));
    // Kinds with transparency need pixels from withAlpha(); otherwise these names stay empty and
    // no such file exists.
    std::string alpha = pixels.alpha.empty() ? "" : work.write("alpha.pgm", pgmOf(pixels, true));
    std::string withAlphaPam = pixels.alpha.empty() ? "" : work.write("in.pam", pam(pixels));
    switch (kind) {
    case PictureKind::PngRGB:
        // -force stops pnmtopng from choosing a smaller PNG type, such as a palette, when the
        // colours would allow it.
        return toolToFile({"pnmtopng", "-force", colour}, path);
    case PictureKind::PngRGBA:
        return toolToFile({"pnmtopng", "-force", "-alpha=" + alpha, colour}, path);
    case PictureKind::PngPalette:
        // Without -force a palette is chosen if the colours are few enough, so the pixels must
        // have at most 256.
        return toolToFile({"pnmtopng", colour}, path);
    case PictureKind::PngGrey:
        return toolToFile({"pnmtopng", "-force", grey}, path);
    case PictureKind::Jpeg:
        // JPEG is lossy, so decoded pixels only come close to the ones given.
        return runProcess({"cjpeg", "-quality", "95", "-outfile", path, colour}) == 0;
    case PictureKind::Gif:
        return toolToFile({"pamtogif", "-quiet", colour}, path);
    case PictureKind::GifTransparent:
        // Transparency goes by colour: each pixel that shares the top left one's colour becomes
        // transparent too.
        return toolToFile(
            {"pamtogif", "-quiet", "-transparent=" + hexColour(pixels, 0, 0), colour}, path);
    case PictureKind::Tiff:
        return toolToFile({"pamtotiff", "-quiet", "-truecolor", colour}, path);
    case PictureKind::TiffAlpha:
        // pamtotiff leaves the fourth sample's meaning out; it is unassociated alpha.
        return toolToFile({"pamtotiff", "-quiet", "-truecolor", withAlphaPam}, path)
            && runProcess({"tiffset", "-s", "338", "1", "2", path}) == 0;
    case PictureKind::WebP:
        return runProcess({"cwebp", "-quiet", "-lossless", colour, "-o", path}) == 0;
    case PictureKind::WebPAlpha: {
        std::string png = work.file("alpha.png");
        // -exact keeps the colours under fully transparent pixels, which cwebp may otherwise
        // change even in lossless mode.
        return toolToFile({"pnmtopng", "-force", "-alpha=" + alpha, colour}, png)
            && runProcess({"cwebp", "-quiet", "-lossless", "-exact", png, "-o", path}) == 0;
    }
    case PictureKind::Heif: {
        std::string png = work.file("colour.png");
        std::string out;
        std::vector<std::string> toPng = {"pnmtopng", "-force", colour};
        // Position 2 puts the option before the input file name.
        if (!alpha.empty())
            toPng.insert(toPng.begin() + 2, "-alpha=" + alpha);
        // Chroma 4:4:4 keeps colour at full resolution; subsampling would blend neighbouring
        // pixels.
        return toolToFile(toPng, png)
            && runProcess({"heif-enc", "-L", "-p", "chroma=444", "-o", path, png}, &out) == 0;
    }
    case PictureKind::SunRaster:
        return toolToFile({"pnmtorast", "-standard", colour}, path);
    }
    return false;
}
