// Splitting the resampler's work across worker processes. The workers are one small pool that
// lives as long as the program: started when a pass first wants them, at priority -1 (below the
// GUI task, so a large upload never makes the interface stutter), and then kept waiting for jobs
// instead of being started and ended for every photo. A job never waits for another job, so
// callers in several tasks may share the pool without waiting on each other's work.
//
// Row ranges: each range is a contiguous run of a pass's items (source rows, or tiles of
// columns); the calling task does the first range itself and the pool the rest. Each item's
// bytes are computed alone and written to memory no other range writes, so the result never
// depends on the split.
//
// Band workers serve a pass whose rows the caller makes itself (a JPEG decode): the caller hands
// each band it has filled to the pool and goes on with the next while a worker filters it; the
// band's slot comes back once its function is done.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <unistd.h>

#include "imagelib/resampling.h"
#include "platform/dos/dos.h"

namespace {

const LONG kMostWorkers = 16;

// Set while no pass runs (tests, benchmarks); read by every pass.
std::atomic<LONG> g_workers {0};
std::atomic<double> g_minWork {2.0e6};

LONG workersWanted()
{
    LONG workers = g_workers.load();
    if (workers > 0)
        return workers < kMostWorkers ? workers : kMostWorkers;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 1)
        online = 1;
    return online < kMostWorkers ? (LONG)online : kMostWorkers;
}

// How many ranges a pass of items x costPerItem is split into: at most one per worker, each with
// at least the minimum work; 1 when it is not split.
LONG rangesFor(LONG items, double costPerItem)
{
    LONG parts = workersWanted();
    double work = (double)items * costPerItem;
    double minWork = g_minWork.load();
    if (work < minWork * parts)
        parts = (LONG)(work / minWork);
    if (parts > items)
        parts = items;
    return parts < 1 ? 1 : parts;
}

// ---- The pool ----

struct Job {
    void (*run)(APTR data, LONG arg);
    APTR data;
    LONG arg;
};

struct WorkerPool {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    LONG started = 0;
};

// Never destroyed: its workers wait on it until the program ends.
WorkerPool &pool()
{
    static WorkerPool *shared = new WorkerPool();
    return *shared;
}

void poolWorkerEntry(void)
{
    WorkerPool &p = pool();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.wake.wait(hold, [&] { return !p.jobs.empty(); });
            job = p.jobs.front();
            p.jobs.pop_front();
        }
        job.run(job.data, job.arg);
    }
}

// Starts workers until the pool has wanted of them (or no process is to be had); how many there
// are, at most wanted.
LONG ensureWorkers(LONG wanted)
{
    WorkerPool &p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    while (p.started < wanted) {
        struct Process *worker = CreateNewProcTags(NP_Entry, (IPTR)poolWorkerEntry, NP_Name,
            (IPTR) "resample worker", NP_Priority, -1, TAG_DONE);
        if (!worker)
            break;
        p.started++;
    }
    return p.started < wanted ? p.started : wanted;
}

// False when the job could not be queued (no memory): the caller then runs it itself.
bool submit(void (*run)(APTR, LONG), APTR data, LONG arg)
{
    WorkerPool &p = pool();
    try {
        std::lock_guard<std::mutex> hold(p.lock);
        p.jobs.push_back(Job {run, data, arg});
    } catch (const std::bad_alloc &) {
        return false;
    }
    p.wake.notify_one();
    return true;
}

// ---- Row ranges ----

struct RangeRun {
    RowRangeFunction function;
    APTR data;
    LONG items;
    LONG parts;
    std::mutex lock;
    std::condition_variable done;
    LONG pending; // ranges handed to the pool and not finished
    bool failed = false;
};

void runRange(RangeRun *run, LONG part)
{
    LONG first = (LONG)((QUAD)run->items * part / run->parts);
    LONG last = (LONG)((QUAD)run->items * (part + 1) / run->parts);
    if (!run->function(first, last, run->data)) {
        std::lock_guard<std::mutex> hold(run->lock);
        run->failed = true;
    }
}

// The caller waits under the run's lock, so it cannot go on (and the run end) before the last
// range has let the lock go.
void rangeJob(APTR data, LONG part)
{
    RangeRun *run = (RangeRun *)data;
    runRange(run, part);
    std::lock_guard<std::mutex> hold(run->lock);
    if (--run->pending == 0)
        run->done.notify_all();
}

// ---- Band workers ----

// A few workers keep up with a decoder (filtering a band costs a fraction of decoding it); more
// would only hold more band buffers. Two slots each: one being filtered, one waiting.
const LONG kMostBandWorkers = 4;
const LONG kSlotsPerWorker = 2;

} // namespace

