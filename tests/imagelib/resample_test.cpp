// Filtered resampling: kernels, contributor lists and their normalisation, the row filters'
// clamping, the column gather and scatter, ResampleImage's edge cases and refusals, flat images
// under every filter, 1-pixel sources and ResampleIntoCanvas.
#include <cmath>
#include <string>

#include "tests/imagelib/imagefixtures.h"

namespace {

// Prepares the global state that the resampler tests rely on: the memory pool for contributor
// entries, the clip table and the vector detection. The kernel test further down is a plain TEST
// because it only evaluates functions and needs none of this.
class Resample : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
        DetectAltiVec();
        SetRowWorkers(1, 1e18); // one task: the split has its own test
    }
    // The row worker settings are global and outlast the test, so the single-task setting is
    // replaced here by 0 and 2.0e6.
    void TearDown() override { SetRowWorkers(0, 2.0e6); }
};

// A plain copy of one contributor that can be compared and printed. Weights are fixed point: 16384
// stands for 1.0, so 8192 is one half.
struct Tap {
    LONG pixel, weight;
    bool operator==(const Tap &o) const { return pixel == o.pixel && weight == o.weight; }
};
typedef std::vector<Tap> Taps;

// Copies the taps in list order, repeats included, because reflection at an edge can name the same
// pixel twice. The copy does not follow later changes, so it has to be taken after
// NormalizeContributors.
Taps tapsOf(const struct ContributorList &list)
{
    Taps taps;
    for (LONG t = 0; t < list.count; t++)
        taps.push_back({list.entries[t].pixel, list.entries[t].weight});
    return taps;
}

std::string describeTaps(const Taps &taps)
{
    std::string text;
    for (const Tap &t : taps)
        text += "(" + std::to_string(t.pixel) + ", " + std::to_string(t.weight) + ") ";
    return text;
}

// Builds one list per output pixel and normalises them in place. The scale is destination over
// source: 2 -> 4 gives 2.0 and 8 -> 4 gives 0.5. The result is null for an unknown filter or when
// building fails; otherwise the caller releases it with FreeContributors.
struct ContributorList *normalisedLists(LONG srcLen, LONG dstLen, ULONG filter)
{
    FilterKernel kernel;
    DOUBLE support;
    if (!GetFilterKernel(filter, &kernel, &support))
        return nullptr;
    struct ContributorList *lists = BuildContributors(
        srcLen, dstLen, kernel, (FLOAT)support, (FLOAT)((DOUBLE)dstLen / (DOUBLE)srcLen));
    if (lists)
        NormalizeContributors(lists, dstLen);
    return lists;
}

// One list of the given taps, its entries from the pool (16-byte aligned, as the vector filters
// need). Freed with FreeContributors.
struct ContributorList *listsOf(const std::vector<Taps> &all)
{
    struct ContributorList *lists
        = (struct ContributorList *)calloc(all.size(), sizeof(struct ContributorList));
    // Only the first list carries the number of lists; in the others the field keeps the zero from
    // calloc.
    lists[0].listCount = (LONG)all.size();
    for (size_t i = 0; i < all.size(); i++) {
        lists[i].count = (LONG)all[i].size();
        // One entry more than there are taps, so that a list without taps, as in the "no taps"
        // case of the row filters, still asks the pool for a non-zero size.
        lists[i].entries = (struct Contributor *)AllocMemoryClear(
            (ULONG)all[i].size() + 1, sizeof(struct Contributor));
        for (size_t t = 0; t < all[i].size(); t++)
            lists[i].entries[t] = {all[i][t].pixel, all[i][t].weight};
    }
    return lists;
}

const ULONG kFilters[] = {FILTER_BOX, FILTER_TRIANGLE, FILTER_BELL, FILTER_BSPLINE, FILTER_HERMITE,
    FILTER_LANCZOS3, FILTER_MITCHELL};

// ---- Kernels -------------------------------------------------------------------------------

