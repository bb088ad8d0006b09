// The byte buffer and the three libcurl callbacks.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "service/service.h"
#include "tests/service/testcontext.h"

namespace {

// Drives the byte buffer and the three transfer callbacks by direct calls, with no transfer
// running, and reads the results from the struct fields. The write callback takes a service
// context and appends to its response buffer. The read callback takes a buffer and moves its
// readPos on, and the progress callback turns upload figures into uploadPercent on the context.
// Each test makes its own buffer or context, so the tests can run in any order.
TEST(Buffer, ANewBufferIsEmpty)
{
    struct ByteBuffer *b = bufferNew();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->capacity, 0u);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->readPos, 0u);
    bufferFree(b);
    // Freeing or clearing NULL has to be a no-op; these two calls pass simply by returning.
    bufferFree(nullptr);
    bufferClear(nullptr);
}

TEST(Buffer, GrowsByAtLeast64KiB)
{
    struct Case {
        ULONG first, second;
        ULONG capacity;
    } cases[] = {
        {10, 0, 65536},          // the minimum growth
        {70000, 0, 70000},       // a larger append grows by what it needs
        {65536, 1, 131072},      // a full buffer grows by the minimum again
        {65000, 600, 65536 * 2}, // 536 bytes of room, 64 short: grows by 64 KiB
        {10, 65526, 65536},      // exactly fills the room: no growth
    };
    for (const Case &c : cases) {
        struct ByteBuffer *b = bufferNew();
        // Different letters in the two halves make the content check below notice bytes lost or
        // misplaced when the second append moves the data.
        std::string first(c.first, 'a'), second(c.second, 'b');
        ASSERT_EQ(bufferAppend(b, first.data(), c.first), 1);
        if (c.second) {
            ASSERT_EQ(bufferAppend(b, second.data(), c.second), 1);
        }
        EXPECT_EQ(b->capacity, c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(b->length, c.first + c.second);
        EXPECT_EQ(std::string(b->data, b->length), first + second);
        // The terminator sits at data[length] and is not counted. With 70000 bytes the length
        // equals the capacity, so the allocation has to hold one byte more than capacity says.
        EXPECT_EQ(b->data[b->length], '\0');
        bufferFree(b);
    }
}

// A reply arriving in small chunks must not be copied once per chunk: each growth at least
// doubles the room, so 32 MiB in 16 KiB chunks moves the bytes a handful of times.
TEST(Buffer, GrowsGeometricallyWhileAReplyArrives)
{
    struct ByteBuffer *b = bufferNew();
    std::string chunk(16384, 'r');
    int moves = 0;
    const char *data = nullptr;
    ULONG before = 0;
    for (int i = 0; i < 2048; i++) {
        ASSERT_EQ(bufferAppend(b, chunk.data(), (ULONG)chunk.size()), 1);
        // A move is seen as a changed data pointer, so a reallocation that extends the block in
        // place is not counted. The size check is skipped at the first allocation, when before is
        // still 0.
        if (b->data != data) {
            moves++;
            data = b->data;
            if (before) {
                EXPECT_GE(b->capacity, 2 * before) << "after " << b->length << " bytes";
            }
            before = b->capacity;
        }
    }
    EXPECT_EQ(b->length, 32u << 20);
    // Doubling from 64 KiB reaches 32 MiB after nine steps, ten allocations in all; 12 leaves a
    // little slack. Growing by a fixed 64 KiB could move the data up to 512 times.
    EXPECT_LE(moves, 12);
    EXPECT_EQ(b->data[b->length], '\0');
    bufferFree(b);
}

TEST(Buffer, AppendingNothingToNoDataChangesNothing)
{
    struct ByteBuffer *b = bufferNew();
    // A zero-length append succeeds without allocating, so data can still be NULL after a
    // successful call. A NULL buffer, in contrast, is reported as failure (0).
    EXPECT_EQ(bufferAppend(b, "", 0), 1);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(bufferAppendString(b, ""), 1);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(bufferAppend(nullptr, "x", 1), 0);
    EXPECT_EQ(bufferAppendString(nullptr, "x"), 0);
    bufferFree(b);
}

TEST(Buffer, ClearKeepsTheReadPosition)
{
    struct ByteBuffer *b = bufferNew();
    bufferAppendString(b, "hello");
    b->readPos = 3;
    bufferClear(b);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->capacity, 0u);
    // readPos now lies beyond length 0, so whoever refills the buffer to send it again has to
    // reset readPos first.
    EXPECT_EQ(b->readPos, 3u);
    bufferFree(b);
}

