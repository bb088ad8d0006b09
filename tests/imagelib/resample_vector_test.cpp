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

// Lists of random runs of adjacent pixels (anywhere, also against both ends) and, now and then,
// scattered taps; weights over the whole signed 16-bit range.
struct ContributorList *randomLists(std::mt19937 &random, LONG count, LONG srcLen, LONG most)
{
    struct ContributorList *lists
        = (struct ContributorList *)calloc(count, sizeof(struct ContributorList));
    lists[0].listCount = count;
    for (LONG k = 0; k < count; k++) {
        LONG n = 1 + (LONG)(random() % most);
        if (n > srcLen)
            n = srcLen;
        bool run = random() % 8 != 0;
        LONG first = (LONG)(random() % (srcLen - n + 1));
        if (random() % 4 == 0)
            first = random() % 2 ? 0 : srcLen - n;
        lists[k].count = n;
        lists[k].entries
            = (struct Contributor *)AllocMemoryClear(n + 1, sizeof(struct Contributor));
        for (LONG t = 0; t < n; t++) {
            lists[k].entries[t].pixel = run ? first + t : (LONG)(random() % srcLen);
            lists[k].entries[t].weight = (LONG)(random() % 65536) - 32768;
        }
    }
    return lists;
}

TEST(VectorRowFilters, PackedWindowsEqualTheScalarFilters)
{
    InitMemoryPool();
    std::mt19937 random(777);
    typedef void (*Packed)(const UBYTE *, IPTR, UBYTE *, IPTR, LONG, LONG, LONG,
        const struct ContributorList *, const struct PackedWeights *);
    struct Level {
        const char *name;
        Packed filter;
        bool available;
    } levels[] = {
        {"SSE4.1", FilterRowsPackedSSE41, (bool)__builtin_cpu_supports("sse4.1")},
        {"AVX2", FilterRowsPackedAVX2, (bool)__builtin_cpu_supports("avx2")},
    };
    LONG windows = 0, fromLists = 0; // both kinds of output must have been met
    for (int round = 0; round < 300; round++) {
        LONG bpp = round % 2 ? 3 : 4;
        LONG srcLen = 1 + (LONG)(random() % 90), count = 1 + (LONG)(random() % 40);
        LONG rows = 1 + (LONG)(random() % 6);
        LONG overread = bpp == 3 ? PACKED_OVERREAD_24 : 0;
        struct ContributorList *lists = randomLists(random, count, srcLen, 30);
        struct PackedWeights *packed = PackContributors(lists, count, srcLen, overread);
        ASSERT_NE(packed, nullptr);
        for (LONG k = 0; k < count; k++) {
            if (packed->start[k] >= 0) {
                ASSERT_LE(packed->start[k] + packed->blocks * 8 + overread, srcLen) << round;
                windows++;
            } else {
                fromLists++;
            }
        }
        // Exactly the rows' bytes, from the pool: a load past the last row is a failure (asan).
        UBYTE *src = (UBYTE *)AllocMemory((ULONG)(rows * srcLen * bpp));
        for (LONG i = 0; i < rows * srcLen * bpp; i++)
            src[i] = (UBYTE)random();
        Bytes expected((size_t)rows * count * bpp), got;
        for (LONG r = 0; r < rows; r++)
            (bpp == 4 ? FilterRow32 : FilterRow24)(
                src + r * srcLen * bpp, expected.data() + r * count * bpp, count, 1, lists);
        for (const Level &level : levels) {
            if (!level.available)
                continue;
            got.assign(expected.size(), 0);
            level.filter(src, (IPTR)srcLen * bpp, got.data(), (IPTR)count * bpp, rows, count, bpp,
                lists, packed);
            ASSERT_EQ(got, expected) << level.name << " round " << round << " bpp " << bpp;
        }
        FreeMemory(src);
        FreePackedWeights(packed);
        FreeContributors(lists);
    }
    EXPECT_GT(windows, 1000);
    EXPECT_GT(fromLists, 1000);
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

TEST_P(VectorPaths, RandomSizesEqualTheScalarPath)
{
    // Sizes drawn from 1 to 3000 in either direction (kept to a small pixel count), so that
    // sizes nobody thought of get their turn too; the seed is fixed, the failure names the case.
    ULONG filter = GetParam();
    std::mt19937 random(4242 + filter);
    auto side = [&random]() { return (LONG)(1 + random() % (random() % 4 == 0 ? 3000 : 120)); };
    for (int i = 0; i < 12; i++) {
        LONG w = side(), h = side(), nw = side(), nh = side();
        if ((QUAD)w * h > 40000 || (QUAD)nw * nh > 40000 || (QUAD)nw * h > 40000) {
            i--;
            continue;
        }
        ULONG format = i % 2 ? PIXFMT_RGB24 : PIXFMT_ARGB32;
        struct Image *src = randomImage(w, h, format, random());
        Bytes scalar;
        {
            VectorLevel off(Vector::Off);
            struct Image *out = ResampleImage(src, nw, nh, filter);
            ASSERT_NE(out, nullptr);
            scalar = bytesOf(out);
            FreeImage(out);
        }
        for (Vector level : {Vector::Sse41, Vector::Best}) {
            VectorLevel on(level);
            struct Image *out = ResampleImage(src, nw, nh, filter);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(bytesOf(out), scalar) << "filter " << filter << " format " << format << " "
                                            << w << "x" << h << "->" << nw << "x" << nh;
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

// The vertical filter over whole rows: each byte is FilterRow8's over the same taps (the column
// of that byte gathered), and the vector levels give the scalar bytes, for any tap count, the
// full signed 16-bit weight range, extreme pixels and row lengths on and off the vector steps.
TEST(VectorRowFilters, VerticalFiltersEqualFilterRow8OverEachColumn)
{
    InitMemoryPool();
    std::mt19937 random(20261230);
    const LONG rows = 40;
    const IPTR stride = 200;
    Bytes ring((size_t)rows * stride);
    struct Level {
        const char *name;
        void (*filter)(const UBYTE *, IPTR, const struct ContributorList *, UBYTE *, IPTR);
        bool available;
    } levels[] = {
        {"scalar", FilterRowsVertical, true},
        {"SSE4.1", FilterRowsVerticalSSE41, (bool)__builtin_cpu_supports("sse4.1")},
        {"AVX2", FilterRowsVerticalAVX2, (bool)__builtin_cpu_supports("avx2")},
    };
    for (int round = 0; round < 300; round++) {
        // Every third round holds only 0 and 255, where the sums run furthest either way.
        for (UBYTE &b : ring)
            b = round % 3 == 0 ? (random() & 1 ? 255 : 0) : (UBYTE)random();
        struct ContributorList list = {};
        LONG count = (LONG)(random() % 42);
        std::vector<struct Contributor> taps((size_t)count + 1);
        list.count = count;
        list.listCount = 1;
        list.entries = taps.data();
        for (LONG t = 0; t < count; t++) {
            taps[(size_t)t].pixel = (LONG)(random() % rows);
            taps[(size_t)t].weight = (LONG)(random() % 65536) - 32768;
        }
        IPTR bytes = (IPTR)(random() % (stride + 1));
        Bytes expected(bytes), column((size_t)rows);
        for (IPTR x = 0; x < bytes; x++) {
            for (LONG r = 0; r < rows; r++)
                column[(size_t)r] = ring[(size_t)r * stride + x];
            FilterRow8(column.data(), &expected[x], 1, 1, &list);
        }
        for (const Level &level : levels) {
            if (!level.available)
                continue;
            Bytes got(bytes + 1, 0xA5);
            level.filter(ring.data(), stride, &list, got.data(), bytes);
            EXPECT_EQ(got[bytes], 0xA5) << level.name << ": wrote past the row";
            got.resize(bytes);
            EXPECT_EQ(got, expected)
                << level.name << ", " << count << " taps, " << bytes << " bytes, round " << round;
        }
    }
}