TEST(Kernels, ValuesAndSupports)
{
    // The box is half open: 0.5 is inside and -0.5 outside, so a point midway between two pixels
    // takes just one of them. Several values can be checked against each other, since the weights
    // at whole distances add up to 1: for the B-spline 2/3 + 2 x 1/6, for the bell 0.75 + 2 x
    // 0.125, for Mitchell 16/18 + 2 x 1/18.
    struct Case {
        FilterKernel kernel;
        DOUBLE x, expected;
    } cases[] = {
        {BoxKernel, 0.0, 1.0},
        {BoxKernel, 0.5, 1.0},
        {BoxKernel, -0.5, 0.0},
        {BoxKernel, 0.51, 0.0},
        {TriangleKernel, -0.25, 0.75},
        {TriangleKernel, 1.0, 0.0},
        {BellKernel, 0.0, 0.75},
        {BellKernel, 1.0, 0.125},
        {BellKernel, -1.5, 0.0},
        {BSplineKernel, 0.0, 2.0 / 3.0},
        {BSplineKernel, 1.0, 1.0 / 6.0},
        {BSplineKernel, -2.0, 0.0},
        {HermiteKernel, 0.5, 0.5},
        {HermiteKernel, -1.0, 0.0},
        {Lanczos3Kernel, 0.0, 1.0},
        {Lanczos3Kernel, 1.5, sin(M_PI * 1.5) / (M_PI * 1.5) * sin(M_PI * 0.5) / (M_PI * 0.5)},
        {Lanczos3Kernel, -3.0, 0.0},
        {MitchellKernel, 0.0, 16.0 / 18.0},
        {MitchellKernel, 1.0, 1.0 / 18.0},
        {MitchellKernel, -2.0, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.kernel(c.x), c.expected, 1e-12) << c.x;
    // At whole distances Lanczos3 is only rounding noise, far below one weight step.
    for (DOUBLE x : {1.0, 2.0, -1.0, -2.0})
        EXPECT_LT(fabs(Lanczos3Kernel(x)) * 16384, 1e-9) << x;

    // Indexed by filter number, so the order must follow the FILTER_ constants from 0 to
    // FILTER_MITCHELL.
    const DOUBLE supports[] = {0.5, 1.0, 1.5, 2.0, 1.0, 3.0, 2.0};
    for (ULONG f = 0; f <= FILTER_MITCHELL; f++) {
        FilterKernel kernel = nullptr;
        DOUBLE support = 0;
        ASSERT_EQ(GetFilterKernel(f, &kernel, &support), 1);
        EXPECT_EQ(support, supports[f]) << f;
        // Just beyond its support a kernel must be zero; otherwise a tap window cut at the support
        // would lose weight.
        EXPECT_EQ(kernel(support + 1e-9), 0.0) << f;
    }
    FilterKernel kernel = nullptr;
    DOUBLE support = 0;
    EXPECT_EQ(GetFilterKernel(7, &kernel, &support), 0);
    // As an unsigned number -1 is the largest value, so the range check has to refuse it just like
    // 7, the first number past the last filter.
    EXPECT_EQ(GetFilterKernel((ULONG)-1, &kernel, &support), 0);
}

// ---- Contributor lists ---------------------------------------------------------------------

TEST_F(Resample, ContributorListsOfTheDefiningCases)
{
    // Output i is centred on source position i / scale. Taps outside the source are reflected, and
    // the two ends differ: -1 becomes 1, skipping the edge pixel, while 2 in a source of two
    // pixels becomes 1, the edge pixel itself. That is why output 3 of the triangle case has pixel
    // 1 twice. In the halving case tap 2i - 1 lies at kernel distance 0.5 and counts, while tap 2i
    // + 1 lies at -0.5 and gets 0, because the box is half open.
    struct Case {
        const char *name;
        LONG srcLen, dstLen;
        ULONG filter;
        std::vector<Taps> expected;
    } cases[] = {
        {"same size, box: one full tap each", 3, 3, FILTER_BOX,
            {{{0, 16384}}, {{1, 16384}}, {{2, 16384}}}},
        {"2 -> 4, triangle: centres 0, 0.5, 1, 1.5", 2, 4, FILTER_TRIANGLE,
            {{{1, 0}, {0, 16384}, {1, 0}}, {{0, 8192}, {1, 8192}}, {{0, 0}, {1, 16384}, {1, 0}},
                {{1, 8192}, {1, 8192}}}},
        {"halving, box: taps 2i-1, 2i, 2i+1", 8, 4, FILTER_BOX,
            {{{1, 8192}, {0, 8192}, {1, 0}}, {{1, 8192}, {2, 8192}, {3, 0}},
                {{3, 8192}, {4, 8192}, {5, 0}}, {{5, 8192}, {6, 8192}, {7, 0}}}},
    };
    for (const Case &c : cases) {
        struct ContributorList *lists = normalisedLists(c.srcLen, c.dstLen, c.filter);
        ASSERT_NE(lists, nullptr) << c.name;
        EXPECT_EQ(lists[0].listCount, c.dstLen) << c.name;
        for (LONG i = 0; i < c.dstLen; i++) {
            EXPECT_EQ(tapsOf(lists[i]), c.expected[i])
                << c.name << ", output " << i << ": " << describeTaps(tapsOf(lists[i]));
            EXPECT_EQ((IPTR)lists[i].entries % 16, 0u);
        }
        FreeContributors(lists);
    }

    // Same size with Lanczos3: seven taps, only the centre weighs anything.
    struct ContributorList *lists = normalisedLists(20, 20, FILTER_LANCZOS3);
    ASSERT_NE(lists, nullptr);
    // At scale 1 the support of 3 covers the taps i - 3 to i + 3, so index 3 is the centre. The
    // others lie at whole distances, where the kernel is practically zero and rounds to weight 0.
    // This also holds at both ends, where some of the taps are reflected.
    for (LONG i = 0; i < 20; i++) {
        ASSERT_EQ(lists[i].count, 7) << i;
        for (LONG t = 0; t < 7; t++)
            EXPECT_EQ(lists[i].entries[t].weight, t == 3 ? 16384 : 0) << i << " " << t;
    }
    FreeContributors(lists);
}

TEST_F(Resample, EveryListStaysInsideTheSourceAndSumsToOne)
{
    // Shrinking (also to 1 - 3 outputs from far larger sources, where one reflection is not
    // enough), same size and enlarging, for every filter.
    struct Size {
        // For 100 -> 1 the scale is 0.01, which widens the Lanczos3 support from 3 to 300 source
        // pixels on each side. A tap at -300 reflected once lands near 300, still outside the 100
        // pixels, so the reflection has to go on until the index is inside.
        LONG srcLen, dstLen;
    } sizes[] = {{1, 1}, {1, 5}, {2, 1}, {3, 1}, {7, 2}, {100, 1}, {100, 3}, {1000, 2}, {37, 37},
        {5, 123}, {6000, 1600}, {4000, 1067}, {2, 3000}};
    for (ULONG filter : kFilters)
        for (const Size &s : sizes) {
            struct ContributorList *lists = normalisedLists(s.srcLen, s.dstLen, filter);
            ASSERT_NE(lists, nullptr);
            for (LONG i = 0; i < s.dstLen; i++) {
                LONG sum = 0;
                ASSERT_GE(lists[i].count, 1);
                for (LONG t = 0; t < lists[i].count; t++) {
                    ASSERT_GE(lists[i].entries[t].pixel, 0);
                    ASSERT_LT(lists[i].entries[t].pixel, s.srcLen);
                    sum += lists[i].entries[t].weight;
                }
                // The sum must be exact, not merely close: white under a full sum gives 255 x
                // 16384 >> 14 = 255, but with a sum of 16383 the shift would already yield 254.
                ASSERT_EQ(sum, 16384) << filter << " " << s.srcLen << "->" << s.dstLen << " " << i;
            }
            EXPECT_EQ(ContributorsFitVector(lists, s.dstLen), 1);
            FreeContributors(lists);
        }
}

TEST_F(Resample, ContributorsRefuseWhatCannotBeBuilt)
{
    // No source pixels, no outputs and no kernel are each refused on their own, with the remaining
    // arguments valid.
    EXPECT_EQ(BuildContributors(0, 4, BoxKernel, 0.5f, 1.0f), nullptr);
    EXPECT_EQ(BuildContributors(4, 0, BoxKernel, 0.5f, 1.0f), nullptr);
    EXPECT_EQ(BuildContributors(4, 4, nullptr, 0.5f, 1.0f), nullptr);
    FreeContributors(nullptr);
    DeleteMemoryPool(); // no pool: the entries cannot be had, nothing is left behind (asan)
    EXPECT_EQ(BuildContributors(8, 4, BoxKernel, 0.5f, 0.5f), nullptr);
    InitMemoryPool();
}

TEST_F(Resample, NormalisationAddsTheDifferenceToTheFirstLargestUnsignedWeight)
{
    // The correction is 16384 minus the sum, and it goes to a single tap. In the first case 100 +
    // 16000 + 280 = 16380, so 16000 becomes 16004. The largest weight is found by unsigned
    // comparison, in which negative weights rank above positive ones: of -50, -10, 8000 and 8440
    // the -10 wins and becomes -6. With all weights zero the first tap receives the full 16384.
    struct Case {
        const char *name;
        Taps taps, expected;
    } cases[] = {
        {"short by 4", {{0, 100}, {1, 16000}, {2, 280}}, {{0, 100}, {1, 16004}, {2, 280}}},
        {"negative lobe: the tap closest to zero", {{0, -50}, {1, -10}, {2, 8000}, {3, 8440}},
            {{0, -50}, {1, -6}, {2, 8000}, {3, 8440}}},
        {"ties: the first one", {{0, 8190}, {1, 8190}}, {{0, 8194}, {1, 8190}}},
        {"over by 3", {{0, 5000}, {1, 11387}}, {{0, 5000}, {1, 11384}}},
        {"all zero", {{4, 0}, {5, 0}}, {{4, 16384}, {5, 0}}},
        {"exact", {{0, 16384}}, {{0, 16384}}},
    };
    for (const Case &c : cases) {
        struct ContributorList *lists = listsOf({c.taps});
        NormalizeContributors(lists, 1);
        EXPECT_EQ(tapsOf(lists[0]), c.expected) << c.name << ": " << describeTaps(tapsOf(lists[0]));
        FreeContributors(lists);
    }
}

// ---- Row filters ---------------------------------------------------------------------------

TEST_F(Resample, RowFiltersClampTheirSums)
{
    // Source pixels: 255, 1 and 2 in every channel byte.
    struct Case {
        // A filter sums value x weight and shifts right by 14. The cases sit on both sides of 256
        // x 16384 = 4194304: one below, the shift alone gives 255; at the limit it would give 256,
        // which a byte stores as 0, so the sum must be clamped first. Sums below zero must store 0
        // for the same reason.
        Taps taps;
        UBYTE expected;
    } cases[] = {
        {{{1, -5}}, 0},                  // -5
        {{{0, 16384}, {1, 16384}}, 255}, // 4194304
        {{{0, 16384}, {1, 16383}}, 255}, // 4194303: 255 by the shift
        {{{0, 16500}}, 255},             // beyond 255 x 16384
        {{{1, 16383}}, 0},               // 16383
        {{{1, 16384}}, 1},               // 16384
        {{{2, 16384}, {0, -16384}}, 0},  // negative
        {{{0, 8192}, {2, 8192}}, 128},   // (255 + 2) / 2, truncated
        {{}, 0},                         // no taps
    };
    std::vector<Taps> all;
    // One list per case, so a single filter call runs through them all and output pixel k belongs
    // to case k.
    for (const Case &c : cases)
        all.push_back(c.taps);
    struct ContributorList *lists = listsOf(all);
    LONG n = (LONG)all.size();

    typedef void (*Filter)(const UBYTE *, UBYTE *, LONG, LONG, const struct ContributorList *);
    struct Row {
        const char *name;
        Filter filter;
        int bytes;
        // Taken from the CPU at run time, because calling a filter whose instructions the
        // processor lacks would end the whole test program.
        bool available;
    } filters[] = {
        {"FilterRow8", FilterRow8, 1, true},
        {"FilterRow24", FilterRow24, 3, true},
        {"FilterRow32", FilterRow32, 4, true},
        {"FilterRow32Vector", FilterRow32Vector, 4, true},
        {"FilterRow32SSE41", FilterRow32SSE41, 4, (bool)__builtin_cpu_supports("sse4.1")},
        {"FilterRow32AVX2", FilterRow32AVX2, 4, (bool)__builtin_cpu_supports("avx2")},
    };
    for (const Row &row : filters) {
        if (!row.available)
            continue;
        Bytes src;
        // All bytes of a pixel hold the same value, so one expected number serves the 1, 3 and 4
        // byte filters.
        for (UBYTE v : {255, 1, 2})
            src.insert(src.end(), row.bytes, v);
        // Step 2: every second output pixel stays as it was.
        Bytes dst((size_t)n * 2 * row.bytes, 77);
        row.filter(src.data(), dst.data(), n, 2, lists);
        for (LONG k = 0; k < n; k++)
            for (int c = 0; c < row.bytes; c++) {
                EXPECT_EQ(dst[(size_t)(2 * k) * row.bytes + c], cases[k].expected)
                    << row.name << " case " << k << " byte " << c;
                EXPECT_EQ(dst[(size_t)(2 * k + 1) * row.bytes + c], 77) << row.name;
            }
    }
    FreeContributors(lists);
}

TEST_F(Resample, ChannelsOfAPixelAreFilteredApart)
{
    // Two equal halves of different pixels: (0 + 100) / 2 = 50, (10 + 20) / 2 = 15, (200 + 0) / 2
    // = 100 and 255 for the last byte. Each channel has its own result, so swapped or mixed
    // channels show up, which the uniform pixels of the clamping test cannot reveal.
    struct ContributorList *lists = listsOf({{{0, 8192}, {1, 8192}}});
    const UBYTE src32[] = {0, 10, 200, 255, 100, 20, 0, 255};
    UBYTE out[4] = {};
    FilterRow32(src32, out, 1, 1, lists);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({50, 15, 100, 255}));
    memset(out, 0, 4);
    FilterRow32Vector(src32, out, 1, 1, lists);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({50, 15, 100, 255}));
    const UBYTE src24[] = {0, 10, 200, 100, 20, 0};
    FilterRow24(src24, out, 1, 1, lists);
    EXPECT_EQ(Bytes(out, out + 3), Bytes({50, 15, 100}));
    FreeContributors(lists);
}

