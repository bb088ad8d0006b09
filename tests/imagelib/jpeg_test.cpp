// The JPEG codec on real streams: the loaders with their DCT scaling and colour conversions, the
// Exif thumbnail loader's tests, ReadJpegSize, and the writers' files read back by djpeg.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "imagelib/imagelib.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/debugcapture.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

// Feeds JPEG streams made at test time to the library's loaders, thumbnail loader and size reader,
// and checks the writers' files with the separate djpeg program and by their list of markers.
// Files live in the fixture's temporary folder: put stores bytes and returns the path to hand to
// the library, and djpeg turns a written file into a Pnm. Pixels are mostly compared through
// expectPixel within kTolerance, because the codec loses detail, while sizes, markers and Exif
// bytes must be exact. Pictures, images and Exif blocks are released by the test that received
// them. Where a stream is captured or a process limit lowered, it is put back before the results
// are judged.
const char kCredit[] = "Written with Lanternix (MorphOS) by Tovendi";
const int kTolerance = 3; // flat areas survive the codec within a few levels

// The test framework builds a new fixture object for each test, so dir_ starts empty every time
// and no test sees files of another.
class JpegFiles : public ::testing::Test {
protected:
    // Runs once, ahead of the first test of the suite, so the library is set up before a loader or
    // writer is called.
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }

    // Returns the full path. A name used again replaces the earlier file, which the loops below
    // rely on.
    std::string put(const std::string &name, const std::string &bytes)
    {
        return dir_.write(name, bytes);
    }

    // What djpeg makes of a file: true with the decoded image when it exits with 0.
    bool djpeg(const std::string &path, Pnm *image)
    {
        std::string out = dir_.file("djpeg.pnm");
        // Runs share this output name. Without the removal, a run that wrote nothing could be
        // judged by the image of the run before.
        unlink(out.c_str());
        if (runProcess({"djpeg", "-pnm", "-outfile", out, path}) != 0)
            return false;
        return parsePnm(readFile(out), image);
    }

    TempDir dir_;
};

// Compares as many bytes as the list has values, in memory order, so an ARGB pixel needs four with
// alpha first and an RGB pixel three. p must have at least that many bytes behind it.
void expectPixel(const UBYTE *p, std::initializer_list<int> expected)
{
    int i = 0;
    for (int v : expected) {
        EXPECT_NEAR(p[i], v, kTolerance) << "byte " << i;
        i++;
    }
}

// The list must have exactly one value per byte of the format. A longer one would run into the
// next pixel and, at the last pixel, past the data; a shorter one would leave bytes unset. The
// caller releases the image with FreeImage.
struct Image *newFilledImage(
    LONG width, LONG height, ULONG format, std::initializer_list<int> pixel)
{
    struct Image *image = NewImage(width, height, format, 0);
    ULONG bpp = GetBytesPerPixel(image);
    for (LONG i = 0; i < width * height; i++) {
        ULONG c = 0;
        for (int v : pixel)
            image->data[i * bpp + c++] = (UBYTE)v;
    }
    return image;
}

// ---- Loaders -------------------------------------------------------------------------------

