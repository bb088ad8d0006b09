// Process.mui: a worker whose body is its source object's MUIM_Process_Process, shaped like the
// network process: launched once, woken by signals, holding the object's semaphore for each
// pass, and killed on disposal while it waits.
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"

namespace {

// What the body tells the test, guarded for the two tasks.
struct BodyLog {
    std::mutex lock;
    std::condition_variable changed;
    int passes = 0;       // passes through the loop, each holding the semaphore
    bool waiting = false; // in Wait at the moment
    bool returned = false;
    bool killSeenAtStart = false;
    std::string name;
    LONG priority = 0;

    void note(int pass, bool inWait)
    {
        std::lock_guard<std::mutex> guard(lock);
        passes = pass;
        waiting = inWait;
        changed.notify_all();
    }
    template <typename P> void waitFor(P done)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return done(); });
    }
};

struct WorkerData {
    BodyLog *log;
};

enum : Tag { WORKER_Log = TAG_USER + 0x00F3001 };

// The body: pass, release, wait for Ctrl-C or Ctrl-D, until the kill word is set.
IPTR runBody(WorkerData *data, struct MUIP_Process_Process *msg)
{
    BodyLog *log = data->log;
    struct Task *self = FindTask(nullptr);
    {
        std::lock_guard<std::mutex> guard(log->lock);
        log->name = self->tc_Node.ln_Name ? self->tc_Node.ln_Name : "";
        log->priority = self->tc_Node.ln_Pri;
        log->killSeenAtStart = *msg->kill != 0;
    }
    int pass = 0;
    for (;;) {
        ObtainSemaphore((struct SignalSemaphore *)msg->proc);
        pass++;
        ReleaseSemaphore((struct SignalSemaphore *)msg->proc);
        if (*msg->kill)
            break;
        log->note(pass, true);
        Wait(SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
        log->note(pass, false);
        if (*msg->kill)
            break;
    }
    std::lock_guard<std::mutex> guard(log->lock);
    log->returned = true;
    log->changed.notify_all();
    return 0;
}

IPTR workerDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    WorkerData *data = (WorkerData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made)
            ((WorkerData *)INST_DATA(cl, made))->log
                = (BodyLog *)GetTagData(WORKER_Log, 0, ((struct opSet *)msg)->ops_AttrList);
        return (IPTR)made;
    }
    case MUIM_Process_Process:
        return runBody(data, (struct MUIP_Process_Process *)msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *workerClass()
{
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, MUIC_Notify, nullptr, sizeof(WorkerData), workerDispatcher);
    return mcc;
}

TEST(Process, LaunchedOnceSignalledTwiceAndKilledWhileItWaits)
{
    BodyLog log;
    Object *source = NewObject(workerClass()->mcc_Class, nullptr, WORKER_Log, &log);
    Object *proc = MUI_NewObject(MUIC_Process, MUIA_Process_SourceClass, workerClass()->mcc_Class,
        MUIA_Process_SourceObject, source, MUIA_Process_Name, "[Korvanest]: Network process",
        MUIA_Process_Priority, -1, MUIA_Process_AutoLaunch, FALSE, MUIA_Process_StackSize, 512000);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(xget(proc, MUIA_Process_Task), 0u);
    DoMethod(proc, MUIM_Process_Signal, SIGBREAKF_CTRL_D); // before the launch: nothing
    ASSERT_TRUE(DoMethod(proc, MUIM_Process_Launch));
    IPTR task = xget(proc, MUIA_Process_Task);
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(DoMethod(proc, MUIM_Process_Launch)); // once only: the same task
    EXPECT_EQ(xget(proc, MUIA_Process_Task), task);
    log.waitFor([&] { return log.passes == 1 && log.waiting; });
    EXPECT_EQ(log.name, "[Korvanest]: Network process");
    EXPECT_EQ(log.priority, -1);
    EXPECT_FALSE(log.killSeenAtStart);

    DoMethod(proc, MUIM_Process_Signal, SIGBREAKF_CTRL_D);
    log.waitFor([&] { return log.passes == 2 && log.waiting; });
    // The GUI holds the semaphore: the next pass waits for it.
    ObtainSemaphore((struct SignalSemaphore *)proc);
    DoMethod(proc, MUIM_Process_Signal, SIGBREAKF_CTRL_D);
    log.waitFor([&] { return !log.waiting; });
    {
        std::lock_guard<std::mutex> guard(log.lock);
        EXPECT_EQ(log.passes, 2);
    }
    ReleaseSemaphore((struct SignalSemaphore *)proc);
    log.waitFor([&] { return log.passes == 3 && log.waiting; });

    // Disposal while the body waits: the kill word, Ctrl-C, and the body has returned.
    MUI_DisposeObject(proc);
    {
        std::lock_guard<std::mutex> guard(log.lock);
        EXPECT_TRUE(log.returned);
        EXPECT_EQ(log.passes, 3);
    }
    MUI_DisposeObject(source);
}

TEST(Process, StartsOnItsOwnAndEndsWithItsObject)
{
    BodyLog log;
    Object *source = NewObject(workerClass()->mcc_Class, nullptr, WORKER_Log, &log);
    Object *proc = MUI_NewObject(MUIC_Process, MUIA_Process_SourceObject, source);
    ASSERT_NE(proc, nullptr);
    log.waitFor([&] { return log.waiting; });
    EXPECT_EQ(log.priority, 0);
    MUI_DisposeObject(proc);
    EXPECT_TRUE(log.returned);
    // Without a source there is nothing to run; a never launched object goes quietly.
    Object *idle = MUI_NewObject(MUIC_Process, MUIA_Process_AutoLaunch, FALSE);
    EXPECT_FALSE(DoMethod(idle, MUIM_Process_Launch));
    MUI_DisposeObject(idle);
    MUI_DisposeObject(source);
}

} // namespace
