// The fast scalers: nearest positions, both blends (uniform images, a worked value), the YUV path
// and its width limit, the generic path with its mapping and message, in-place resizing,
// resizing with a format change, and 1-pixel sources.
#include <string>

#include "tests/imagelib/imagefixtures.h"
#include "tests/support/debugcapture.h"

namespace {

// Images, pool memory and the clip table are set up anew before each test. There is no matching
// TearDown because these tests change no shared setting such as the worker count.
class Resize : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
    }
};

// Both texts are compared whole, newline included, so a changed word in the library's message
// fails the tests. This one doubles as the format string in tooWide, which fills in the source
// width first and then the new width.
const char kTooWide[] = "[System:Resize]: Too wide (%d->%d) image for optimized YUV resizing\n";
const char kGeneric[] = "[System:Resize]: Unoptimized scaling routine used\n";

std::string tooWide(int from, int to)
{
    // The fixed text plus two ints of up to 11 characters each stays well under 128, so nothing is
    // cut off before the comparison.
    char text[128];
    snprintf(text, sizeof(text), kTooWide, from, to);
    return text;
}

// An image whose pixel (x, y) has x in byte 0 and y in byte 1 (and 7 in the others).
struct Image *coordinateImage(LONG w, LONG h, ULONG format)
{
    struct Image *image = NewImage(w, h, format, 0);
    LONG bpp = (LONG)GetBytesPerPixel(image);
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++) {
            // Rows follow each other without padding, so the pixel index is y * w + x. Widening y
            // first keeps the product from being computed in the narrower LONG.
            UBYTE *p = image->data + ((IPTR)y * w + x) * bpp;
            for (LONG c = 0; c < bpp; c++)
                p[c] = c == 0 ? (UBYTE)x : c == 1 ? (UBYTE)y : 7;
        }
    return image;
}

// The step is (size - 1) * 65536 / newSize and the fraction is dropped. For 4 to 8 that is 3 *
// 65536 / 8 = 24576, or 0.375 of a pixel: 0, 0.375, 0.75, 1.125, 1.5, 1.875, 2.25, 2.625 give 0,
// 0, 0, 1, 1, 1, 2, 2. Dividing size - 1 rather than size is why the last source pixel is missed
// in the 4-pixel cases. A single source pixel gives step 0, so each output pixel repeats it.
TEST_F(Resize, NearestSamplesTheSteppedPositions)
{
    struct Case {
        LONG size, newSize;
        std::vector<int> positions;
    } cases[] = {
        {4, 2, {0, 1}},                   // step 98304: 0 and 1.5
        {4, 8, {0, 0, 0, 1, 1, 1, 2, 2}}, // step 24576
        {4, 4, {0, 0, 1, 2}},             // step 49152: the same size is not a copy
        {1, 3, {0, 0, 0}},
    };
    for (const Case &c : cases)
        for (ULONG format : {PIXFMT_RGB24, PIXFMT_ARGB32, PIXFMT_RGBA32}) {
            // Square images let one table of positions serve both axes, with byte 0 checking the
            // columns and byte 1 the rows. Nearest sampling copies bytes unchanged, so it does not
            // matter which channel these bytes are in each format.
            struct Image *src = coordinateImage(c.size, c.size, format);
            struct Image *out = ResizeImage(src, c.newSize, c.newSize, 0);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->format, format);
            LONG bpp = (LONG)GetBytesPerPixel(out);
            for (LONG y = 0; y < c.newSize; y++)
                for (LONG x = 0; x < c.newSize; x++) {
                    const UBYTE *p = out->data + ((IPTR)y * c.newSize + x) * bpp;
                    EXPECT_EQ(p[0], c.positions[x]) << c.size << "->" << c.newSize << " x " << x;
                    EXPECT_EQ(p[1], c.positions[y]) << c.size << "->" << c.newSize << " y " << y;
                    EXPECT_EQ(p[2], 7);
                }
            FreeImage(out);
            FreeImage(src);
        }
}