TEST_F(JpegFiles, DctScaleChoices)
{
    // The strongest reduction is taken whose two sides both stay above the target; equal is not
    // enough. For 1600x900 and 160x120, 1/8 gives 200x112, which is too low, so 1/4 gives 400x225.
    struct Case {
        int width, height, targetWidth, targetHeight, outWidth, outHeight;
    } cases[] = {
        {1600, 1200, 160, 120, 200, 150}, // 1/8: 200 > 160 and 150 > 120
        {1280, 960, 160, 120, 320, 240},  // 1280 / 8 = 160 is not above 160: 1/4
        {1600, 1200, 0, 120, 1600, 1200}, // a target side of 0: no scaling
        {100, 100, 160, 120, 100, 100},   // 100 / 2 = 50: no scaling
        {1600, 900, 160, 120, 400, 225},  // 900 / 8 = 112 is not above 120: 1/4
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to "
            + std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight));
        std::string path = put("scaled.jpg", flatJpeg(c.width, c.height, {90, 120, 200, 0}));
        // These receive the size of the file's picture, not of the reduced one: 1600 and 1200
        // where the image is 200x150. The -1 shows whether they were written at all.
        LONG w = -1, h = -1;
        struct Picture *picture
            = LoadJpegScaled(path.c_str(), c.targetWidth, c.targetHeight, &w, &h);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image->width, c.outWidth);
        EXPECT_EQ(picture->image->height, c.outHeight);
        EXPECT_EQ(picture->image->format, (ULONG)PIXFMT_RGB24);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        expectPixel(picture->image->data, {90, 120, 200});
        FreePicture(picture);
        // Both size pointers may be null when the caller does not need the original size.
        picture = LoadJpegScaled(path.c_str(), c.targetWidth, c.targetHeight, nullptr, nullptr);
        ASSERT_NE(picture, nullptr);
        FreePicture(picture);
    }
}

TEST_F(JpegFiles, LoadersConvertColourAndGrey)
{
    std::string colour = put("colour.jpg", flatJpeg(24, 16, {200, 100, 50, 0}));
    std::string grey = put("grey.jpg", flatJpeg(24, 16, {77, 0, 0, 0}, JpegKind::Grey));
    // The grey value 116 is the plain mean of the three channels, (200 + 100 + 50) / 3. A
    // brightness weighted in the JPEG manner would be about 124, outside the tolerance, so the row
    // tells the two apart. Alpha, where the format has it, is filled with 255.
    struct Case {
        const char *name;
        std::function<struct Picture *(const char *)> load;
        ULONG format;
        std::initializer_list<int> colourPixel, greyPixel;
    } cases[] = {
        {"ARGB", LoadJpegARGB, PIXFMT_ARGB32, {255, 200, 100, 50}, {255, 77, 77, 77}},
        {"RGB", LoadJpegRGB, PIXFMT_RGB24, {200, 100, 50}, {77, 77, 77}},
        {"grey", LoadJpegGrey, PIXFMT_GREY8, {116}, {77}},
        {"scaled", [](const char *p) { return LoadJpegScaled(p, 0, 0, nullptr, nullptr); },
            PIXFMT_RGB24, {200, 100, 50}, {77, 77, 77}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool isGrey : {false, true}) {
            struct Picture *picture = c.load((isGrey ? grey : colour).c_str());
            ASSERT_NE(picture, nullptr);
            struct Image *image = picture->image;
            EXPECT_EQ(image->format, c.format);
            EXPECT_EQ(image->width, 24);
            EXPECT_EQ(image->height, 16);
            // A loaded picture carries no names; both fields are null after loading.
            EXPECT_EQ(picture->fileName, nullptr);
            EXPECT_EQ(picture->formatName, nullptr);
            ULONG bpp = GetBytesPerPixel(image);
            // First and last pixel: every row is converted.
            expectPixel(image->data, isGrey ? c.greyPixel : c.colourPixel);
            expectPixel(image->data + (24 * 16 - 1) * bpp, isGrey ? c.greyPixel : c.colourPixel);
            FreePicture(picture);
        }
    }
}

