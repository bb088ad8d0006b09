// The guarded pool: headers, the bad-free report on the debug channel, the pool's life, and
// many tasks allocating and freeing at once.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/internal.h"
#include "tests/support/debugcapture.h"

namespace {

// The words in front of a block, read the way the guard reads them: for a freed or foreign
// block they are not the test's memory.
__attribute__((no_sanitize("address", "thread"))) ULONG wordAt(const void *p, int offset)
{
    ULONG w;
    memcpy(&w, (const UBYTE *)p + offset, sizeof(w));
    return w;
}

std::string badFreeLine(const void *block, int size, ULONG magic)
{
    char line[160];
    snprintf(line, sizeof(line),
        "[Memory]: Invalid memory header! ptr = 0x%lx size = %d head = 0x%x\n",
        (unsigned long)(IPTR)block, size, (unsigned)magic);
    return line;
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

class Pool : public ::testing::Test {
protected:
    void SetUp() override { InitMemoryPool(); }
};

TEST(PoolLife, NothingBeforeTheStartUpAndAfterTheEnd)
{
    DeleteMemoryPool();
    EXPECT_EQ(AllocMemory(16), nullptr);
    EXPECT_EQ(AllocMemoryClear(4, 4), nullptr);
    FreeMemory((APTR)0x1000); // no pool: not even looked at

    InitMemoryPool();
    APTR block = AllocMemory(100);
    ASSERT_NE(block, nullptr);
    InitMemoryPool(); // a second call keeps the pool and its blocks
    FreeMemory(block);
    EXPECT_EQ(wordAt(block, -16), MEMORY_MAGIC_FREED);

    APTR left = AllocMemory(200);
    ASSERT_NE(left, nullptr);
    DeleteMemoryPool(); // takes the block that was never freed with it
    EXPECT_EQ(AllocMemory(16), nullptr);
    DeleteMemoryPool();
    InitMemoryPool();
    EXPECT_NE(AllocMemory(16), nullptr);
}

TEST_F(Pool, RefusedSizes)
{
    EXPECT_EQ(AllocMemory(0), nullptr);
    EXPECT_EQ(AllocMemoryClear(0, 16), nullptr);
    EXPECT_EQ(AllocMemoryClear(16, 0), nullptr);
    // size + 16 must fit in 32 bits, and so must a cleared block's product.
    EXPECT_EQ(AllocMemory(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(AllocMemory(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(AllocMemoryClear(0x10000, 0x10000), nullptr);
    EXPECT_EQ(AllocMemoryClear(0x80000000u, 2), nullptr);
}

TEST_F(Pool, BlocksCarryTheirHeader)
{
    const ULONG sizes[] = {1, 15, 16, 17, 1000, 65535, 65536, 300000};
    for (ULONG size : sizes) {
        SCOPED_TRACE(size);
        UBYTE *block = (UBYTE *)AllocMemory(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ((IPTR)block % 16, 0u);
        EXPECT_EQ(wordAt(block, -16), MEMORY_MAGIC_USED);
        EXPECT_EQ(wordAt(block, -12), size);
        memset(block, 0xA5, size); // the whole size is the caller's
        FreeMemory(block);
        // The freed mark stays readable while the memory is not given back to the system,
        // which the host's allocator does at once for the largest blocks.
        if (size <= 1000) {
            EXPECT_EQ(wordAt(block, -16), MEMORY_MAGIC_FREED);
        }
    }
}

TEST_F(Pool, ClearedBlocksAreZero)
{
    // Fill and free blocks first so that a cleared one is likely to reuse dirty memory.
    for (int i = 0; i < 8; i++) {
        APTR dirty = AllocMemory(4096);
        memset(dirty, 0xFF, 4096);
        FreeMemory(dirty);
    }
    UBYTE *block = (UBYTE *)AllocMemoryClear(64, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(wordAt(block, -12), 4096u);
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(block[i], 0) << i;
    FreeMemory(block);
}

TEST_F(Pool, SecondFreeIsReportedAndChangesNothing)
{
    DebugCapture capture;
    APTR block = AllocMemory(48);
    FreeMemory(block);
    EXPECT_EQ(capture.text(), "");
    FreeMemory(block);
    std::string text = capture.text();
    std::string expected = badFreeLine(block, 48, MEMORY_MAGIC_FREED);
    ASSERT_EQ(text.compare(0, expected.size(), expected), 0) << text;
    EXPECT_NE(text.find("head = 0xabadcafe"), std::string::npos);
    // Then the calling task's state.
    EXPECT_NE(text.find("Task 0x", expected.size()), std::string::npos) << text;
    EXPECT_EQ(wordAt(block, -16), MEMORY_MAGIC_FREED);
    EXPECT_EQ(wordAt(block, -12), 48u);
}

TEST_F(Pool, ForeignPointersAreReportedAndLeftAlone)
{
    DebugCapture capture;
    // A block whose words in front are known: what the message reports.
    UBYTE *raw = (UBYTE *)malloc(64);
    ULONG fake[4] = {0x12345678, 777, 0, 0};
    memcpy(raw, fake, sizeof(fake));
    FreeMemory(raw + 16);
    EXPECT_EQ(capture.text().substr(0, badFreeLine(raw + 16, 777, 0x12345678).size()),
        badFreeLine(raw + 16, 777, 0x12345678));
    EXPECT_EQ(memcmp(raw, fake, sizeof(fake)), 0);

    // A plain malloc block: reported, and still the caller's to use and free.
    capture.clear();
    char *plain = (char *)malloc(32);
    FreeMemory(plain);
    std::string prefix = "[Memory]: Invalid memory header! ptr = 0x";
    EXPECT_EQ(capture.text().compare(0, prefix.size(), prefix), 0);
    char ptr[32];
    snprintf(ptr, sizeof(ptr), "ptr = 0x%lx ", (unsigned long)(IPTR)plain);
    EXPECT_NE(capture.text().find(ptr), std::string::npos);
    strcpy(plain, "still mine");
    EXPECT_STREQ(plain, "still mine");
    free(plain);
    free(raw);
}

TEST_F(Pool, CopyMemoryCopiesLengthBytes)
{
    char src[] = "0123456789";
    char dst[11] = "abcdefghij";
    CopyMemory(dst, src, 4);
    EXPECT_STREQ(dst, "0123efghij");
    CopyMemory(dst, src, 0);
    CopyMemory(dst, src, -3);
    EXPECT_STREQ(dst, "0123efghij");
}

// The GUI task, the network process and the loader subtasks share the pool: blocks of every
// size are made, filled, checked and freed from several tasks at once, with foreign pointers
// among them. (A second free is only caught while the memory is not handed out again, which
// other tasks may do at any moment, so it has no place here.)
TEST_F(Pool, ManyTasksAtOnce)
{
    DebugCapture capture;
    const int kTasks = 6;
    const int kRounds = 300;
    std::atomic<int> corrupt {0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; t++) {
        tasks.emplace_back([t, &corrupt] {
            FindTask(nullptr);
            unsigned seed = 12345u + (unsigned)t;
            std::vector<std::pair<UBYTE *, ULONG>> held;
            ULONG foreign[8] = {0x600DF00D, 16, 0, 0};
            for (int round = 0; round < kRounds; round++) {
                seed = seed * 1103515245u + 12345u;
                ULONG size = 1 + (seed >> 8) % ((round % 50 == 0) ? 200000 : 3000);
                UBYTE *block = (UBYTE *)(round % 3 ? AllocMemory(size) : AllocMemoryClear(1, size));
                if (!block) {
                    corrupt++;
                    continue;
                }
                memset(block, (UBYTE)t, size);
                held.emplace_back(block, size);
                if (held.size() > 8 || round == kRounds - 1) {
                    for (auto &h : held) {
                        for (ULONG i = 0; i < h.second; i += 97) {
                            if (h.first[i] != (UBYTE)t)
                                corrupt++;
                        }
                        if (wordAt(h.first, -12) != h.second)
                            corrupt++;
                        FreeMemory(h.first);
                    }
                    held.clear();
                }
                if (round % 50 == 0) {
                    FreeMemory(&foreign[4]); // reported, and left alone
                    if (foreign[0] != 0x600DF00D)
                        corrupt++;
                }
            }
        });
    }
    for (std::thread &t : tasks)
        t.join();
    EXPECT_EQ(corrupt.load(), 0);
    std::string text = capture.text();
    size_t expected = (size_t)(kTasks * ((kRounds + 49) / 50));
    EXPECT_EQ(countOf(text, "[Memory]: Invalid memory header!"), expected);
    EXPECT_EQ(countOf(text, " size = 16 head = 0x600df00d\n"), expected);
}

} // namespace
