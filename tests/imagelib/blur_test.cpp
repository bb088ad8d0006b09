// The stack blurs: radius 0 and the white image at radius 2, then both against a direct weighted
// sum of the window for many sizes and radii (edges repeated), which bytes each touches, and images
// they refuse.
#include "tests/imagelib/imagefixtures.h"

namespace {

class Blur : public ::testing::Test {
protected:
    void SetUp() override { InitMemoryPool(); }
};

// The blur computed the slow way: every output is the triangle-weighted window sum times
// 65536 / (r + 1)^2, shifted down; rows first, then columns of the result.
void directBlur(Bytes &pixels, LONG w, LONG h, LONG r, LONG channel)
{
    // The division truncates: radius 2 gives 65536 / 9 = 7281, which is why white loses one step
    // in each pass. The weights sum to (r + 1)^2, so sum * m stays at or below 255 x 65536 and
    // fits 32 bits.
    ULONG m = 65536 / (ULONG)((r + 1) * (r + 1));
    auto at = [&](LONG x, LONG y) -> UBYTE & { return pixels[((size_t)y * w + x) * 4 + channel]; };
    Bytes line;
    for (int pass = 0; pass < 2; pass++) {
        LONG lines = pass == 0 ? h : w, length = pass == 0 ? w : h;
        for (LONG l = 0; l < lines; l++) {
            // The line is copied before any of it is overwritten. Otherwise pixels already blurred
            // would enter the windows of their neighbours.
            line.resize((size_t)length);
            for (LONG i = 0; i < length; i++)
                line[(size_t)i] = pass == 0 ? at(i, l) : at(l, i);
            for (LONG i = 0; i < length; i++) {
                ULONG sum = 0;
                for (LONG d = -r; d <= r; d++) {
                    // Positions outside the line take the nearest edge pixel. With length 5 and r
                    // = 2, output 0 reads pixels 0, 0, 0, 1, 2 with weights 1, 2, 3, 2, 1.
                    LONG k = i + d < 0 ? 0 : i + d >= length ? length - 1 : i + d;
                    sum += line[(size_t)k] * (ULONG)(r + 1 - (d < 0 ? -d : d));
                }
                (pass == 0 ? at(i, l) : at(l, i)) = (UBYTE)((sum * m) >> 16);
            }
        }
    }
}

TEST_F(Blur, RadiusZeroCopiesAndWhiteAtRadiusTwoIs254)
{
    struct Image *src = randomImage(13, 7, PIXFMT_ARGB32, 1);
    struct Image *dst = randomImage(13, 7, PIXFMT_ARGB32, 2);
    BlurImage(src, dst, 0);
    // Byte 0 of each pixel is set to 255 whatever the source holds, and the other three are
    // copied.
    for (size_t i = 0; i < imageBytes(src); i++)
        ASSERT_EQ(dst->data[i], i % 4 == 0 ? 255 : src->data[i]) << i;

    // White at radius 2 (m = 7281): the rows give 255 x 9 x 7281 >> 16 = 254, the columns then
    // blur 254 into 254 x 9 x 7281 >> 16 = 253.
    struct Image *white = flatImage(13, 7, PIXFMT_ARGB32, {0, 255, 255, 255});
    BlurImage(white, dst, 2);
    struct Image *expected = flatImage(13, 7, PIXFMT_ARGB32, {255, 253, 253, 253});
    EXPECT_EQ(bytesOf(dst), bytesOf(expected));
    FreeImage(expected);

    // The first byte alone: the same numbers, the other bytes untouched.
    struct Image *marked = flatImage(13, 7, PIXFMT_ARGB32, {1, 2, 3, 4});
    struct Image *alpha = flatImage(13, 7, PIXFMT_ARGB32, {255, 0, 0, 0});
    BlurFirstByte(alpha, marked, 2);
    expected = flatImage(13, 7, PIXFMT_ARGB32, {253, 2, 3, 4});
    EXPECT_EQ(bytesOf(marked), bytesOf(expected));
    // Radius 0 copies the first byte unchanged and leaves the marked 2, 3, 4 in place.
    BlurFirstByte(src, marked, 0);
    for (size_t i = 0; i < imageBytes(src); i += 4)
        ASSERT_EQ(Bytes(marked->data + i, marked->data + i + 4), Bytes({src->data[i], 2, 3, 4}));
    FreeImage(expected);
    FreeImage(alpha);
    FreeImage(marked);
    FreeImage(white);
    FreeImage(dst);
    FreeImage(src);
}

TEST_F(Blur, EqualsTheDirectWindowSumAtEverySizeAndRadius)
{
    // Several sizes are smaller than the window: at 1x1 with radius 127, all of it but the centre
    // lies on repeated edges.
    struct Size {
        LONG w, h;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 2}, {8, 8}, {17, 13}, {40, 9}, {5, 300}};
    unsigned seed = 10;
    for (const Size &s : sizes)
        for (LONG radius : {0, 1, 2, 5, 31, 127}) {
            struct Image *src = randomImage(s.w, s.h, PIXFMT_ARGB32, ++seed);
            // The destination starts as noise in the other 32-bit format, so a byte left unwritten
            // would show, and the result must go by byte position, not by format.
            struct Image *dst = randomImage(s.w, s.h, PIXFMT_RGBA32, ++seed);
            Bytes before = bytesOf(dst);
            BlurImage(src, dst, radius);
            Bytes expected = bytesOf(src);
            for (LONG c = 1; c <= 3; c++)
                directBlur(expected, s.w, s.h, radius, c);
            for (size_t i = 0; i < expected.size(); i += 4)
                expected[i] = 255;
            EXPECT_EQ(bytesOf(dst), expected)
                << "BlurImage " << s.w << "x" << s.h << " r " << radius;

            // The noise is restored so that bytes 1 to 3 can be checked as untouched.
            memcpy(dst->data, before.data(), before.size());
            BlurFirstByte(src, dst, radius);
            expected = before;
            // Byte 0 comes from the source before the direct blur, which then works on that
            // channel alone.
            for (size_t i = 0; i < expected.size(); i += 4)
                expected[i] = src->data[i];
            directBlur(expected, s.w, s.h, radius, 0);
            EXPECT_EQ(bytesOf(dst), expected)
                << "BlurFirstByte " << s.w << "x" << s.h << " r " << radius;
            FreeImage(dst);
            FreeImage(src);
        }
}

