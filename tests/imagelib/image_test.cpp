// Images and pixel formats: records, pixel access, transparency, FitIntoBox, the row
// converters, YUV 4:2:2 and ConvertPixels.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/internal.h"

namespace {

// Pins down the pixel code byte by byte: making, filling, copying and freeing images, access per
// format, fitting sizes into a box, and what the row converters write. The fixture sets up the
// memory pool and the clip table before each of its tests, as images come from the pool and the
// YUV decoders clip through the table. Tests of plain arithmetic and of the simple converters do
// without it. Output buffers are often filled with 0xEE first, so that a byte written too far, or
// one that should have stayed, shows up.
class Images : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
    }
};

typedef std::vector<UBYTE> Bytes;

TEST(Formats, BytesPerPixel)
{
    // Indexed by format number. The valid ones run from 0 to 11; 12 is the first invalid one and
    // gives 0, as do larger values.
    const ULONG expected[] = {3, 4, 2, 1, 2, 2, 2, 4, 1, 1, 2, 2, 0};
    for (ULONG format = 0; format <= 12; format++)
        EXPECT_EQ(GetFormatBytesPerPixel(format), expected[format]) << format;
    EXPECT_EQ(GetFormatBytesPerPixel(0xFFFFFFFF), 0u);
    EXPECT_EQ(GetBytesPerPixel(nullptr), 0u);
}

TEST(ImagesBeforeStartUp, NoPoolNoImage)
{
    // The pool is removed here and not assumed absent, because a test that ran earlier may have
    // set it up.
    DeleteMemoryPool();
    EXPECT_EQ(NewImage(2, 2, PIXFMT_RGB24, 1), nullptr);
    EXPECT_EQ(NewImageHeader(2, 2), nullptr);
}

TEST_F(Images, NewImageRefusesWhatCannotBeMade)
{
    // The sides have to be checked one by one: -4 x -10 multiplies to a harmless-looking 40. The
    // size needs more than 32 bits: 65536 x 65536 is 2 to the power of 32, which would wrap to 0,
    // and 70000 x 70000 x 4 is 19.6 thousand million.
    struct Case {
        LONG width, height;
        ULONG format;
    } refused[] = {
        {0, 10, PIXFMT_RGB24},
        {10, 0, PIXFMT_RGB24},
        {-4, 10, PIXFMT_RGB24},
        {-4, -10, PIXFMT_RGB24},
        {10, 10, 12},
        {70000, 70000, PIXFMT_ARGB32}, // more bytes than a block can hold
        {65536, 65536, PIXFMT_GREY8},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(NewImage(c.width, c.height, c.format, 0), nullptr)
            << c.width << "x" << c.height << " format " << c.format;
        // Asking for cleared pixels must not change the answer.
        EXPECT_EQ(NewImage(c.width, c.height, c.format, 1), nullptr);
    }
}

TEST_F(Images, RecordsAndCopies)
{
    struct Image *image = NewImage(2, 2, PIXFMT_ARGB32, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->format, PIXFMT_ARGB32);
    // The last argument of NewImage asked for cleared pixels, 2 x 2 x 4 = 16 bytes of them.
    EXPECT_EQ(Bytes(image->data, image->data + 16), Bytes(16, 0));
    // AltiVec loads and stores work on 16-byte boundaries, so the pixels have to start on one.
    EXPECT_EQ((IPTR)image->data % 16, 0u);
    for (int i = 0; i < 16; i++)
        image->data[i] = (UBYTE)i;

    testing::internal::CaptureStdout();
    struct Image *copy = chk_Duplicate(image);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(copy, nullptr);
    // The copy has pixels of its own. Sharing the block would make freeing both images free it
    // twice.
    EXPECT_NE(copy->data, image->data);
    EXPECT_EQ(Bytes(copy->data, copy->data + 16), Bytes(image->data, image->data + 16));
    EXPECT_EQ(copy->format, image->format);
    FreeImage(copy);
    FreeImage(image);
    FreeImage(nullptr);

    struct Image *header = NewImageHeader(640, 480);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->width, 640);
    EXPECT_EQ(header->height, 480);
    // A header only carries dimensions; it has no pixels and its format stays 0 until someone sets
    // it.
    EXPECT_EQ(header->data, nullptr);
    EXPECT_EQ(header->format, 0u);

    // A record without pixels cannot be copied.
    header->width = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(chk_Duplicate(header), nullptr);
    // Two messages come in order: the refused size with both sides, then the copy's own failure.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "[CHKIMAGE]: Bogus image dimensions:0,480\n[CHKIMAGE]: chk_Duplicate: Not enough memory\n");
    FreeImage(header);
}

