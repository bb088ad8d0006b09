// Device opening. Devices here carry no I/O queue: a device call is a plain function of its
// module (timer: GetSysTime), and OpenDevice tells whether the device is there.
#pragma once

#include "platform/exec/exec.h"

struct Device {
    struct Library dd_Library;
};

struct Unit {
    struct MsgPort unit_MsgPort;
    UBYTE unit_flags;
    UBYTE unit_pad;
    UWORD unit_OpenCnt;
};

struct IORequest {
    struct Message io_Message;
    struct Device *io_Device;
    struct Unit *io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
};

enum { IOERR_OPENFAIL = -1 };

// Opens unit of the named device into request: 0 on success with io_Device set, else
// IOERR_OPENFAIL with io_Error set and io_Device NULL. Known devices: "timer.device".
BYTE OpenDevice(CONST_STRPTR name, ULONG unit, struct IORequest *request, ULONG flags);

// Closes what OpenDevice opened; a request whose io_Device is NULL is ignored.
void CloseDevice(struct IORequest *request);
