// Lists, memory, libraries, residents, system information and the debug channel.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/exec/exec.h"
#include "platform/timer/timer.h"
#include "tests/support/debugcapture.h"

namespace {

// Checks lists, memory, libraries, residents, system attributes, debug output and the timer
// through the exec calls. The list tests turn a list into its node names with this helper and
// compare the order. Several other tests steer the results through environment variables, which
// belong to the whole process, so they are removed again once checked. The calls have to notice
// such a change at once, because the variables are altered between one call and the next.
std::vector<std::string> names(struct List *list)
{
    std::vector<std::string> out;
    // The walk stops at the node without a successor. That is the list's own tail marker, not an
    // entry, so its name must not be read; an empty list ends here at once.
    for (struct Node *n = list->lh_Head; n->ln_Succ; n = n->ln_Succ)
        out.push_back(n->ln_Name);
    return out;
}

TEST(Lists, EmptyListLayout)
{
    struct List list;
    NewList(&list);
    EXPECT_TRUE(IsListEmpty(&list));
    // An empty list points at itself: the head at the lh_Tail field and the tail predecessor at
    // the list's start, both treated as nodes. This lets adding and removing work without a
    // special case.
    EXPECT_EQ(list.lh_Head, (struct Node *)&list.lh_Tail);
    EXPECT_EQ(list.lh_TailPred, (struct Node *)&list);
    EXPECT_EQ(RemHead(&list), nullptr);
    EXPECT_EQ(RemTail(&list), nullptr);
}

TEST(Lists, AddInsertEnqueueRemove)
{
    struct List list;
    NewList(&list);
    struct Node a = {}, b = {}, c = {}, d = {};
    a.ln_Name = (char *)"a";
    b.ln_Name = (char *)"b";
    c.ln_Name = (char *)"c";
    d.ln_Name = (char *)"d";
    AddTail(&list, &b);
    AddHead(&list, &a);
    Insert(&list, &c, &b);
    EXPECT_EQ(names(&list), (std::vector<std::string> {"a", "b", "c"}));
    // A null predecessor inserts at the head, which puts d before a.
    Insert(&list, &d, nullptr);
    EXPECT_EQ(names(&list), (std::vector<std::string> {"d", "a", "b", "c"}));
    EXPECT_EQ(FindName(&list, "b"), &b);
    // Passing a node as if it were a list continues the search after that node, since its
    // successor sits where a list keeps its head. After b comes only c, so no second "b" is found.
    EXPECT_EQ(FindName((struct List *)&b, "b"), nullptr);
    // Remove needs no list argument; it joins the neighbours of the node. With a gone the order is
    // d, b, c, so the tail is c and the head d.
    Remove(&a);
    EXPECT_EQ(RemTail(&list), &c);
    EXPECT_EQ(RemHead(&list), &d);
    EXPECT_EQ(names(&list), (std::vector<std::string> {"b"}));
    EXPECT_EQ(list.lh_TailPred, &b);

    struct List queue;
    NewList(&queue);
    struct Node p[4] = {};
    const char *labels[] = {"low", "high", "mid", "high2"};
    // Higher priorities come first, and equal ones keep the order they were added in: high and
    // high2 both have 10, and high was queued earlier.
    BYTE priorities[] = {-5, 10, 0, 10};
    for (int i = 0; i < 4; i++) {
        p[i].ln_Name = (char *)labels[i];
        p[i].ln_Pri = priorities[i];
        Enqueue(&queue, &p[i]);
    }
    EXPECT_EQ(names(&queue), (std::vector<std::string> {"high", "high2", "mid", "low"}));
}

TEST(Memory, AllocVecClearsAndAligns)
{
    EXPECT_EQ(AllocVec(0, MEMF_CLEAR), nullptr);
    unsigned char *block = (unsigned char *)AllocVec(1000, MEMF_PUBLIC | MEMF_CLEAR);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % 16, 0u);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(block[i], 0);
    FreeVec(block);
    // Freeing a null pointer must be accepted and do nothing.
    FreeVec(nullptr);
}