TEST_F(Images, PixelRoundTripsPerFormat)
{
    // Narrow formats drop low bits and do not fill them in again: 255 comes back from RGB565 as
    // 248, 252, 248, and from ARGB4444 as 240. 16-bit pixels are stored high byte first, so pure
    // red is F8 00. Grey is the truncated mean, (10 + 20 + 31) / 3 = 20. Formats without alpha
    // read as 255, and ALPHA8 reads as white with its alpha.
    struct Case {
        ULONG format;
        int a, r, g, b;         // written
        int ga, gr, gg, gbl;    // read back
        std::vector<UBYTE> raw; // the bytes of the pixel
    } cases[] = {
        {PIXFMT_RGB24, 9, 10, 20, 30, 255, 10, 20, 30, {10, 20, 30}},
        {PIXFMT_RGB565, 0, 255, 255, 255, 255, 248, 252, 248, {0xFF, 0xFF}},
        {PIXFMT_RGB565, 0, 0xF8, 0, 0, 255, 0xF8, 0, 0, {0xF8, 0x00}},
        {PIXFMT_RGB565, 0, 0, 0, 0xF8, 255, 0, 0, 0xF8, {0x00, 0x1F}},
        {PIXFMT_ARGB4444, 255, 255, 255, 255, 240, 240, 240, 240, {0xFF, 0xFF}},
        {PIXFMT_ARGB4444, 0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40, {0x12, 0x34}},
        {PIXFMT_ARGB32, 1, 2, 3, 4, 1, 2, 3, 4, {1, 2, 3, 4}},
        {PIXFMT_GREY8, 0, 10, 20, 31, 255, 20, 20, 20, {20}},
        {PIXFMT_ALPHA8, 77, 1, 2, 3, 77, 255, 255, 255, {77}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        struct Image *image = NewImage(3, 2, c.format, 1);
        ASSERT_NE(image, nullptr);
        // In an image 3 wide, pixel (2, 1) has index 1 x 3 + 2 = 5, the last of the six. Mixing up
        // x and y would therefore miss it.
        SetPixel(image, 2, 1, c.a, c.r, c.g, c.b);
        // Started at -1, which is no channel value, so an output that was never set is noticed.
        int a = -1, r = -1, g = -1, b = -1;
        EXPECT_EQ(GetPixel(image, 2, 1, &a, &r, &g, &b), image);
        EXPECT_EQ(a, c.ga);
        EXPECT_EQ(r, c.gr);
        EXPECT_EQ(g, c.gg);
        EXPECT_EQ(b, c.gbl);
        size_t bpp = GetBytesPerPixel(image);
        EXPECT_EQ(Bytes(image->data + 5 * bpp, image->data + 6 * bpp), c.raw);
        // Only that pixel changed.
        EXPECT_EQ(Bytes(image->data, image->data + 5 * bpp), Bytes(5 * bpp, 0));
        FreeImage(image);
    }
}

TEST_F(Images, FormatsWithoutPixelAccessAreLeftAlone)
{
    const ULONG formats[] = {PIXFMT_RGBA32, PIXFMT_RAW8, 5, 6, 10, PIXFMT_YUV422};
    for (ULONG format : formats) {
        struct Image *image = NewImage(2, 1, format, 1);
        ASSERT_NE(image, nullptr);
        SetPixel(image, 1, 0, 1, 2, 3, 4);
        FillImage(image, 1, 2, 3, 4);
        size_t bytes = 2 * GetBytesPerPixel(image);
        EXPECT_EQ(Bytes(image->data, image->data + bytes), Bytes(bytes, 0)) << format;
        // Four different negative values, whose sum stays -10 as long as GetPixel writes to none
        // of them.
        int a = -1, r = -2, g = -3, b = -4;
        GetPixel(image, 0, 0, &a, &r, &g, &b);
        EXPECT_EQ(a + r + g + b, -10);
        FreeImage(image);
    }
}

TEST_F(Images, FillAndInvert)
{
    struct Picture *picture = NewPicture(3, 2, PIXFMT_ARGB32);
    ASSERT_NE(picture, nullptr);
    // The arguments run red, green, blue, alpha, while ARGB32 stores alpha first, hence 40 in
    // front.
    FillImage(picture->image, 10, 20, 30, 40);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(Bytes(picture->image->data + i * 4, picture->image->data + i * 4 + 4),
            (Bytes {40, 10, 20, 30}));
    // Alpha is inverted along with the colours: 255 - 40 = 215.
    EXPECT_EQ(InvertPicture(picture), picture->image);
    EXPECT_EQ(Bytes(picture->image->data, picture->image->data + 4), (Bytes {215, 245, 235, 225}));
    // Offset 20 is the sixth and last pixel, so the inversion is seen to reach the end.
    EXPECT_EQ(
        Bytes(picture->image->data + 20, picture->image->data + 24), (Bytes {215, 245, 235, 225}));
    FreePicture(picture);

    picture = NewPicture(2, 2, PIXFMT_GREY8);
    FillImage(picture->image, 10, 20, 30, 255);
    InvertPicture(picture);
    // The fill stores (10 + 20 + 30) / 3 = 20, and 255 - 20 = 235.
    EXPECT_EQ(Bytes(picture->image->data, picture->image->data + 4), Bytes(4, 235));
    FreePicture(picture);
    EXPECT_EQ(InvertPicture(nullptr), nullptr);
}

TEST_F(Images, Transparency)
{
    struct Image *argb = NewImage(4, 3, PIXFMT_ARGB32, 0);
    FillImage(argb, 1, 2, 3, 255);
    EXPECT_EQ(HasTransparency(argb), 0);
    SetPixel(argb, 3, 2, 254, 1, 2, 3); // the very last pixel
    EXPECT_EQ(HasTransparency(argb), 1);

    struct Image *rgba = NewImage(2, 2, PIXFMT_RGBA32, 0);
    memset(rgba->data, 255, 16);
    EXPECT_EQ(HasTransparency(rgba), 0);
    // Byte 7 is the alpha of the second pixel: 4 bytes for the first, then 3 colour bytes.
    rgba->data[7] = 0;
    EXPECT_EQ(HasTransparency(rgba), 1);
    rgba->data[7] = 255;
    rgba->data[4] = 0; // a colour byte, not alpha
    EXPECT_EQ(HasTransparency(rgba), 0);

    struct Image *rgb = NewImage(2, 2, PIXFMT_RGB24, 1);
    // All bytes are 0 here, but a format without alpha is opaque whatever its pixels hold.
    EXPECT_EQ(HasTransparency(rgb), 0);
    struct Image *empty = NewImageHeader(0, 0);
    // Given a format with alpha, so the answer has to come from the size of 0 x 0, before the
    // missing pixels are read.
    empty->format = PIXFMT_ARGB32;
    EXPECT_EQ(HasTransparency(empty), 0);
    EXPECT_EQ(HasTransparency(nullptr), 0);
    FreeImage(argb);
    FreeImage(rgba);
    FreeImage(rgb);
    FreeImage(empty);
}

TEST(Geometry, FitIntoBox)
{
    // One side fills the box and the other follows the ratio, cut to a whole number but never
    // below 1. 4000 x 3000 into 1600 x 1600 gives 1600 x 1200; 1 x 1000 into 120 x 80 would be
    // 0.08 wide and becomes 1. Sides of 0 must not lead to a division by zero.
    struct Case {
        LONG sw, sh, bw, bh, w, h;
    } cases[] = {
        {4000, 3000, 1600, 1600, 1600, 1200},
        {3000, 4000, 1600, 1600, 1200, 1600},
        {640, 480, 160, 160, 160, 120},
        {1, 1000, 120, 80, 1, 80},
        {21, 40, 1600, 1600, 839, 1600}, // single precision: exact arithmetic gives 840
        {40, 21, 120, 80, 120, 62},      // exact arithmetic gives 63
        {100, 100, 400, 300, 300, 300},  // scales up as well
        {1000, 1, 120, 80, 120, 1},
        {500, 0, 120, 80, 120, 1},
        {0, 500, 120, 80, 1, 80},
        {0, 0, 120, 80, 120, 1},
        {100, 50, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        LONG w = -1, h = -1;
        FitIntoBox(c.sw, c.sh, c.bw, c.bh, &w, &h);
        EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh << " into " << c.bw << "x" << c.bh;
        EXPECT_EQ(h, c.h) << c.sw << "x" << c.sh << " into " << c.bw << "x" << c.bh;
    }
}

TEST(Geometry, ClampUnit)
{
    EXPECT_EQ(ClampUnit(-0.5f), 0.0f);
    EXPECT_EQ(ClampUnit(0.0f), 0.0f);
    EXPECT_EQ(ClampUnit(0.25f), 0.25f);
    EXPECT_EQ(ClampUnit(1.0f), 1.0f);
    EXPECT_EQ(ClampUnit(7.0f), 1.0f);
    // NaN compares false with everything, so the order of the comparisons decides its result. This
    // fixes it at the upper limit.
    EXPECT_EQ(ClampUnit(NAN), 1.0f);
    EXPECT_EQ(ClampUnit(-INFINITY), 0.0f);
}

// One pixel through each converter: the bytes out, and nothing written past them.
TEST(Conversions, EveryConverterPerPixel)
{
    // Missing alpha becomes 255, and alpha is dropped where the target has none. Grey is the
    // truncated mean of the colours alone: (255 + 255 + 254) / 3 gives 254 even with alpha 0.
    // XRGB32 ignores its first byte, and Alpha8 expands to white.
    struct Case {
        const char *name;
        PixelRowConverter convert;
        Bytes in, out;
    } cases[] = {
        {"CopyRGB24", CopyRGB24Pixels, {1, 2, 3}, {1, 2, 3}},
        {"CopyARGB32", CopyARGB32Pixels, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"CopyGrey8", CopyGrey8Pixels, {9}, {9}},
        {"RGB24ToARGB32", ConvertRGB24ToARGB32, {1, 2, 3}, {255, 1, 2, 3}},
        {"RGB24ToRGBA32", ConvertRGB24ToRGBA32, {1, 2, 3}, {1, 2, 3, 255}},
        {"RGB24ToGrey8", ConvertRGB24ToGrey8, {10, 20, 32}, {20}},
        {"RGBA32ToRGB24", ConvertRGBA32ToRGB24, {1, 2, 3, 4}, {1, 2, 3}},
        {"RGBA32ToARGB32", ConvertRGBA32ToARGB32, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"RGBA32ToAlpha8", ConvertRGBA32ToAlpha8, {1, 2, 3, 4}, {4}},
        {"RGBA32ToGrey8", ConvertRGBA32ToGrey8, {255, 255, 254, 0}, {254}},
        {"ARGB32ToRGB24", ConvertARGB32ToRGB24, {1, 2, 3, 4}, {2, 3, 4}},
        {"ARGB32ToRGBA32", ConvertARGB32ToRGBA32, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"XRGB32ToARGB32", ConvertXRGB32ToARGB32, {0, 2, 3, 4}, {255, 2, 3, 4}},
        {"Grey8ToRGB24", ConvertGrey8ToRGB24, {7}, {7, 7, 7}},
        {"Grey8ToARGB32", ConvertGrey8ToARGB32, {7}, {255, 7, 7, 7}},
        {"Alpha8ToRGB24", ConvertAlpha8ToRGB24, {7}, {255, 255, 255}},
        {"Alpha8ToRGBA32", ConvertAlpha8ToRGBA32, {7}, {255, 255, 255, 7}},
        {"Alpha8ToARGB32", ConvertAlpha8ToARGB32, {7}, {7, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows of two pixels: every pixel converted, as one run.
        Bytes in, expected;
        for (int i = 0; i < 6; i++) {
            in.insert(in.end(), c.in.begin(), c.in.end());
            expected.insert(expected.end(), c.out.begin(), c.out.end());
        }
        // Four spare bytes behind the expected output catch a converter that writes in larger
        // steps than its last pixel allows.
        Bytes out(expected.size() + 4, 0xEE);
        c.convert(in.data(), out.data(), 2, 3);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + (long)expected.size()), expected);
        EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xEE));
        Bytes untouched(8, 0xEE);
        // A width of 0 or a negative height has to end the loop before the first pixel. A count
        // taken as unsigned would run far past the buffer.
        c.convert(in.data(), untouched.data(), 0, 3);
        c.convert(in.data(), untouched.data(), 2, -1);
        EXPECT_EQ(untouched, Bytes(8, 0xEE));
    }
}

