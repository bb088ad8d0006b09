// The timer device and the other devices the layer knows.
#include <cstring>
#include <mutex>
#include <sys/time.h>

#include "platform/timer/timer.h"

namespace {
// Keeps a fixed table of devices and hands out pointers into it. OpenDevice matches a name, counts
// the opening and stores the entry's device in the request; CloseDevice lowers that count and
// clears the request's pointer. Both change the table under one lock. GetSysTime stands apart from
// the table and reads the host's clock.
struct DeviceEntry {
    const char *name;
    struct Device device;
};

DeviceEntry g_devices[] = {
    {"timer.device", {}},
};

std::mutex g_deviceLock;
} // namespace

BYTE OpenDevice(CONST_STRPTR name, ULONG unit, struct IORequest *request, ULONG flags)
{
    (void)unit;
    (void)flags;
    if (!request)
        return IOERR_OPENFAIL;
    std::lock_guard<std::mutex> guard(g_deviceLock);
    for (DeviceEntry &entry : g_devices) {
        if (name && strcmp(entry.name, name) == 0) {
            entry.device.dd_Library.lib_Node.ln_Name = (char *)entry.name;
            entry.device.dd_Library.lib_Node.ln_Type = NT_DEVICE;
            entry.device.dd_Library.lib_OpenCnt++;
            request->io_Device = &entry.device;
            request->io_Error = 0;
            return 0;
        }
    }
    request->io_Device = nullptr;
    request->io_Error = IOERR_OPENFAIL;
    return IOERR_OPENFAIL;
}

void CloseDevice(struct IORequest *request)
{
    // A second close of the same request ends here, since the first one set io_Device to null.
    if (!request || !request->io_Device)
        return;
    std::lock_guard<std::mutex> guard(g_deviceLock);
    if (request->io_Device->dd_Library.lib_OpenCnt > 0)
        request->io_Device->dd_Library.lib_OpenCnt--;
    request->io_Device = nullptr;
}

void GetSysTime(struct TimeVal *dest)
{
    if (!dest)
        return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    dest->tv_secs = (ULONG)now.tv_sec;
    dest->tv_micro = (ULONG)now.tv_usec;
}
