// Library start-up and exit, the vector-unit check, timing, the random float and the table
// square root. Each test runs in a process of its own under ctest; the first one relies on it
// (or on running first) to see the library before its start-up.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <xmmintrin.h>

#include "imagelib/internal.h"

namespace {

// Exercises global library state, so the order of calls in a test matters as much as the values it
// checks. The start-up tests compare the library bases, the allocator and the clock around
// InitImageLibrary and ExitImageLibrary. The vector tests change environment variables, run
// DetectAltiVec again and inspect the processor's MXCSR register. The timing test closes and
// reopens the timer, and the number tests check ranges and error bounds.
char g_program[] = "korvanest", g_debug[] = "-Debug";
// Passing a count of 2 hands over "-Debug", while a count of 1 leaves it out. The tests look it up
// as "-debug", so the match must ignore case.
char *g_argv[] = {g_program, g_debug, nullptr};

class SystemVersion {
public:
    explicit SystemVersion(const char *value)
    {
        // A null value removes the variable, which lets a test see the default version.
        if (value)
            setenv("KORVANEST_SYSTEM_VERSION", value, 1);
        else
            unsetenv("KORVANEST_SYSTEM_VERSION");
    }
    ~SystemVersion() { unsetenv("KORVANEST_SYSTEM_VERSION"); }
};

ULONG systemAnswer()
{
    // Starting from 0 makes a query that writes nothing count as "no vector unit".
    ULONG flag = 0;
    NewGetSystemAttrsA(&flag, sizeof(flag), SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    return flag;
}

TEST(StartUp, BeforeAndAfter)
{
    EXPECT_EQ(HasArgument("-debug"), 0);
    EXPECT_EQ(AllocMemory(16), nullptr);
    EXPECT_EQ(CurrentTime(), 0.0);
    EXPECT_EQ(CyberGfxBase, nullptr);

    InitImageLibrary(2, g_argv);
    EXPECT_EQ(HasArgument("-debug"), 1);
    APTR block = AllocMemory(16);
    EXPECT_NE(block, nullptr);
    FreeMemory(block);
    ASSERT_NE(CyberGfxBase, nullptr);
    ASSERT_NE(DataTypesBase, nullptr);
    EXPECT_GT(CyberGfxBase->lib_OpenCnt, 0);
    EXPECT_GT(CurrentTime(), 1e9); // seconds of the wall clock
    // The clip table is ready for the YUV decoders.
    EXPECT_EQ(ClipTable[0], 0);
    // The table is offset by 512: index 612 stands for 100, index 0 for -512, clipped to 0, and
    // index 2047 for 1535, clipped to 255.
    EXPECT_EQ(ClipTable[512 + 100], 100);
    EXPECT_EQ(ClipTable[2047], 255);

    UWORD openCount = DataTypesBase->lib_OpenCnt;
    // ExitImageLibrary clears the global, so the pointer is kept here to read the open count after
    // the close.
    struct Library *datatypes = DataTypesBase;
    ExitImageLibrary();
    EXPECT_EQ(DataTypesBase, nullptr);
    EXPECT_EQ(datatypes->lib_OpenCnt, openCount - 1);
}

TEST(StartUp, MissingLibrariesAreNotReported)
{
    // The variable has to be set before InitImageLibrary, which is where the libraries are opened.
    setenv("KORVANEST_HIDE_LIBRARIES", "datatypes.library", 1);
    testing::internal::CaptureStdout();
    InitImageLibrary(1, g_argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    unsetenv("KORVANEST_HIDE_LIBRARIES");
    EXPECT_EQ(DataTypesBase, nullptr);
    EXPECT_NE(CyberGfxBase, nullptr);
    EXPECT_NE(AllocMemory(16), nullptr); // the rest of the start-up went on
    ExitImageLibrary();
}

// The exit handlers undo the start-up: registered after them, this check runs last.
void checkEverythingClosed()
{
    bool closed = AllocMemory(16) == nullptr && CurrentTime() == 0.0 && CyberGfxBase == nullptr
        && DataTypesBase == nullptr;
    // Codes 7 and 8 both differ from the 0 passed to exit(), so the parent can tell that this
    // check really ran. _exit ends the process without running further handlers.
    _exit(closed ? 7 : 8);
}

TEST(StartUp, ExitHandlersUndoTheStartUp)
{
    // The "threadsafe" style runs the test binary afresh for the child, so the child does not
    // inherit a library that is already started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // atexit handlers run in reverse order of registration. The check is therefore registered
    // before InitImageLibrary, so that it runs after the handlers which that call installs.
    EXPECT_EXIT(
        {
            atexit(checkEverythingClosed);
            InitImageLibrary(1, g_argv);
            exit(0);
        },
        testing::ExitedWithCode(7), "");
}

TEST(VectorUnit, AskedFromSystemVersion15On)
{
    struct Case {
        const char *version;
        bool asks;
    } cases[] = {
        {"none", false},
        {"1", false},
        {"1.4", false},
        {"1.5", true},
        {"1.9", true},
        {"2", true},
        {"2.0", true},
        {nullptr, true},
    };
    for (const Case &c : cases) {
        SystemVersion version(c.version);
        DetectAltiVec();
        // Where the version allows the question, the expected value is the system's own answer, so
        // the test holds with or without a vector unit. Below 1.5 the result must be 0 even if the
        // unit exists.
        EXPECT_EQ(HasAltiVec(), c.asks ? systemAnswer() : 0u)
            << (c.version ? c.version : "default");
    }
    setenv("KORVANEST_NO_VECTOR", "1", 1);
    DetectAltiVec();
    EXPECT_EQ(HasAltiVec(), 0u);
    unsetenv("KORVANEST_NO_VECTOR");
}

TEST(VectorUnit, FlushesDenormalsOnceFound)
{
    unsigned before = _mm_getcsr();
    DetectAltiVec();
    if (!HasAltiVec())
        GTEST_SKIP() << "no vector unit on this machine";
    // 0x8040 combines flush-to-zero (0x8000) and denormals-are-zero (0x0040).
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    EXPECT_EQ(_mm_getcsr() & ~0x8040u, before & ~0x8040u); // the other bits are kept
    // volatile keeps the product from being computed at build time, where the mode would not
    // apply. 1e-30 times 1e-10 is 1e-40, below the smallest normal float of about 1.2e-38 but
    // still representable as a denormal.
    volatile float tiny = 1e-30f;
    volatile float product = tiny * 1e-10f; // a denormal result
    EXPECT_EQ(product, 0.0f);
    // Tasks started afterwards inherit the mode.
    unsigned inThread = 0;
    std::thread([&] { inThread = _mm_getcsr(); }).join();
    EXPECT_EQ(inThread & 0x8040u, 0x8040u);
    _mm_setcsr(before);
}

TEST(VectorUnit, PrefetchHintsChangeNoData)
{
    std::string data(100000, 'p');
    for (const char *version : {"1.4", "2"}) {
        SystemVersion v(version);
        DetectAltiVec();
        StartPrefetch(data.data(), 0, 4, 64, PREFETCH_STREAM1);
        StartPrefetch(data.data(), 1, 1, -16, PREFETCH_STORE | PREFETCH_TRANSIENT);
        StartPrefetch(data.data(), 1, 1, 16, PREFETCH_STREAM3 | PREFETCH_STORE);
        PrefetchBytes(data.data() + 3, 100, 0, 1000);
        PrefetchBytes(data.data(), 0, 500000, 1);
        PrefetchBytes(data.data(), 0, 10, 1);
        StreamTouch(data.data(), 0, 7);
        StreamTouchTransient(data.data(), 0, 0);
        StreamTouchStore(data.data(), 0, -1);
        StreamTouchStoreTransient(data.data(), 0, 3);
        StopPrefetch(2);
        StopPrefetchStream1();
        StreamStop(9);
    }
    // Clears both mode bits so that later tests in the same process compute with denormals again.
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
    EXPECT_EQ(data, std::string(100000, 'p'));
}

TEST(Timing, StopwatchesMeasureElapsedTime)
{
    // Without the timer the stopwatches read nothing.
    CloseTimer();
    StopwatchStartA();
    EXPECT_EQ(StopwatchElapsedA(1000.0), 0.0f);
    // The fields start at 5 so that a 0 proves ReadSystemTime wrote to them.
    struct TimeVal none = {5, 5};
    ReadSystemTime(&none);
    EXPECT_EQ(none.tv_secs, 0u);

    InitTimer();
    InitTimer(); // once only
    StopwatchStartA();
    StopwatchStartB();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The argument scales seconds: 1000.0 gives milliseconds and 1.0 gives seconds, so the 30 ms
    // sleep reads as about 30 and 0.03. The upper bounds are wide to allow for a busy machine.
    FLOAT a = StopwatchElapsedA(1000.0);
    FLOAT b = StopwatchElapsedB(1.0);
    EXPECT_GE(a, 29.0f);
    EXPECT_LT(a, 5000.0f);
    EXPECT_GE(b, 0.029f);
    EXPECT_LT(b, 5.0f);

    struct TimeVal now;
    ReadSystemTime(&now);
    DOUBLE current = CurrentTime();
    EXPECT_NEAR(current, now.tv_secs + now.tv_micro * 1e-6, 1.0);
    EXPECT_LT(now.tv_micro, 1000000u);
    ReadSystemTime(nullptr);

    CloseTimer();
    EXPECT_EQ(CurrentTime(), 0.0);
    CloseTimer();
}

TEST(Numbers, RandomFloatStaysInRange)
{
    // Both start at the opposite end of the range, so the draws pull them outwards.
    FLOAT lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 100000; i++) {
        FLOAT r = RandomFloat(1.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f);
    FLOAT scaled = RandomFloat(255.0f);
    EXPECT_LE(scaled, 255.0f);
    EXPECT_EQ(RandomFloat(0.0f), 0.0f);
}

TEST(Numbers, FastSqrt)
{
    testing::internal::CaptureStdout();
    InitFastSqrtTable();
    // The second call must print nothing, which shows that the table is built once.
    InitFastSqrtTable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[FSQRT]: Initializing table...\n");

    EXPECT_EQ(FastSqrt(4.0), 2.0);
    // The exact root is 1.41421356..., so this pins the table's own rounding and not the
    // mathematical value.
    EXPECT_EQ(FastSqrt(2.0), 1.4142131805419922);
    EXPECT_EQ(FastSqrt(0.0), 0.0);
    EXPECT_EQ(FastSqrt(1.0), 1.0);
    EXPECT_EQ(FastSqrt(0.25), 0.5);
    EXPECT_TRUE(std::isnan(FastSqrt(-4.0)));
    EXPECT_TRUE(std::isnan(FastSqrt(NAN)));
    EXPECT_EQ(FastSqrt(INFINITY), INFINITY);
    // About 10 significant bits over many magnitudes, odd and even exponents alike.
    for (double x = 1e-300; x < 1e300; x *= 3.7) {
        // The step of 3.7 is no power of two, so the mantissa changes along with the exponent from
        // one value to the next.
        double relative = std::fabs(FastSqrt(x) - std::sqrt(x)) / std::sqrt(x);
        ASSERT_LT(relative, 1.0 / 1000) << x;
    }
}

} // namespace