TEST(Conversions, InPlaceExpandersShareOneBuffer)
{
    struct Case {
        // Each in-place expander is compared with the converter that uses two buffers, which has a
        // test of its own above.
        const char *name;
        PixelRowConverter expand, reference;
        int inBytes;
    } cases[] = {
        {"RGB24ToRGBA32", ExpandRGB24ToRGBA32InPlace, ConvertRGB24ToRGBA32, 3},
        {"RGB24ToARGB32", ExpandRGB24ToARGB32InPlace, ConvertRGB24ToARGB32, 3},
        {"Grey8ToARGB32", ExpandGrey8ToARGB32InPlace, ConvertGrey8ToARGB32, 1},
    };
    // Scalar and vector paths, over run lengths around the vector blocks and their tails.
    const LONG widths[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 31, 1001};
    for (const char *vector : {"1", "0"}) {
        setenv("KORVANEST_NO_VECTOR", vector, 1);
        // Has to follow each setenv, so that the round runs on the path its setting asks for.
        DetectAltiVec();
        for (const Case &c : cases) {
            for (LONG width : widths) {
                for (LONG height : {1, 5}) {
                    SCOPED_TRACE(std::string(c.name) + " novector=" + vector + " "
                        + std::to_string(width) + "x" + std::to_string(height));
                    Bytes source((size_t)(width * height * c.inBytes));
                    for (size_t i = 0; i < source.size(); i++)
                        source[i] = (UBYTE)(i * 7 + 1);
                    Bytes expected((size_t)(width * height * 4));
                    c.reference(source.data(), expected.data(), width, height);
                    // The narrow pixels sit at the front of the final buffer, as a loader
                    // decodes them.
                    Bytes buffer(expected.size(), 0);
                    memcpy(buffer.data(), source.data(), source.size());
                    // Source and target are the same memory, so the order of work matters. From 3
                    // to 4 bytes, a plain loop from the front would write pixel 0 to bytes 0 to 3
                    // and destroy byte 3, the start of pixel 1, before reading it.
                    c.expand(buffer.data(), buffer.data(), width, height);
                    EXPECT_EQ(buffer, expected);
                }
            }
        }
    }
    // Removed so that later tests in this process do not find the setting.
    unsetenv("KORVANEST_NO_VECTOR");
}

