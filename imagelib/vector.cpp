// The vector unit: whether the system has one, its flush-to-zero mode, and the data-stream
// (prefetch) hints of the vector loops. On this processor the vector unit is the SSE4.1 level
// of x86-64 and the streams become cache prefetches.
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "imagelib/internal.h"

namespace {

// Written by the start-up only, read by every task afterwards.
ULONG g_altiVec = 0;
ULONG g_avx2 = 0;

// System versions from 1.5 on can be asked about the vector unit.
bool systemCanBeAsked(const struct Resident *system)
{
    if (!system)
        return false;
    if (system->rt_Version > 1)
        return true;
    return system->rt_Version == 1 && (system->rt_Flags & RTF_EXTENDED) && system->rt_Revision > 4;
}

bool validStream(LONG stream)
{
    return stream >= 0 && stream <= 3;
}

// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
const unsigned kFlushToZero = 0x8000;
const unsigned kDenormalsAreZero = 0x0040;

} // namespace

ULONG HasAltiVec(void)
{
    return g_altiVec;
}

ULONG HasVectorAVX2(void)
{
    return g_avx2;
}

void DetectAltiVec(void)
{
    g_altiVec = 0;
    g_avx2 = 0;
    if (systemCanBeAsked(FindResident("MorphOS")))
        NewGetSystemAttrsA(&g_altiVec, sizeof(g_altiVec), SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    // The wider level only counts on top of the base level the vector paths are built on.
    if (g_altiVec)
        NewGetSystemAttrsA(&g_avx2, sizeof(g_avx2), SYSTEMINFOTYPE_X86_AVX2, nullptr);
    if (g_altiVec)
        EnableAltiVecNonJava();
}

void EnableAltiVecNonJava(void)
{
    // The control register is per thread; threads started later inherit it. On x86-64 it also
    // governs scalar floating point, which denormals slow down just the same.
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
}

void StreamTouch(CONST_APTR address, ULONG control, LONG stream)
{
    (void)control;
    if (validStream(stream))
        __builtin_prefetch(address, 0, 3);
}

void StreamTouchTransient(CONST_APTR address, ULONG control, LONG stream)
{
    (void)control;
    if (validStream(stream))
        __builtin_prefetch(address, 0, 0);
}

void StreamTouchStore(CONST_APTR address, ULONG control, LONG stream)
{
    (void)control;
    if (validStream(stream))
        __builtin_prefetch(address, 1, 3);
}

void StreamTouchStoreTransient(CONST_APTR address, ULONG control, LONG stream)
{
    (void)control;
    if (validStream(stream))
        __builtin_prefetch(address, 1, 0);
}

void StreamStop(LONG stream)
{
    (void)stream; // a cache prefetch cannot be stopped once issued
}

void StartPrefetch(CONST_APTR address, ULONG blockCount, ULONG blockSize, LONG stride, ULONG flags)
{
    if (!g_altiVec)
        return;
    ULONG control = (blockSize << 24) | (blockCount << 16) | ((ULONG)stride & 0xFFFF);
    LONG stream = 0;
    if (flags & PREFETCH_STREAM1)
        stream = 1;
    else if (flags & PREFETCH_STREAM2)
        stream = 2;
    else if (flags & PREFETCH_STREAM3)
        stream = 3;
    bool store = flags & PREFETCH_STORE, transient = flags & PREFETCH_TRANSIENT;
    if (store && transient)
        StreamTouchStoreTransient(address, control, stream);
    else if (store)
        StreamTouchStore(address, control, stream);
    else if (transient)
        StreamTouchTransient(address, control, stream);
    else
        StreamTouch(address, control, stream);
}

void StopPrefetch(LONG stream)
{
    if (g_altiVec)
        StreamStop(stream);
}

void PrefetchBytes(CONST_APTR address, ULONG count, ULONG bytes, ULONG factor)
{
    if (!g_altiVec)
        return;
    ULONG n = factor == 1 ? bytes : count * factor;
    ULONG blockSize = n / 4096;
    if (blockSize == 0)
        blockSize = 1;
    else if (blockSize >= 32)
        blockSize = 0; // 0 stands for 32 blocks
    CONST_APTR start = (CONST_APTR)((IPTR)address & ~(IPTR)15);
    StartPrefetch(start, 0, blockSize, (LONG)(blockSize * 16), PREFETCH_STREAM1);
}

void StopPrefetchStream1(void)
{
    StopPrefetch(1);
}
