// Clipboard units: kept clips, empty and missing units, and whole clips seen by other tasks.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/dos/dos.h"
#include "tests/support/tempdir.h"

namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { AssignPath("T", temp.path().c_str()); }
    TempDir temp;
};

std::string readClip(ULONG unit)
{
    // An arbitrary start value shows that ReadClip sets the length to 0 when it has no clip.
    ULONG length = 12345;
    APTR data = ReadClip(unit, &length);
    if (!data) {
        EXPECT_EQ(length, 0u);
        return "<none>";
    }
    std::string text((const char *)data, length);
    // The caller owns the returned block, so it is freed once its text has been copied.
    FreeVec(data);
    return text;
}

TEST_F(Clipboard, KeepsOneClipPerUnitInTheUsersFolder)
{
    EXPECT_EQ(readClip(PRIMARY_CLIP), "<none>");
    ASSERT_TRUE(WriteClip(PRIMARY_CLIP, "first", 5));
    ASSERT_TRUE(WriteClip(7, "seventh", 7));
    EXPECT_EQ(readClip(PRIMARY_CLIP), "first");
    EXPECT_EQ(readClip(7), "seventh");
    EXPECT_EQ(readHostFile(temp.file("Clipboards/0")), "first");
    // A shorter clip must replace the old one whole; a leftover tail would read as "xirst".
    ASSERT_TRUE(WriteClip(PRIMARY_CLIP, "x", 1));
    EXPECT_EQ(readClip(PRIMARY_CLIP), "x");
    EXPECT_TRUE(ClearClip(PRIMARY_CLIP));
    EXPECT_TRUE(ClearClip(PRIMARY_CLIP)); // already empty
    EXPECT_EQ(readClip(PRIMARY_CLIP), "<none>");
    EXPECT_EQ(readClip(7), "seventh");
}

TEST_F(Clipboard, RefusesUnitsOutOfRangeAndGivesNoEmptyClip)
{
    EXPECT_FALSE(WriteClip(CLIPBOARD_UNITS, "a", 1));
    EXPECT_EQ(readClip(CLIPBOARD_UNITS), "<none>");
    EXPECT_FALSE(ClearClip(CLIPBOARD_UNITS));
    EXPECT_FALSE(WriteClip(0, nullptr, 3));
    // Null data is accepted with length 0, and the unit then reads as having no clip.
    ASSERT_TRUE(WriteClip(0, nullptr, 0));
    EXPECT_EQ(readClip(0), "<none>");
    ULONG length = 1;
    EXPECT_EQ(ReadClip(0, &length), nullptr);
}

TEST_F(Clipboard, AReaderInAnotherTaskSeesOnlyWholeClips)
{
    // Different letters and lengths make a mixed or cut clip match neither string.
    const std::string a(100000, 'a'), b(50000, 'b');
    ASSERT_TRUE(WriteClip(1, a.data(), (ULONG)a.size()));
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (int i = 0; i < 200; i++) {
            const std::string &clip = i % 2 ? a : b;
            EXPECT_TRUE(WriteClip(1, clip.data(), (ULONG)clip.size()));
        }
        done = true;
    });
    int reads = 0;
    // The second condition forces one read even if the writer finishes first.
    while (!done || reads == 0) {
        std::string seen = readClip(1);
        EXPECT_TRUE(seen == a || seen == b) << seen.size();
        reads++;
    }
    writer.join();
}

} // namespace