// A flat image stays flat only if the four weights add up to exactly one. With 7-bit weights,
// losing a single unit would turn 255 into 255 * 127 / 128 = 253. The 1-pixel sizes cover sources
// that have no right or lower neighbour to blend with.
TEST_F(Resize, UniformImagesKeepTheirColourInBothBlends)
{
    struct Size {
        LONG w, h, nw, nh;
    } sizes[] = {{10, 10, 3, 7}, {3, 7, 31, 29}, {2, 2, 2, 2}, {2, 2, 100, 1}, {1, 1, 5, 5},
        {1, 9, 4, 4}, {9, 1, 4, 4}, {640, 480, 160, 120}};
    for (ULONG format : {PIXFMT_RGB24, PIXFMT_RGBA32, PIXFMT_ARGB32})
        for (const Size &s : sizes)
            for (const Bytes &pixel : {Bytes {255, 255, 255, 255}, Bytes {0, 1, 128, 254}}) {
                // The colours are written with four bytes; RGB24 takes the first three. The
                // differing values 0, 1, 128 and 254 also show up channels that get swapped or
                // mixed.
                Bytes own(pixel.begin(), pixel.begin() + GetFormatBytesPerPixel(format));
                struct Image *src = flatImage(s.w, s.h, format, own);
                struct Image *out = ResizeImage(src, s.nw, s.nh, 1);
                ASSERT_NE(out, nullptr);
                struct Image *flat = flatImage(s.nw, s.nh, format, own);
                EXPECT_EQ(bytesOf(out), bytesOf(flat))
                    << format << " " << s.w << "x" << s.h << "->" << s.nw << "x" << s.nh;
                FreeImage(flat);
                FreeImage(out);
                FreeImage(src);
            }
}

// The remainder weight matters to the expected values. At x = 1 in row 0 of RGB24, 21844 * 255 /
// 65536 alone truncates to 84; the 3 left over go to the lower-right pixel, also 255, and lift the
// result to 85. The two formats have separate tables because the coarser 7-bit weights round
// differently, as in 170 against 171 at x = 2.
TEST_F(Resize, BlendsWeighTheFourNeighbours)
{
    // A 2 x 2 ramp (0 on the left, 255 on the right) to 3 x 3: steps 21845. In row 0 at x = 1
    // the 16-bit weights are 43689, 21844, 0 and 3 (the rest): 85; the 7-bit ones 85, 42, 0 and 1:
    // 85 too. At x = 0 the lower-right neighbour keeps a trace: weight 2 of 65536 (nothing) and 1
    // of 128 (255 / 128 = 1).
    struct Case {
        ULONG format;
        UBYTE expected[3][3];
    } cases[] = {
        {PIXFMT_RGB24, {{0, 85, 170}, {0, 85, 170}, {0, 85, 170}}},
        {PIXFMT_ARGB32, {{1, 85, 171}, {1, 87, 171}, {1, 87, 171}}},
    };
    for (const Case &c : cases) {
        LONG bpp = (LONG)GetFormatBytesPerPixel(c.format);
        Bytes ramp;
        // Odd indices are the right column of both rows. All bytes of a pixel get the same value,
        // alpha included, so one expected number serves each channel.
        for (int i = 0; i < 4; i++)
            ramp.insert(ramp.end(), bpp, i % 2 ? 255 : 0);
        struct Image *src = imageOf(2, 2, c.format, ramp);
        struct Image *out = ResizeImage(src, 3, 3, 1);
        ASSERT_NE(out, nullptr);
        for (LONG y = 0; y < 3; y++)
            for (LONG x = 0; x < 3; x++)
                for (LONG b = 0; b < bpp; b++)
                    EXPECT_EQ(out->data[(y * 3 + x) * bpp + b], c.expected[y][x])
                        << c.format << " " << x << "," << y;
        FreeImage(out);
        FreeImage(src);
    }
}

TEST_F(Resize, YuvRowsUpTo682PixelsWide)
{
    // Grey 128 encodes as Y 110, U 128, V 128 and decodes to 128 again.
    for (LONG width : {682, 300, 2, 3}) {
        // The source is made by encoding a flat RGB image, so each pixel pair holds the same four
        // bytes and any correct row or pair selection must reproduce them.
        struct Image *rgb = flatImage(width, 4, PIXFMT_RGB24, {128, 128, 128});
        struct Image *yuv = NewImage(width, 4, PIXFMT_YUV422, 1);
        ConvertRGB24ToYUV422(rgb->data, yuv->data, width, 4);
        DebugCapture capture;
        // 682 keeps its width because doubling it to 1364 would pass the limit. The others double,
        // so the odd width 3 becomes 6 and the output widths are all even.
        LONG newWidth = width == 682 ? 682 : width * 2;
        struct Image *out = ResizeImage(yuv, newWidth, 9, 0);
        ASSERT_NE(out, nullptr);
        // Silence shows that the optimized path ran: both the width limit and the generic path
        // would have left a message here. The capture has to exist before the resize for this to
        // mean anything.
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(out->format, PIXFMT_YUV422);
        // Two neighbouring pixels share one group of four bytes, Y U Y V, so the check moves two
        // pixels at a time at 2 bytes per pixel.
        for (LONG y = 0; y < 9; y++)
            for (LONG x = 0; x + 1 < newWidth; x += 2)
                ASSERT_EQ(Bytes(out->data + (y * newWidth + x) * 2,
                              out->data + (y * newWidth + x) * 2 + 4),
                    Bytes({110, 128, 110, 128}))
                    << width << " " << x << "," << y;
        FreeImage(out);
        FreeImage(yuv);
        FreeImage(rgb);
    }
}