Bytes repeat(const Bytes &pixel, int count)
{
    Bytes out;
    for (int i = 0; i < count; i++)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

TEST_F(Images, YuvWhiteAndBlack)
{
    // Two pixels share four bytes, Y0 U Y1 V, so four pixels make two pairs and 8 bytes.
    Bytes white = repeat({255, 255, 255}, 4), yuv(8, 0);
    ConvertRGB24ToYUV422(white.data(), yuv.data(), 4, 1);
    // White gives Y = 219 and not 235, because this form does not add the offset of 16. Grey has
    // neutral U and V of 128.
    EXPECT_EQ(yuv, (Bytes {219, 128, 219, 128, 219, 128, 219, 128}));
    Bytes rgb(12, 0);
    ConvertYUV422ToRGB24(yuv.data(), rgb.data(), 4, 1);
    EXPECT_EQ(rgb, repeat({254, 254, 254}, 4)); // 298 x 219 / 256 = 254.9, truncated
    Bytes argb(16, 0);
    ConvertYUV422ToARGB32(yuv.data(), argb.data(), 4, 1);
    EXPECT_EQ(argb, repeat({255, 254, 254, 254}, 4));

    Bytes black = repeat({0, 0, 0}, 2);
    ConvertRGB24ToYUV422(black.data(), yuv.data(), 2, 1);
    // Only the first pair was written this time; the other four bytes still hold the white from
    // before.
    EXPECT_EQ(Bytes(yuv.begin(), yuv.begin() + 4), (Bytes {0, 128, 0, 128}));
}

TEST_F(Images, YuvColoursAndClipping)
{
    // U and V come from the first pixel of a pair; V rounds, U does not.
    Bytes pair = {255, 0, 0, 0, 0, 255};
    Bytes yuv(4, 0);
    ConvertRGB24ToYUV422(pair.data(), yuv.data(), 2, 1);
    // Y0 = 66*255>>8 = 65, U = (-38*255>>8)+128 = 90, Y1 = 25*255>>8 = 24,
    // V = ((112*255+128)>>8)+128 = 240.
    EXPECT_EQ(yuv, (Bytes {65, 90, 24, 240}));
    Bytes rgb(6, 0);
    // With U - 128 = -38 and V - 128 = 112, the first red is (298 x 65 + 409 x 112) / 256 = 254
    // and the second (298 x 24 + 409 x 112) / 256 = 206. The blue pixel comes back reddish, since
    // its own U and V were never stored.
    ConvertYUV422ToRGB24(yuv.data(), rgb.data(), 2, 1);
    EXPECT_EQ(rgb, (Bytes {254, 3, 0, 206, 0, 0})); // G and B below 0 clip to 0

    // R = (298*219 + 409*127) / 256 = 457 clips to 255; G uses 200, not 208, for V.
    Bytes red = {219, 128, 219, 255};
    ConvertYUV422ToRGB24(red.data(), rgb.data(), 2, 1);
    // Green is (298 x 219 - 200 x 127) / 256 = 155, where 208 would give 151. Blue has no V part
    // and stays at 254.
    EXPECT_EQ(rgb, (Bytes {255, 155, 254, 255, 155, 254}));

    // Extremes stay inside the table: every Y, U, V decodes without reading outside it.
    Bytes extremes = {0, 0, 255, 255, 255, 255, 0, 0};
    Bytes out(12, 0);
    // No values are compared; the calls themselves are the check. The two pairs join the lowest Y
    // with the highest V, and the other way round, to reach both ends of the table.
    ConvertYUV422ToRGB24(extremes.data(), out.data(), 4, 1);
    ConvertYUV422ToRGB24Studio(extremes.data(), out.data(), 4, 1);
}

TEST_F(Images, YuvStudioRange)
{
    Bytes colours = {255, 255, 255, 0, 0, 0};
    Bytes yuv(4, 0);
    ConvertRGB24ToYUV422Studio(colours.data(), yuv.data(), 2, 1);
    // The studio form puts black at 16 and white at 235, so it needs its matching decoder to get
    // back to exactly 0 and 255.
    EXPECT_EQ(yuv, (Bytes {235, 128, 16, 128}));
    Bytes rgb(6, 0);
    ConvertYUV422ToRGB24Studio(yuv.data(), rgb.data(), 2, 1);
    EXPECT_EQ(rgb, (Bytes {255, 255, 255, 0, 0, 0}));
}

TEST_F(Images, YuvOddWidths)
{
    // Width 3, two rows: rows start at y x 3 x 3 and y x 3 x 2.
    Bytes rgb = {10, 10, 10, 200, 200, 200, 90, 90, 90, 50, 50, 50, 60, 60, 60, 70, 70, 70};
    // Rows of 3 x 2 = 6 bytes hold one pair of 4 and leave 2 over. The third pixel has no partner
    // and is not encoded, so bytes 4, 5, 10 and 11 keep their 0xEE.
    Bytes yuv(12, 0xEE);
    ConvertRGB24ToYUV422(rgb.data(), yuv.data(), 3, 2);
    EXPECT_EQ(Bytes(yuv.begin() + 4, yuv.begin() + 6), (Bytes {0xEE, 0xEE}));
    EXPECT_EQ(Bytes(yuv.begin() + 10, yuv.end()), (Bytes {0xEE, 0xEE}));
    // The second row starts at byte 6, after the unused two, and not right behind the first pair.
    EXPECT_NE(yuv[6], 0xEE);

    Bytes decoded(18, 0);
    ConvertYUV422ToRGB24(yuv.data(), decoded.data(), 3, 2);
    for (int row = 0; row < 2; row++) {
        const UBYTE *r = decoded.data() + row * 9;
        EXPECT_EQ(Bytes(r + 6, r + 9), Bytes(r + 3, r + 6)) << row; // third copies the second
    }
    Bytes argb(24, 0);
    ConvertYUV422ToARGB32(yuv.data(), argb.data(), 3, 2);
    EXPECT_EQ(
        Bytes(argb.begin() + 8, argb.begin() + 12), Bytes(argb.begin() + 4, argb.begin() + 8));
    // Byte 12 is 3 pixels x 4 bytes, the alpha that opens the second row.
    EXPECT_EQ(argb[12], 255);

    // A width of 1 has no pair: nothing is written.
    Bytes one(8, 0xEE);
    ConvertRGB24ToYUV422(rgb.data(), one.data(), 1, 2);
    ConvertYUV422ToRGB24(yuv.data(), one.data(), 1, 2);
    ConvertYUV422ToARGB32(yuv.data(), one.data(), 1, 2);
    EXPECT_EQ(one, Bytes(8, 0xEE));
}

TEST_F(Images, YuvRoundTripStaysClose)
{
    // The thumbnail form drops the Y offset and rounding: grey levels come back within 2.
    for (int level = 0; level <= 255; level += 5) {
        // A pair of equal greys, so U and V are neutral and the difference comes from Y alone.
        // Level 255 goes to 219 and back to 254, off by one.
        Bytes grey = repeat({(UBYTE)level, (UBYTE)level, (UBYTE)level}, 2), yuv(4), back(6);
        ConvertRGB24ToYUV422(grey.data(), yuv.data(), 2, 1);
        ConvertYUV422ToRGB24(yuv.data(), back.data(), 2, 1);
        for (UBYTE b : back)
            EXPECT_NEAR(b, level, 2) << level;
    }
}

TEST_F(Images, ConvertPixelsPairs)
{
    // The pairs ConvertPixels takes on. Equal valid formats are copied as they are, even RGB565,
    // which it converts to no other format here.
    struct Case {
        ULONG from, to;
        Bytes in, out;
    } cases[] = {
        {PIXFMT_RGB24, PIXFMT_RGBA32, {1, 2, 3}, {1, 2, 3, 255}},
        {PIXFMT_RGB24, PIXFMT_ARGB32, {1, 2, 3}, {255, 1, 2, 3}},
        {PIXFMT_RGBA32, PIXFMT_RGB24, {1, 2, 3, 4}, {1, 2, 3}},
        {PIXFMT_RGBA32, PIXFMT_ARGB32, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {PIXFMT_ARGB32, PIXFMT_RGB24, {1, 2, 3, 4}, {2, 3, 4}},
        {PIXFMT_YUV422, PIXFMT_RGB24, {219, 128, 219, 128}, {254, 254, 254, 254, 254, 254}},
        {PIXFMT_YUV422, PIXFMT_ARGB32, {219, 128, 219, 128},
            {255, 254, 254, 254, 255, 254, 254, 254}},
        {PIXFMT_RGB565, PIXFMT_RGB565, {1, 2}, {1, 2}},
        {PIXFMT_GREY8, PIXFMT_GREY8, {5}, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // A row of two pixels: the YUV cases hold one pair, the others one pixel twice.
        bool yuv = c.from == PIXFMT_YUV422;
        // Two YUV pixels are one group of 4 bytes, so those cases already hold the full row and
        // must not be doubled.
        Bytes in = yuv ? c.in : repeat(c.in, 2), expected = yuv ? c.out : repeat(c.out, 2);
        Bytes out(expected.size() + 3, 0xEE);
        ConvertPixels(in.data(), c.from, out.data(), c.to, 2, 1);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + (long)expected.size()), expected);
        EXPECT_EQ(Bytes(out.end() - 3, out.end()), Bytes(3, 0xEE));
    }

    // Every other pair, and invalid formats, leave the destination untouched.
    struct Refused {
        ULONG from, to;
    } refused[] = {
        {PIXFMT_ARGB32, PIXFMT_RGBA32},
        {PIXFMT_RGB24, PIXFMT_GREY8},
        {PIXFMT_GREY8, PIXFMT_RGB24},
        {PIXFMT_RGB24, PIXFMT_YUV422},
        {PIXFMT_RGB565, PIXFMT_RGB24},
        {PIXFMT_ALPHA8, PIXFMT_ARGB32},
        {PIXFMT_ARGB32, PIXFMT_YUV422},
        {12, 12},
        {12, PIXFMT_RGB24},
        {PIXFMT_RGB24, 12},
    };
    // 64 bytes are ample for 2 x 2 pixels of the widest format, which need 16, so any write would
    // land inside the buffer and be seen.
    Bytes in(64, 0x11);
    for (const Refused &r : refused) {
        Bytes out(64, 0xEE);
        ConvertPixels(in.data(), r.from, out.data(), r.to, 2, 2);
        EXPECT_EQ(out, Bytes(64, 0xEE)) << r.from << " to " << r.to;
    }
}

} // namespace
