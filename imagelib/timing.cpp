// The timer device, two stopwatches and the wall clock.
#include <cstdlib>

#include "imagelib/internal.h"

namespace {

// The request record is larger than the classic 40 bytes on this system: sized from the record.
struct timerequest *g_timerRequest = nullptr;
struct Device *g_timerBase = nullptr;
LONG g_timerOpen = 0;

// Shared and unlocked: the stopwatches are meant for one task at a time.
struct TimeVal g_startA, g_endA, g_startB, g_endB;

// Without a timer there is no clock to read: the sample reads 0.
void sample(struct TimeVal *time)
{
    if (g_timerOpen)
        GetSysTime(time);
    else
        time->tv_secs = time->tv_micro = 0;
}

DOUBLE seconds(const struct TimeVal &time)
{
    return time.tv_secs + time.tv_micro * 1e-6;
}

} // namespace

void InitTimer(void)
{
    if (g_timerOpen)
        return;
    g_timerRequest
        = (struct timerequest *)AllocVec(sizeof(struct timerequest), MEMF_PUBLIC | MEMF_CLEAR);
    if (!g_timerRequest)
        return;
    if (OpenDevice("timer.device", UNIT_MICROHZ, &g_timerRequest->tr_node, 0) != 0) {
        FreeVec(g_timerRequest);
        g_timerRequest = nullptr;
        return;
    }
    g_timerBase = g_timerRequest->tr_node.io_Device;
    g_timerOpen = 1;
    atexit(CloseTimer);
}

void CloseTimer(void)
{
    if (!g_timerOpen)
        return;
    CloseDevice(&g_timerRequest->tr_node);
    FreeVec(g_timerRequest);
    g_timerRequest = nullptr;
    g_timerBase = nullptr;
    g_timerOpen = 0;
}

void StopwatchStartA(void)
{
    sample(&g_startA);
}

void StopwatchStartB(void)
{
    sample(&g_startB);
}

FLOAT StopwatchElapsedA(DOUBLE scale)
{
    sample(&g_endA);
    return (FLOAT)((seconds(g_endA) - seconds(g_startA)) * scale);
}

FLOAT StopwatchElapsedB(DOUBLE scale)
{
    sample(&g_endB);
    return (FLOAT)((seconds(g_endB) - seconds(g_startB)) * scale);
}

DOUBLE CurrentTime(void)
{
    sample(&g_endA);
    return seconds(g_endA);
}

void ReadSystemTime(struct TimeVal *time)
{
    if (time)
        sample(time);
}
