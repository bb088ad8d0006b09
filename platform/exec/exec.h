// exec: tasks and signals, message ports, semaphores, memory, processes, libraries and the debug
// channel. Every thread that calls into this layer has a task record (made on its first
// FindTask(NULL)); the program's main thread is the GUI task.
#pragma once

#include <cstdarg>
#include <pthread.h>

#include "platform/exec/lists.h"
#include "platform/exec/types.h"
#include "platform/utility/tagitem.h"

// ---- Signals -------------------------------------------------------------------------------

enum : ULONG {
    SIGB_ABORT = 0,
    SIGB_CHILD = 1,
    SIGB_SINGLE = 4, // used by the layer itself while waiting on a semaphore
    SIGB_DOS = 8,
    SIGBREAKB_CTRL_C = 12,
    SIGBREAKB_CTRL_D = 13,
    SIGBREAKB_CTRL_E = 14,
    SIGBREAKB_CTRL_F = 15,
    SIGBREAKF_CTRL_C = 1u << 12,
    SIGBREAKF_CTRL_D = 1u << 13,
    SIGBREAKF_CTRL_E = 1u << 14,
    SIGBREAKF_CTRL_F = 1u << 15,
    SIGF_ABORT = 1u << 0,
    SIGF_CHILD = 1u << 1,
    SIGF_SINGLE = 1u << 4,
    SIGF_DOS = 1u << 8
};

struct TaskPrivate; // the layer's own state of a task

struct Task {
    struct Node tc_Node; // ln_Name is the task's name, ln_Pri its priority
    ULONG tc_SigAlloc;   // signal bits in use (bits 0..15 are the system's)
    APTR tc_UserData;    // free for the task's owner
    struct TaskPrivate *tc_Private;
};

// Message ports are declared here because every process carries one.
enum { PA_SIGNAL = 0, PA_SOFTINT = 1, PA_IGNORE = 2 };

struct MsgPort {
    struct Node mp_Node;
    UBYTE mp_Flags; // PA_SIGNAL: arrivals signal mp_SigTask with mp_SigBit
    UBYTE mp_SigBit;
    APTR mp_SigTask;
    struct List mp_MsgList;
};

struct Message {
    struct Node mn_Node;
    struct MsgPort *mn_ReplyPort;
    UWORD mn_Length; // size of the whole message record
};

// Every task here is a process: it has its own message port, requester window and dos error.
struct Process {
    struct Task pr_Task;
    APTR pr_WindowPtr;         // (APTR)-1 suppresses system requesters for this process
    LONG pr_Result2;           // the dos error code read by IoErr
    struct MsgPort pr_MsgPort; // the process's own port; its signal is SIGB_DOS
};

// The task record of the calling thread when name is NULL (made on first use); otherwise the
// first live task of that name, or NULL. Any task.
struct Task *FindTask(CONST_STRPTR name);

// Allocates a signal bit of the calling task: the bit asked for, or any free bit (16..31) for -1.
// Returns the bit number, or -1 when none is free. Calling task only.
BYTE AllocSignal(BYTE signalNum);

// Gives a bit from AllocSignal back. Calling task only.
void FreeSignal(BYTE signalNum);

// Sets signals on a task and wakes it if it waits for any of them; calls the task's waker. Any
// task.
void Signal(struct Task *task, ULONG signalSet);

// Waits until at least one of the signals in signalSet has arrived, clears those that arrived and
// returns them. Wait(0) returns 0 at once. Calling task only.
ULONG Wait(ULONG signalSet);

// Sets the signals in changeMask to the values in newSignals and returns the signals as they were
// before. SetSignal(0, 0) just reads them. Calling task only.
ULONG SetSignal(ULONG newSignals, ULONG changeMask);

// An event loop that blocks on something other than exec signals (a display's input queue) hooks
// itself into its task: Signal calls wake(data) after setting bits, and Wait blocks in
// block(data) instead of on the task's own condition. A wake must not be lost when it arrives
// before block starts (a queued event or a pipe byte is kept). NULL functions restore the default.
typedef void (*TaskWakeFunction)(APTR data);
void SetTaskWaker(struct Task *task, TaskWakeFunction wake, TaskWakeFunction block, APTR data);

// Writes a description of the task (name, signals allocated, waited for and received) to the
// debug channel. Any task.
void DumpTaskState(struct Task *task);

// ---- Message ports -------------------------------------------------------------------------

// A port whose signal is a newly allocated bit of the calling task; NULL when no bit or memory
// is left. Calling task.
struct MsgPort *CreateMsgPort(void);

// Frees the port and its signal bit (messages still queued are left alone). The owning task.
void DeleteMsgPort(struct MsgPort *port);

// Queues the message on the port and signals the port's task. Any task.
void PutMsg(struct MsgPort *port, struct Message *message);

// Takes the first message off the port, or NULL. Any task.
struct Message *GetMsg(struct MsgPort *port);

// Sends the message back to its reply port (as NT_REPLYMSG); without one it becomes NT_FREEMSG.
void ReplyMsg(struct Message *message);

// Waits until the port holds a message and returns the first one without taking it off.
// The port's owning task only.
struct Message *WaitPort(struct MsgPort *port);