TEST_F(JpegFiles, CmykIsTakenAsDelivered)
{
    // Each colour is its own byte less what the black byte lacks to 255, and not below 0. For
    // {200, 100, 50, 205} that is 255 - 205 = 50, which gives 150, 50 and 0. A black byte of 255
    // takes nothing away, and one of 0 takes everything.
    struct Case {
        Pixel cmyk;
        std::initializer_list<int> rgb;
    } cases[] = {
        {{255, 0, 128, 255}, {255, 0, 128}},
        {{200, 180, 90, 0}, {0, 0, 0}}, // black byte 0: all black
        {{200, 100, 50, 205}, {150, 50, 0}},
    };
    for (const Case &c : cases) {
        std::string path = put("cmyk.jpg", flatJpeg(16, 16, c.cmyk, JpegKind::CMYK));
        struct Picture *argb = LoadJpegARGB(path.c_str());
        ASSERT_NE(argb, nullptr);
        EXPECT_EQ(argb->image->data[0], 255);
        expectPixel(argb->image->data + 1, c.rgb);
        FreePicture(argb);
        struct Picture *rgb = LoadJpegRGB(path.c_str());
        ASSERT_NE(rgb, nullptr);
        // The 255 is a pixel index here: the last of the 16 * 16 pixels, at three bytes each.
        expectPixel(rgb->image->data + 3 * 255, c.rgb);
        FreePicture(rgb);
        // The grey loader has no CMYK conversion and gives no picture rather than garbage.
        EXPECT_EQ(LoadJpegGrey(path.c_str()), nullptr);
    }
}

TEST_F(JpegFiles, ProgressiveAndTruncatedFilesLoad)
{
    // With x and y up to 63 the values end at 252 and stay within a byte.
    auto gradient = [](int x, int y) { return Pixel {x * 4, y * 4, 128, 0}; };
    std::string progressive = encodeJpeg(64, 64, gradient, JpegKind::Colour, 90, true);
    std::string baseline = encodeJpeg(64, 64, gradient);
    for (const std::string *bytes : {&progressive, &baseline}) {
        std::string path = put("whole.jpg", *bytes);
        struct Picture *picture = LoadJpegRGB(path.c_str());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image->width, 64);
        FreePicture(picture);

        // Cut short after its header: loads without a word.
        std::string cut = put("cut.jpg", bytes->substr(0, bytes->size() * 6 / 10));
        // Output could come three ways, through the debug log, stdout or stderr, and all three
        // must stay empty for a file that ends early.
        DebugCapture debug;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        picture = LoadJpegARGB(cut.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(debug.text(), "");
        // Checked after the captures are collected: this assertion leaves the test when it fails,
        // and the streams would otherwise stay redirected. The picture keeps its full height
        // although part of the data is not there.
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image->height, 64);
        FreePicture(picture);
    }
}