// ---- Column gather and scatter -------------------------------------------------------------

TEST_F(Resample, ColumnsGatherAndScatterEveryTileWidth)
{
    // Neither 5 nor 11 is a multiple of four, so code working in groups of four must handle a
    // remainder. Each width is tried at the left end and flush with the right end of the row,
    // where reading too far would pick up the next row.
    const LONG rows = 5, rowLength = 11;
    for (LONG width = 1; width <= 8; width++) {
        for (LONG x0 : {0L, 11L - width}) {
            std::vector<ULONG> image32((size_t)rows * rowLength);
            Bytes image8((size_t)rows * rowLength), image24((size_t)rows * rowLength * 3);
            for (size_t i = 0; i < image32.size(); i++) {
                // The multiples of 7 modulo 256 do not repeat within the 55 pixels, so the lowest
                // byte alone tells them apart and a wrong row or column cannot pass unnoticed. The
                // factors 3 and 5 do the same for the other two images.
                image32[i] = 0x01000000u * (UBYTE)i + 0x00030201u * (UBYTE)(i * 7);
                image8[i] = (UBYTE)(i * 3 + 1);
                for (int c = 0; c < 3; c++)
                    image24[i * 3 + c] = (UBYTE)(i * 5 + c * 70);
            }
            std::vector<ULONG> buffer32((size_t)rows * 8), wide((size_t)rows * 8);
            Bytes buffer8((size_t)rows * 8), buffer24((size_t)rows * 8 * 3);
            GatherColumns32(image32.data() + x0, buffer32.data(), rows, rowLength, width);
            GatherColumns8(image8.data() + x0, buffer8.data(), rows, rowLength, width);
            GatherColumns24(image24.data() + x0 * 3, buffer24.data(), rows, rowLength, width);
            GatherColumns24To32(image24.data() + x0 * 3, wide.data(), rows, rowLength, width);
            for (LONG k = 0; k < width; k++)
                for (LONG r = 0; r < rows; r++) {
                    // The buffer holds the tile column by column, each column being one run of
                    // `rows` pixels. With x0 = 3, column k = 2 and row r = 1 the image index is 11
                    // + 3 + 2 = 16 and the buffer index 2 x 5 + 1 = 11.
                    size_t at = (size_t)r * rowLength + x0 + k, in = (size_t)k * rows + r;
                    ASSERT_EQ(buffer32[in], image32[at]) << width << " " << k << " " << r;
                    ASSERT_EQ(buffer8[in], image8[at]);
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(buffer24[in * 3 + c], image24[at * 3 + c]);
                    // Widening puts the first byte into bits 16 to 23 and the third into the
                    // lowest bits, with the top byte zero. ScatterColumns32To24 below must undo
                    // exactly this layout.
                    ULONG word = (ULONG)image24[at * 3] << 16 | (ULONG)image24[at * 3 + 1] << 8
                        | image24[at * 3 + 2];
                    ASSERT_EQ(wide[in], word);
                }
            // Back into blank images: exactly the tile comes back, nothing else is touched.
            std::vector<ULONG> back32(image32.size(), 0xEEEEEEEE);
            Bytes back8(image8.size(), 0xEE), back24(image24.size(), 0xEE),
                narrowed(image24.size(), 0xEE);
            ScatterColumns32(buffer32.data(), back32.data() + x0, rows, rowLength, width);
            ScatterColumns8(buffer8.data(), back8.data() + x0, rows, rowLength, width);
            ScatterColumns24(buffer24.data(), back24.data() + x0 * 3, rows, rowLength, width);
            ScatterColumns32To24(wide.data(), narrowed.data() + x0 * 3, rows, rowLength, width);
            for (LONG r = 0; r < rows; r++)
                for (LONG x = 0; x < rowLength; x++) {
                    size_t at = (size_t)r * rowLength + x;
                    // The images start out filled with 0xEE, so a write beside the tile changes a
                    // pixel that this test expects untouched.
                    bool inTile = x >= x0 && x < x0 + width;
                    ASSERT_EQ(back32[at], inTile ? image32[at] : 0xEEEEEEEE);
                    ASSERT_EQ(back8[at], inTile ? image8[at] : 0xEE);
                    for (int c = 0; c < 3; c++) {
                        ASSERT_EQ(back24[at * 3 + c], inTile ? image24[at * 3 + c] : 0xEE);
                        ASSERT_EQ(narrowed[at * 3 + c], inTile ? image24[at * 3 + c] : 0xEE);
                    }
                }
        }
    }
}