TEST(Memory, PoolBlocksAreAlignedAndFreedWithThePool)
{
    APTR pool = CreatePool(MEMF_ANY, 0x100000, 0x10000);
    ASSERT_NE(pool, nullptr);
    struct Case {
        // The offset moves the point that must be aligned: with align 64 and offset 16 the block
        // itself starts 48 bytes past a multiple of 64, so that p + 16 falls on one. The 70000
        // byte row exceeds the pool's threshold of 0x10000, or 65536.
        ULONG size, align, offset;
    } cases[] = {{1, 16, 0}, {100, 32, 0}, {70000, 16, 0}, {5, 64, 16}, {4096, 4096, 0}};
    for (const Case &c : cases) {
        char *p = (char *)AllocPooledAligned(pool, c.size, c.align, c.offset);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(((uintptr_t)p + c.offset) % c.align, 0u) << c.size;
        // Filling the whole block lets a memory checker notice one that is shorter than asked for.
        memset(p, 0xAB, c.size);
    }
    void *freed = AllocPooled(pool, 64);
    // FreePooled is given the size as well, and it must equal the size allocated.
    FreePooled(pool, freed, 64);
    EXPECT_EQ(AllocPooled(pool, 0), nullptr);
    EXPECT_EQ(AllocPooledAligned(pool, 8, 24, 0), nullptr); // not a power of two
    DeletePool(pool); // the sanitizer build sees any block left behind
}

TEST(Libraries, KnownOnesOpenWithTheirVersionAndHiddenOnesDoNot)
{
    struct Library *mui = OpenLibrary("muimaster.library", 20);
    ASSERT_NE(mui, nullptr);
    EXPECT_GE(mui->lib_Version, 20);
    CloseLibrary(mui);
    // The second argument is the lowest version accepted, so a known library still fails to open
    // when more is asked for.
    EXPECT_EQ(OpenLibrary("muimaster.library", 9999), nullptr);
    EXPECT_EQ(OpenLibrary("no-such.library", 0), nullptr);
    setenv("KORVANEST_HIDE_LIBRARIES", "icon.library,z.library", 1);
    EXPECT_EQ(OpenLibrary("icon.library", 0), nullptr);
    // The variable holds a list of names separated by commas, and a library that is not in it
    // opens as before.
    EXPECT_NE(OpenLibrary("dos.library", 37), nullptr);
    unsetenv("KORVANEST_HIDE_LIBRARIES");
    EXPECT_NE(OpenLibrary("icon.library", 0), nullptr);
    CloseLibrary(nullptr);
}

