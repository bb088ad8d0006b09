// Splitting the passes across worker processes: the bytes are the same whatever the number of
// workers, a failure in any range fails the whole run, and resamples in several tasks at once
// do not disturb each other.
#include <atomic>
#include <thread>

#include "tests/imagelib/imagefixtures.h"

namespace {

class RowWorkers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMemoryPool();
        BuildClipTable();
        DetectAltiVec();
    }
    void TearDown() override { SetRowWorkers(0, 2.0e6); }
};

Bytes resampled(const struct Image *src, LONG nw, LONG nh, ULONG filter)
{
    struct Image *out = ResampleImage(src, nw, nh, filter);
    if (!out)
        return Bytes();
    Bytes bytes = bytesOf(out);
    FreeImage(out);
    return bytes;
}

TEST_F(RowWorkers, BytesDoNotDependOnTheWorkerCount)
{
    struct Case {
        LONG w, h, nw, nh;
    } cases[] = {{301, 203, 97, 61}, {41, 37, 173, 151}, {9, 300, 30, 13}};
    for (ULONG format : {PIXFMT_ARGB32, PIXFMT_RGB24, PIXFMT_GREY8})
        for (const Case &c : cases)
            for (Vector level : {Vector::Off, Vector::Best}) {
                VectorLevel vector(level);
                struct Image *src = randomImage(c.w, c.h, format, 11 + format);
                SetRowWorkers(1, 1e18);
                Bytes single = resampled(src, c.nw, c.nh, FILTER_LANCZOS3);
                ASSERT_FALSE(single.empty());
                // Any work at all is worth a range here, so every count really splits.
                for (LONG workers : {2, 3, 5, 8, 16, 40}) {
                    SetRowWorkers(workers, 1.0);
                    EXPECT_EQ(resampled(src, c.nw, c.nh, FILTER_LANCZOS3), single)
                        << workers << " workers, format " << format << " " << c.w << "x" << c.h
                        << "->" << c.nw << "x" << c.nh;
                }
                FreeImage(src);
            }
}

struct Count {
    std::atomic<LONG> items {0};
    std::atomic<LONG> calls {0};
    LONG failAt = -1; // the range holding this item reports failure
    std::vector<std::atomic<int>> seen;
    explicit Count(LONG n)
        : seen((size_t)n)
    { }
};

LONG countRange(LONG first, LONG last, APTR data)
{
    Count *count = (Count *)data;
    count->calls++;
    for (LONG i = first; i < last; i++) {
        count->seen[(size_t)i]++;
        count->items++;
    }
    return !(count->failAt >= first && count->failAt < last);
}

TEST_F(RowWorkers, EveryItemRunsOnceAndFailuresAreReported)
{
    struct Case {
        LONG items, workers;
        double cost, minWork;
        LONG expectedCalls;
    } cases[] = {
        {100, 4, 1.0, 1.0, 4},
        {3, 8, 1.0, 1.0, 3},      // never more ranges than items
        {100, 4, 1.0, 50.0, 2},   // only as many ranges as the work is worth
        {100, 4, 1.0, 1000.0, 1}, // small work stays in the caller
        {1, 16, 1e9, 1.0, 1},
        {0, 4, 1.0, 1.0, 0},
    };
    for (const Case &c : cases) {
        SetRowWorkers(c.workers, c.minWork);
        for (LONG failAt : {(LONG)-1, (LONG)0, c.items - 1}) {
            if (failAt >= c.items)
                continue;
            Count count(c.items);
            count.failAt = failAt;
            LONG ok = RunRowRanges(c.items, c.cost, countRange, &count);
            EXPECT_EQ(ok, failAt < 0 ? 1 : 0) << c.items << " items, fail at " << failAt;
            EXPECT_EQ(count.items.load(), c.items);
            EXPECT_EQ(count.calls.load(), c.expectedCalls) << c.items << " items";
            for (LONG i = 0; i < c.items; i++)
                EXPECT_EQ(count.seen[(size_t)i].load(), 1) << i;
        }
    }
}

TEST_F(RowWorkers, SeveralTasksResampleAtOnce)
{
    SetRowWorkers(3, 1.0);
    struct Image *src = randomImage(160, 120, PIXFMT_ARGB32, 3);
    Bytes expected = resampled(src, 53, 41, FILTER_MITCHELL);
    std::atomic<int> mismatches {0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; t++)
        tasks.emplace_back([&] {
            for (int i = 0; i < 5; i++)
                if (resampled(src, 53, 41, FILTER_MITCHELL) != expected)
                    mismatches++;
        });
    for (std::thread &t : tasks)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    FreeImage(src);
}

} // namespace