// ---- ResampleImage -------------------------------------------------------------------------

const ULONG kFormats[]
    = {PIXFMT_RGB24, PIXFMT_RGBA32, PIXFMT_ARGB32, PIXFMT_RAW8, PIXFMT_GREY8, PIXFMT_ALPHA8};

TEST_F(Resample, SameSizeWithBoxOrLanczos3IsUnchanged)
{
    for (ULONG format : kFormats)
        for (ULONG filter : {FILTER_BOX, FILTER_LANCZOS3})
            for (Vector level : {Vector::Off, Vector::Best}) {
                VectorLevel vector(level);
                struct Image *src = randomImage(37, 23, format, 7 + format);
                struct Image *out = ResampleImage(src, 37, 23, filter);
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(out->format, format);
                EXPECT_EQ(bytesOf(out), bytesOf(src)) << format << " " << filter;
                FreeImage(out);
                FreeImage(src);
            }
}

TEST_F(Resample, RowsOfTheDefiningCases)
{
    // In the halving case output 1 is (21 + 30) / 2 = 25.5, stored as 25, and output 0 is (21 +
    // 10) / 2 = 15.5, stored as 15. The last source pixel, 81, appears only as a tap of weight 0
    // and so leaves no trace in the result.
    struct Case {
        const char *name;
        Bytes source;
        LONG newWidth;
        ULONG filter;
        Bytes expected;
    } cases[] = {
        // Output 1 is the truncated mean, 3 mixes source 1 with its reflection (source 1 again).
        {"2 -> 4 triangle", {10, 201}, 4, FILTER_TRIANGLE, {10, 105, 201, 201}},
        // Output i is the truncated mean of 2i - 1 and 2i; output 0 that of 1 and 0.
        {"halving box", {10, 21, 30, 41, 50, 61, 70, 81}, 4, FILTER_BOX, {15, 25, 45, 65}},
    };
    for (const Case &c : cases)
        for (ULONG format : {PIXFMT_GREY8, PIXFMT_RGB24, PIXFMT_ARGB32})
            for (Vector level : {Vector::Off, Vector::Best}) {
                VectorLevel vector(level);
                LONG bpp = (LONG)GetFormatBytesPerPixel(format);
                Bytes row, expected;
                // Each value is repeated for every byte of the pixel, so the same expected row
                // holds for grey, RGB and ARGB.
                for (UBYTE v : c.source)
                    row.insert(row.end(), bpp, v);
                for (UBYTE v : c.expected)
                    expected.insert(expected.end(), bpp, v);
                // The same row twice: the vertical pass at scale 1 must keep it.
                Bytes two = row;
                two.insert(two.end(), row.begin(), row.end());
                struct Image *src = imageOf((LONG)c.source.size(), 2, format, two);
                struct Image *out = ResampleImage(src, c.newWidth, 2, c.filter);
                ASSERT_NE(out, nullptr);
                Bytes got = bytesOf(out);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + expected.size()), expected)
                    << c.name << " format " << format << ": " << describe(got);
                EXPECT_EQ(Bytes(got.begin() + expected.size(), got.end()), expected) << c.name;
                FreeImage(out);
                FreeImage(src);
            }
}