TEST_F(JpegFiles, BadFilesGiveNothing)
{
    // One sound stream is the base for the damaged ones: without its first two bytes it has no
    // start marker, and its first 40 bytes end before the header is complete.
    std::string real = flatJpeg(16, 16, {1, 2, 3, 0});
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"no SOI", real.substr(2)},
        {"empty", ""},
        {"header cut short", real.substr(0, 40)},
        {"not a JPEG", "GIF89a and more bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = put("bad.jpg", c.bytes);
        // Each of these calls must turn the file down by its return value alone, with nothing
        // written to stderr.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadJpegARGB(path.c_str()), nullptr);
        EXPECT_EQ(LoadJpegRGB(path.c_str()), nullptr);
        EXPECT_EQ(LoadJpegGrey(path.c_str()), nullptr);
        EXPECT_EQ(LoadJpegScaled(path.c_str(), 10, 10, nullptr, nullptr), nullptr);
        // Starting from 5 shows that a failed read sets both sides to 0 and does not leave the
        // caller's old values standing.
        LONG w = 5, h = 5;
        EXPECT_EQ(ReadJpegSize(path.c_str(), &w, &h), 0);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    std::string missing = dir_.file("missing.jpg");
    EXPECT_EQ(LoadJpegRGB(missing.c_str()), nullptr);
    LONG w = 5, h = 5;
    EXPECT_EQ(ReadJpegSize(missing.c_str(), &w, &h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(JpegFiles, ReadJpegSizeReadsTheHeader)
{
    std::string path = put("size.jpg", flatJpeg(1600, 1200, {0, 0, 0, 0}));
    LONG w = 0, h = 0;
    EXPECT_EQ(ReadJpegSize(path.c_str(), &w, &h), 1);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);
    // The header alone is enough.
    std::string full = readFile(path);
    // FF DA starts the scan. The marker's 2 bytes and the 12 of its segment for three components
    // make 14, so the file ends where the compressed data would begin.
    std::string header = put("header.jpg", full.substr(0, full.find("\xFF\xDA") + 14));
    EXPECT_EQ(ReadJpegSize(header.c_str(), &w, &h), 1);
    EXPECT_EQ(w, 1600);
}

// ---- Exif thumbnails -----------------------------------------------------------------------

// A file of the main size whose Exif block holds the thumbnail JPEG.
std::string withThumbnail(const std::string &thumbnail, int mainWidth, int mainHeight)
{
    return syntheticJpeg(exifSegment(exifThumbnailBlock(thumbnail)), mainWidth, mainHeight);
}

TEST_F(JpegFiles, ExifThumbnailTests)
{
    std::string landscape = flatJpeg(160, 120, {10, 200, 30, 0});
    std::string portrait = flatJpeg(120, 160, {10, 200, 30, 0});
    std::string wide = flatJpeg(320, 80, {10, 200, 30, 0});
    // Two tests decide: the shape against the main picture, then the minimum size. The shape test
    // is not symmetric: a 3:2 main picture accepts a portrait thumbnail, but a portrait one
    // refuses a landscape thumbnail. A side equal to the minimum would do, but 160 is below 161
    // and 120 below 121. A minimum width of 0 switches the size test off, whatever the height asks
    // for.
    struct Case {
        const char *name;
        int mainWidth, mainHeight;
        const std::string *thumbnail;
        int minWidth, minHeight;
        bool accepted;
    } cases[] = {
        {"3:2 main, landscape thumbnail", 3000, 2000, &landscape, 0, 0, true},
        {"3:2 main, portrait thumbnail", 3000, 2000, &portrait, 0, 0, true},
        {"portrait main, landscape thumbnail", 2000, 3000, &landscape, 0, 0, false},
        {"portrait main, portrait thumbnail", 2000, 3000, &portrait, 0, 0, true},
        {"4:1 main, landscape thumbnail", 4000, 1000, &landscape, 0, 0, false},
        {"4:1 main, wide thumbnail", 4000, 1000, &wide, 0, 0, true},
        {"minimum 8/10 of a 160x120 box", 3000, 2000, &landscape, 128, 96, true},
        {"thumbnail narrower than the minimum", 3000, 2000, &landscape, 161, 96, false},
        {"thumbnail lower than the minimum", 3000, 2000, &landscape, 128, 121, false},
        {"minimum 0x96: no size test", 3000, 2000, &landscape, 0, 500, true},
        {"main height unknown", 3000, 0, &landscape, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = put("thumb.jpg", withThumbnail(*c.thumbnail, c.mainWidth, c.mainHeight));
        LONG w = -1, h = -1;
        struct Picture *picture = LoadExifThumbnail(path.c_str(), &w, &h, c.minWidth, c.minHeight);
        // The main picture's size is reported even when the thumbnail is refused, so a caller can
        // still use it.
        EXPECT_EQ(w, c.mainWidth);
        EXPECT_EQ(h, c.mainHeight);
        EXPECT_EQ(picture != nullptr, c.accepted);
        if (picture) {
            EXPECT_EQ(picture->image->format, (ULONG)PIXFMT_RGB24);
            Pnm expected;
            // The product of the sides serves landscape and portrait alike: 160 * 120 and 120 *
            // 160 are both 19200, while the wide one has 25600.
            EXPECT_EQ(picture->image->width * picture->image->height,
                c.thumbnail == &wide ? 320 * 80 : 160 * 120);
            expectPixel(picture->image->data, {10, 200, 30});
            FreePicture(picture);
        }
    }
}

TEST_F(JpegFiles, ExifThumbnailThatDoesNotDecode)
{
    // The main size, 3000x2000, is one that accepts a 160x120 thumbnail in the test above, so the
    // CMYK case is turned down for its colour format and not for its shape.
    struct Case {
        const char *name;
        std::string thumbnail;
    } cases[] = {
        {"not a JPEG", std::string(500, 'x')},
        {"CMYK", flatJpeg(160, 120, {1, 2, 3, 4}, JpegKind::CMYK)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = put("thumb.jpg", withThumbnail(c.thumbnail, 3000, 2000));
        LONG w = 0, h = 0;
        EXPECT_EQ(LoadExifThumbnail(path.c_str(), &w, &h, 0, 0), nullptr);
    }
    std::string none = put("none.jpg", syntheticJpeg(segment(0xFE, "no Exif")));
    LONG w = 7, h = 7;
    EXPECT_EQ(LoadExifThumbnail(none.c_str(), &w, &h, 0, 0), nullptr);
    // Without an Exif block the size is not reported and w keeps its 7, unlike ReadJpegSize, which
    // sets its results to 0 when it fails.
    EXPECT_EQ(w, 7);
}

// ---- Writers -------------------------------------------------------------------------------

TEST_F(JpegFiles, WrittenFileLayout)
{
    struct Image *image = newFilledImage(40, 30, PIXFMT_RGB24, {1, 2, 3});
    // The smallest useful block: the Exif mark, a big-endian TIFF header whose first directory is
    // at offset 8, and a directory with no entries and no successor. The lengths are spelled out
    // because the pieces contain zero bytes. It comes to 20 bytes.
    std::string exif = std::string("Exif\0\0", 6) + "MM"
        + std::string("\x00\x2A\x00\x00\x00\x08", 6) + std::string(6, '\0');
    // An Exif segment is written only when there are both bytes and a length above 0. If either is
    // missing, the file is still saved, just without the segment.
    struct Case {
        const char *name;
        const char *bytes;
        LONG length;
        bool app1;
    } cases[] = {
        {"with Exif", exif.data(), (LONG)exif.size(), true},
        {"length 0", exif.data(), 0, false},
        {"no bytes", nullptr, 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir_.file("out.jpg");
        ASSERT_EQ(SaveJpegExif(image, path.c_str(), 90, 1, 0, c.bytes, c.length), 1);
        std::vector<Marker> markers = listMarkers(readFile(path));
        ASSERT_GE(markers.size(), 4u);
        // i walks through the required order: JFIF header, then Exif if given, then the credit
        // comment. The loop further down makes sure that neither of the last two appears a second
        // time.
        size_t i = 0;
        EXPECT_EQ(markers[i].marker, 0xE0);
        EXPECT_EQ(markers[i++].payload.substr(0, 5), std::string("JFIF\0", 5));
        if (c.app1) {
            EXPECT_EQ(markers[i].marker, 0xE1);
            EXPECT_EQ(markers[i++].payload, exif);
        }
        EXPECT_EQ(markers[i].marker, 0xFE);
        EXPECT_EQ(markers[i++].payload, kCredit); // no terminating zero
        int sof = -1;
        for (; i < markers.size(); i++) {
            EXPECT_NE(markers[i].marker, 0xE1);
            EXPECT_NE(markers[i].marker, 0xFE);
            // Frame headers lie between C0 and CF, but C4 in that range marks Huffman tables and
            // has to be left out.
            if (markers[i].marker >= 0xC0 && markers[i].marker <= 0xCF && markers[i].marker != 0xC4)
                sof = markers[i].marker;
        }
        EXPECT_EQ(sof, 0xC0); // baseline
        Pnm decoded;
        ASSERT_TRUE(djpeg(path, &decoded));
        EXPECT_EQ(decoded.width, 40);
        EXPECT_EQ(decoded.height, 30);
    }
    FreeImage(image);
}

TEST_F(JpegFiles, WrittenPixelsByFormat)
{
    // An alpha of 0 does not darken the ARGB pixel. GREY8 is expected back with three channels, so
    // grey images are stored as colour; a one-channel file would make djpeg write one channel and
    // fail the check on channels.
    struct Case {
        const char *name;
        ULONG format;
        std::initializer_list<int> pixel;
        std::initializer_list<int> decoded;
    } cases[] = {
        {"RGB24", PIXFMT_RGB24, {200, 100, 50}, {200, 100, 50}},
        {"ARGB32 ignores alpha", PIXFMT_ARGB32, {0, 10, 20, 30}, {10, 20, 30}},
        {"GREY8", PIXFMT_GREY8, {77}, {77, 77, 77}},
        {"ALPHA8 is white", PIXFMT_ALPHA8, {3}, {255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 33 and 17 are not multiples of 8, so the blocks at the right and lower edge are only
        // partly covered by the image. The last pixel, checked below, lies in such a block.
        struct Image *image = newFilledImage(33, 17, c.format, c.pixel);
        std::string path = dir_.file("pixels.jpg");
        ASSERT_EQ(SaveJpeg(image, path.c_str(), 100, 0, 1), 1);
        FreeImage(image);
        Pnm decoded;
        ASSERT_TRUE(djpeg(path, &decoded));
        ASSERT_EQ(decoded.channels, 3);
        EXPECT_EQ(decoded.width, 33);
        expectPixel((const UBYTE *)decoded.pixels.data(), c.decoded);
        expectPixel((const UBYTE *)decoded.pixels.data() + decoded.pixels.size() - 3, c.decoded);
    }
}

// The frame header's sampling factors and the quantisation tables follow the settings.
TEST_F(JpegFiles, SamplingAndQuality)
{
    struct Image *image = newFilledImage(64, 64, PIXFMT_RGB24, {9, 99, 199});
    // Writes the image with the given settings and returns the file's markers. The file name is
    // the same each time, so only the returned list outlasts the next call.
    auto markersOf = [&](LONG quality, LONG sampling1x1) {
        std::string path = dir_.file("settings.jpg");
        EXPECT_EQ(SaveJpeg(image, path.c_str(), quality, 1, sampling1x1), 1);
        return listMarkers(readFile(path));
    };
    // Gives the first segment with this marker, or an empty string when there is none.
    auto payloadOf = [](const std::vector<Marker> &markers, int marker) {
        for (const Marker &m : markers) {
            if (m.marker == marker)
                return m.payload;
        }
        return std::string();
    };
    // SOF0: precision, height, width, count, then id, sampling, table per component.
    std::string subsampled = payloadOf(markersOf(90, 0), 0xC0);
    std::string full = payloadOf(markersOf(90, 1), 0xC0);
    // Six bytes for the frame and three for each of the three components make 15. The sampling
    // factors are at 7, 10 and 13.
    ASSERT_EQ(full.size(), 15u);
    // 0x22 gives the first component two samples each way for one of the others; 0x11 for all
    // three means that colour is kept at full resolution.
    EXPECT_EQ((unsigned char)subsampled[7], 0x22);
    for (int component = 0; component < 3; component++)
        EXPECT_EQ((unsigned char)full[7 + 3 * component], 0x11);

    // Byte 0 of a table segment holds the entry width in its upper half, and byte 1 is the first
    // divisor. Quality 100 brings it down to 1, and quality 1 pushes it to the 8-bit limit of 255.
    std::string fine = payloadOf(markersOf(100, 0), 0xDB);
    std::string coarse = payloadOf(markersOf(1, 0), 0xDB);
    EXPECT_EQ(fine[0] & 0xF0, 0); // 8-bit tables
    EXPECT_EQ((unsigned char)fine[1], 1);
    EXPECT_EQ(coarse[0] & 0xF0, 0); // baseline forced even at quality 1
    EXPECT_EQ((unsigned char)coarse[1], 255);
    FreeImage(image);
}

TEST_F(JpegFiles, OptimizedTablesAreSmaller)
{
    // Varied content gives the tables something to be fitted to. The largest product, 49151 *
    // 7919, is about 389 million and fits in 32 bits.
    struct Image *image = NewImage(128, 128, PIXFMT_RGB24, 0);
    for (LONG i = 0; i < 128 * 128 * 3; i++)
        image->data[i] = (UBYTE)((i * 7919) >> 3);
    std::string plain = dir_.file("plain.jpg"), optimized = dir_.file("optimized.jpg");
    ASSERT_EQ(SaveJpeg(image, plain.c_str(), 85, 0, 0), 1);
    ASSERT_EQ(SaveJpeg(image, optimized.c_str(), 85, 1, 0), 1);
    EXPECT_LT(readFile(optimized).size(), readFile(plain).size());
    Pnm a, b;
    ASSERT_TRUE(djpeg(plain, &a));
    ASSERT_TRUE(djpeg(optimized, &b));
    EXPECT_EQ(a.pixels, b.pixels); // the same scan, coded differently
    FreeImage(image);
}

TEST_F(JpegFiles, WriteFailures)
{
    // No conversion exists for RGBA32, and the refusal has to come before the target is created,
    // as the access check shows.
    struct Image *rgba = newFilledImage(8, 8, PIXFMT_RGBA32, {1, 2, 3, 4});
    std::string path = dir_.file("rgba.jpg");
    EXPECT_EQ(SaveJpeg(rgba, path.c_str(), 90, 1, 0), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    FreeImage(rgba);
    EXPECT_EQ(SaveJpeg(nullptr, path.c_str(), 90, 1, 0), 0);

    struct Image *image = newFilledImage(8, 8, PIXFMT_RGB24, {1, 2, 3});
    EXPECT_EQ(SaveJpeg(image, dir_.file("no/such/folder/x.jpg").c_str(), 90, 1, 0), 0);

    // A device that refuses every byte: the codec's error ends the write, not the program, and
    // the device is left alone.
    std::string full = dir_.file("full.jpg");
    // /dev/full can be opened but answers each write with a full disk, so the failure comes from
    // the writing and not from the opening.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveJpeg(image, full.c_str(), 90, 1, 0), 0);
    // Unlike the loaders with their damaged files, a failed write does say something on stderr.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    struct stat st;
    EXPECT_EQ(stat("/dev/full", &st), 0);
    FreeImage(image);
}

// The path itself names a device (a node of /dev/full's kind, made where the test may): the
// failed write must not remove it.
TEST_F(JpegFiles, FailedWriteLeavesADeviceAlone)
{
    std::string device = dir_.file("device.jpg");
    // Making a device node needs privileges an ordinary user lacks, so the test is skipped there.
    // Device 1, 7 is /dev/full on Linux.
    if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no right to make a device node here";
    struct Image *image = newFilledImage(8, 8, PIXFMT_RGB24, {1, 2, 3});
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveJpeg(image, device.c_str(), 90, 1, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    struct stat st;
    // lstat looks at the name itself, so the check holds only if the node is still there and is
    // still a character device. Cleaning up after a failed write has to tell such a node from a
    // half-written file.
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    FreeImage(image);
}

// A write that fails half way leaves no file behind.
TEST_F(JpegFiles, FailedWriteRemovesTheFile)
{
    struct Image *image = NewImage(256, 256, PIXFMT_RGB24, 0);
    // The product wraps round in unsigned arithmetic and its top byte is used, which gives noise.
    // Noise compresses badly, so the file is sure to pass the 4096 bytes allowed below.
    for (LONG i = 0; i < 256 * 256 * 3; i++)
        image->data[i] = (UBYTE)(i * 2654435761u >> 24);
    std::string path = dir_.file("big.jpg");
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, which ends the program by default. Ignored,
    // it lets the write fail with an error that the writer can handle.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; an ordinary process may raise it again as long as the hard
    // limit is left alone.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    LONG ok = SaveJpeg(image, path.c_str(), 95, 0, 1);
    std::string message = testing::internal::GetCapturedStderr();
    // The limit and the handler are restored before the results are checked, so that neither the
    // rest of this test nor a later one runs under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(message, "");
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    FreeImage(image);
}

TEST_F(JpegFiles, CopyExifFromASource)
{
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    tiff.ascii(ifd0, 0x010F, "Maker");
    // The comment starts with an eight-byte character code, followed by the text and two spaces.
    // The length of 12 is given because of the zeros inside.
    tiff.undefined(ifd0, 0x9286, std::string("ASCII\0\0\0Hi  ", 12));
    std::string withExif = put(
        "source.jpg", withSegments(flatJpeg(16, 16, {5, 5, 5, 0}), exifSegment(tiff.build())));
    std::string withoutExif = put("plain.jpg", flatJpeg(16, 16, {5, 5, 5, 0}));
    UBYTE *expected = nullptr;
    LONG expectedSize = 0;
    // The expected bytes come from the library's own reader, applied to the source file. The block
    // belongs to the test until FreeExifSegment.
    ASSERT_EQ(ReadExifSegment(withExif.c_str(), &expected, &expectedSize), 1);

    struct Image *image = newFilledImage(20, 10, PIXFMT_ARGB32, {255, 1, 2, 3});
    std::string out = dir_.file("copy.jpg");
    ASSERT_EQ(SaveJpegCopyExif(image, out.c_str(), 80, 1, 0, withExif.c_str()), 1);
    std::vector<Marker> markers = listMarkers(readFile(out));
    ASSERT_GE(markers.size(), 3u);
    // Entry 0 is the JFIF header, so the copied block comes second and the writer's own credit
    // third, as in a file saved with SaveJpegExif.
    EXPECT_EQ(markers[1].marker, 0xE1);
    EXPECT_EQ(markers[1].payload, std::string((char *)expected, (size_t)expectedSize));
    EXPECT_EQ(markers[2].payload, kCredit);
    FreeExifSegment(expected);

    // A source without Exif and no source at all are not errors: the image is saved, and the file
    // simply has no Exif segment.
    for (const char *source : {withoutExif.c_str(), (const char *)nullptr}) {
        ASSERT_EQ(SaveJpegCopyExif(image, out.c_str(), 80, 1, 0, source), 1);
        for (const Marker &m : listMarkers(readFile(out)))
            EXPECT_NE(m.marker, 0xE1);
    }
    FreeImage(image);
}

// What the library writes, the library reads: the Exif reader sees the copied block, the
// loaders the pixels.
TEST_F(JpegFiles, RoundTrip)
{
    struct Image *image = newFilledImage(48, 32, PIXFMT_ARGB32, {255, 40, 80, 160});
    TiffBuilder tiff(false);
    tiff.ascii(tiff.directory(), 0x0110, "Round trip");
    // SaveJpegExif takes the whole segment content, so the Exif mark has to be put in front of the
    // TIFF data here.
    std::string block = std::string("Exif\0\0", 6) + tiff.build();
    std::string path = dir_.file("round.jpg");
    ASSERT_EQ(SaveJpegExif(image, path.c_str(), 95, 1, 1, block.data(), (LONG)block.size()), 1);
    FreeImage(image);
    struct ExifInfo *info = ReadExifInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->model, "Round trip");
    // The Exif block sets no comment, so this text comes from the comment segment that the writer
    // adds.
    EXPECT_STREQ(info->comment, kCredit);
    EXPECT_EQ(info->width, 48);
    EXPECT_EQ(info->height, 32);
    FreeExifInfo(info);
    struct Picture *picture = LoadJpegARGB(path.c_str());
    ASSERT_NE(picture, nullptr);
    // JPEG stores no alpha; the 255 is what the loader fills in, and it equals the value the image
    // was made with.
    expectPixel(picture->image->data, {255, 40, 80, 160});
    FreePicture(picture);
}

} // namespace
