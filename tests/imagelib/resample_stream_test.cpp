// The resample stream gives the tiled core's bytes (the passes over a whole intermediate image,
// as the resampler first laid them out) for every pixel size, filter, vector level and number of
// band workers, at sizes on and around the band edges, with the ring much smaller than the
// source, enlarging, shrinking to one to three rows, and with the rows fed from memory or filled
// band by band; a stream that is stopped early fails without waiting.
#include <string>

#include "tests/imagelib/imagefixtures.h"

namespace {

class ResampleStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
        DetectAltiVec();
    }
    void TearDown() override { SetRowWorkers(0, 2.0e6); }
};

struct Size {
    LONG w, h, nw, nh;
};

std::string named(const Size &c, ULONG format, ULONG filter, LONG workers, Vector level)
{
    return std::to_string(c.w) + "x" + std::to_string(c.h) + "->" + std::to_string(c.nw) + "x"
        + std::to_string(c.nh) + ", format " + std::to_string(format) + ", filter "
        + std::to_string(filter) + ", " + std::to_string(workers) + " workers, vector level "
        + std::to_string((int)level);
}

Bytes tiled(const struct Image *src, LONG nw, LONG nh, ULONG filter)
{
    FilterKernel kernel;
    DOUBLE support;
    EXPECT_TRUE(GetFilterKernel(filter, &kernel, &support));
    struct Image *out = NewImage(nw, nh, src->format, 0);
    Bytes bytes;
    if (out && ResampleCoreTiled(out, src, kernel, support) == 0)
        bytes = bytesOf(out);
    FreeImage(out);
    return bytes;
}

Bytes streamed(const struct Image *src, LONG nw, LONG nh, ULONG filter)
{
    struct Image *out = ResampleImage(src, nw, nh, filter);
    Bytes bytes = out ? bytesOf(out) : Bytes();
    FreeImage(out);
    return bytes;
}

// The stream filled band by band, as a decoder fills it.
Bytes filledByBands(const struct Image *src, LONG nw, LONG nh, ULONG filter)
{
    FilterKernel kernel;
    DOUBLE support;
    EXPECT_TRUE(GetFilterKernel(filter, &kernel, &support));
    struct Image *out = NewImage(nw, nh, src->format, 0);
    struct ResampleStream *stream
        = BeginResampleStream(out, src->width, src->height, kernel, support, nullptr);
    EXPECT_NE(stream, nullptr);
    IPTR rowBytes = (IPTR)src->width * GetBytesPerPixel(src);
    LONG row = 0, rows = 0;
    UBYTE *band;
    while (stream && (band = NextResampleBand(stream, &rows))) {
        EXPECT_EQ(rows, std::min(ResampleStreamBandRows(), src->height - row));
        memcpy(band, src->data + (IPTR)row * rowBytes, (size_t)rows * rowBytes);
        row += rows;
        PutResampleBand(stream);
    }
    EXPECT_EQ(row, src->height);
    Bytes bytes;
    if (EndResampleStream(stream))
        bytes = bytesOf(out);
    FreeImage(out);
    return bytes;
}

TEST_F(ResampleStreams, EqualTheTiledCoreForEveryFormatSizeLevelAndWorkerCount)
{
    const Size sizes[] = {
        {301, 203, 97, 61},
        {40, 1000, 13, 97}, // many bands, a ring far smaller than the source
        {90, 15, 31, 4},    // heights one band and either side of it
        {90, 16, 31, 5},
        {90, 17, 31, 6},
        {70, 33, 23, 11},
        {41, 37, 173, 151}, // enlarging
        {30, 700, 5, 1},    // one to three rows from many: taps span much of the source
        {20, 500, 3, 2},
        {25, 9, 7, 3},
        {64, 48, 64, 48},    // same size
        {50, 300, 120, 300}, // wider, same height
        {9, 300, 30, 13},
    };
    for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGB24, PIXFMT_GREY8})
        for (const Size &c : sizes) {
            struct Image *src = randomImage(c.w, c.h, format, 7 + (unsigned)c.h);
            for (Vector level : {Vector::Off, Vector::Sse41, Vector::Best}) {
                VectorLevel vector(level);
                Bytes expected = tiled(src, c.nw, c.nh, FILTER_LANCZOS3);
                ASSERT_FALSE(expected.empty());
                for (LONG workers : {1, 2, 3, 5}) {
                    // Any work at all is worth a worker here, so every count really splits.
                    SetRowWorkers(workers, 1.0);
                    std::string name = named(c, format, FILTER_LANCZOS3, workers, level);
                    EXPECT_TRUE(streamed(src, c.nw, c.nh, FILTER_LANCZOS3) == expected) << name;
                    EXPECT_TRUE(filledByBands(src, c.nw, c.nh, FILTER_LANCZOS3) == expected)
                        << name << ", filled by bands";
                }
            }
            FreeImage(src);
        }
}