TEST_F(Resample, RefusesFormatsFiltersAndSizes)
{
    struct Image *rgb = randomImage(8, 8, PIXFMT_RGB24, 1);
    EXPECT_EQ(ResampleImage(rgb, 4, 4, 7), nullptr);
    EXPECT_EQ(ResampleImage(rgb, 4, 4, (ULONG)-1), nullptr);
    EXPECT_EQ(ResampleImage(rgb, 0, 4, FILTER_BOX), nullptr);
    EXPECT_EQ(ResampleImage(rgb, 4, -1, FILTER_BOX), nullptr);
    EXPECT_EQ(ResampleImage(nullptr, 4, 4, FILTER_BOX), nullptr);
    for (ULONG format :
        {(ULONG)PIXFMT_RGB565, (ULONG)PIXFMT_ARGB4444, (ULONG)PIXFMT_YUV422, (ULONG)5}) {
        struct Image *two = randomImage(8, 8, format, 2);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(ResampleImage(two, 4, 4, FILTER_LANCZOS3), nullptr) << format;
        FreeImage(two);
    }
    // The core refuses a destination of another format.
    struct Image *grey = NewImage(4, 4, PIXFMT_GREY8, 0);
    // ResampleCore reports a refusal by returning 1, whereas ResampleImage returns null. Kernel,
    // support and both images are usable here, so the format mismatch is what it objects to.
    EXPECT_EQ(ResampleCore(grey, rgb, BoxKernel, 0.5), 1);
    FreeImage(grey);
    FreeImage(rgb);
}