TEST_F(Blur, RadiiBeyondTheRingAreClamped)
{
    struct Image *src = randomImage(20, 6, PIXFMT_ARGB32, 3);
    struct Image *a = NewImage(20, 6, PIXFMT_ARGB32, 1), *b = NewImage(20, 6, PIXFMT_ARGB32, 1);
    // 500 must act as 127, and below, -3 must act as 0.
    BlurImage(src, a, 500);
    BlurImage(src, b, 127);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    BlurImage(src, a, -3);
    BlurImage(src, b, 0);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
    FreeImage(a);
    FreeImage(b);
    FreeImage(src);
}

TEST_F(Blur, OtherSizesAndFormatsAreLeftAlone)
{
    struct Image *src = randomImage(8, 8, PIXFMT_ARGB32, 4);
    // Each case differs from the 8x8 ARGB source in one respect only, either width, height or
    // format, so each check is tested by itself.
    struct Case {
        LONG w, h;
        ULONG format;
    } cases[] = {
        {8, 7, PIXFMT_ARGB32}, {7, 8, PIXFMT_ARGB32}, {8, 8, PIXFMT_RGB24}, {8, 8, PIXFMT_GREY8}};
    for (const Case &c : cases) {
        struct Image *dst = randomImage(c.w, c.h, c.format, 5);
        Bytes before = bytesOf(dst);
        BlurImage(src, dst, 3);
        BlurFirstByte(src, dst, 3);
        EXPECT_EQ(bytesOf(dst), before) << c.w << "x" << c.h << " " << c.format;
        FreeImage(dst);
    }
    // Now the source is at fault: first its format, then a null source, and last a null
    // destination. The good image must keep its bytes throughout.
    struct Image *rgb = randomImage(8, 8, PIXFMT_RGB24, 6);
    Bytes before = bytesOf(src);
    BlurImage(rgb, src, 3);
    BlurFirstByte(nullptr, src, 3);
    BlurImage(src, nullptr, 3);
    EXPECT_EQ(bytesOf(src), before);
    FreeImage(rgb);
    FreeImage(src);
}

} // namespace
