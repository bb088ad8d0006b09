// State of a task that the layer keeps beside the public record.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/exec/exec.h"

struct TaskPrivate {
    std::mutex lock; // guards the signal words and the waker
    std::condition_variable arrived;
    ULONG sigReceived = 0;
    ULONG sigWaiting = 0;
    TaskWakeFunction wake = nullptr;
    TaskWakeFunction block = nullptr;
    APTR wakeData = nullptr;
    int forbidNesting = 0; // Forbid calls not yet matched by Permit
    std::string name;
};

// The calling thread's record, made on first use.
struct Process *execCurrentProcess();
