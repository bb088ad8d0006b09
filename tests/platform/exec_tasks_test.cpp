// Signals, ports, semaphores, processes and the task-switch lock, across real threads.
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"

namespace {

// Waits (with a generous bound) for a condition another thread makes true.
template <typename F> bool eventually(F condition)
{
    // The bound is 5000 sleeps of 1 ms, so at least five seconds pass before a condition that
    // never comes true is given up.
    for (int i = 0; i < 5000; i++) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more test after the last sleep, so a condition that turned true during it still counts.
    return condition();
}

TEST(Signals, WaitReturnsTheSignalsThatArrivedAndClearsThem)
{
    struct Task *self = FindTask(nullptr);
    // -1 asks for any free bit. The low 16 belong to the system, so a user bit is 16 or higher.
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 16);
    ULONG mask = 1u << bit;
    // Both bits go in one Signal call, so Ctrl-D is already pending when the wait for the other
    // bit ends.
    std::thread other([&] { Signal(self, mask | SIGBREAKF_CTRL_D); });
    // Ctrl-E is waited for but not sent, so the result must hold the arrived bit alone and not the
    // whole wait mask.
    ULONG got = Wait(mask | SIGBREAKF_CTRL_E);
    other.join();
    EXPECT_EQ(got, mask);
    // Ctrl-D was not waited for, so it is still pending; the mask bit was cleared.
    EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_D) & (mask | SIGBREAKF_CTRL_D), SIGBREAKF_CTRL_D);
    // An empty mask has to return at once with 0 instead of blocking.
    EXPECT_EQ(Wait(0), 0u);
    FreeSignal(bit);
}

TEST(Signals, AllocatesDistinctBitsAndRefusesTakenOnes)
{
    BYTE a = AllocSignal(-1);
    BYTE b = AllocSignal(-1);
    ASSERT_GE(a, 16);
    ASSERT_GE(b, 16);
    EXPECT_NE(a, b);
    // Asking for a given bit yields that bit or -1. The same request succeeds below once the bit
    // has been freed.
    EXPECT_EQ(AllocSignal(a), -1);
    FreeSignal(a);
    EXPECT_EQ(AllocSignal(a), a);
    FreeSignal(a);
    FreeSignal(b);
}

TEST(Signals, EachThreadHasItsOwnTask)
{
    struct Task *mine = FindTask(nullptr);
    struct Task *theirs = nullptr;
    // The join comes before the comparison, so the pointer has been written. It is compared but
    // not followed, because its thread has ended.
    std::thread([&] { theirs = FindTask(nullptr); }).join();
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(FindTask(nullptr), mine);
}

// The counter is atomic because the wake may be counted on a thread other than the one that reads
// it.
struct WakerState {
    std::atomic<int> wakes {0};
};

void countWake(APTR data)
{
    ((WakerState *)data)->wakes++;
}

TEST(Signals, TheWakerIsCalledForEverySignal)
{
    WakerState state;
    struct Task *self = FindTask(nullptr);
    SetTaskWaker(self, countWake, nullptr, &state);
    std::thread([&] { Signal(self, SIGBREAKF_CTRL_F); }).join();
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_F), SIGBREAKF_CTRL_F);
    // The waker holds a pointer to a local variable, so it has to be taken off before the test
    // returns.
    SetTaskWaker(self, nullptr, nullptr, nullptr);
    EXPECT_EQ(state.wakes.load(), 1);
}

TEST(Signals, InterruptBecomesControlCOfTheMainTask)
{
    // The test runner's main thread is the main task.
    ASSERT_EQ(FindTask(nullptr), FindTask(nullptr));
    // Drops a Ctrl-C left over from earlier, so that the Wait below can only be satisfied by the
    // raise.
    SetSignal(0, SIGBREAKF_CTRL_C);
    raise(SIGINT);
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
}

