// What the image library's modules share among themselves: the pool's guard header and set-up,
// the YUV clip table, the timer, the vector unit and its prefetch hints. Not for other layers.
#pragma once

#include <cstdio>

#include "imagelib/imagelib.h"

// ---- Guarded pool --------------------------------------------------------------------------

enum : ULONG { MEMORY_MAGIC_USED = 0xDEADBEEF, MEMORY_MAGIC_FREED = 0xABADCAFE };

// In front of every block of AllocMemory; the caller's pointer is the header's address + 16.
struct MemoryHeader {
    ULONG magic;
    ULONG size;     // the size the caller asked for
    ULONG spare[2]; // keep the caller's block 16-byte aligned
};

// Creates the pool (puddles of 1 MiB, blocks of 64 KiB or more apart) and registers
// DeleteMemoryPool with atexit; does nothing when the pool exists. Start-up only.
void InitMemoryPool(void);
// Deletes the pool with every block still in it; afterwards allocations fail again.
void DeleteMemoryPool(void);

// ---- YUV clip table ------------------------------------------------------------------------

// Entry i = min(max(i - 512, 0), 255): clip(x) is ClipTable[x + 512] for x in -512 .. 1535.
enum { CLIP_TABLE_SIZE = 2048, CLIP_TABLE_OFFSET = 512 };
extern UBYTE ClipTable[CLIP_TABLE_SIZE];
// Fills the clip table; start-up only (it is read-only afterwards).
void BuildClipTable(void);

// ---- Timer ---------------------------------------------------------------------------------

// Opens timer.device once and registers CloseTimer with atexit; the timer stays unavailable when
// the request or the device cannot be had.
void InitTimer(void);
void CloseTimer(void);

// ---- Vector unit ---------------------------------------------------------------------------

// Nonzero when the system reported a vector unit at start-up: vector paths may run. Any task.
ULONG HasAltiVec(void);
// Asks the system about the vector unit (only on system version 1.5 or later) and enables its
// flush-to-zero mode when there is one. Start-up only (tests call it again after changing the
// system's answer).
void DetectAltiVec(void);
// Vector floating point flushes denormal results to zero from now on, in the calling task and
// in the tasks it starts afterwards.
void EnableAltiVecNonJava(void);

// Data-stream hints: control holds the block size in 16-byte units (bits 24-28, 0 means 32),
// the block count (bits 16-23, 0 means 256) and the signed stride (bits 0-15). They change no
// data; streams outside 0..3 are ignored. Any task.
void StreamTouch(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchTransient(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchStore(CONST_APTR address, ULONG control, LONG stream);
void StreamTouchStoreTransient(CONST_APTR address, ULONG control, LONG stream);
void StreamStop(LONG stream);

enum : ULONG {
    PREFETCH_STORE = 0x1,
    PREFETCH_TRANSIENT = 0x2,
    PREFETCH_STREAM1 = 0x4,
    PREFETCH_STREAM2 = 0x8,
    PREFETCH_STREAM3 = 0x10
};
// Start or stop a prefetch stream (stream 0 unless flags pick another); nothing without the
// vector unit.
void StartPrefetch(CONST_APTR address, ULONG blockCount, ULONG blockSize, LONG stride, ULONG flags);
void StopPrefetch(LONG stream);
// About bytes (factor 1) or count x factor bytes from address on stream 1.
void PrefetchBytes(CONST_APTR address, ULONG count, ULONG bytes, ULONG factor);
void StopPrefetchStream1(void);

// ---- Archives ------------------------------------------------------------------------------

// A mounted archive: one of a module-wide chain in mount order.
struct DataArchive {
    struct DataArchive *next;
    FILE *file;   // open from mount to unmount; its position is shared by every member read
    UQUAD length; // of the archive file, for checking members before they are read
    struct DataMember *members; // in directory order
};

// ---- Exit ----------------------------------------------------------------------------------

// Closes the library bases that the start-up opened; registered with atexit.
void ExitImageLibrary(void);
