// The subtask module with real child processes: the handshake, commands answered in order, wakes
// without a command, the child's end and every way creation can fail.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/exec/exec.h"
#include "views/subtask.h"

namespace {

// Commands of the test child beside the loader's numbers, which it answers with
// argument * 10 + command.
enum : WORD {
    kWriteThrough = 100, // argument: a LONG *; the child stores 77 there, result 1
    kLeaveResult = 101,  // the child does not touch result
    kReportWakes = 102,  // result: the wakes seen so far
    kHold = 103          // the child answers only after a Ctrl-E from the parent, result 5
};

// What the test child shares with its test. The child writes it before it answers (or, for the
// fields after its end, while it holds its last Forbid); the test reads it after the answer.
struct ChildRecord {
    struct Task *parent = FindTask(nullptr); // the test's own task
    std::vector<std::pair<WORD, IPTR>> received;
    bool portIsChilds = false;
    int wakes = 0;
    int messagesAtWake = 0;
    bool quitCarriedSubtask = false;
    bool portSignalFreed = false;
    bool returned = false;
};

std::atomic<int> g_serveStarts {0};

bool answer(struct Subtask *subtask, struct SubtaskMsg *msg)
{
    ChildRecord *record = (ChildRecord *)subtask->userData;
    if (msg->command == SUBTASK_CMD_QUIT) {
        record->quitCarriedSubtask = msg->argument == (IPTR)subtask;
        return false;
    }
    record->received.emplace_back(msg->command, msg->argument);
    switch (msg->command) {
    case kWriteThrough:
        *(LONG *)msg->argument = 77;
        msg->result = 1;
        break;
    case kLeaveResult:
        break;
    case kReportWakes:
        msg->result = record->wakes;
        break;
    case kHold:
        Wait(SIGBREAKF_CTRL_E);
        msg->result = 5;
        break;
    default:
        msg->result = (LONG)msg->argument * 10 + msg->command;
        break;
    }
    ReplyMsg(&msg->message);
    return true;
}

// A child in the shape of the loader: commands from its port, wakes by Ctrl-D, acknowledged to
// the parent with Ctrl-E.
void serveBody()
{
    g_serveStarts++;
    struct Subtask *subtask = subtaskInit();
    if (!subtask)
        return;
    ChildRecord *record = (ChildRecord *)subtask->userData;
    struct Task *self = FindTask(nullptr);
    record->portIsChilds = subtask->port->mp_SigTask == self;
    ULONG portMask = 1u << subtask->port->mp_SigBit;
    struct SubtaskMsg *quit = nullptr;
    while (!quit) {
        ULONG got = Wait(portMask | SIGBREAKF_CTRL_D);
        struct SubtaskMsg *msg = nullptr;
        if (got & SIGBREAKF_CTRL_D) {
            record->wakes++;
            // The parent sends nothing before the acknowledgement, so a wake finds no message.
            msg = (struct SubtaskMsg *)GetMsg(subtask->port);
            if (msg)
                record->messagesAtWake++;
            Signal(record->parent, SIGBREAKF_CTRL_E);
        }
        if (!msg)
            msg = (struct SubtaskMsg *)GetMsg(subtask->port);
        for (; msg && !quit; msg = (struct SubtaskMsg *)GetMsg(subtask->port)) {
            if (!answer(subtask, msg))
                quit = msg;
        }
    }
    subtaskExit(subtask, quit);
    // The Subtask may be gone already; the record is the test's. The pause shows that the
    // parent waits for the end, not only for the answer.
    record->portSignalFreed = !(self->tc_SigAlloc & portMask);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    record->returned = true;
}

std::atomic<int> g_portlessInits {0};

// A child that cannot make its command port: every free signal bit is taken first.
void portlessBody()
{
    while (AllocSignal(-1) >= 0) { }
    if (!subtaskInit())
        g_portlessInits++;
}

ULONG parentSignals()
{
    return FindTask(nullptr)->tc_SigAlloc;
}

// A serving child; a Ctrl-E left over from an earlier test is cleared first, as the child's
// acknowledgements use it.
struct Subtask *startServer(const char *name, ChildRecord *record)
{
    SetSignal(0, SIGBREAKF_CTRL_E);
    return subtaskCreate(name, serveBody, record, -1);
}

TEST(Subtask, HandshakeGivesAReadyChild)
{
    ChildRecord record;
    ULONG before = parentSignals();
    struct Subtask *subtask = startServer("subtask handshake", &record);
    ASSERT_NE(subtask, nullptr);
    EXPECT_EQ(FindTask("subtask handshake"), &subtask->process->pr_Task);
    EXPECT_EQ(subtask->process->pr_Task.tc_Node.ln_Pri, -1);
    EXPECT_EQ(subtask->userData, &record);
    ASSERT_NE(subtask->port, nullptr);
    ASSERT_NE(subtask->replyPort, nullptr);
    EXPECT_EQ(subtask->replyPort->mp_SigTask, FindTask(nullptr));
    EXPECT_NE(parentSignals() & (1u << subtask->replyPort->mp_SigBit), 0u);

    EXPECT_EQ(subtaskSendMsg(subtask, SUBTASK_CMD_START, 0), 0);
    EXPECT_TRUE(record.portIsChilds); // written by the child before its first answer
    EXPECT_EQ(subtask->msg.message.mn_ReplyPort, subtask->replyPort);
    EXPECT_EQ(subtask->msg.message.mn_Length, sizeof(struct SubtaskMsg));
    subtaskDestroy(subtask);
    EXPECT_EQ(parentSignals(), before);
}

TEST(Subtask, CommandsAreAnsweredInOrderWithTheChildsResult)
{
    struct Case {
        WORD command;
        IPTR argument;
        LONG result;
    };
    const Case cases[] = {
        {SUBTASK_CMD_QUEUE_TAIL, 5, 52},
        {SUBTASK_CMD_FORGET, 0, 3},
        {SUBTASK_CMD_QUEUE_HEAD, 1234567, 12345674},
        {SUBTASK_CMD_QUEUE_ALL, 9, 97},
        {kLeaveResult, 1, 0}, // the previous result must not come back
        {SUBTASK_CMD_FLUSH, 2, 21},
        {SUBTASK_CMD_STOP, 0, 5},
        {SUBTASK_CMD_RESUME, 4, 46},
    };
    ChildRecord record;
    struct Subtask *subtask = startServer("subtask commands", &record);
    ASSERT_NE(subtask, nullptr);
    std::vector<std::pair<WORD, IPTR>> sent;
    for (const Case &c : cases) {
        EXPECT_EQ(subtaskSendMsg(subtask, c.command, c.argument), c.result) << c.command;
        sent.emplace_back(c.command, c.argument);
    }
    // A pointer argument arrives whole: the child writes through it before it answers.
    LONG target = 0;
    EXPECT_EQ(subtaskSendMsg(subtask, kWriteThrough, (IPTR)&target), 1);
    EXPECT_EQ(target, 77);
    sent.emplace_back(kWriteThrough, (IPTR)&target);
    EXPECT_EQ(record.received, sent);
    subtaskDestroy(subtask);
}

TEST(Subtask, PutAndWaitReplySplitTheSend)
{
    ChildRecord record;
    struct Subtask *subtask = startServer("subtask split", &record);
    ASSERT_NE(subtask, nullptr);
    // The child holds the command until the parent, free after the put, lets it go.
    subtaskPutMsg(subtask, kHold, 0);
    subtaskSignal(subtask); // a wake while the command is in flight is kept for later
    Signal(&subtask->process->pr_Task, SIGBREAKF_CTRL_E);
    EXPECT_EQ(subtaskWaitReply(subtask), 5);
    Wait(SIGBREAKF_CTRL_E);
    EXPECT_EQ(subtaskSendMsg(subtask, kReportWakes, 0), 1);
    subtaskDestroy(subtask);
}

TEST(Subtask, SignalWakesTheChildWithoutAMessage)
{
    ChildRecord record;
    struct Subtask *subtask = startServer("subtask wake", &record);
    ASSERT_NE(subtask, nullptr);
    for (int round = 1; round <= 3; round++) {
        subtaskSignal(subtask);
        Wait(SIGBREAKF_CTRL_E);
        EXPECT_EQ(GetMsg(subtask->replyPort), nullptr) << "a wake is not answered";
        EXPECT_EQ(subtaskSendMsg(subtask, kReportWakes, 0), round);
    }
    EXPECT_EQ(record.messagesAtWake, 0);
    subtaskDestroy(subtask);
}

// The look takes the signals it finds as Wait would: left set, a waiting loop would find the
// same signal again and again and never sleep.
TEST(Subtask, ALookTakesTheSignalsOfItsMaskAndLeavesTheOthers)
{
    const ULONG others = SIGBREAKF_CTRL_C;
    SetSignal(0, SIGBREAKF_CTRL_E | SIGBREAKF_CTRL_F | others);
    EXPECT_EQ(subtaskLookBriefly(SIGBREAKF_CTRL_E | SIGBREAKF_CTRL_F), 0u);
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_F | others);
    EXPECT_EQ(subtaskLookBriefly(SIGBREAKF_CTRL_E | SIGBREAKF_CTRL_F), (ULONG)SIGBREAKF_CTRL_F);
    EXPECT_EQ(subtaskLookBriefly(SIGBREAKF_CTRL_E | SIGBREAKF_CTRL_F), 0u);
    EXPECT_EQ(SetSignal(0, others) & (SIGBREAKF_CTRL_E | SIGBREAKF_CTRL_F | others), others);
}