TEST_F(ResampleStreams, EqualTheTiledCoreForEveryFilter)
{
    const Size sizes[] = {{203, 157, 50, 38}, {37, 29, 81, 64}};
    for (const Size &c : sizes) {
        struct Image *src = randomImage(c.w, c.h, PIXFMT_ARGB32, 5);
        for (ULONG filter = FILTER_BOX; filter <= FILTER_MITCHELL; filter++) {
            Bytes expected = tiled(src, c.nw, c.nh, filter);
            for (LONG workers : {1, 3}) {
                SetRowWorkers(workers, 1.0);
                EXPECT_TRUE(streamed(src, c.nw, c.nh, filter) == expected)
                    << named(c, PIXFMT_ARGB32, filter, workers, Vector::Best);
            }
        }
        FreeImage(src);
    }
}

// What a row sink was given: the rows in the order they came, and whether each came in turn.
struct Collected {
    Bytes bytes;
    IPTR rowBytes = 0;
    LONG next = 0;
    bool inOrder = true;
    LONG failAt = -1; // the row the sink refuses, -1 for none
};

LONG collectRow(const UBYTE *row, LONG number, APTR data)
{
    Collected *c = (Collected *)data;
    c->inOrder = c->inOrder && number == c->next;
    c->next = number + 1;
    if (number == c->failAt)
        return 0;
    c->bytes.insert(c->bytes.end(), row, row + c->rowBytes);
    return 1;
}

// The stream into a sink over rows in memory, where several bands make their outputs at once.
LONG sunk(const struct Image *src, LONG nw, LONG nh, Collected *collected)
{
    LONG bpp = (LONG)GetBytesPerPixel(src);
    collected->rowBytes = (IPTR)nw * bpp;
    struct ResampleStream *stream = BeginResampleStreamToSink(nw, nh, bpp, src->width, src->height,
        Lanczos3Kernel, 3.0, src->data, collectRow, collected);
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(StreamSourceRows(stream), stream ? 1 : 0);
    return EndResampleStream(stream);
}

TEST_F(ResampleStreams, IntoASinkTheRowsComeInOrderAsTheCoreMakesThem)
{
    const Size sizes[] = {{301, 203, 97, 61}, {40, 1000, 13, 97}, {90, 17, 31, 6}, {30, 700, 5, 1}};
    for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGB24, PIXFMT_GREY8})
        for (const Size &c : sizes) {
            struct Image *src = randomImage(c.w, c.h, format, 3 + (unsigned)c.w);
            Bytes expected = tiled(src, c.nw, c.nh, FILTER_LANCZOS3);
            for (LONG workers : {1, 2, 3, 5}) {
                SetRowWorkers(workers, 1.0);
                std::string name = named(c, format, FILTER_LANCZOS3, workers, Vector::Best);
                Collected collected;
                EXPECT_EQ(sunk(src, c.nw, c.nh, &collected), 1) << name;
                EXPECT_TRUE(collected.inOrder) << name;
                EXPECT_TRUE(collected.bytes == expected) << name;
            }
            FreeImage(src);
        }
}

