// The double-click test and its time setting.
#include <atomic>

#include "platform/intuition/intuition.h"

namespace {
// Kept as one atomic value, so seconds and microseconds always change together.
std::atomic<uint64_t> g_doubleClickMicros {500000};
}

BOOL DoubleClick(ULONG startSecs, ULONG startMicros, ULONG currentSecs, ULONG currentMicros)
{
    int64_t start = (int64_t)startSecs * 1000000 + startMicros;
    int64_t current = (int64_t)currentSecs * 1000000 + currentMicros;
    // Signed, so clicks in reverse order give a negative time and fail. From 10 s 900000 to 11 s
    // 200000 is 300000, within the default 500000.
    int64_t elapsed = current - start;
    return elapsed >= 0 && (uint64_t)elapsed <= g_doubleClickMicros.load();
}

void SetDoubleClickTime(ULONG seconds, ULONG micros)
{
    g_doubleClickMicros = (uint64_t)seconds * 1000000 + micros;
}

void GetDoubleClickTime(ULONG *seconds, ULONG *micros)
{
    uint64_t value = g_doubleClickMicros.load();
    if (seconds)
        *seconds = (ULONG)(value / 1000000);
    if (micros)
        *micros = (ULONG)(value % 1000000);
}
