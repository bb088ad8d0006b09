// The Sun Raster readers on files built byte by byte and on files written by netpbm's
// pnmtorast, and ReadPngSize on files written by pnmtopng and on damaged ones.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/debugcapture.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// Builds small picture files, writes them to a temporary directory and compares what the readers
// return with results worked out beforehand. For Sun Raster, raster() joins header, map and
// pixels, and load() runs one of the two loaders and collects success, pixels and debug text. For
// PNG, png() has pnmtopng write a file and size() runs ReadPngSize on its bytes, which some cases
// cut or alter first. The tests that use netpbm need its tools on the path.
const uint32_t kMagic = 0x59A66A95;

std::string word(uint32_t v)
{
    // Writes the high byte first whatever the host's byte order: 0x59A66A95 becomes 59 A6 6A 95.
    return std::string {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string raster(uint32_t width, uint32_t height, uint32_t depth, const std::string &pixels,
    const std::string &map = "", uint32_t magic = kMagic)
{
    // The eight header words are magic, width, height, depth, pixel length, type 1, map type and
    // map length. The lengths come from the strings passed in, and nothing is padded here, so a
    // caller with rows of an odd byte count must supply the padding bytes itself.
    return word(magic) + word(width) + word(height) + word(depth) + word((uint32_t)pixels.size())
        + word(1) + word(map.empty() ? 0 : 1) + word((uint32_t)map.size()) + map + pixels;
}

// Taking int values lets a list hold numbers above 127 without a narrowing error. Zero bytes are
// kept, because the string is built by appending and not from a C string.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += (char)v;
    return out;
}

std::string pixelsOf(const struct Picture *picture)
{
    const struct Image *image = picture->image;
    // The explicit length keeps zero bytes in the copy. It also assumes that rows follow each
    // other without gaps.
    return std::string(
        (const char *)image->data, (size_t)image->width * image->height * GetBytesPerPixel(image));
}

class RasterFiles : public ::testing::Test {
protected:
    // The library is started once for the whole suite, while the temporary directory is made anew
    // for each test.
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }

    struct Loaded {
        bool ok = false;
        std::string pixels;
        std::string debug;
    };

    Loaded load(struct Picture *(*loader)(CONST_STRPTR), const std::string &file)
    {
        std::string path = dir_.write("x.ras", file);
        DebugCapture debug;
        struct Picture *picture = loader(path.c_str());
        Loaded result;
        // The debug text is taken right after the load, so messages from the pixel copy or from
        // FreePicture cannot get into it.
        result.debug = debug.text();
        if (picture) {
            result.ok = true;
            // The pixels are copied into the result before FreePicture releases the picture.
            result.pixels = pixelsOf(picture);
            EXPECT_EQ(picture->image->format,
                (ULONG)(loader == LoadSunRasterARGB ? PIXFMT_ARGB32 : PIXFMT_RGB24));
            FreePicture(picture);
        }
        return result;
    }

    TempDir dir_;
};

