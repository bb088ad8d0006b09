// Subtask: a child process driven by synchronous commands through one embedded message.
#include "views/subtask.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dos/dos.h"

namespace {

const ULONG kSubtaskStack = 65536;
const std::chrono::microseconds kBriefLook(50);

// The child answers its last message while it holds Forbid and keeps it until its process ends.
// Once the parent has that answer, taking Forbid itself waits for the child's end: afterwards the
// child is gone and no longer touches the reply port or the record.
void waitForChildEnd()
{
    Forbid();
    Permit();
}

// Called only when the child has ended or was never started, so nothing else can use the port. The
// port goes first because its pointer is read from the record.
void freeSubtask(struct Subtask *subtask)
{
    DeleteMsgPort(subtask->replyPort);
    FreeVec(subtask);
}

} // namespace

struct Subtask *subtaskCreate(CONST_STRPTR name, SubtaskEntry entry, APTR userData, LONG priority)
{
    struct Subtask *subtask
        = (struct Subtask *)AllocVec(sizeof(struct Subtask), MEMF_PUBLIC | MEMF_CLEAR);
    if (!subtask)
        return nullptr;
    subtask->replyPort = CreateMsgPort();
    if (!subtask->replyPort) {
        FreeVec(subtask);
        return nullptr;
    }
    // Filled before the handshake goes out, since the child may read it as soon as it has that
    // message.
    subtask->userData = userData;
    subtask->process = CreateNewProcTags(NP_Entry, entry, NP_Name, name, NP_CodeType, CODETYPE_PPC,
        NP_Priority, priority, NP_StackSize, kSubtaskStack, TAG_DONE);
    if (subtask->process) {
        subtaskPutMsg(subtask, SUBTASK_CMD_STARTUP, (IPTR)subtask);
        if (subtaskWaitReply(subtask) == 1)
            return subtask;
        // A child that is not ready has answered through subtaskExit.
        waitForChildEnd();
    }
    freeSubtask(subtask);
    return nullptr;
}

LONG subtaskSendMsg(struct Subtask *subtask, WORD command, IPTR argument)
{
    if (!subtask) {
        printf("[Subtask]:subtaskSendMsg: Passed NULL as subtask pointer!\n");
        return 0;
    }
    subtaskPutMsg(subtask, command, argument);
    return subtaskWaitReply(subtask);
}

void subtaskPutMsg(struct Subtask *subtask, WORD command, IPTR argument)
{
    struct SubtaskMsg *msg = &subtask->msg;
    msg->message.mn_ReplyPort = subtask->replyPort;
    msg->message.mn_Length = sizeof(struct SubtaskMsg);
    msg->command = command;
    msg->argument = argument;
    msg->result = 0;
    if (command == SUBTASK_CMD_STARTUP)
        PutMsg(&subtask->process->pr_MsgPort, &msg->message);
    else
        PutMsg(subtask->port, &msg->message);
}

LONG subtaskWaitReply(struct Subtask *subtask)
{
    // The look may clear the reply port's signal, yet nothing is lost: WaitPort checks the port's
    // list first and returns at once when the answer is already there. If the signal came without
    // a message, WaitPort simply waits, so the result of the look needs no test.
    subtaskLookBriefly(1u << subtask->replyPort->mp_SigBit);
    WaitPort(subtask->replyPort);
    GetMsg(subtask->replyPort);
    return subtask->msg.result;
}

void subtaskSignal(struct Subtask *subtask)
{
    if (subtask)
        Signal(&subtask->process->pr_Task, SIGBREAKF_CTRL_D);
}

ULONG subtaskLookBriefly(ULONG mask)
{
    auto end = std::chrono::steady_clock::now() + kBriefLook;
    do {
        // SetSignal with a zero new value clears the bits of mask and returns the state from
        // before, so signals outside mask stay pending.
        if (ULONG got = SetSignal(0, mask) & mask)
            return got;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

void subtaskDestroy(struct Subtask *subtask)
{
    if (!subtask)
        return;
    subtaskSendMsg(subtask, SUBTASK_CMD_QUIT, (IPTR)subtask);
    waitForChildEnd();
    freeSubtask(subtask);
}

struct Subtask *subtaskInit(void)
{
    struct Process *self = (struct Process *)FindTask(nullptr);
    // The process can be running before its creator has put the handshake, so it sleeps until the
    // message is there.
    WaitPort(&self->pr_MsgPort);
    struct SubtaskMsg *handshake = (struct SubtaskMsg *)GetMsg(&self->pr_MsgPort);
    struct Subtask *subtask = (struct Subtask *)handshake->argument;
    subtask->port = CreateMsgPort();
    if (!subtask->port) {
        subtaskExit(subtask, handshake);
        return nullptr;
    }
    // Written before ReplyMsg, because from then on the message is the parent's. subtaskCreate
    // accepts exactly 1 as ready.
    handshake->result = 1;
    ReplyMsg(&handshake->message);
    return subtask;
}

void subtaskExit(struct Subtask *subtask, struct SubtaskMsg *message)
{
    // The port is NULL when subtaskInit could not make it and came straight here.
    if (subtask->port) {
        DeleteMsgPort(subtask->port);
        subtask->port = nullptr;
    }
    // Must precede the reply: otherwise the parent could wake, pass waitForChildEnd and free the
    // record while this process is still running.
    Forbid();
    message->result = 0;
    ReplyMsg(&message->message);
}