TEST(Resident, VersionComesFromTheSetting)
{
    struct Case {
        const char *setting;
        bool present;
        int version, revision;
        bool extended;
    } cases[] = {
        {nullptr, true, 3, 0, true},
        {"2.4", true, 2, 4, true},
        {"1.5", true, 1, 5, true},
        {"1", true, 1, 0, false},
        {"none", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        if (c.setting)
            setenv("KORVANEST_SYSTEM_VERSION", c.setting, 1);
        else
            unsetenv("KORVANEST_SYSTEM_VERSION");
        struct Resident *r = FindResident("MorphOS");
        ASSERT_EQ(r != nullptr, c.present) << (c.setting ? c.setting : "default");
        if (!r)
            continue;
        EXPECT_EQ(r->rt_Version, c.version);
        EXPECT_EQ((r->rt_Flags & RTF_EXTENDED) != 0, c.extended);
        EXPECT_EQ(r->rt_Revision, c.revision);
    }
    unsetenv("KORVANEST_SYSTEM_VERSION");
    EXPECT_EQ(FindResident("AmigaOS"), nullptr);
}

TEST(SystemAttrs, VectorUnitQueryFollowsTheCpuAndTheOverride)
{
    // The value 99 is neither 0 nor 1, so it would show if the query left the result unwritten.
    // The return value is the number of bytes stored, 4 for a ULONG.
    ULONG has = 99;
    unsetenv("KORVANEST_NO_VECTOR");
    EXPECT_EQ(NewGetSystemAttrsA(&has, sizeof(has), SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr), 4u);
    EXPECT_EQ(has, __builtin_cpu_supports("sse4.1") ? 1u : 0u);
    setenv("KORVANEST_NO_VECTOR", "1", 1);
    NewGetSystemAttrsA(&has, sizeof(has), SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr);
    EXPECT_EQ(has, 0u);
    unsetenv("KORVANEST_NO_VECTOR");
    struct Case {
        const char *noVector, *noAvx2;
        ULONG expected;
    } avx2Cases[] = {
        {nullptr, nullptr, __builtin_cpu_supports("avx2") ? 1u : 0u},
        {"1", nullptr, 0},
        {nullptr, "1", 0},
    };
    for (const Case &c : avx2Cases) {
        if (c.noVector)
            setenv("KORVANEST_NO_VECTOR", c.noVector, 1);
        if (c.noAvx2)
            setenv("KORVANEST_NO_AVX2", c.noAvx2, 1);
        has = 99;
        EXPECT_EQ(NewGetSystemAttrsA(&has, sizeof(has), SYSTEMINFOTYPE_X86_AVX2, nullptr), 4u);
        EXPECT_EQ(has, c.expected);
        // Both are cleared after each row, or the override of one row would decide the next.
        unsetenv("KORVANEST_NO_VECTOR");
        unsetenv("KORVANEST_NO_AVX2");
    }
    // Nothing is stored, and 0 is returned, when the buffer is smaller than the result or the
    // attribute is unknown.
    EXPECT_EQ(NewGetSystemAttrsA(&has, 2, SYSTEMINFOTYPE_PPC_ALTIVEC, nullptr), 0u);
    EXPECT_EQ(NewGetSystemAttrsA(&has, sizeof(has), 12345, nullptr), 0u);
}

TEST(DebugChannel, CaptureSeesFormattedTextAndTaskDumps)
{
    // The capture must exist before the first output that it is to see. Clearing it later keeps
    // the dump apart from the formatted line.
    DebugCapture capture;
    kprintf("[Memory]: value %d 0x%x\n", 42, 0xabadcafe);
    EXPECT_EQ(capture.text(), "[Memory]: value 42 0xabadcafe\n");
    capture.clear();
    DumpTaskState(FindTask(nullptr));
    EXPECT_NE(capture.text().find("signals allocated"), std::string::npos);
}

TEST(Timer, OpensAndReadsTheClock)
{
    struct timerequest request = {};
    EXPECT_EQ(OpenDevice("timer.device", UNIT_MICROHZ, &request.tr_node, 0), 0);
    EXPECT_NE(request.tr_node.io_Device, nullptr);
    struct TimeVal a, b;
    GetSysTime(&a);
    GetSysTime(&b);
    EXPECT_GT(a.tv_secs, 1600000000u);
    EXPECT_LT(a.tv_micro, 1000000u);
    // Seconds are compared first and microseconds only when they are equal, since the latter start
    // again at 0 with each new second. Two equal readings are allowed.
    EXPECT_TRUE(b.tv_secs > a.tv_secs || (b.tv_secs == a.tv_secs && b.tv_micro >= a.tv_micro));
    CloseDevice(&request.tr_node);
    // CloseDevice clears the device pointer, so a closed request looks like one that failed to
    // open, as the last check shows.
    EXPECT_EQ(request.tr_node.io_Device, nullptr);
    struct timerequest bad = {};
    EXPECT_NE(OpenDevice("nothing.device", 0, &bad.tr_node, 0), 0);
    EXPECT_EQ(bad.tr_node.io_Device, nullptr);
}

} // namespace
