// timer.device: the wall clock.
#pragma once

#include "platform/exec/devices.h"

enum { UNIT_MICROHZ = 0, UNIT_VBLANK = 1, UNIT_ECLOCK = 2, UNIT_WAITUNTIL = 3 };

// Seconds and microseconds. Named TimeVal so that it does not collide with the C library's.
struct TimeVal {
    ULONG tv_secs;
    ULONG tv_micro;
};

struct timerequest {
    struct IORequest tr_node;
    struct TimeVal tr_time;
};

// The current wall-clock time. Any task.
void GetSysTime(struct TimeVal *dest);