TEST_F(RasterFiles, ByteOrders)
{
    // At depth 24 the file bytes 1, 2, 3 are blue, green and red, so RGB gives 3, 2, 1 and ARGB
    // puts 255 in front. At depth 32 the leading 0x80 survives as alpha in ARGB and is dropped in
    // RGB. With width 1 at depth 24 a row is 3 bytes plus 1 of padding, so two rows take 8 bytes.
    struct Case {
        const char *name;
        std::string file;
        std::string argb, rgb;
    } cases[] = {
        {"depth 24 is B, G, R", raster(2, 1, 24, bytes({1, 2, 3, 4, 5, 6})),
            bytes({255, 3, 2, 1, 255, 6, 5, 4}), bytes({3, 2, 1, 6, 5, 4})},
        {"depth 32 is X, B, G, R", raster(1, 1, 32, bytes({0x80, 1, 2, 3})), bytes({0x80, 3, 2, 1}),
            bytes({3, 2, 1})},
        // Rows of an odd byte count carry a padding byte.
        {"odd width at depth 24", raster(1, 2, 24, bytes({1, 2, 3, 0, 4, 5, 6, 0})),
            bytes({255, 3, 2, 1, 255, 6, 5, 4}), bytes({3, 2, 1, 6, 5, 4})},
        // A colour map is passed over whole, also beyond the 768 bytes that are kept.
        {"depth 24 with a long map",
            raster(2, 1, 24, bytes({1, 2, 3, 4, 5, 6}), std::string(900, 'm')),
            bytes({255, 3, 2, 1, 255, 6, 5, 4}), bytes({3, 2, 1, 6, 5, 4})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded argb = load(LoadSunRasterARGB, c.file);
        ASSERT_TRUE(argb.ok);
        EXPECT_EQ(argb.pixels, c.argb);
        Loaded rgb = load(LoadSunRasterRGB, c.file);
        ASSERT_TRUE(rgb.ok);
        EXPECT_EQ(rgb.pixels, c.rgb);
        EXPECT_EQ(argb.debug + rgb.debug, "");
    }
}

TEST_F(RasterFiles, Depth8WithAndWithoutAMap)
{
    // Three entries: all red values, then all green, then all blue.
    std::string map = bytes({10, 20, 30, 11, 21, 31, 12, 22, 32});
    // Index 2 picks the third value of each group, giving 30, 31, 32. The fourth pixel byte only
    // pads the row of three to an even length.
    std::string file = raster(3, 1, 8, bytes({2, 0, 1, 0}), map);
    Loaded argb = load(LoadSunRasterARGB, file);
    ASSERT_TRUE(argb.ok);
    EXPECT_EQ(argb.pixels, bytes({255, 30, 31, 32, 255, 10, 11, 12, 255, 20, 21, 22}));
    // An index beyond the map is black; without a map the index is a grey level.
    argb = load(LoadSunRasterARGB, raster(2, 1, 8, bytes({9, 1}), map));
    EXPECT_EQ(argb.pixels, bytes({255, 0, 0, 0, 255, 20, 21, 22}));
    argb = load(LoadSunRasterARGB, raster(2, 1, 8, bytes({7, 200})));
    EXPECT_EQ(argb.pixels, bytes({255, 7, 7, 7, 255, 200, 200, 200}));

    Loaded rgb = load(LoadSunRasterRGB, file);
    // The RGB loader refuses depth 8 even with a valid map, and does so without a message.
    EXPECT_FALSE(rgb.ok);
    EXPECT_EQ(rgb.debug, "");
}

TEST_F(RasterFiles, Failures)
{
    // A row is 2 x 3 = 6 bytes, already even, so 12 bytes fill the picture without padding.
    std::string good = raster(2, 2, 24, std::string(12, 'p'));
    // The loaders are given separate texts because the RGB one stays silent on a wrong magic or
    // depth, while both report a short read of pixels. The 13 bytes at depth 32 end inside the
    // second 8-byte row. A size of 65536 x 65536 is 2^32 pixels, which would wrap to 0 in 32 bits.
    struct Case {
        const char *name;
        std::string file;
        std::string argbDebug, rgbDebug;
    } cases[] = {
        {"wrong magic", raster(2, 2, 24, std::string(12, 'p'), "", 0x12345678),
            "[SunRaster]: Invalid header:0x12345678\n", ""},
        {"depth 16", raster(2, 2, 16, std::string(8, 'p')), "[SunRaster]: Invalid depth:0x10\n",
            ""},
        {"cut short in the pixels", good.substr(0, good.size() - 1), "[Sunraster]: IO Error\n",
            "[Sunraster]: IO Error\n"},
        {"cut short in a depth-32 row", raster(2, 2, 32, std::string(13, 'p')),
            "[Sunraster]: IO Error\n", "[Sunraster]: IO Error\n"},
        {"header cut short", good.substr(0, 12), "", ""},
        {"empty", "", "", ""},
        {"size beyond 32 bits", raster(65536, 65536, 24, ""), "", ""},
        {"no pixels", raster(0, 5, 24, ""), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded argb = load(LoadSunRasterARGB, c.file);
        EXPECT_FALSE(argb.ok);
        EXPECT_EQ(argb.debug, c.argbDebug);
        Loaded rgb = load(LoadSunRasterRGB, c.file);
        EXPECT_FALSE(rgb.ok);
        EXPECT_EQ(rgb.debug, c.rgbDebug);
    }
    EXPECT_EQ(LoadSunRasterARGB(dir_.file("missing.ras").c_str()), nullptr);
    EXPECT_EQ(LoadSunRasterRGB(dir_.file("missing.ras").c_str()), nullptr);
}

// Files of the published standard type, as netpbm writes them.
TEST_F(RasterFiles, PnmtorastFiles)
{
    // With 17 x 17 pixels, x * 15 and y * 15 differ for each position, so there are 289 colours,
    // more than a 256-entry map can hold. The other case repeats 4 colours and gets a map.
    struct Case {
        const char *name;
        int width, height;
        int colours; // up to 256 colours give a colour-mapped depth-8 file
    } cases[] = {
        {"mapped, odd width", 5, 3, 4},
        {"true colour, odd width", 17, 17, 289},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pnm image;
        image.width = c.width;
        image.height = c.height;
        image.channels = 3;
        for (int i = 0; i < c.width * c.height; i++) {
            int x = i % c.width, y = i / c.width, v = i % c.colours;
            image.pixels += c.colours > 256
                ? std::string {(char)(x * 15), (char)(y * 15), (char)((x + y) * 7)}
                : std::string {(char)(v * 60), (char)(255 - v * 7), (char)(v * 13)};
        }
        std::string ppm = dir_.write("in.ppm", makePnm(image));
        std::string ras = dir_.file("out.ras");
        // The paths go in as $0 and $1, so the shell does not parse them as part of the command.
        // The shell is needed for the redirections.
        ASSERT_EQ(
            runProcess({"sh", "-c", "pnmtorast -standard \"$0\" > \"$1\" 2>/dev/null", ppm, ras}),
            0);
        std::string file = readFile(ras);
        ASSERT_GT(file.size(), 16u);
        // The depth is the fourth big-endian word, bytes 12 to 15, so its low byte is at 15. The
        // size check before this keeps the index inside the string.
        EXPECT_EQ((unsigned char)file[15], c.colours > 256 ? 24 : 8); // the depth word
        Loaded argb = load(LoadSunRasterARGB, file);
        ASSERT_TRUE(argb.ok);
        std::string expected;
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            expected += std::string(1, (char)255) + image.pixels.substr(i, 3);
        EXPECT_EQ(argb.pixels, expected);
        // The RGB loader is left out for the mapped file because it refuses depth 8.
        if (c.colours > 256) {
            Loaded rgb = load(LoadSunRasterRGB, file);
            ASSERT_TRUE(rgb.ok);
            EXPECT_EQ(rgb.pixels, image.pixels);
        }
    }
}

// ---- PNG size ------------------------------------------------------------------------------

class PngFiles : public ::testing::Test {
protected:
    std::string png(const Pnm &image, bool interlace)
    {
        // The file names are fixed, so a second call overwrites the first picture. That is why the
        // bytes are returned and not the path.
        std::string in = dir_.write("in.pnm", makePnm(image));
        std::string out = dir_.file("out.png");
        std::string command = std::string("pnmtopng ") + (interlace ? "-interlace " : "")
            + "\"$0\" > \"$1\" 2>/dev/null";
        EXPECT_EQ(runProcess({"sh", "-c", command, in, out}), 0);
        return readFile(out);
    }

    // ReadPngSize's result and size, checking that it printed nothing.
    LONG size(const std::string &bytes, LONG *w, LONG *h)
    {
        std::string path = dir_.write("size.png", bytes);
        *w = *h = 99;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Both outputs hold 99 at this point, so a 0 afterwards shows that ReadPngSize cleared
        // them itself.
        LONG ok = ReadPngSize(path.c_str(), w, h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return ok;
    }

    TempDir dir_;
};

TEST_F(PngFiles, SizeFromTheHeader)
{
    Pnm colour {37, 21, 3, std::string(37 * 21 * 3, '\x40')};
    // A height of 300 is 0x012C, so reading just the low byte of the header word would give 44 and
    // fail.
    Pnm grey {5, 300, 1, std::string(5 * 300, '\x80')};
    for (bool interlace : {false, true}) {
        for (const Pnm *image : {&colour, &grey}) {
            LONG w, h;
            EXPECT_EQ(size(png(*image, interlace), &w, &h), 1);
            EXPECT_EQ(w, image->width);
            EXPECT_EQ(h, image->height);
        }
    }
}

TEST_F(PngFiles, NotAPngOrDamaged)
{
    Pnm image {8, 8, 3, std::string(8 * 8 * 3, '\x10')};
    std::string good = png(image, false);
    std::string badCrc = good;
    // The IHDR data starts after the 8-byte signature, 4 length bytes and 4 type bytes, and is 13
    // bytes long, so the CRC begins at 29. An XOR with a non-zero value is sure to change the
    // byte.
    badCrc[29] ^= 0x55; // the IHDR chunk's CRC
    std::string zeroWidth = good;
    // The width takes the first four bytes of the IHDR data, at offsets 16 to 19.
    zeroWidth.replace(16, 4, std::string(4, '\0'));
    // Signature and complete IHDR chunk take 33 bytes. The cut at 20 therefore ends just after the
    // width, which must still not be reported.
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"a JPEG", flatJpeg(8, 8, {1, 2, 3, 0})},
        {"shorter than the signature", good.substr(0, 5)},
        {"signature only", good.substr(0, 8)},
        {"cut inside IHDR", good.substr(0, 20)},
        {"IHDR CRC", badCrc},
        {"width 0", zeroWidth},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LONG w, h;
        EXPECT_EQ(size(c.bytes, &w, &h), 0);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    // Starting at 1 makes the 0 below prove that a missing file clears the width too.
    LONG w = 1, h = 1;
    EXPECT_EQ(ReadPngSize(dir_.file("missing.png").c_str(), &w, &h), 0);
    EXPECT_EQ(w, 0);
}

} // namespace
