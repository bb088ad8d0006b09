// Resource archives: mounting, member lookup, LoadFile and FileSize over archives and disk,
// streams and lines, the verbose messages and the accessed-name log.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/internal.h"
#include "platform/dos/dos.h"
#include "tests/support/tempdir.h"

namespace {

struct Member {
    std::string name;
    std::string data;
};

// Writes the value big-endian over four bytes that must already exist: 0xCAFEF00D becomes CA FE F0
// 0D. The tests also use it to damage a finished archive in place.
void putWord(std::string &out, size_t at, ULONG value)
{
    out[at] = (char)(value >> 24);
    out[at + 1] = (char)(value >> 16);
    out[at + 2] = (char)(value >> 8);
    out[at + 3] = (char)value;
}

// A "DATA" archive: the directory first, then the members' data in order.
std::string archiveBytes(const std::vector<Member> &members)
{
    std::string out = "DATA????";
    // Offsets count from the start of the archive: 8 bytes of header, then 272 for each entry.
    // With two members the data starts at 552, and the second member's offset is 552 plus the
    // first one's size.
    size_t dataStart = 8 + 272 * members.size();
    std::string data;
    for (size_t i = 0; i < members.size(); i++) {
        std::string entry(272, '\0');
        // The "more" word is 1 on every entry but the last, where 0 ends the directory.
        putWord(entry, 0, i + 1 < members.size() ? 1 : 0);
        putWord(entry, 4, 0xCAFEF00D);
        // The name field runs from byte 8 to 263. The entry is zero-filled, so a shorter name ends
        // in NUL, while one of 256 bytes has no terminator. A longer name would run into the size
        // word.
        memcpy(&entry[8], members[i].name.data(), members[i].name.size());
        putWord(entry, 264, (ULONG)members[i].data.size());
        putWord(entry, 268, (ULONG)(dataStart + data.size()));
        out += entry;
        data += members[i].data;
    }
    return out + data;
}

std::string loaded(CONST_STRPTR path)
{
    char *data = (char *)LoadFile(path);
    if (!data)
        return "<none>";
    std::string text(data, (size_t)FileSize(path));
    free(data);
    return text;
}

class Archives : public ::testing::Test {
protected:
    // Mounted archives and both switches outlive a test object, so they are put back here or they
    // would leak into the next test. This runs before dir is destroyed, while the archive files
    // still exist.
    void TearDown() override
    {
        UnmountAllDataArchives();
        SetDataVerbose(0);
        SetRecordAccessedNames(0);
    }
    struct DataArchive *mount(const std::string &name, const std::vector<Member> &members)
    {
        return MountDataArchive(dir.write(name, archiveBytes(members)).c_str());
    }
    TempDir dir;
};

TEST_F(Archives, LookupFoldsCaseAndDropsProgdir)
{
    ASSERT_NE(mount("a.data", {{"GFX/Logo.png", "logo"}, {"progdir:", "bare"}}), nullptr);
    // A null found means that the lookup must fail. The leading slash and the shortened name show
    // that only case and the PROGDIR: prefix are forgiven.
    struct Case {
        const char *path;
        const char *found;
    } cases[] = {
        {"PROGDIR:gfx/Logo.png", "logo"},
        {"progdir:GFX/LOGO.PNG", "logo"},
        {"gfx/logo.png", "logo"},
        {"/gfx/logo.png", nullptr},
        {"gfx/logo.pn", nullptr},
        {"progdir:", "bare"}, // the bare prefix is looked up as it is
        {"PROGDIR:", "bare"},
    };
    for (const Case &c : cases) {
        struct DataMember *member = FindDataMember(c.path);
        if (!c.found) {
            EXPECT_EQ(member, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(member, nullptr) << c.path;
        EXPECT_EQ(loaded(c.path), c.found);
    }
    // The member was written as "GFX/Logo.png", so the mounted directory keeps names in lower
    // case.
    EXPECT_STREQ(FindDataMember("gfx/logo.png")->name, "gfx/logo.png");
}

TEST_F(Archives, FirstMountedWinsUntilUnmounted)
{
    struct DataArchive *first = mount("1.data", {{"same", "one"}, {"only1", "x"}});
    struct DataArchive *second = mount("2.data", {{"same", "two"}, {"only2", "y"}});
    struct DataArchive *third = mount("3.data", {{"same", "three"}, {"only3", "z"}});
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(loaded("same"), "one");
    EXPECT_EQ(FindDataMember("same")->archive, first);

    // The middle one goes: the first and the third stay mounted and searchable.
    UnmountDataArchive(second);
    EXPECT_EQ(loaded("same"), "one");
    EXPECT_EQ(loaded("only1"), "x");
    EXPECT_EQ(FindDataMember("only2"), nullptr);
    EXPECT_EQ(loaded("only3"), "z");

    // With the first gone, "same" is found in the third, as the second was unmounted above.
    UnmountDataArchive(first);
    EXPECT_EQ(loaded("same"), "three");
    // Unmounting a null archive must leave the others alone and not crash.
    UnmountDataArchive(nullptr);
    UnmountAllDataArchives();
    EXPECT_EQ(FindDataMember("same"), nullptr);
}

TEST_F(Archives, DirectoryEndsAtTheFirstLastEntry)
{
    // An entry whose "more" is 0 ends the directory even when more entries follow it.
    std::string bytes = archiveBytes({{"one", "1"}, {"two", "2"}});
    // Offset 8 is the "more" word of the first entry, right after the header.
    putWord(bytes, 8, 0);
    ASSERT_NE(MountDataArchive(dir.write("x.data", bytes).c_str()), nullptr);
    EXPECT_NE(FindDataMember("one"), nullptr);
    EXPECT_EQ(FindDataMember("two"), nullptr);

    // A name that fills its whole field is kept to the field.
    std::string full = archiveBytes({{std::string(256, 'N'), "n"}});
    ASSERT_NE(MountDataArchive(dir.write("full.data", full).c_str()), nullptr);
    EXPECT_NE(FindDataMember(std::string(256, 'n').c_str()), nullptr);
}

TEST_F(Archives, DamagedArchivesAreNotMounted)
{
    std::string good = archiveBytes({{"a", "1"}, {"b", "2"}});
    // All the cases are cut or altered before the directory is whole. The last one has 551 of the
    // 552 bytes that two entries need, so a single missing byte is enough to refuse the mount.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short magic", "DAT"},
        {"wrong magic", "DATX" + good.substr(4)},
        {"no directory", "DATA????"},
        {"half an entry", good.substr(0, 8 + 100)},
        {"second entry cut", good.substr(0, 8 + 272 + 271)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MountDataArchive(dir.write("bad.data", c.bytes).c_str()), nullptr) << c.what;
    EXPECT_EQ(MountDataArchive(dir.file("missing.data").c_str()), nullptr);
    // The last damaged file held a whole entry for "a", so this also shows that a refused mount
    // leaves no members behind.
    EXPECT_EQ(FindDataMember("a"), nullptr);
}

TEST_F(Archives, MembersRunningPastTheArchiveAreNotLoaded)
{
    // Seven of the ten bytes remain. The directory is whole, so the mount succeeds, and the range
    // is checked only when the member is loaded.
    std::string bytes = archiveBytes({{"cut", "0123456789"}});
    ASSERT_NE(MountDataArchive(dir.write("cut.data", bytes.substr(0, bytes.size() - 3)).c_str()),
        nullptr);
    EXPECT_EQ(LoadFile("cut"), nullptr);
    std::string huge = archiveBytes({{"huge", "x"}});
    // This is the size word of the first entry. Added to the data offset 280 in 32 bits,
    // 0xFFFFFFF0 wraps to 264, which lies within the 281-byte archive, so a plain 32-bit sum would
    // let the member through.
    putWord(huge, 8 + 264, 0xFFFFFFF0u);
    ASSERT_NE(MountDataArchive(dir.write("huge.data", huge).c_str()), nullptr);
    EXPECT_EQ(LoadFile("huge"), nullptr);
}

TEST_F(Archives, EmptyMembersAndFilesGiveBuffers)
{
    ASSERT_NE(mount("e.data", {{"empty", ""}}), nullptr);
    // An empty member gives a buffer that the caller frees, so that null can mean failure alone.
    APTR data = LoadFile("empty");
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(FileSize("empty"), 0);
    free(data);

    std::string path = dir.write("empty.txt", "");
    data = LoadFile(path.c_str());
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(FileSize(path.c_str()), 0);
    free(data);
}

TEST_F(Archives, DiskFilesWithoutArchives)
{
    std::string path = dir.write("photo.jpg", std::string("\xFF\xD8 jpeg bytes", 12));
    EXPECT_EQ(loaded(path.c_str()), std::string("\xFF\xD8 jpeg bytes", 12));
    // Through an assign, as the program names its own files.
    AssignPath("ARCHTEST", dir.path().c_str());
    EXPECT_EQ(FileSize("ARCHTEST:photo.jpg"), 12);
    EXPECT_EQ(loaded("ARCHTEST:photo.jpg"), std::string("\xFF\xD8 jpeg bytes", 12));

    // Failures print nothing unless verbose.
    std::string missing = dir.file("missing.jpg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadFile(missing.c_str()), nullptr);
    EXPECT_EQ(FileSize(missing.c_str()), 0);
    EXPECT_EQ(LoadFile(dir.path().c_str()), nullptr); // a directory is no file
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    SetDataVerbose(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadFile(missing.c_str()), nullptr);
    EXPECT_EQ(FileSize(missing.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "[DATA]:LoadFile: Failed to find a file: " + missing + "\n"
            + "[DATA]:FileSize: Failed to find a file: " + missing + "\n");
}

TEST_F(Archives, MemberStreamsRefillAcrossTheirBuffer)
{
    // 32762 bytes fill the stream's buffer once; 5 more follow.
    std::string big;
    // 32767 is the buffer's 32762 bytes plus 5.
    for (int i = 0; i < 32767; i++)
        big += (char)('a' + i % 26);
    ASSERT_NE(mount("s.data", {{"pad", "xyz"}, {"big", big}}), nullptr);
    struct DataStream *stream = OpenDataStream("BIG");
    ASSERT_NE(stream, nullptr);
    std::vector<char> out(40000, 0);
    // Stops 5 bytes short of the buffer's end, so that the next read has to cross it.
    EXPECT_EQ(ReadDataStream(stream, out.data(), 32757), 32757);
    // 5 left in the buffer, 10 asked: 5 from it, 5 after a refill.
    EXPECT_EQ(ReadDataStream(stream, out.data() + 32757, 10), 10);
    EXPECT_EQ(std::string(out.data(), 32767), big);
    EXPECT_EQ(ReadDataStream(stream, out.data(), 10), 0); // the member is exhausted
    CloseDataStream(stream);

    stream = OpenDataStream("big");
    EXPECT_EQ(ReadDataStream(stream, out.data(), 40000), 32767); // what is left
    EXPECT_EQ(std::string(out.data(), 32767), big);
    EXPECT_EQ(ReadDataStream(stream, nullptr, 10), 0);
    EXPECT_EQ(ReadDataStream(stream, out.data(), 0), 0);
    CloseDataStream(stream);
    CloseDataStream(nullptr);
    EXPECT_EQ(ReadDataStream(nullptr, out.data(), 1), 0);

    // Two streams over members of one archive share its file without disturbing each other.
    struct DataStream *a = OpenDataStream("pad");
    struct DataStream *b = OpenDataStream("big");
    // The reads alternate: if the streams shared one file position, the second byte of "pad" would
    // come from "big".
    char x[2] = {}, y[2] = {};
    EXPECT_EQ(ReadDataStream(a, x, 1), 1);
    EXPECT_EQ(ReadDataStream(b, y, 1), 1);
    EXPECT_EQ(ReadDataStream(a, x + 1, 1), 1);
    EXPECT_EQ(std::string(x, 2), "xy");
    EXPECT_EQ(y[0], 'a');
    CloseDataStream(a);
    CloseDataStream(b);
}

TEST_F(Archives, LinesFromMembersAndFiles)
{
    ASSERT_NE(mount("l.data", {{"lines", "abcdef\nshort\nlast"}}), nullptr);
    std::string path = dir.write("lines.txt", "abcdef\nshort\nlast");
    // The same text comes once from an archive member and once from disk, and both must split
    // alike.
    for (const std::string &name : {std::string("lines"), path}) {
        SCOPED_TRACE(name);
        struct DataStream *stream = OpenDataStream(name.c_str());
        ASSERT_NE(stream, nullptr);
        char buffer[16];
        const char *expected[] = {"abc", "def", "\n", "sho", "rt\n", "las", "t"};
        for (const char *line : expected) {
            // A size of 4 leaves room for three characters and the NUL. "abcdef\n" therefore
            // arrives as "abc", "def" and "\n", and a newline ends a piece early, as in "rt\n".
            ASSERT_EQ(ReadDataLine(stream, buffer, 4), buffer);
            EXPECT_STREQ(buffer, line);
        }
        EXPECT_EQ(ReadDataLine(stream, buffer, 4), nullptr);
        // Size 0 has no room even for the NUL.
        EXPECT_EQ(ReadDataLine(stream, buffer, 0), nullptr);
        CloseDataStream(stream);

        stream = OpenDataStream(name.c_str());
        ASSERT_EQ(ReadDataLine(stream, buffer, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, "abcdef\n");
        ASSERT_EQ(ReadDataLine(stream, buffer, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, "short\n");
        ASSERT_EQ(ReadDataLine(stream, buffer, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, "last"); // a final line without its newline
        EXPECT_EQ(ReadDataLine(stream, buffer, sizeof(buffer)), nullptr);
        CloseDataStream(stream);
    }
    EXPECT_EQ(OpenDataStream(dir.file("missing").c_str()), nullptr);
}

TEST_F(Archives, AccessedNamesAreLoggedOnceInFirstUseOrder)
{
    std::string a = dir.write("One.txt", "1"), b = dir.write("two.txt", "2");
    // LoadFile may return null here, which free accepts.
    auto load = [](const std::string &path) { free(LoadFile(path.c_str())); };
    load(a); // the log is off
    SetRecordAccessedNames(1);
    load(b);
    load(a);
    load(b);
    // Asking for a missing file is logged too, with its case and prefix as given.
    FileSize("PROGDIR:Missing.PNG");
    RecordAccessedName(nullptr);
    SetRecordAccessedNames(0);
    load(dir.file("later.txt"));

    std::string log = dir.file("names.txt");
    WriteAccessedNames(log.c_str());
    // b comes first because a was first loaded while the log was off. The second load of b adds no
    // line, the null name adds none, and later.txt came after the log was switched off.
    EXPECT_EQ(readHostFile(log), b + "\n" + a + "\nPROGDIR:Missing.PNG\n");
    WriteAccessedNames(dir.file("no/such/dir/names.txt").c_str()); // writes nothing, no crash
}

} // namespace
