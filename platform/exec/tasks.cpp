// Tasks, signals, processes and the task-switch lock. A task is a thread with a record of its
// own; the records of threads that exec did not start are made on first use and go away with
// their thread.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "exec_private.h"
#include "platform/dos/dos.h"

namespace {

// System bits 0..15 are never handed out by AllocSignal(-1); the Ctrl bits and the process
// port's bit are usable by every task from the start.
const ULONG kSystemSignals = 0x0000FFFFu;

// The registry and the task-switch lock are made once and never destroyed: a process may still
// be taking itself off the registry while the program's exit runs the static destructors.
std::mutex &g_registryLock = *new std::mutex();
std::vector<struct Process *> &g_liveTasks = *new std::vector<struct Process *>();
struct Process *g_mainTask = nullptr;

std::recursive_mutex &g_forbidLock = *new std::recursive_mutex();

struct Process *newTaskRecord(const char *name, BYTE priority)
{
    struct Process *proc = new struct Process();
    memset((void *)proc, 0, sizeof(*proc));
    TaskPrivate *priv = new TaskPrivate();
    priv->name = name ? name : "";
    proc->pr_Task.tc_Private = priv;
    proc->pr_Task.tc_Node.ln_Type = NT_PROCESS;
    proc->pr_Task.tc_Node.ln_Pri = priority;
    proc->pr_Task.tc_Node.ln_Name = (char *)priv->name.c_str();
    proc->pr_Task.tc_SigAlloc = kSystemSignals;

    struct MsgPort *port = &proc->pr_MsgPort;
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    port->mp_SigBit = SIGB_DOS;
    port->mp_SigTask = &proc->pr_Task;
    NewList(&port->mp_MsgList);
    return proc;
}

void registerTask(struct Process *proc)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_liveTasks.push_back(proc);
}

void unregisterTask(struct Process *proc)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_liveTasks.erase(std::remove(g_liveTasks.begin(), g_liveTasks.end(), proc), g_liveTasks.end());
    if (g_mainTask == proc)
        g_mainTask = nullptr;
}

void freeTaskRecord(struct Process *proc)
{
    delete proc->pr_Task.tc_Private;
    delete proc;
}

// Ends a Forbid that a task left standing, as the end of a task does on the system.
void releaseForbid(struct Process *proc)
{
    TaskPrivate *priv = proc->pr_Task.tc_Private;
    while (priv->forbidNesting > 0) {
        priv->forbidNesting--;
        g_forbidLock.unlock();
    }
}

// SIGINT becomes Ctrl-C of the main task. The handler may only write to a pipe; a small thread
// turns the byte into the signal.
int g_breakPipe[2] = {-1, -1};

void breakHandler(int)
{
    char byte = 1;
    ssize_t written = write(g_breakPipe[1], &byte, 1);
    (void)written;
}

void breakWatcher()
{
    char byte;
    while (read(g_breakPipe[0], &byte, 1) == 1) {
        std::lock_guard<std::mutex> guard(g_registryLock);
        if (g_mainTask)
            Signal(&g_mainTask->pr_Task, SIGBREAKF_CTRL_C);
    }
}

void installBreakHandler()
{
    if (pipe(g_breakPipe) != 0)
        return;
    std::thread(breakWatcher).detach();
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = breakHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

// Owns the record of a thread that exec did not start; frees it when the thread ends.
struct AdoptedTask {
    struct Process *proc = nullptr;
    bool owned = false;
    ~AdoptedTask()
    {
        if (proc && owned) {
            releaseForbid(proc);
            unregisterTask(proc);
            freeTaskRecord(proc);
        }
    }
};

thread_local AdoptedTask t_self;

bool isMainThread()
{
    return (pid_t)syscall(SYS_gettid) == getpid();
}

// A lower priority than the GUI task's becomes a higher nice value; raising is not attempted.
void applyPriority(BYTE priority)
{
    if (priority >= 0)
        return;
    int nice = std::min(19, -(int)priority);
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), nice);
}

struct ProcessStart {
    struct Process *proc;
    void (*entry)(void);
    BYTE priority;
};

void *processMain(void *arg)
{
    ProcessStart *start = (ProcessStart *)arg;
    struct Process *proc = start->proc;
    void (*entry)(void) = start->entry;
    BYTE priority = start->priority;
    delete start;

    t_self.proc = proc;
    t_self.owned = false;
    applyPriority(priority);
    entry();

    // Unregister first, so that a task holding the Forbid that this process still holds sees it
    // gone as soon as that Forbid ends.
    unregisterTask(proc);
    releaseForbid(proc);
    t_self.proc = nullptr;
    freeTaskRecord(proc);
    return nullptr;
}

} // namespace

struct Process *execCurrentProcess()
{
    if (t_self.proc)
        return t_self.proc;
    bool main = isMainThread();
    struct Process *proc = newTaskRecord(main ? "Korvanest" : "thread", 0);
    t_self.proc = proc;
    t_self.owned = true;
    registerTask(proc);
    if (main) {
        bool first;
        {
            std::lock_guard<std::mutex> guard(g_registryLock);
            first = g_breakPipe[0] < 0;
            g_mainTask = proc;
        }
        if (first)
            installBreakHandler();
    }
    return proc;
}

struct Task *FindTask(CONST_STRPTR name)
{
    if (!name)
        return &execCurrentProcess()->pr_Task;
    std::lock_guard<std::mutex> guard(g_registryLock);
    for (struct Process *proc : g_liveTasks) {
        if (proc->pr_Task.tc_Private->name == name)
            return &proc->pr_Task;
    }
    return nullptr;
}

