// Process: a worker task whose body is the source object's MUIM_Process_Process. The object is
// the semaphore the body and the GUI share; disposing of it sets the kill word, wakes the task
// with Ctrl-C and waits for the body to return.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "gadgets_private.h"
#include "platform/dos/dos.h"

namespace {

// What the object and its task share; the task keeps it alive until it has said it is done.
struct ProcessRun {
    std::mutex lock; // guards done and the task pointer's life
    std::condition_variable ended;
    bool done = false;
    std::atomic<ULONG> kill {0};
    struct IClass *sourceClass = nullptr;
    Object *sourceObject = nullptr;
    Object *proc = nullptr;
    struct Process *task = nullptr; // valid while the body runs (done is false)
};

struct ProcessState {
    std::string name = "MUI process";
    LONG priority = 0;
    ULONG stackSize = 0;
    bool launched = false;
    std::shared_ptr<ProcessRun> run = std::make_shared<ProcessRun>();
};

// The semaphore comes first: the object's address is the semaphore's.
struct ProcessInstance {
    struct SignalSemaphore semaphore;
    ProcessState *state;
};

ProcessInstance *processData(struct IClass *cl, Object *obj)
{
    return (ProcessInstance *)INST_DATA(cl, obj);
}

void processEntry(void)
{
    struct Task *self = FindTask(nullptr);
    std::shared_ptr<ProcessRun> *handed = (std::shared_ptr<ProcessRun> *)self->tc_UserData;
    std::shared_ptr<ProcessRun> run = *handed;
    delete handed;
    struct MUIP_Process_Process msg = {MUIM_Process_Process, &run->kill, run->proc};
    if (run->sourceClass)
        CoerceMethodA(run->sourceClass, run->sourceObject, (Msg)&msg);
    else
        DoMethodA(run->sourceObject, (Msg)&msg);
    // Held until exec has taken the task off its lists as it ends: whoever waits for the end
    // passes a Forbid of its own only then.
    Forbid();
    std::lock_guard<std::mutex> guard(run->lock);
    run->done = true;
    run->task = nullptr;
    run->ended.notify_all();
}

IPTR launch(ProcessState *state)
{
    ProcessRun *run = state->run.get();
    if (state->launched)
        return TRUE;
    if (!run->sourceObject)
        return FALSE;
    std::shared_ptr<ProcessRun> *handed
        = new (std::nothrow) std::shared_ptr<ProcessRun>(state->run);
    if (!handed)
        return FALSE;
    std::lock_guard<std::mutex> guard(run->lock);
    struct Process *task = CreateNewProcTags(NP_Entry, (IPTR)processEntry, NP_Name,
        (IPTR)state->name.c_str(), NP_Priority, (IPTR)(SIPTR)state->priority, NP_StackSize,
        (IPTR)state->stackSize, NP_UserData, (IPTR)handed);
    if (!task) {
        delete handed;
        return FALSE;
    }
    run->task = task;
    state->launched = true;
    return TRUE;
}

// Sends signals to the task while its body runs. Any task.
void signalTask(ProcessRun *run, ULONG signals)
{
    std::lock_guard<std::mutex> guard(run->lock);
    if (run->task && !run->done)
        Signal(&run->task->pr_Task, signals);
}

void killAndWait(ProcessState *state)
{
    ProcessRun *run = state->run.get();
    if (!state->launched)
        return;
    run->kill.store(1);
    signalTask(run, SIGBREAKF_CTRL_C);
    {
        std::unique_lock<std::mutex> guard(run->lock);
        run->ended.wait(guard, [&] { return run->done; });
    }
    // The task is gone from exec once its last Forbid ends.
    Forbid();
    Permit();
}

IPTR processNew(struct IClass *cl, Object *obj, struct opSet *msg)
{
    Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)msg);
    if (!made)
        return 0;
    ProcessInstance *data = processData(cl, made);
    InitSemaphore(&data->semaphore);
    data->state = new (std::nothrow) ProcessState();
    if (!data->state) {
        DoSuperMethod(cl, made, OM_DISPOSE);
        return 0;
    }
    ProcessState *state = data->state;
    struct TagItem *tags = msg->ops_AttrList;
    state->run->sourceClass = (struct IClass *)GetTagData(MUIA_Process_SourceClass, 0, tags);
    state->run->sourceObject = (Object *)GetTagData(MUIA_Process_SourceObject, 0, tags);
    state->run->proc = made;
    if (CONST_STRPTR name = (CONST_STRPTR)GetTagData(MUIA_Process_Name, 0, tags))
        state->name = name;
    state->priority = (LONG)GetTagData(MUIA_Process_Priority, 0, tags);
    state->stackSize = (ULONG)GetTagData(MUIA_Process_StackSize, 0, tags);
    if (GetTagData(MUIA_Process_AutoLaunch, TRUE, tags))
        launch(state);
    return (IPTR)made;
}

IPTR processDispose(struct IClass *cl, Object *obj, Msg msg)
{
    ProcessInstance *data = processData(cl, obj);
    killAndWait(data->state);
    delete data->state;
    data->state = nullptr;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR processGet(struct IClass *cl, Object *obj, struct opGet *msg)
{
    ProcessRun *run = processData(cl, obj)->state->run.get();
    if (msg->opg_AttrID != MUIA_Process_Task)
        return DoSuperMethodA(cl, obj, (Msg)msg);
    std::lock_guard<std::mutex> guard(run->lock);
    *msg->opg_Storage = (IPTR)(run->done ? nullptr : run->task);
    return TRUE;
}

} // namespace

const ULONG g_muiProcessDataSize = sizeof(ProcessInstance);

IPTR muiProcessDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return processNew(cl, obj, (struct opSet *)msg);
    case OM_DISPOSE:
        return processDispose(cl, obj, msg);
    case OM_GET:
        return processGet(cl, obj, (struct opGet *)msg);
    case MUIM_Process_Launch:
        return launch(processData(cl, obj)->state);
    case MUIM_Process_Signal:
        signalTask(processData(cl, obj)->state->run.get(),
            (ULONG)((struct MUIP_Process_Signal *)msg)->sigs);
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
