// Splitting one pass of the resampler across worker processes. Each range is a contiguous run of
// the pass's items (source rows, or tiles of columns); the calling task does the first range
// itself and one exec process per further range does the rest. The processes run at priority
// -1, below the GUI task, so a large upload never makes the interface stutter. They are started
// for the pass and end with it: nothing outlives a call. Each item's bytes are computed alone and
// written to memory no other range writes, so the result never depends on the split.
//
// Band workers serve a pass whose rows the caller makes itself (a JPEG decode): the caller hands
// each band it has filled to a worker through the worker's process port and goes on with the
// next while the worker filters it; the band's slot comes back on a reply port of the caller's.
// Each slot belongs to one worker, so a worker that falls behind holds only its own slots and the
// others take the bands.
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

// ---- Band workers ----

// A few workers keep up with a decoder (filtering a band costs a fraction of decoding it); more
// would only hold more band buffers. Two slots each: one being filtered, one waiting.
const LONG kMostBandWorkers = 4;
const LONG kSlotsPerWorker = 2;

struct BandMessage {
    struct Message message;
    LONG slot;
    LONG band;
};

} // namespace

struct BandWorkers {
    BandFunction function;
    APTR data;
    struct Task *caller;
    ULONG doneMask;
    BYTE doneBit;
    struct MsgPort *replies; // the caller's: handed slots come back here
    LONG count;              // worker processes; slot s belongs to worker s % count
    struct Process *worker[kMostBandWorkers];
    LONG slots;
    LONG fresh; // slots 0 .. fresh - 1 have been handed out
    struct BandMessage message[kMostBandWorkers * kSlotsPerWorker];
    // Workers not yet ended plus one for the caller: whoever takes it to 0 is the last.
    std::atomic<LONG> running;
    std::atomic<LONG> failed;
};

namespace {

// Filters the bands put on the process's port until the caller breaks (Ctrl-C), which it does
// only after its last band was put: the bands queued by then are all done before the end.
void bandWorkerEntry(void)
{
    struct Process *self = (struct Process *)FindTask(nullptr);
    struct BandWorkers *workers = (struct BandWorkers *)self->pr_Task.tc_UserData;
    // Read now: once the count drops the caller may have gone on.
    struct Task *caller = workers->caller;
    ULONG mask = workers->doneMask;
    for (;;) {
        ULONG got = Wait(SIGF_DOS | SIGBREAKF_CTRL_C);
        struct BandMessage *message;
        while ((message = (struct BandMessage *)GetMsg(&self->pr_MsgPort))) {
            if (!workers->function(message->band, message->slot, workers->data))
                workers->failed.store(1);
            ReplyMsg(&message->message);
        }
        if (got & SIGBREAKF_CTRL_C)
            break;
    }
    if (workers->running.fetch_sub(1) == 1)
        Signal(caller, mask);
}

// Starts up to wanted workers; none when the caller's port or signal cannot be had.
void startBandWorkers(struct BandWorkers *workers, LONG wanted)
{
    workers->doneBit = AllocSignal(-1);
    if (workers->doneBit < 0)
        return;
    workers->replies = CreateMsgPort();
    if (!workers->replies)
        return;
    workers->caller = FindTask(nullptr);
    workers->doneMask = 1u << workers->doneBit;
    for (LONG p = 0; p < wanted; p++) {
        workers->running.fetch_add(1);
        struct Process *worker = CreateNewProcTags(NP_Entry, (IPTR)bandWorkerEntry, NP_Name,
            (IPTR) "resample worker", NP_Priority, -1, NP_UserData, (IPTR)workers, TAG_DONE);
        if (!worker) {
            workers->running.fetch_sub(1);
            break;
        }
        workers->worker[workers->count++] = worker;
    }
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

struct BandWorkers *StartBandWorkers(
    LONG bands, double costPerBand, BandFunction function, APTR data)
{
    struct BandWorkers *workers
        = (struct BandWorkers *)AllocMemoryClear(1, sizeof(struct BandWorkers));
    if (!workers)
        return nullptr;
    workers->function = function;
    workers->data = data;
    workers->doneBit = -1;
    workers->running.store(1);
    workers->failed.store(0);
    // The caller makes the bands: the other tasks of the pass filter them.
    LONG wanted = bands > 0 ? rangesFor(bands, costPerBand) - 1 : 0;
    if (wanted > kMostBandWorkers)
        wanted = kMostBandWorkers;
    if (wanted > 0)
        startBandWorkers(workers, wanted);
    workers->slots = workers->count > 0 ? workers->count * kSlotsPerWorker : 1;
    for (LONG s = 0; s < workers->slots; s++) {
        workers->message[s].message.mn_ReplyPort = workers->replies;
        workers->message[s].message.mn_Length = (UWORD)sizeof(struct BandMessage);
        workers->message[s].slot = s;
    }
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
    WaitPort(workers->replies);
    return ((struct BandMessage *)GetMsg(workers->replies))->slot;
}

void HandOverBand(struct BandWorkers *workers, LONG slot, LONG band)
{
    if (workers->count == 0) {
        if (!workers->function(band, slot, workers->data))
            workers->failed.store(1);
        return;
    }
    struct BandMessage *message = &workers->message[slot];
    message->band = band;
    PutMsg(&workers->worker[slot % workers->count]->pr_MsgPort, &message->message);
}

LONG FinishBandWorkers(struct BandWorkers *workers)
{
    if (!workers)
        return 0;
    for (LONG p = 0; p < workers->count; p++)
        Signal(&workers->worker[p]->pr_Task, SIGBREAKF_CTRL_C);
    // Every worker has replied its last band before its count drops; after the last one's
    // signal nothing of theirs touches the port, the messages or the bands.
    if (workers->running.fetch_sub(1) != 1)
        Wait(workers->doneMask);
    DeleteMsgPort(workers->replies);
    if (workers->doneBit >= 0)
        FreeSignal(workers->doneBit);
    LONG ok = workers->failed.load() ? 0 : 1;
    FreeMemory(workers);
    return ok;
}