BYTE AllocSignal(BYTE signalNum)
{
    struct Task *task = &execCurrentProcess()->pr_Task;
    TaskPrivate *priv = task->tc_Private;
    std::lock_guard<std::mutex> guard(priv->lock);
    int bit = -1;
    if (signalNum >= 0 && signalNum < 32) {
        if (!(task->tc_SigAlloc & (1u << signalNum)))
            bit = signalNum;
    } else if (signalNum == -1) {
        for (int b = 31; b >= 16; b--) {
            if (!(task->tc_SigAlloc & (1u << b))) {
                bit = b;
                break;
            }
        }
    }
    if (bit < 0)
        return -1;
    task->tc_SigAlloc |= 1u << bit;
    priv->sigReceived &= ~(1u << bit);
    return (BYTE)bit;
}

void FreeSignal(BYTE signalNum)
{
    if (signalNum < 16 || signalNum > 31)
        return;
    struct Task *task = &execCurrentProcess()->pr_Task;
    std::lock_guard<std::mutex> guard(task->tc_Private->lock);
    task->tc_SigAlloc &= ~(1u << signalNum);
}

void Signal(struct Task *task, ULONG signalSet)
{
    if (!task || !signalSet)
        return;
    TaskPrivate *priv = task->tc_Private;
    TaskWakeFunction wake;
    APTR data;
    {
        std::lock_guard<std::mutex> guard(priv->lock);
        priv->sigReceived |= signalSet;
        wake = priv->wake;
        data = priv->wakeData;
        priv->arrived.notify_all();
    }
    if (wake)
        wake(data);
}

ULONG Wait(ULONG signalSet)
{
    if (!signalSet)
        return 0;
    TaskPrivate *priv = execCurrentProcess()->pr_Task.tc_Private;
    std::unique_lock<std::mutex> guard(priv->lock);
    priv->sigWaiting = signalSet;
    for (;;) {
        ULONG got = priv->sigReceived & signalSet;
        if (got) {
            priv->sigReceived &= ~got;
            priv->sigWaiting = 0;
            return got;
        }
        if (priv->block) {
            TaskWakeFunction block = priv->block;
            APTR data = priv->wakeData;
            guard.unlock();
            block(data);
            guard.lock();
        } else {
            priv->arrived.wait(guard);
        }
    }
}

ULONG SetSignal(ULONG newSignals, ULONG changeMask)
{
    TaskPrivate *priv = execCurrentProcess()->pr_Task.tc_Private;
    std::lock_guard<std::mutex> guard(priv->lock);
    ULONG old = priv->sigReceived;
    priv->sigReceived = (old & ~changeMask) | (newSignals & changeMask);
    return old;
}

void SetTaskWaker(struct Task *task, TaskWakeFunction wake, TaskWakeFunction block, APTR data)
{
    if (!task)
        return;
    TaskPrivate *priv = task->tc_Private;
    std::lock_guard<std::mutex> guard(priv->lock);
    priv->wake = wake;
    priv->block = block;
    priv->wakeData = data;
}

void DumpTaskState(struct Task *task)
{
    if (!task) {
        kprintf("Task: (none)\n");
        return;
    }
    TaskPrivate *priv = task->tc_Private;
    ULONG received, waiting;
    {
        std::lock_guard<std::mutex> guard(priv->lock);
        received = priv->sigReceived;
        waiting = priv->sigWaiting;
    }
    kprintf("Task 0x%lx \"%s\": pri %d, signals allocated 0x%08lx, waiting 0x%08lx, received "
            "0x%08lx\n",
        (unsigned long)(IPTR)task, task->tc_Node.ln_Name ? task->tc_Node.ln_Name : "",
        (int)task->tc_Node.ln_Pri, (unsigned long)task->tc_SigAlloc, (unsigned long)waiting,
        (unsigned long)received);
}

void Forbid(void)
{
    TaskPrivate *priv = execCurrentProcess()->pr_Task.tc_Private;
    g_forbidLock.lock();
    priv->forbidNesting++;
}

void Permit(void)
{
    TaskPrivate *priv = execCurrentProcess()->pr_Task.tc_Private;
    if (priv->forbidNesting <= 0)
        return;
    priv->forbidNesting--;
    g_forbidLock.unlock();
}

struct Process *CreateNewProc(const struct TagItem *tags)
{
    void (*entry)(void) = (void (*)(void))GetTagData(NP_Entry, 0, tags);
    if (!entry)
        return nullptr;
    const char *name = (const char *)GetTagData(NP_Name, (IPTR) "New Process", tags);
    BYTE priority = (BYTE)(LONG)GetTagData(NP_Priority, 0, tags);
    ULONG stackSize = (ULONG)GetTagData(NP_StackSize, 0, tags);

    struct Process *proc = newTaskRecord(name, priority);
    proc->pr_Task.tc_UserData = (APTR)GetTagData(NP_UserData, 0, tags);
    registerTask(proc);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The system's stack sizes are floors; a Linux thread gets at least its usual stack, as the
    // decoders underneath need more than a small system stack.
    size_t defaultStack = 0;
    pthread_attr_getstacksize(&attr, &defaultStack);
    pthread_attr_setstacksize(&attr, std::max<size_t>(defaultStack, stackSize));

    ProcessStart *start = new ProcessStart {proc, entry, priority};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, processMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        unregisterTask(proc);
        freeTaskRecord(proc);
        return nullptr;
    }
    return proc;
}