// A sink that refuses a row is given no more, and the stream fails.
TEST_F(ResampleStreams, ASinkThatFailsEndsTheRowsAndFailsTheStream)
{
    struct Image *src = randomImage(200, 900, PIXFMT_ARGB32, 11);
    for (LONG workers : {1, 4})
        for (LONG failAt : {0, 17, 89}) {
            SetRowWorkers(workers, 1.0);
            Collected collected;
            collected.failAt = failAt;
            EXPECT_EQ(sunk(src, 50, 90, &collected), 0) << failAt << ", " << workers;
            EXPECT_EQ(collected.next, failAt + 1) << failAt << ", " << workers;
            EXPECT_EQ(collected.bytes.size(), (size_t)failAt * 50 * 4);
        }
    EXPECT_EQ(BeginResampleStreamToSink(
                  50, 90, 4, 200, 900, Lanczos3Kernel, 3.0, src->data, nullptr, nullptr),
        nullptr);
    FreeImage(src);
}

// A photo's preparation holds a few bands' worth of filtered rows, not the intermediate image.
TEST_F(ResampleStreams, TheRingHoldsOnlyTheRowsStillTapped)
{
    struct Case {
        Size size;
        LONG workers;
        LONG mostRows;
    } cases[] = {
        {{6000, 4000, 1600, 1066}, 1, 64}, // 23 rows tapped, one band in the making
        {{6000, 4000, 1600, 1066}, 5, 80}, // and the decoder's worker's two slots
        {{100, 40, 50, 20}, 5, 48},        // never more than the source, rounded to a band
    };
    for (const Case &c : cases) {
        SetRowWorkers(c.workers, 1.0);
        struct Image *out = NewImage(c.size.nw, c.size.nh, PIXFMT_ARGB32, 0);
        ASSERT_NE(out, nullptr);
        struct ResampleStream *stream
            = BeginResampleStream(out, c.size.w, c.size.h, Lanczos3Kernel, 3.0, nullptr);
        ASSERT_NE(stream, nullptr);
        EXPECT_LE(ResampleStreamRingRows(stream), c.mostRows) << c.workers << " workers";
        EXPECT_EQ(ResampleStreamRingRows(stream) % ResampleStreamBandRows(), 0);
        EXPECT_EQ(EndResampleStream(stream), 0); // no band was put
        FreeImage(out);
    }
}

TEST_F(ResampleStreams, AStreamStoppedEarlyFailsAndRefusesBadSizes)
{
    struct Image *src = randomImage(200, 300, PIXFMT_ARGB32, 9);
    struct Image *out = NewImage(50, 75, PIXFMT_ARGB32, 0);
    for (LONG workers : {1, 4}) {
        SetRowWorkers(workers, 1.0);
        for (LONG put : {0, 1, 7}) {
            struct ResampleStream *stream
                = BeginResampleStream(out, src->width, src->height, Lanczos3Kernel, 3.0, nullptr);
            ASSERT_NE(stream, nullptr);
            LONG rows = 0;
            for (LONG b = 0; b < put; b++) {
                UBYTE *band = NextResampleBand(stream, &rows);
                ASSERT_NE(band, nullptr);
                memset(band, 0x40, (size_t)rows * src->width * 4);
                PutResampleBand(stream);
            }
            // A slot taken and never put, as after a decoder's error.
            EXPECT_NE(NextResampleBand(stream, &rows), nullptr);
            EXPECT_EQ(StreamSourceRows(stream), 0);
            EXPECT_EQ(EndResampleStream(stream), 0) << put << " bands put";
        }
    }
    EXPECT_EQ(BeginResampleStream(out, 0, 10, Lanczos3Kernel, 3.0, src->data), nullptr);
    EXPECT_EQ(BeginResampleStream(out, 10, 0, Lanczos3Kernel, 3.0, src->data), nullptr);
    EXPECT_EQ(BeginResampleStream(nullptr, 10, 10, Lanczos3Kernel, 3.0, src->data), nullptr);
    EXPECT_EQ(BeginResampleStream(out, 10, 10, nullptr, 3.0, src->data), nullptr);
    struct Image *rgb565 = NewImage(10, 10, PIXFMT_RGB565, 0);
    EXPECT_EQ(BeginResampleStream(rgb565, 10, 10, Lanczos3Kernel, 3.0, src->data), nullptr);
    EXPECT_EQ(EndResampleStream(nullptr), 0);
    FreeImage(rgb565);
    FreeImage(out);
    FreeImage(src);
}

} // namespace
