// The input loop with real tasks: methods pushed from three other tasks arrive in push order,
// delayed and single pushes, timers and signal handlers, return IDs, pushes to objects that went
// away, and a GUI task that sleeps in Wait without burning time until something wakes it.
#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"

namespace {

enum : IPTR { LOG_Record = 0xE301, LOG_Quit = 0xE302 };

// Instance data is plain memory whose C++ constructors do not run, so the vectors are pointers
// made in OM_NEW. quit is not set there: it relies on the instance starting out cleared.
struct LogData {
    std::vector<std::pair<IPTR, IPTR>> *entries;
    std::vector<uint64_t> *times;
    bool quit;
};

// The steady clock never steps back, so differences between two readings hold even if the system
// time is changed.
uint64_t nowMillis()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

IPTR logDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    LogData *data = (LogData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            // During OM_NEW obj is not yet the new instance, so the data pointer from the top of
            // the function is replaced by one taken from the object just made.
            data = (LogData *)INST_DATA(cl, made);
            data->entries = new std::vector<std::pair<IPTR, IPTR>>();
            data->times = new std::vector<uint64_t>();
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // The vectors go first, because the superclass frees the instance that holds their
        // pointers.
        delete data->entries;
        delete data->times;
        return DoSuperMethodA(cl, obj, msg);
    case LOG_Record:
        // Word 0 of a message is the method ID and the parameters follow. A push of LOG_Record, 2,
        // 7 is stored as the pair {2, 7}.
        data->entries->push_back({((IPTR *)msg)[1], ((IPTR *)msg)[2]});
        data->times->push_back(nowMillis());
        return 0;
    case LOG_Quit:
        data->quit = true;
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *logClass()
{
    // The class is made on the first call and then shared by all tests, so the instance offset
    // used by logOf stays the same.
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Notify, nullptr, sizeof(LogData), logDispatcher);
    return mcc;
}

LogData *logOf(Object *obj)
{
    return (LogData *)INST_DATA(logClass()->mcc_Class, obj);
}

class InputLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Base, "LOOPTEST");
        ASSERT_NE(app, nullptr);
        // The log object is not a member of the application, so TearDown has to dispose of it
        // separately.
        log = NewObject(logClass()->mcc_Class, nullptr, TAG_DONE);
        // Tests and loop() run on this same thread, so this is the task that other threads must
        // signal.
        gui = FindTask(nullptr);
    }
    void TearDown() override
    {
        MUI_DisposeObject(log);
        MUI_DisposeObject(app);
    }
    // The program's input loop: NewInput, then Wait on its signals plus Ctrl-C, until done()
    // holds or time runs out (a watchdog sends Ctrl-C). Answers FALSE on the time-out.
    template <typename Done> bool loop(Done done, int limitMillis = 20000)
    {
        std::atomic<bool> finished {false};
        std::thread watchdog([&] {
            // Sleeping in steps of 10 ms lets the watchdog notice finished soon, so the join below
            // is short. The default limit gives 2000 steps.
            for (int i = 0; i < limitMillis / 10 && !finished; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!finished)
                Signal(gui, SIGBREAKF_CTRL_C);
        });
        ULONG signals = 0;
        bool ok = true;
        for (;;) {
            // NewInput comes before the first Wait, so work queued before loop() was called is
            // handled without needing a fresh signal. done() is then asked before sleeping, or the
            // loop could wait for an event that has already been handled.
            DoMethod(app, MUIM_Application_NewInput, &signals);
            if (done())
                break;
            // If NewInput leaves signals at zero, the loop makes another pass at once, as there is
            // nothing to wait for.
            if (signals && (Wait(signals | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C)) {
                ok = false;
                break;
            }
        }
        finished = true;
        // After the join the watchdog can send nothing more. Only then does clearing Ctrl-C surely
        // remove a late one, which would otherwise end the next Wait.
        watchdog.join();
        SetSignal(0, SIGBREAKF_CTRL_C);
        return ok;
    }
    Object *app = nullptr;
    Object *log = nullptr;
    struct Task *gui = nullptr;
};