struct BandWorkers {
    BandFunction function;
    APTR data;
    LONG count; // workers of the pool this pass uses; 0: the caller runs each band
    LONG slots;
    LONG fresh;                                    // slots 0 .. fresh - 1 have been handed out
    LONG band[kMostBandWorkers * kSlotsPerWorker]; // the band each handed slot holds
    std::mutex lock;
    std::condition_variable back;
    LONG returned[kMostBandWorkers * kSlotsPerWorker]; // slots done, oldest first
    LONG returnedCount;
    LONG outstanding; // handed over, not yet done
    bool failed;
};

namespace {

void runBand(struct BandWorkers *workers, LONG slot)
{
    if (!workers->function(workers->band[slot], slot, workers->data)) {
        std::lock_guard<std::mutex> hold(workers->lock);
        workers->failed = true;
    }
}

void bandJob(APTR data, LONG slot)
{
    struct BandWorkers *workers = (struct BandWorkers *)data;
    runBand(workers, slot);
    std::lock_guard<std::mutex> hold(workers->lock);
    workers->returned[workers->returnedCount++] = slot;
    workers->outstanding--;
    workers->back.notify_all();
}

} // namespace

void SetRowWorkers(LONG workers, double minWorkPerRange)
{
    g_workers.store(workers > 0 ? workers : 0);
    g_minWork.store(minWorkPerRange > 0 ? minWorkPerRange : 1.0);
}

LONG RunRowRanges(LONG items, double costPerItem, RowRangeFunction function, APTR data)
{
    if (items <= 0)
        return 1;
    LONG parts = rangesFor(items, costPerItem);
    if (parts <= 1 || ensureWorkers(parts - 1) == 0)
        return function(0, items, data);

    RangeRun run;
    run.function = function;
    run.data = data;
    run.items = items;
    run.parts = parts;
    run.pending = 0;
    for (LONG p = 1; p < parts; p++) {
        {
            std::lock_guard<std::mutex> hold(run.lock);
            run.pending++;
        }
        if (!submit(rangeJob, &run, p)) {
            std::lock_guard<std::mutex> hold(run.lock);
            run.pending--;
            runRange(&run, p); // no room in the queue: the caller does that range too
        }
    }
    runRange(&run, 0);
    std::unique_lock<std::mutex> hold(run.lock);
    run.done.wait(hold, [&] { return run.pending == 0; });
    return run.failed ? 0 : 1;
}

struct BandWorkers *StartBandWorkers(
    LONG bands, double costPerBand, BandFunction function, APTR data)
{
    return StartBandWorkersUpTo(bands, costPerBand, kMostBandWorkers, function, data);
}

struct BandWorkers *StartBandWorkersUpTo(
    LONG bands, double costPerBand, LONG mostWorkers, BandFunction function, APTR data)
{
    struct BandWorkers *workers = new (std::nothrow) BandWorkers();
    if (!workers)
        return nullptr;
    workers->function = function;
    workers->data = data;
    // The caller makes the bands: the other tasks of the pass filter them.
    LONG wanted = bands > 0 ? rangesFor(bands, costPerBand) - 1 : 0;
    if (mostWorkers > kMostBandWorkers)
        mostWorkers = kMostBandWorkers;
    if (wanted > mostWorkers)
        wanted = mostWorkers;
    workers->count = wanted > 0 ? ensureWorkers(wanted) : 0;
    workers->slots = workers->count > 0 ? workers->count * kSlotsPerWorker : 1;
    return workers;
}

LONG BandWorkerSlots(const struct BandWorkers *workers)
{
    return workers->slots;
}

LONG NextBandSlot(struct BandWorkers *workers)
{
    if (workers->fresh < workers->slots)
        return workers->fresh++;
    if (workers->count == 0)
        return 0; // the caller's own slot, done as soon as it was handed over
    std::unique_lock<std::mutex> hold(workers->lock);
    workers->back.wait(hold, [&] { return workers->returnedCount > 0; });
    LONG slot = workers->returned[0];
    workers->returnedCount--;
    for (LONG i = 0; i < workers->returnedCount; i++)
        workers->returned[i] = workers->returned[i + 1];
    return slot;
}

void HandOverBand(struct BandWorkers *workers, LONG slot, LONG band)
{
    workers->band[slot] = band;
    if (workers->count > 0) {
        {
            std::lock_guard<std::mutex> hold(workers->lock);
            workers->outstanding++;
        }
        if (submit(bandJob, workers, slot))
            return;
        std::lock_guard<std::mutex> hold(workers->lock);
        workers->outstanding--;
    }
    runBand(workers, slot);
    if (workers->count > 0) {
        std::lock_guard<std::mutex> hold(workers->lock);
        workers->returned[workers->returnedCount++] = slot;
    }
}

LONG FinishBandWorkers(struct BandWorkers *workers)
{
    if (!workers)
        return 0;
    LONG ok;
    {
        // The last band's job lets the lock go before the caller can take it and end the pass.
        std::unique_lock<std::mutex> hold(workers->lock);
        workers->back.wait(hold, [&] { return workers->outstanding == 0; });
        ok = workers->failed ? 0 : 1;
    }
    delete workers;
    return ok;
}
