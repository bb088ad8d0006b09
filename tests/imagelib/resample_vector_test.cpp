// The vector paths give exactly the scalar path's bytes: the row filters on random lists (any
// taps, weights and pixels), and ResampleImage on random images for every filter, sampled sizes
// from 1 to a few thousand pixels, shrinking and enlarging, with the vector unit off, at SSE4.1
// and at the best level the processor has.
#include <string>

#include "tests/imagelib/imagefixtures.h"

namespace {

class VectorPaths : public ::testing::TestWithParam<ULONG> {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
        SetRowWorkers(1, 1e18);
    }
    void TearDown() override { SetRowWorkers(0, 2.0e6); }
};

typedef void (*Filter)(const UBYTE *, UBYTE *, LONG, LONG, const struct ContributorList *);

TEST(VectorRowFilters, EqualTheScalarFilterOnRandomLists)
{
    InitMemoryPool();
    std::mt19937 random(20240607);
    const LONG srcLen = 300, lists = 64;
    Bytes src((size_t)srcLen * 4);
    for (UBYTE &b : src)
        b = (UBYTE)random();
    struct Level {
        const char *name;
        Filter filter;
        bool available;
    } levels[] = {
        {"SSE4.1", FilterRow32SSE41, (bool)__builtin_cpu_supports("sse4.1")},
        {"AVX2", FilterRow32AVX2, (bool)__builtin_cpu_supports("avx2")},
    };
    for (int round = 0; round < 200; round++) {
        struct ContributorList *array
            = (struct ContributorList *)calloc(lists, sizeof(struct ContributorList));
        array[0].listCount = lists;
        for (LONG i = 0; i < lists; i++) {
            // Any count (odd, even, below and above a whole step of 2 or 4), scattered pixels and
            // the full signed 16-bit weight range, beyond what the kernels make.
            LONG count = (LONG)(random() % 41);
            array[i].count = count;
            array[i].entries
                = (struct Contributor *)AllocMemoryClear(count + 1, sizeof(struct Contributor));
            for (LONG t = 0; t < count; t++) {
                array[i].entries[t].pixel = (LONG)(random() % srcLen);
                array[i].entries[t].weight = (LONG)(random() % 65536) - 32768;
            }
        }
        LONG step = 1 + (LONG)(random() % 3);
        Bytes expected((size_t)lists * step * 4, 0), got;
        FilterRow32(src.data(), expected.data(), lists, step, array);
        for (const Level &level : levels) {
            if (!level.available)
                continue;
            got.assign(expected.size(), 0);
            level.filter(src.data(), got.data(), lists, step, array);
            ASSERT_EQ(got, expected) << level.name << " round " << round;
        }
        FreeContributors(array);
    }
}

struct Case {
    LONG w, h, nw, nh;
};

// Sampled sizes: long thin images reach a few thousand pixels in either direction cheaply;
// the rest shrink, enlarge, mix both, and sit at tile and vector-step edges.
const Case kCases[] = {
    {2999, 3, 800, 5},
    {3, 2999, 5, 700},
    {2999, 2, 3001, 3},
    {1, 1000, 3, 17},
    {1000, 1, 17, 3},
    {1, 1, 2000, 2},
    {1, 1, 1, 1},
    {2, 2, 1, 1},
    {17, 9, 2047, 4},
    {9, 17, 4, 1500},
    {200, 150, 63, 47},
    {63, 47, 200, 150},
    {16, 9, 7, 17},
    {8, 8, 8, 8},
    {9, 15, 16, 31},
    {120, 90, 33, 25},
    {600, 40, 600, 41},
    {331, 7, 3, 2},
};

TEST_P(VectorPaths, ResampleEqualsTheScalarPathByteForByte)
{
    ULONG filter = GetParam();
    unsigned seed = 1000 * filter;
    for (const Case &c : kCases)
        for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGBA32, PIXFMT_RGB24, PIXFMT_GREY8}) {
            struct Image *src = randomImage(c.w, c.h, format, ++seed);
            ASSERT_NE(src, nullptr);
            Bytes scalar;
            {
                VectorLevel off(Vector::Off);
                ASSERT_EQ(HasAltiVec(), 0u);
                struct Image *out = ResampleImage(src, c.nw, c.nh, filter);
                ASSERT_NE(out, nullptr);
                scalar = bytesOf(out);
                FreeImage(out);
            }
            for (Vector level : {Vector::Sse41, Vector::Best}) {
                VectorLevel on(level);
                struct Image *out = ResampleImage(src, c.nw, c.nh, filter);
                ASSERT_NE(out, nullptr);
                ASSERT_EQ(bytesOf(out), scalar)
                    << "filter " << filter << " format " << format << " " << c.w << "x" << c.h
                    << "->" << c.nw << "x" << c.nh << (level == Vector::Best ? " best" : " sse4.1");
                FreeImage(out);
            }
            FreeImage(src);
        }
}

std::string filterName(const ::testing::TestParamInfo<ULONG> &info)
{
    static const char *const names[]
        = {"Box", "Triangle", "Bell", "BSpline", "Hermite", "Lanczos3", "Mitchell"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, VectorPaths,
    ::testing::Values(FILTER_BOX, FILTER_TRIANGLE, FILTER_BELL, FILTER_BSPLINE, FILTER_HERMITE,
        FILTER_LANCZOS3, FILTER_MITCHELL),
    filterName);

} // namespace