TEST_F(InputLoop, PushesFromThreeTasksArriveInPushOrder)
{
    const int kPerTask = 300;
    std::vector<std::thread> tasks;
    for (IPTR t = 0; t < 3; t++) {
        // t is captured by value because the loop changes it while the threads run.
        tasks.emplace_back([&, t] {
            FindTask(nullptr);
            for (IPTR i = 0; i < kPerTask; i++)
                EXPECT_TRUE(DoMethod(app, MUIM_Application_PushMethod, log, 3, LOG_Record, t, i));
        });
    }
    ASSERT_TRUE(loop([&] { return logOf(log)->entries->size() == 3 * kPerTask; }));
    for (std::thread &task : tasks)
        task.join();
    // The three tasks may interleave in any way, so order is checked per task: next[t] is the
    // index expected from task t.
    IPTR next[3] = {0, 0, 0};
    for (auto [task, index] : *logOf(log)->entries) {
        ASSERT_LT(task, 3u);
        EXPECT_EQ(index, next[task]) << "task " << task;
        // Counting on from the index received means that one gap is reported once and not again
        // for every later entry.
        next[task] = index + 1;
    }
}

TEST_F(InputLoop, DelayedPushesWaitAndSinglePushesReplaceTheirWaitingTwin)
{
    uint64_t start = nowMillis();
    // The thread is joined before the loop starts, so all pushes are queued by then and only their
    // delays decide the order.
    std::thread([&] {
        // The count word holds the number of words in its low byte and the delay in milliseconds
        // from bit 8 up. Here that is 3 words, the method and two parameters, after 200 ms.
        DoMethod(app, MUIM_Application_PushMethod, log, MUIV_PushMethod_Delay | (200 << 8) | 3,
            LOG_Record, 1, 0);
        DoMethod(app, MUIM_Application_PushMethod, log, 3, LOG_Record, 2, 0);
        // Five single pushes of the same words: only the last waits and then runs once.
        for (int i = 0; i < 5; i++)
            DoMethod(app, MUIM_Application_PushMethod, log,
                MUIV_PushMethod_Unique | MUIV_PushMethod_Delay | (100 << 8) | 3, LOG_Record, 3, 0);
    }).join();
    // Waiting for at least three lets a surplus entry show up in the exact count below and not as
    // a time-out.
    ASSERT_TRUE(loop([&] { return logOf(log)->entries->size() >= 3; }));
    auto &entries = *logOf(log)->entries;
    auto &times = *logOf(log)->times;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, 2u); // the undelayed push does not wait for the delayed one
    EXPECT_EQ(entries[1].first, 3u);
    EXPECT_EQ(entries[2].first, 1u);
    // start was read before the pushes, so the measured times include the full delays and these
    // lower limits hold.
    EXPECT_GE(times[1] - start, 100u);
    EXPECT_GE(times[2] - start, 200u);
    EXPECT_LT(times[2] - start, 2000u);
    // Nothing more comes.
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_EQ(entries.size(), 3u);
}

TEST_F(InputLoop, TimersTickUntilRemoved)
{
    // The node is on the stack and is handed over by address, so it must be removed before the
    // test returns.
    struct MUI_InputHandlerNode timer = {};
    timer.ihn_Object = log;
    timer.ihn_Millis = 25;
    timer.ihn_Flags = MUIIHNF_TIMER;
    timer.ihn_Method = LOG_Quit;
    DoMethod(app, MUIM_Application_AddInputHandler, &timer);
    uint64_t start = nowMillis();
    int ticks = 0;
    ASSERT_TRUE(loop([&] {
        // The flag is cleared after each look so that the next tick can be seen. Ticks that arrive
        // within a single pass count as one.
        if (logOf(log)->quit) {
            logOf(log)->quit = false;
            ticks++;
        }
        return ticks == 4;
    }));
    uint64_t elapsed = nowMillis() - start;
    // Four periods of 25 ms make 100. The 5 ms of slack allow for the rounding to whole
    // milliseconds, so 95 is enough.
    EXPECT_GE(elapsed, 4u * 25u - 5u);
    EXPECT_LT(elapsed, 2000u);
    DoMethod(app, MUIM_Application_RemInputHandler, &timer);
    // 60 ms cover two more periods, so a timer that was still running would be due in the next
    // pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_FALSE(logOf(log)->quit);
}

TEST_F(InputLoop, SignalHandlersRunWhenTheirSignalArrives)
{
    // Signal bits belong to the task that allocates them, so this has to happen on the GUI task.
    // -1 asks for any free bit.
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    struct MUI_InputHandlerNode handler = {};
    handler.ihn_Object = log;
    handler.ihn_Signals = 1u << bit;
    handler.ihn_Method = LOG_Quit;
    DoMethod(app, MUIM_Application_AddInputHandler, &handler);
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_TRUE(signals & (1u << bit)); // the handler's signal is among those to wait for
    EXPECT_FALSE(logOf(log)->quit);
    std::thread([&] { Signal(gui, 1u << bit); }).join();
    EXPECT_TRUE(loop([&] { return logOf(log)->quit; }));
    // The handler goes before its bit is freed, or it would still listen to a bit that may be
    // handed out again.
    DoMethod(app, MUIM_Application_RemInputHandler, &handler);
    FreeSignal(bit);
}

