// Splitting one pass of the resampler across worker processes. Each range is a contiguous run of
// the pass's items (source rows, or tiles of columns); the calling task does the first range
// itself and one exec process per further range does the rest. The processes run at priority
// -1, below the GUI task, so a large upload never makes the interface stutter. They are started
// for the pass and end with it: nothing outlives a call. Each item's bytes are computed alone and
// written to memory no other range writes, so the result never depends on the split.
#include <atomic>
#include <unistd.h>

#include "imagelib/resampling.h"
#include "platform/dos/dos.h"

namespace {

const LONG kMostWorkers = 16;

// Set while no pass runs (tests, benchmarks); read by every pass.
std::atomic<LONG> g_workers {0};
std::atomic<double> g_minWork {2.0e6};

struct RangeRun {
    RowRangeFunction function;
    APTR data;
    struct Task *caller;
    ULONG doneMask;
    // Ranges not yet finished plus one for the caller's own: whoever takes it to 0 is the last.
    std::atomic<LONG> pending;
    std::atomic<LONG> failed;
};

struct Range {
    RangeRun *run;
    LONG first, last;
};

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

void runRange(const Range *range)
{
    RangeRun *run = range->run;
    if (!run->function(range->first, range->last, run->data))
        run->failed.store(1);
}

// The last range to finish (when it is not the caller's) wakes the caller. The caller's task and
// mask are read before the count drops: afterwards the caller may already have gone on.
void finishRange(RangeRun *run)
{
    struct Task *caller = run->caller;
    ULONG mask = run->doneMask;
    if (run->pending.fetch_sub(1) == 1)
        Signal(caller, mask);
}

void workerEntry(void)
{
    const Range *range = (const Range *)FindTask(nullptr)->tc_UserData;
    runRange(range);
    finishRange(range->run);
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
    LONG parts = workersWanted();
    double work = (double)items * costPerItem;
    double minWork = g_minWork.load();
    if (work < minWork * parts)
        parts = (LONG)(work / minWork);
    if (parts > items)
        parts = items;
    if (parts <= 1)
        return function(0, items, data);

    BYTE bit = AllocSignal(-1);
    if (bit < 0)
        return function(0, items, data);

    RangeRun run;
    run.function = function;
    run.data = data;
    run.caller = FindTask(nullptr);
    run.doneMask = 1u << bit;
    run.pending.store(parts);
    run.failed.store(0);
    Range ranges[kMostWorkers];
    for (LONG p = 0; p < parts; p++) {
        ranges[p].run = &run;
        ranges[p].first = (LONG)((QUAD)items * p / parts);
        ranges[p].last = (LONG)((QUAD)items * (p + 1) / parts);
    }
    for (LONG p = 1; p < parts; p++) {
        struct Process *worker = CreateNewProcTags(NP_Entry, (IPTR)workerEntry, NP_Name,
            (IPTR) "resample worker", NP_Priority, -1, NP_UserData, (IPTR)&ranges[p], TAG_DONE);
        if (!worker) {
            // No process to be had: the caller does that range too.
            runRange(&ranges[p]);
            run.pending.fetch_sub(1);
        }
    }
    runRange(&ranges[0]);
    if (run.pending.fetch_sub(1) != 1)
        Wait(run.doneMask);
    FreeSignal(bit);
    return run.failed.load() ? 0 : 1;
}