TEST_F(Resize, YuvRowsTooWideAreReportedAndLeftBlank)
{
    // The limit applies to source and output alike: one case breaks it on the source side, one on
    // the output side, and 683 to 683 is just one pixel over on both. The call still returns an
    // image, so a caller cannot detect this from a null result.
    struct Case {
        LONG width, newWidth;
    } cases[] = {{700, 100}, {100, 700}, {683, 683}};
    for (const Case &c : cases) {
        struct Image *yuv = randomImage(c.width, 3, PIXFMT_YUV422, 4);
        DebugCapture capture;
        struct Image *out = ResizeImage(yuv, c.newWidth, 2, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(capture.text(), tooWide(c.width, c.newWidth));
        EXPECT_EQ(bytesOf(out), Bytes(imageBytes(out), 0)); // not written: zeros, not leftovers
        FreeImage(out);
        FreeImage(yuv);
    }
}

// The generic mapping divides by the full size, unlike the stepped positions of the nearest
// scaler. For 5 to 3 columns, steps of 4 / 3 would pick column 2 last, while x * 5 / 3 picks
// column 3. The values 30 and 80 in the expected bytes tell the two apart.
TEST_F(Resize, OtherFormatsTakeTheGenericPath)
{
    // Grey 5 x 3 to 3 x 2 maps (x, y) to (x * 5 / 3, y * 3 / 2): columns 0, 1, 3, rows 0, 1.
    Bytes grey;
    for (int i = 0; i < 15; i++)
        grey.push_back((UBYTE)(i * 10));
    struct Image *src = imageOf(5, 3, PIXFMT_GREY8, grey);
    DebugCapture capture;
    // The blend flag has no effect here: both settings must give the same bytes. Clearing the
    // capture first makes the comparison cover one message per call.
    for (LONG bilinear : {0, 1}) {
        capture.clear();
        struct Image *out = ResizeImage(src, 3, 2, bilinear);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(capture.text(), kGeneric);
        EXPECT_EQ(bytesOf(out), Bytes({0, 10, 30, 50, 60, 80}));
        FreeImage(out);
    }
    FreeImage(src);

    // YUV with blending, and formats without pixel access, go the same way; the latter stay 0.
    for (ULONG format : {(ULONG)PIXFMT_YUV422, (ULONG)PIXFMT_RAW8, (ULONG)5}) {
        struct Image *other = randomImage(4, 4, format, 9);
        capture.clear();
        struct Image *out = ResizeImage(other, 3, 3, 1);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(capture.text(), kGeneric) << format;
        EXPECT_EQ(bytesOf(out), Bytes(imageBytes(out), 0)) << format;
        FreeImage(out);
        FreeImage(other);
    }

    // RGB565 keeps its pixels' colour through GetPixel and SetPixel.
    struct Image *rgb565 = imageOf(4, 4, PIXFMT_RGB565, {0xF8, 0x1F});
    struct Image *out = ResizeImage(rgb565, 2, 6, 0);
    ASSERT_NE(out, nullptr);
    struct Image *flat = flatImage(2, 6, PIXFMT_RGB565, {0xF8, 0x1F});
    EXPECT_EQ(bytesOf(out), bytesOf(flat));
    FreeImage(flat);
    int a, r, g, b;
    // (1, 5) is the last pixel of the 2 x 6 result. The bytes F8 1F hold red 31, green 0 and blue
    // 31; decoding shifts the 5-bit values up by 3, giving 31 * 8 = 248 rather than 255.
    GetPixel(out, 1, 5, &a, &r, &g, &b);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 248);
    FreeImage(out);
    FreeImage(rgb565);
}

// Zero, negative and null arguments and an unsupported target format all return null. The source
// remains the caller's after each refusal, so it is freed once at the end.
TEST_F(Resize, RefusesSizesWithoutPixels)
{
    struct Image *src = randomImage(4, 4, PIXFMT_RGB24, 1);
    EXPECT_EQ(ResizeImage(src, 0, 4, 1), nullptr);
    EXPECT_EQ(ResizeImage(src, 4, -2, 0), nullptr);
    EXPECT_EQ(ResizeImage(nullptr, 4, 4, 0), nullptr);
    EXPECT_EQ(ResizeImageToFormat(src, 0, 0, PIXFMT_ARGB32), nullptr);
    EXPECT_EQ(ResizeImageToFormat(nullptr, 2, 2, PIXFMT_ARGB32), nullptr);
    EXPECT_EQ(ResizeImageToFormat(src, 2, 2, 12), nullptr);
    FreeImage(src);
}