// A burst of commands, as a reading of a large folder sends, all answered in order.
TEST(Subtask, ABurstOfCommandsIsAnsweredInOrder)
{
    ChildRecord record;
    struct Subtask *subtask = startServer("subtask burst", &record);
    ASSERT_NE(subtask, nullptr);
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(subtaskSendMsg(subtask, SUBTASK_CMD_QUEUE_TAIL, (IPTR)i), i * 10 + 2);
    subtaskDestroy(subtask);
}

TEST(Subtask, DestroyWaitsForTheChildsEnd)
{
    ChildRecord record;
    ULONG before = parentSignals();
    struct Subtask *subtask = startServer("subtask quit", &record);
    ASSERT_NE(subtask, nullptr);
    EXPECT_EQ(subtaskSendMsg(subtask, SUBTASK_CMD_START, 0), 0);
    subtaskDestroy(subtask);
    EXPECT_TRUE(record.quitCarriedSubtask);
    EXPECT_TRUE(record.portSignalFreed) << "the child deletes its own port";
    EXPECT_TRUE(record.returned) << "destroy returned before the child ended";
    EXPECT_EQ(FindTask("subtask quit"), nullptr);
    EXPECT_EQ(parentSignals(), before) << "the parent deletes the reply port";
}

TEST(Subtask, TwoSubtasksOfOneParentAnswerApart)
{
    ChildRecord first, second;
    struct Subtask *a = startServer("subtask first", &first);
    struct Subtask *b = startServer("subtask second", &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(subtaskSendMsg(a, SUBTASK_CMD_QUEUE_TAIL, 1), 12);
    EXPECT_EQ(subtaskSendMsg(b, SUBTASK_CMD_QUEUE_TAIL, 2), 22);
    EXPECT_EQ(subtaskSendMsg(a, SUBTASK_CMD_QUEUE_HEAD, 3), 34);
    subtaskDestroy(a);
    EXPECT_EQ(subtaskSendMsg(b, SUBTASK_CMD_QUEUE_HEAD, 4), 44);
    subtaskDestroy(b);
    using Log = std::vector<std::pair<WORD, IPTR>>;
    EXPECT_EQ(first.received, (Log {{SUBTASK_CMD_QUEUE_TAIL, 1}, {SUBTASK_CMD_QUEUE_HEAD, 3}}));
    EXPECT_EQ(second.received, (Log {{SUBTASK_CMD_QUEUE_TAIL, 2}, {SUBTASK_CMD_QUEUE_HEAD, 4}}));
}

TEST(Subtask, FailedCreationLeavesNothingBehind)
{
    struct Case {
        const char *name;
        SubtaskEntry entry;
        bool noParentSignals; // the reply port cannot be made
        int serveStarts;      // children of serveBody expected to start
        int portlessInits;    // children whose subtaskInit gave NULL
    };
    const Case cases[] = {
        {"subtask no process", nullptr, false, 0, 0},
        {"subtask no reply port", serveBody, true, 0, 0},
        {"subtask no child port", portlessBody, false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int serveStarts = g_serveStarts.load();
        int portlessInits = g_portlessInits.load();
        ULONG before = parentSignals();
        std::vector<BYTE> taken;
        if (c.noParentSignals) {
            for (BYTE bit; (bit = AllocSignal(-1)) >= 0;)
                taken.push_back(bit);
        }
        EXPECT_EQ(subtaskCreate(c.name, c.entry, nullptr, -1), nullptr);
        EXPECT_EQ(FindTask(c.name), nullptr) << "the child is gone";
        for (BYTE bit : taken)
            FreeSignal(bit);
        EXPECT_EQ(parentSignals(), before);
        EXPECT_EQ(g_serveStarts.load() - serveStarts, c.serveStarts);
        EXPECT_EQ(g_portlessInits.load() - portlessInits, c.portlessInits);
    }
}

TEST(Subtask, NullSubtaskIsReportedAndIgnored)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(subtaskSendMsg(nullptr, SUBTASK_CMD_START, 0), 0);
    subtaskSignal(nullptr);
    subtaskDestroy(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "[Subtask]:subtaskSendMsg: Passed NULL as subtask pointer!\n");
}

} // namespace