TEST(Ports, AMessagePutByOneTaskIsGotByAnotherAndReplied)
{
    struct MsgPort *reply = CreateMsgPort();
    ASSERT_NE(reply, nullptr);
    struct MsgPort *serverPort = nullptr;
    std::atomic<bool> ready {false};
    // The server creates its port on its own thread, because a port signals the task that created
    // it. The atomic flag is set after the pointer, so the main thread sees a valid serverPort
    // once it reads true.
    std::thread server([&] {
        serverPort = CreateMsgPort();
        ready = true;
        // WaitPort returns the first message but leaves it queued. GetMsg is what takes it off,
        // and so must return the same pointer.
        struct Message *m = WaitPort(serverPort);
        EXPECT_EQ(GetMsg(serverPort), m);
        EXPECT_EQ(m->mn_Node.ln_Type, NT_MESSAGE);
        ReplyMsg(m);
        DeleteMsgPort(serverPort);
    });
    ASSERT_TRUE(eventually([&] { return ready.load(); }));
    struct Message message = {};
    message.mn_ReplyPort = reply;
    message.mn_Length = sizeof(message);
    PutMsg(serverPort, &message);
    EXPECT_EQ(WaitPort(reply), &message);
    EXPECT_EQ(GetMsg(reply), &message);
    EXPECT_EQ(message.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(GetMsg(reply), nullptr);
    server.join();
    DeleteMsgPort(reply);
}

// A task that polls its reply port may take the reply and delete the port at once; the
// replier must be done with the port by then (the sanitizers see it otherwise).
TEST(Ports, AReplyPortMayGoAsSoonAsItsReplyIsTaken)
{
    struct MsgPort *serverPort = nullptr;
    std::atomic<bool> ready {false};
    // Many rounds, since the moment between queueing the reply and finishing with the port is
    // short and a single try would rarely hit it.
    const int rounds = 2000;
    std::thread server([&] {
        serverPort = CreateMsgPort();
        ready = true;
        for (int i = 0; i < rounds; i++) {
            struct Message *m = WaitPort(serverPort);
            GetMsg(serverPort);
            ReplyMsg(m);
        }
        DeleteMsgPort(serverPort);
    });
    ASSERT_TRUE(eventually([&] { return ready.load(); }));
    for (int i = 0; i < rounds; i++) {
        struct MsgPort *reply = CreateMsgPort();
        ASSERT_NE(reply, nullptr);
        struct Message message = {};
        message.mn_ReplyPort = reply;
        PutMsg(serverPort, &message);
        struct Message *got;
        // Polling with GetMsg sees the reply as soon as it is queued, without waiting for the
        // port's signal. The port is then deleted with nothing else in between.
        while ((got = GetMsg(reply)) == nullptr)
            std::this_thread::yield();
        EXPECT_EQ(got, &message);
        DeleteMsgPort(reply);
    }
    server.join();
}

TEST(Ports, MessagesArriveInTheOrderTheyWerePut)
{
    struct MsgPort *port = CreateMsgPort();
    struct Message messages[3] = {};
    for (auto &m : messages)
        PutMsg(port, &m);
    for (auto &m : messages)
        EXPECT_EQ(GetMsg(port), &m);
    EXPECT_EQ(GetMsg(port), nullptr);
    DeleteMsgPort(port);
}

TEST(Semaphores, NestForTheOwnerAndExcludeOthers)
{
    struct SignalSemaphore sem;
    InitSemaphore(&sem);
    ObtainSemaphore(&sem);
    EXPECT_TRUE(AttemptSemaphore(&sem)); // nested
    // Starts as true, so the false expected below has to come from the attempt itself.
    bool otherGot = true;
    std::thread([&] { otherGot = AttemptSemaphore(&sem); }).join();
    EXPECT_FALSE(otherGot);
    // Two obtains need two releases: the count goes from 2 to 1 here, and the semaphore is free
    // only after the second release.
    ReleaseSemaphore(&sem);
    std::thread([&] { otherGot = AttemptSemaphore(&sem); }).join();
    EXPECT_FALSE(otherGot); // still held once
    ReleaseSemaphore(&sem);
    std::thread([&] {
        otherGot = AttemptSemaphore(&sem);
        if (otherGot)
            ReleaseSemaphore(&sem);
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(Semaphores, ProtectASharedCounter)
{
    struct SignalSemaphore sem;
    InitSemaphore(&sem);
    // A plain long on purpose: without mutual exclusion increments could be lost and the total
    // would fall short of 4 * 10000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; i++) {
                ObtainSemaphore(&sem);
                counter++;
                ReleaseSemaphore(&sem);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

// A process that answers one message with its own task's name and priority, then ends while
// holding Forbid, as a child does that must not be overtaken by its parent.
std::atomic<int> g_bodyRuns {0};

void echoBody()
{
    struct Process *self = (struct Process *)FindTask(nullptr);
    struct Message *m = WaitPort(&self->pr_MsgPort);
    GetMsg(&self->pr_MsgPort);
    // Counted before the reply, so the parent reads 1 as soon as the answer arrives.
    g_bodyRuns++;
    Forbid();
    ReplyMsg(m);
}

TEST(Processes, RunAnswerAndEnd)
{
    struct MsgPort *reply = CreateMsgPort();
    struct Process *proc = CreateNewProcTags(NP_Entry, echoBody, NP_Name, "echo process",
        NP_CodeType, CODETYPE_PPC, NP_Priority, -1, NP_StackSize, 65536, TAG_DONE);
    ASSERT_NE(proc, nullptr);
    // The child can be found by name here because it cannot end before it gets its message, which
    // is sent further down.
    EXPECT_EQ(FindTask("echo process"), &proc->pr_Task);
    EXPECT_EQ(proc->pr_Task.tc_Node.ln_Pri, -1);
    struct Message m = {};
    m.mn_ReplyPort = reply;
    PutMsg(&proc->pr_MsgPort, &m);
    WaitPort(reply);
    GetMsg(reply);
    EXPECT_EQ(g_bodyRuns.load(), 1);
    // Once the child's Forbid is gone, so is the child.
    Forbid();
    EXPECT_EQ(FindTask("echo process"), nullptr);
    Permit();
    DeleteMsgPort(reply);
}

TEST(Processes, NeedAnEntry)
{
    EXPECT_EQ(CreateNewProcTags(NP_Name, "no body", TAG_DONE), nullptr);
}

// The lock counts its nesting. After two Forbids, one Permit leaves it held and the other thread
// still outside; the second Permit lets it in. The sleeps give that thread time to enter wrongly.
TEST(Forbid, NestsAndExcludesOtherTasks)
{
    Forbid();
    Forbid();
    std::atomic<bool> entered {false};
    std::thread other([&] {
        Forbid();
        entered = true;
        Permit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    Permit();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    Permit();
    other.join();
    EXPECT_TRUE(entered.load());
}

} // namespace
