// The instance data of Application, shared by its modules: the class, the input loop and the
// settings files.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mui_private.h"

struct PushedMethod {
    Object *target;
    std::vector<IPTR> words; // the method, then a 0 word
    uint64_t due;            // milliseconds of the steady clock
    uint64_t sequence;
};

struct ApplicationInstance {
    std::string title, version, copyright, author, description, base;
    APTR diskObject = nullptr;
    LONG sleepCount = 0;
    struct List windows; // Window objects, linked through their headers
    std::deque<IPTR> returnIDs;
    std::vector<struct MUI_InputHandlerNode *> inputHandlers;
    std::map<ULONG, struct MuiWindowBox> windowBoxes;

    // Set up once at creation, then read by the tasks that push.
    struct Task *task = nullptr;
    BYTE signalBit = -1;
    ULONG signalMask = 0;
    const struct DisplayBackend *display = nullptr;

    std::mutex pushLock; // guards the two below; the only state other tasks touch
    std::list<PushedMethod> pushes;
    uint64_t pushSequence = 0;
};

inline ApplicationInstance *appData(Object *obj)
{
    return (ApplicationInstance *)INST_DATA(g_muiApplicationClass, obj);
}

// Milliseconds of the steady clock.
uint64_t muiNowMillis(void);