// Works because every contributor list sums to exactly 16384: a constant v comes out of each pass
// as v x 16384 >> 14 = v, whatever the kernel and even with negative lobes. A list off by one
// would darken or shift the colour.
TEST_F(Resample, FlatImagesStayFlatUnderEveryFilter)
{
    struct Size {
        LONG w, h, nw, nh;
    } sizes[] = {{40, 30, 13, 7}, {13, 9, 40, 31}, {5, 60, 61, 4}, {1, 1, 9, 9}, {50, 50, 1, 1},
        {64, 48, 64, 48}, {7, 300, 3, 2}};
    for (ULONG format : kFormats)
        for (ULONG filter : kFilters)
            for (const Size &s : sizes)
                for (Vector level : {Vector::Off, Vector::Best}) {
                    VectorLevel vector(level);
                    Bytes pixel(GetFormatBytesPerPixel(format));
                    for (size_t c = 0; c < pixel.size(); c++)
                        pixel[c] = (UBYTE)(37 + 70 * c + format);
                    struct Image *src = flatImage(s.w, s.h, format, pixel);
                    struct Image *out = ResampleImage(src, s.nw, s.nh, filter);
                    ASSERT_NE(out, nullptr);
                    struct Image *flat = flatImage(s.nw, s.nh, format, pixel);
                    EXPECT_EQ(bytesOf(out), bytesOf(flat))
                        << "format " << format << " filter " << filter << " " << s.w << "x" << s.h
                        << "->" << s.nw << "x" << s.nh;
                    FreeImage(flat);
                    FreeImage(out);
                    FreeImage(src);
                }
}

