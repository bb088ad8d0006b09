// A random float from the runtime's rand recurrence, and a table-driven square root.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imagelib/imagelib.h"

namespace {

// The runtime's rand(): seed = seed x 1103515245 + 12345, result = seed mod 0x7FFFFFFF. The
// seed is shared by every task, so each step is one atomic exchange.
std::atomic<ULONG> g_randomSeed {1};

ULONG runtimeRand()
{
    ULONG seed = g_randomSeed.load(std::memory_order_relaxed);
    ULONG next;
    do {
        next = seed * 1103515245u + 12345u;
    } while (!g_randomSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next % 0x7FFFFFFFu;
}

// 1024 entries: the upper 20 mantissa bits of sqrt(1 + i/512) for even exponents, then of
// sqrt(2 + i/256) for odd ones. Built once, never freed.
ULONG *g_sqrtTable = nullptr;
std::once_flag g_sqrtOnce;

ULONG highWord(DOUBLE x)
{
    UQUAD bits;
    memcpy(&bits, &x, sizeof(bits));
    return (ULONG)(bits >> 32);
}

void buildSqrtTable()
{
    printf("[FSQRT]: Initializing table...\n");
    ULONG *table = (ULONG *)calloc(1024, sizeof(ULONG));
    if (!table)
        return;
    for (int i = 0; i < 512; i++) {
        table[i] = highWord(sqrt(1.0 + i / 512.0)) & 0xFFFFF;
        table[512 + i] = highWord(sqrt(2.0 + i / 256.0)) & 0xFFFFF;
    }
    g_sqrtTable = table;
}

} // namespace

FLOAT RandomFloat(FLOAT scale)
{
    FLOAT r = (FLOAT)(DOUBLE)runtimeRand();
    return r * (1.0f / 2147483648.0f) * scale;
}

void InitFastSqrtTable(void)
{
    std::call_once(g_sqrtOnce, buildSqrtTable);
}

DOUBLE FastSqrt(DOUBLE x)
{
    if (x == 0.0)
        return 0.0;
    if (std::isnan(x) || x < 0.0)
        return NAN;
    if (std::isinf(x))
        return x;
    InitFastSqrtTable();
    if (!g_sqrtTable)
        return sqrt(x);
    UQUAD bits;
    memcpy(&bits, &x, sizeof(bits));
    ULONG high = (ULONG)(bits >> 32), low = (ULONG)bits;
    LONG exponent = (LONG)(high >> 20) - 1023;
    ULONG mantissa = high & 0xFFFFF;
    ULONG index = (mantissa >> 11) + ((exponent & 1) ? 512 : 0);
    // exponent >> 1 rounds toward minus infinity, as floor(e / 2) asks.
    ULONG resultHigh = g_sqrtTable[index] | ((ULONG)((exponent >> 1) + 1023) << 20);
    bits = ((UQUAD)resultHigh << 32) | low;
    DOUBLE result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}