TEST(Buffer, ReserveGivesAnEmptyTextOfThatRoom)
{
    struct ByteBuffer *b = bufferNew();
    bufferAppendString(b, "old");
    ASSERT_TRUE(bufferReserve(b, 65536));
    EXPECT_EQ(b->capacity, 65536u);
    EXPECT_EQ(b->length, 0u);
    EXPECT_STREQ(b->data, "");
    bufferAppendString(b, "<entry/>");
    // The eight bytes fit the reserved room, so capacity stays as it was.
    EXPECT_EQ(b->capacity, 65536u);
    EXPECT_STREQ(b->data, "<entry/>");
    EXPECT_FALSE(bufferReserve(b, 0xFFFFFFFFu));
    // A failed reserve does not keep the former content: the entry text is gone and data is NULL.
    EXPECT_EQ(b->data, nullptr);
    EXPECT_FALSE(bufferReserve(nullptr, 1));
    bufferFree(b);
}

TEST(Buffer, AppendStringLeavesOutTheNul)
{
    struct ByteBuffer *b = bufferNew();
    bufferAppendString(b, "ab");
    bufferAppendString(b, "cd");
    EXPECT_EQ(b->length, 4u);
    EXPECT_STREQ(b->data, "abcd");
    bufferFree(b);
}

TEST(Callbacks, WriteAppendsToTheResponse)
{
    TestContext context;
    char chunk[] = "<feed>";
    EXPECT_EQ(serviceWriteCallback(chunk, 1, 6, context.get()), 6u);
    // The size of a chunk is the product of both arguments, here 2 * 3, and the return value
    // counts bytes, not items. libcurl ends a transfer when this differs from what it handed over.
    EXPECT_EQ(serviceWriteCallback(chunk, 2, 3, context.get()), 6u);
    EXPECT_EQ(std::string(context->response->data), "<feed><feed>");
    // Without a buffer the chunk is still reported as taken, so the transfer goes on.
    struct ByteBuffer *response = context->response;
    context->response = nullptr;
    EXPECT_EQ(serviceWriteCallback(chunk, 1, 6, context.get()), 6u);
    // The context has to point to its buffer again before it goes out of scope, or nothing would
    // refer to that buffer any more.
    context->response = response;
}

TEST(Callbacks, ReadHandsOutTheRestOnce)
{
    struct ByteBuffer *b = bufferNew();
    std::string body(100, 'x');
    body[90] = 'y';
    bufferAppend(b, body.data(), 100);
    b->readPos = 90;
    char destination[64];
    // Reading starts at readPos, so 100 - 90 = 10 bytes come out although there is room for 64.
    // The 'y' at index 90 proves the right starting byte.
    EXPECT_EQ(serviceReadCallback(destination, 1, 64, b), 10u);
    EXPECT_EQ(destination[0], 'y');
    EXPECT_EQ(b->readPos, 100u);
    // Returning 0 is how a read callback tells libcurl that the body has ended.
    EXPECT_EQ(serviceReadCallback(destination, 1, 64, b), 0u);

    b->readPos = 0;
    EXPECT_EQ(serviceReadCallback(destination, 8, 8, b), 64u);
    EXPECT_EQ(serviceReadCallback(destination, 8, 8, b), 36u);
    bufferFree(b);
}

TEST(Callbacks, ProgressGivesTruncatedPercentOfTheUpload)
{
    TestContext context;
    struct Case {
        double total, now;
        LONG percent;
    } cases[] = {
        {200, 199, 99},
        {200, 200, 100},
        {200, 0, 0},
        {3, 1, 33},
        {0, 0, 33}, // total unknown: the last percent stays
        {1000, 5000, 100},
    };
    // The context is shared by all rows, so their order matters: the row with total 0 expects the
    // 33 left by the row before it. 199 of 200 is 99.5 and is cut to 99, and 5000 of 1000 is held
    // at 100.
    for (const Case &c : cases) {
        EXPECT_EQ(serviceProgressCallback(context.get(), 0, 0, c.total, c.now), 0);
        EXPECT_EQ(context->uploadPercent, c.percent) << c.now << "/" << c.total;
    }
}

TEST(Callbacks, ProgressEndsTheTransferOnceTheCancelWordIsSet)
{
    TestContext context;
    std::atomic<ULONG> cancel {0};
    context->cancel = &cancel;
    EXPECT_EQ(serviceProgressCallback(context.get(), 0, 0, 200, 100), 0);
    // From here on a nonzero return is expected, which makes libcurl abort the transfer. The
    // percent is still updated in the same call: 150 of 200 gives 75.
    cancel.store(1);
    // Also while nothing moves (a stalled peer), the percent still follows.
    EXPECT_NE(serviceProgressCallback(context.get(), 0, 0, 200, 150), 0);
    EXPECT_EQ(context->uploadPercent, 75);
    EXPECT_NE(serviceProgressCallback(context.get(), 0, 0, 0, 0), 0);
    // The context holds just a pointer to the local word, which is destroyed before the context
    // because it was declared later. Without a cancel word the callback returns 0 again.
    context->cancel = nullptr;
    EXPECT_EQ(serviceProgressCallback(context.get(), 0, 0, 200, 150), 0);
}

} // namespace