TEST_F(Resample, OvershootIsClampedInBothPasses)
{
    // A hard edge between 0 and 255, enlarged: the lobes overshoot beyond both ends. Sums below 0
    // must store 0 (not wrap to bright) and sums beyond 255 must store 255.
    for (ULONG filter : {FILTER_LANCZOS3, FILTER_MITCHELL})
        for (bool vertical : {false, true}) {
            // The same eight values lie in one row or in one column, so the enlargement happens in
            // the horizontal or in the vertical pass alone.
            LONG w = vertical ? 1 : 8, h = vertical ? 8 : 1;
            Bytes edge;
            for (int i = 0; i < 8; i++)
                edge.push_back(i < 4 ? 0 : 255);
            struct Image *src = imageOf(w, h, PIXFMT_GREY8, edge);
            struct Image *out = ResampleImage(src, vertical ? 1 : 40, vertical ? 40 : 1, filter);
            ASSERT_NE(out, nullptr);
            Bytes got = bytesOf(out);
            for (size_t i = 0; i < got.size(); i++) {
                // The scale is 5, so output i sits at source position i / 5. Outputs up to 13 lie
                // at 2.6 or less, on the dark side, and those from 23 at 4.6 or more, on the
                // bright side. Outputs 14 to 22 cross the edge and are not checked. An unclamped
                // slightly negative sum would appear as a value near 255 and break the limit of
                // 32.
                if (i < 14) {
                    EXPECT_LT(got[i], 32) << filter << " " << i << ": " << describe(got);
                }
                if (i > 22) {
                    EXPECT_GT(got[i], 223) << filter << " " << i << ": " << describe(got);
                }
            }
            FreeImage(out);
            FreeImage(src);
        }
}

TEST_F(Resample, OnePixelSourcesReadOnlyTheirOwnPixels)
{
    // Under AddressSanitizer any read beside the source fails the test; a flat result shows that
    // every tap landed on the pixel itself.
    struct Size {
        // A source one pixel wide or high leaves only index 0 in that direction, so every tap must
        // be folded back to it. The 2000 pixel cases combine this with a strong reduction in the
        // other direction, which makes the tap windows very long.
        LONG w, h, nw, nh;
    } sizes[] = {{1, 1, 1, 1}, {1, 1, 5, 3}, {1, 9, 4, 2}, {1, 9, 3, 30}, {9, 1, 2, 4},
        {9, 1, 30, 1}, {1, 2000, 1, 3}, {2000, 1, 2, 1}};
    for (ULONG format : {PIXFMT_GREY8, PIXFMT_RGB24, PIXFMT_ARGB32})
        for (ULONG filter : kFilters)
            for (const Size &s : sizes)
                for (Vector level : {Vector::Off, Vector::Best}) {
                    VectorLevel vector(level);
                    Bytes pixel(GetFormatBytesPerPixel(format), 99);
                    struct Image *src = flatImage(s.w, s.h, format, pixel);
                    struct Image *out = ResampleImage(src, s.nw, s.nh, filter);
                    ASSERT_NE(out, nullptr);
                    EXPECT_EQ(bytesOf(out), Bytes(imageBytes(out), 99))
                        << filter << " " << s.w << "x" << s.h << "->" << s.nw << "x" << s.nh;
                    FreeImage(out);
                    FreeImage(src);
                }
}

// ---- ResampleIntoCanvas --------------------------------------------------------------------

