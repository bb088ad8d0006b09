// Splitting the passes across worker processes: the bytes are the same whatever the number of
// workers, a failure in any range fails the whole run, and resamples in several tasks at once
// do not disturb each other. Band workers: every band handed over runs once, on the rows its
// slot held when it was handed over, and a slot comes back only when its band is done.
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

// The caller writes the band's number into its slot; the band function checks it is still there
// (no slot handed out again while its band runs) and takes the slot as done.
struct BandLog {
    std::vector<LONG> slotBand; // what each slot holds, written by the caller
    std::vector<std::atomic<int>> busy;
    std::vector<std::atomic<int>> seen;
    std::atomic<int> wrongBand {0};
    LONG failAt = -1;
    BandLog(LONG slots, LONG bands)
        : slotBand((size_t)slots, -1)
        , busy((size_t)slots)
        , seen((size_t)bands)
    { }
};

LONG logBand(LONG band, LONG slot, APTR data)
{
    BandLog *log = (BandLog *)data;
    std::this_thread::yield(); // let the caller run ahead, so that slots do come back late
    if (log->slotBand[(size_t)slot] != band)
        log->wrongBand++;
    log->seen[(size_t)band]++;
    log->busy[(size_t)slot].store(0);
    return band != log->failAt;
}

TEST_F(RowWorkers, BandWorkersRunEveryBandOnceOnItsOwnSlot)
{
    struct Case {
        LONG workers;
        double minWork;
        LONG slots; // 1: the caller runs each band itself
    } cases[] = {{1, 1.0, 1}, {2, 1.0, 2}, {3, 1.0, 4}, {5, 1.0, 8}, {40, 1.0, 8}, {8, 1e12, 1}};
    const LONG bands = 57;
    for (const Case &c : cases)
        for (LONG failAt : {(LONG)-1, (LONG)0, bands - 1}) {
            SetRowWorkers(c.workers, c.minWork);
            BandLog log(8, bands);
            struct BandWorkers *workers = StartBandWorkers(bands, 10.0, logBand, &log);
            ASSERT_NE(workers, nullptr);
            LONG slots = BandWorkerSlots(workers);
            EXPECT_EQ(slots, c.slots) << c.workers << " workers";
            log.failAt = failAt;
            int slotStillBusy = 0;
            for (LONG band = 0; band < bands; band++) {
                LONG slot = NextBandSlot(workers);
                ASSERT_TRUE(slot >= 0 && slot < slots) << slot;
                if (log.busy[(size_t)slot].load())
                    slotStillBusy++;
                log.busy[(size_t)slot].store(1);
                log.slotBand[(size_t)slot] = band;
                HandOverBand(workers, slot, band);
            }
            EXPECT_EQ(FinishBandWorkers(workers), failAt < 0 ? 1 : 0) << "fail at " << failAt;
            EXPECT_EQ(slotStillBusy, 0) << c.workers << " workers";
            EXPECT_EQ(log.wrongBand.load(), 0) << c.workers << " workers";
            for (LONG b = 0; b < bands; b++)
                EXPECT_EQ(log.seen[(size_t)b].load(), 1) << "band " << b;
        }
}

TEST_F(RowWorkers, BandWorkersEndAlsoWhenNoBandIsHandedOver)
{
    SetRowWorkers(4, 1.0);
    BandLog log(8, 1);
    struct BandWorkers *workers = StartBandWorkers(100, 10.0, logBand, &log);
    ASSERT_NE(workers, nullptr);
    EXPECT_EQ(BandWorkerSlots(workers), 6);
    EXPECT_EQ(FinishBandWorkers(workers), 1);
    EXPECT_EQ(log.seen[0].load(), 0);
    EXPECT_EQ(FinishBandWorkers(nullptr), 0);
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