TEST_F(Resize, InPlaceKeepsTheRecordAndFailsWithoutChange)
{
    struct Image *image = randomImage(40, 30, PIXFMT_ARGB32, 2);
    // The expected result must be made first, since the in-place call replaces the pixels it is
    // computed from.
    struct Image *expected = ResizeImage(image, 16, 12, 1);
    Bytes before = bytesOf(image);
    UBYTE *oldData = image->data;

    // A refused size must leave even the data pointer as it was, not merely equal pixels in a new
    // buffer. No result is returned, so the record itself is the only sign of failure.
    ResizeImageInPlace(image, 0, 0, 1);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->data, oldData);
    EXPECT_EQ(bytesOf(image), before);

    ResizeImageInPlace(image, 16, 12, 1);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 12);
    EXPECT_EQ(image->format, PIXFMT_ARGB32);
    EXPECT_EQ(bytesOf(image), bytesOf(expected));
    ResizeImageInPlace(nullptr, 3, 3, 1);
    FreeImage(expected);
    FreeImage(image); // the new pixels belong to the record now (asan: nothing leaks)
}

// Flat sources leave sampling positions out of it and test only the conversion. RGB24 gains alpha
// 255, RGBA32 moves its alpha from last byte to first, and RGB24 output drops it. Support is not
// symmetric: RGBA32 works as a source but gives zeros as a target. An unsupported pair still
// returns an image of the requested format, so a non-null result does not prove that pixels were
// converted.
TEST_F(Resize, ToFormatBlendsThroughArgb32)
{
    struct Case {
        ULONG from, to;
        Bytes pixel, expected;
    } cases[] = {
        {PIXFMT_RGB24, PIXFMT_ARGB32, {10, 20, 30}, {255, 10, 20, 30}},
        {PIXFMT_RGBA32, PIXFMT_ARGB32, {10, 20, 30, 40}, {40, 10, 20, 30}},
        {PIXFMT_ARGB32, PIXFMT_RGB24, {40, 10, 20, 30}, {10, 20, 30}},
        {PIXFMT_ARGB32, PIXFMT_ARGB32, {40, 10, 20, 30}, {40, 10, 20, 30}},
        {PIXFMT_RGB24, PIXFMT_RGB24, {10, 20, 30}, {10, 20, 30}},
        {PIXFMT_GREY8, PIXFMT_ARGB32, {99}, {0, 0, 0, 0}},    // no conversion: zeros
        {PIXFMT_ARGB32, PIXFMT_GREY8, {40, 10, 20, 30}, {0}}, // likewise
        {PIXFMT_ARGB32, PIXFMT_RGBA32, {40, 10, 20, 30}, {0, 0, 0, 0}},
    };
    struct Size {
        LONG w, h, nw, nh;
    } sizes[] = {{9, 7, 4, 3}, {3, 3, 10, 11}, {1, 1, 3, 2}, {1, 6, 2, 2}, {6, 1, 2, 2}};
    for (const Case &c : cases)
        for (const Size &s : sizes) {
            struct Image *src = flatImage(s.w, s.h, c.from, c.pixel);
            struct Image *out = ResizeImageToFormat(src, s.nw, s.nh, c.to);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->format, c.to);
            struct Image *flat = flatImage(s.nw, s.nh, c.to, c.expected);
            EXPECT_EQ(bytesOf(out), bytesOf(flat)) << c.from << "->" << c.to << " " << s.w << "x"
                                                   << s.h << "->" << s.nw << "x" << s.nh;
            FreeImage(flat);
            FreeImage(out);
            FreeImage(src);
        }

    // A YUV source decodes on the way: grey 128 stays grey.
    struct Image *rgb = flatImage(6, 4, PIXFMT_RGB24, {128, 128, 128});
    struct Image *yuv = NewImage(6, 4, PIXFMT_YUV422, 1);
    ConvertRGB24ToYUV422(rgb->data, yuv->data, 6, 4);
    struct Image *out = ResizeImageToFormat(yuv, 3, 3, PIXFMT_ARGB32);
    ASSERT_NE(out, nullptr);
    struct Image *flat = flatImage(3, 3, PIXFMT_ARGB32, {255, 128, 128, 128});
    EXPECT_EQ(bytesOf(out), bytesOf(flat));
    FreeImage(flat);
    FreeImage(out);
    FreeImage(yuv);
    FreeImage(rgb);
}

// Random pixels show differences in position or rounding that the flat images above cannot. Width
// shrinks from 37 to 19 while height grows from 29 to 41, so one run covers both directions, and a
// change to either function's ARGB32 blend must be made in both.
TEST_F(Resize, ToFormatMatchesResizeImageOnArgb32)
{
    struct Image *src = randomImage(37, 29, PIXFMT_ARGB32, 8);
    struct Image *a = ResizeImage(src, 19, 41, 1);
    struct Image *b = ResizeImageToFormat(src, 19, 41, PIXFMT_ARGB32);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    FreeImage(a);
    FreeImage(b);
    FreeImage(src);
}

} // namespace