TEST_F(Resample, CanvasPlacesTheSourceOnTheFill)
{
    // A 2 x 2 ARGB32 source on a 4 x 3 canvas at (1, 1): the rest keeps the fill, the part
    // beyond the right edge is dropped.
    Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Image *src = imageOf(2, 2, PIXFMT_ARGB32, source);
    // The offset is x = 3, y = 1, so only the left column of the source lands on the canvas. The
    // source is not enlarged to 4 x 3; it keeps its size.
    struct Image *canvas = ResampleIntoCanvas(src, 4, 3, 200, 100, 50, 255, 3, 1, 0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, 4);
    EXPECT_EQ(canvas->height, 3);
    // The fill is passed as red, green, blue, alpha, but ARGB32 stores alpha first, so 200, 100,
    // 50, 255 becomes these bytes.
    const Bytes fill = {255, 200, 100, 50};
    for (LONG y = 0; y < 3; y++)
        for (LONG x = 0; x < 4; x++) {
            Bytes got(canvas->data + (y * 4 + x) * 4, canvas->data + (y * 4 + x) * 4 + 4);
            Bytes expected = fill;
            // A source row is 8 bytes, two pixels of four. At y = 1 the expected pixel is bytes 1
            // to 4, at y = 2 bytes 9 to 12.
            if (x == 3 && y >= 1)
                expected = Bytes(source.begin() + (y - 1) * 8, source.begin() + (y - 1) * 8 + 4);
            EXPECT_EQ(got, expected) << x << "," << y;
        }
    FreeImage(canvas);

    // With the edge flag every pixel repeats the nearest edge of the placed picture.
    canvas = ResampleIntoCanvas(src, 4, 3, 0, 0, 0, 0, 1, 1, 1);
    ASSERT_NE(canvas, nullptr);
    for (LONG y = 0; y < 3; y++)
        for (LONG x = 0; x < 4; x++) {
            // Undoes the offset of 1 and limits the result to the source. Canvas pixel (3, 0)
            // gives px = 1, py = 0 and thus bytes 5 to 8. py needs no upper limit, since y - 1 is
            // at most 1 here.
            LONG px = x - 1 < 0 ? 0 : x - 1 > 1 ? 1 : x - 1, py = y - 1 < 0 ? 0 : y - 1;
            Bytes got(canvas->data + (y * 4 + x) * 4, canvas->data + (y * 4 + x) * 4 + 4);
            EXPECT_EQ(got,
                Bytes(source.begin() + (py * 2 + px) * 4, source.begin() + (py * 2 + px) * 4 + 4))
                << x << "," << y;
        }
    FreeImage(canvas);

    // Negative offsets clip on the left and top.
    canvas = ResampleIntoCanvas(src, 2, 2, 0, 0, 0, 255, -1, -1, 0);
    ASSERT_NE(canvas, nullptr);
    // With offset -1, -1 the first canvas pixel shows source pixel (1, 1), the last four bytes.
    // The other three lie beyond the source and keep the opaque black fill.
    EXPECT_EQ(Bytes(canvas->data, canvas->data + 4), Bytes({13, 14, 15, 16}));
    EXPECT_EQ(Bytes(canvas->data + 4, canvas->data + 16),
        Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}));
    FreeImage(canvas);
    FreeImage(src);
}

TEST_F(Resample, CanvasShrinksWithLanczos3AndRefusesOtherFormats)
{
    struct Image *src = randomImage(40, 30, PIXFMT_ARGB32, 5);
    // The requested width of 20 is below the source's 40, so the picture is resampled to 20 x 40.
    // The canvas is still expected to be 40 wide, with the picture in its left half.
    struct Image *canvas = ResampleIntoCanvas(src, 20, 40, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, 40);
    EXPECT_EQ(canvas->height, 40);
    struct Image *scaled = ResampleImage(src, 20, 40, FILTER_LANCZOS3);
    // Canvas rows are 40 x 4 = 160 bytes and rows of the scaled picture 20 x 4 = 80, hence the
    // different steps; only the left 80 bytes of each canvas row are compared.
    for (LONG y = 0; y < 40; y++)
        EXPECT_EQ(Bytes(canvas->data + y * 160, canvas->data + y * 160 + 80),
            Bytes(scaled->data + y * 80, scaled->data + y * 80 + 80))
            << y;
    FreeImage(scaled);
    FreeImage(canvas);
    FreeImage(src);

    struct Image *grey = randomImage(4, 4, PIXFMT_GREY8, 6);
    canvas = ResampleIntoCanvas(grey, 8, 8, 9, 9, 9, 255, 2, 2, 0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->data[0], 9);
    // The grey canvas has one byte per pixel and rows of 8, so offset (2, 2) puts the first source
    // pixel at 2 x 8 + 2 = 18.
    EXPECT_EQ(canvas->data[2 * 8 + 2], grey->data[0]);
    FreeImage(canvas);
    FreeImage(grey);

    struct Image *rgb = randomImage(4, 4, PIXFMT_RGB24, 7);
    // RGB24 is refused here although ResampleImage accepts it, so callers cannot assume that both
    // functions take the same formats.
    EXPECT_EQ(ResampleIntoCanvas(rgb, 2, 2, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(ResampleIntoCanvas(nullptr, 2, 2, 0, 0, 0, 0, 0, 0, 0), nullptr);
    FreeImage(rgb);
}

} // namespace