// ---- Semaphores ----------------------------------------------------------------------------

// An exclusive lock that the owning task may take again (nested); every Obtain needs a Release.
struct SignalSemaphore {
    struct Node ss_Link;
    WORD ss_NestCount;
    struct Task *ss_Owner;
    pthread_mutex_t ss_Mutex;
};

void InitSemaphore(struct SignalSemaphore *semaphore);
void ObtainSemaphore(struct SignalSemaphore *semaphore);
// Shared obtaining is served as exclusive: nothing here relies on concurrent readers.
void ObtainSemaphoreShared(struct SignalSemaphore *semaphore);
// TRUE (and obtained) when the semaphore was free or already the caller's; FALSE otherwise.
ULONG AttemptSemaphore(struct SignalSemaphore *semaphore);
void ReleaseSemaphore(struct SignalSemaphore *semaphore);

// One global lock standing in for the system's task-switch lock; nests per task. A process that
// ends while holding it releases it as it ends.
void Forbid(void);
void Permit(void);

// ---- Memory --------------------------------------------------------------------------------

enum : ULONG {
    MEMF_ANY = 0,
    MEMF_PUBLIC = 1u << 0,
    MEMF_CHIP = 1u << 1,
    MEMF_FAST = 1u << 2,
    MEMF_CLEAR = 1u << 16,
    MEMF_SEM_PROTECTED = 1u << 20 // for pools: every call is locked
};

// size bytes, cleared with MEMF_CLEAR, 16-byte aligned; NULL for size 0 or when memory is short.
APTR AllocVec(ULONG size, ULONG flags);
void FreeVec(APTR memory); // NULL is allowed

// A pool of blocks that DeletePool frees together. puddleSize and threshSize are accepted as
// hints. Pool calls lock the pool, so several tasks may share one.
APTR CreatePool(ULONG flags, ULONG puddleSize, ULONG threshSize);
void DeletePool(APTR pool);
APTR AllocPooled(APTR pool, ULONG size);
// A block whose address plus offset is a multiple of align (a power of two up to 4096).
APTR AllocPooledAligned(APTR pool, ULONG size, ULONG align, ULONG offset);
void FreePooled(APTR pool, APTR memory, ULONG size);

// memcpy with the system's argument order: source first.
void CopyMem(CONST_APTR source, APTR dest, ULONG size);

// ---- Libraries and residents ---------------------------------------------------------------

struct Library {
    struct Node lib_Node;
    UBYTE lib_Flags;
    UBYTE lib_pad;
    UWORD lib_NegSize;
    UWORD lib_PosSize;
    UWORD lib_Version;
    UWORD lib_Revision;
    APTR lib_IdString;
    ULONG lib_Sum;
    UWORD lib_OpenCnt;
};

// The base of a library this layer provides, when its version is at least version; NULL
// otherwise. Names listed in the KORVANEST_HIDE_LIBRARIES setting (comma-separated) are reported
// missing, so tests can start without an optional one. Any task.
struct Library *OpenLibrary(CONST_STRPTR name, ULONG version);
void CloseLibrary(struct Library *library); // NULL is allowed

enum { RTF_EXTENDED = 0x40 };

struct Resident {
    UWORD rt_MatchWord;
    struct Resident *rt_MatchTag;
    APTR rt_EndSkip;
    UBYTE rt_Flags;
    UBYTE rt_Version;
    UBYTE rt_Type;
    BYTE rt_Pri;
    char *rt_Name;
    char *rt_IdString;
    APTR rt_Init;
    UWORD rt_Revision; // valid when rt_Flags has RTF_EXTENDED
    struct TagItem *rt_Tags;
};

// FindResident("MorphOS") answers the layer's own system record: version 3.0 with the extended
// flag, unless the KORVANEST_SYSTEM_VERSION setting says "V.R" (extended), "V" (not extended) or
// "none" (no record). Other names give NULL. Any task.
struct Resident *FindResident(CONST_STRPTR name);

// System information. SYSTEMINFOTYPE_PPC_ALTIVEC answers whether the vector unit our vector paths
// use is present (SSE4.1 on x86-64; KORVANEST_NO_VECTOR=1 turns it off);
// SYSTEMINFOTYPE_X86_AVX2 whether the wider AVX2 paths may run (KORVANEST_NO_AVX2=1 turns them
// off alone). Writes a ULONG into data and returns the number of bytes written (0 for an unknown
// type or a too small buffer).
enum : ULONG { SYSTEMINFOTYPE_PPC_ALTIVEC = 81, SYSTEMINFOTYPE_X86_AVX2 = 0x10001 };
ULONG NewGetSystemAttrsA(APTR data, ULONG dataSize, ULONG type, struct TagItem *tags);

// ---- Debug channel -------------------------------------------------------------------------

// Formatted output to the system debug channel: discarded unless KORVANEST_DEBUG names a file
// (appended) or "-" (standard error), and passed to the capture hook when one is set. Any task.
void kprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vkprintf(const char *format, va_list args);

// Tests capture the debug channel with a hook that sees each formatted piece; NULL removes it.
typedef void (*DebugCaptureFunction)(const char *text, APTR data);
void SetDebugCapture(DebugCaptureFunction function, APTR data);