TEST_F(InputLoop, ReturnIDsComeOutOneAPassInOrder)
{
    // Both IDs are queued before any pass. Each NewInput returns one of them, and 0 once the queue
    // is empty.
    DoMethod(app, MUIM_Application_ReturnID, 5);
    DoMethod(app, MUIM_Application_ReturnID, MUIV_Application_ReturnID_Quit);
    ULONG signals = 0;
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &signals), 5u);
    // The second is still queued, so the wait would come back at once.
    EXPECT_TRUE(SetSignal(0, 0) & signals);
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &signals), MUIV_Application_ReturnID_Quit);
    EXPECT_EQ(DoMethod(app, MUIM_Application_NewInput, &signals), 0u);
}

TEST_F(InputLoop, PushesToAnObjectThatWentAwayAreDropped)
{
    Object *doomed = NewObject(logClass()->mcc_Class, nullptr, TAG_DONE);
    std::thread([&] {
        DoMethod(app, MUIM_Application_PushMethod, doomed, 3, LOG_Record, 9, 9);
        // This second push is the marker: when it arrives, the earlier one to the disposed object
        // has had its turn and must have left no trace.
        DoMethod(app, MUIM_Application_PushMethod, log, 3, LOG_Record, 1, 1);
    }).join();
    MUI_DisposeObject(doomed);
    ASSERT_TRUE(loop([&] { return !logOf(log)->entries->empty(); }));
    EXPECT_EQ(logOf(log)->entries->size(), 1u);
    // A push with a count of 0 has no method to run and is refused.
    EXPECT_FALSE(DoMethod(app, MUIM_Application_PushMethod, log, 0, LOG_Record));
}

double threadCpuMillis()
{
    // This clock counts only the calling thread's time on the CPU, so sleep is free. 1 s and
    // 500,000,000 ns give 1500.
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(InputLoop, AnIdleLoopSleepsUntilAnotherTaskWakesIt)
{
    double cpuBefore = threadCpuMillis();
    uint64_t start = nowMillis();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        DoMethod(app, MUIM_Application_PushMethod, log, 3, LOG_Record, 0, 0);
    });
    ASSERT_TRUE(loop([&] { return !logOf(log)->entries->empty(); }));
    late.join();
    // The push comes after 400 ms; 10 ms of slack are allowed.
    EXPECT_GE(nowMillis() - start, 390u);
    EXPECT_LT(threadCpuMillis() - cpuBefore, 100.0); // no polling while it waited
    // Ctrl-C from another task ends a wait as well.
    std::thread([&] { Signal(gui, SIGBREAKF_CTRL_C); }).join();
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
    EXPECT_EQ(Wait(signals | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, (ULONG)SIGBREAKF_CTRL_C);
}

TEST_F(InputLoop, WaitingForSomethingElseWhileInputIsQueuedDoesNotSpin)
{
    // The GUI task waits on a reply of its own (as it does for a subtask's answer) while a
    // window's input waits, unread, for the next NewInput.
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "Queued", MUIA_Window_RootObject,
        MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, 40, MUIA_FixHeight, 40));
    // As a member, the window is disposed of with the application in TearDown.
    DoMethod(app, OM_ADDMEMBER, window);
    SetAttrs(window, MUIA_Window_Open, TRUE);
    ASSERT_NE(HeadlessFindWindow("Queued"), nullptr);
    HeadlessInjectMove(HeadlessFindWindow("Queued"), 5, 5, 0);
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    double cpuBefore = threadCpuMillis();
    std::thread replier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Signal(gui, 1u << bit);
    });
    // Only the test's own bit is waited for, so the queued mouse move may neither end this Wait
    // nor keep it busy.
    EXPECT_EQ(Wait(1u << bit), 1u << bit);
    replier.join();
    EXPECT_LT(threadCpuMillis() - cpuBefore, 100.0);
    FreeSignal(bit);
    // The input is still there for the loop.
    ULONG signals = 0;
    DoMethod(app, MUIM_Application_NewInput, &signals);
}

} // namespace
