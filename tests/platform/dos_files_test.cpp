// Files, locks, directory scans, errors and dates, on real files in a temporary folder.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the file, lock, directory, error and date calls against real files and compares the results
// with what the host file system holds. Tests that touch files build their own TempDir, act
// through the dos calls and then check return values, IoErr or the host file. IoErr is state kept
// per task that later calls may change, so it is read straight after the call it describes.
// Handles and locks are closed before steps that need the object free, such as a delete.
TEST(Files, WriteSeekReadRoundTrip)
{
    TempDir dir;
    std::string name = dir.file("data.bin");
    BPTR f = Open(name.c_str(), MODE_NEWFILE);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(Write(f, "hello world", 11), 11);
    // Seek returns the position before the move, so this gives 11, the end of the text just
    // written, and not 6.
    EXPECT_EQ(Seek(f, 6, OFFSET_BEGINNING), 11);
    char buffer[16] = {};
    // Sixteen bytes are asked for, but 11 - 6 = 5 remain. The zeroed buffer supplies the
    // terminator that Read does not add.
    EXPECT_EQ(Read(f, buffer, 16), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(Seek(f, -5, OFFSET_END), 11);
    // A move by 0 from the current position is the way to ask where the file stands: 11 - 5 = 6.
    EXPECT_EQ(Seek(f, 0, OFFSET_CURRENT), 6);
    EXPECT_EQ(Read(f, buffer, 0), 0);
    EXPECT_TRUE(Close(f));
    EXPECT_EQ(readHostFile(name), "hello world");
}

TEST(Files, SetFileSizeGrowsAndShrinks)
{
    TempDir dir;
    std::string name = dir.write("f", "0123456789");
    BPTR f = Open(name.c_str(), MODE_OLDFILE);
    ASSERT_NE(f, 0u);
    // SetFileSize returns the new size, counted from the given origin: 4 from the start, then 4 +
    // 6 = 10 from the end, then 2 + 1 = 3 from the current position.
    EXPECT_EQ(SetFileSize(f, 4, OFFSET_BEGINNING), 4);
    EXPECT_EQ(SetFileSize(f, 6, OFFSET_END), 10);
    Seek(f, 2, OFFSET_BEGINNING);
    EXPECT_EQ(SetFileSize(f, 1, OFFSET_CURRENT), 3);
    // A size below zero is refused with -1 and the file keeps its 3 bytes, as the final comparison
    // confirms.
    EXPECT_EQ(SetFileSize(f, -10, OFFSET_BEGINNING), -1);
    EXPECT_EQ(IoErr(), ERROR_SEEK_ERROR);
    Close(f);
    EXPECT_EQ(readHostFile(name), std::string("012", 3));
}

TEST(Files, OpenFailuresSetIoErr)
{
    TempDir dir;
    struct Case {
        std::string name;
        LONG mode;
        LONG error;
    } cases[] = {
        {dir.file("missing"), MODE_OLDFILE, ERROR_OBJECT_NOT_FOUND},
        {dir.file("no/such/dir/file"), MODE_NEWFILE, ERROR_OBJECT_NOT_FOUND},
        {dir.path(), MODE_OLDFILE, ERROR_OBJECT_WRONG_TYPE},
    };
    for (const Case &c : cases) {
        // Clearing the code first ensures that the value checked below was set by this Open and
        // not left over from the row before.
        SetIoErr(0);
        EXPECT_EQ(Open(c.name.c_str(), c.mode), 0u) << c.name;
        EXPECT_EQ(IoErr(), c.error) << c.name;
    }
}

TEST(Files, ReadWriteModeCreatesOrKeeps)
{
    TempDir dir;
    std::string name = dir.file("rw");
    BPTR f = Open(name.c_str(), MODE_READWRITE);
    ASSERT_NE(f, 0u);
    Write(f, "abc", 3);
    Close(f);
    // The second open finds the file in place and must not truncate it, as MODE_NEWFILE would.
    f = Open(name.c_str(), MODE_READWRITE);
    ASSERT_NE(f, 0u);
    Close(f);
    EXPECT_EQ(readHostFile(name), "abc");
}

TEST(Locks, ExclusiveCollidesAndSharedDoesNot)
{
    TempDir dir;
    std::string name = dir.write("x", "1");
    BPTR a = Lock(name.c_str(), SHARED_LOCK);
    // ACCESS_READ is another name for SHARED_LOCK, so two shared locks are held on the file from
    // here on.
    BPTR b = Lock(name.c_str(), ACCESS_READ);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // An exclusive lock needs the object to itself. The same two shared locks also block the
    // delete below.
    EXPECT_EQ(Lock(name.c_str(), EXCLUSIVE_LOCK), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    EXPECT_FALSE(DeleteFile(name.c_str()));
    UnLock(a);
    UnLock(b);
    BPTR c = Lock(name.c_str(), EXCLUSIVE_LOCK);
    EXPECT_NE(c, 0u);
    // The exclusive lock has to go as well before the file can be deleted.
    UnLock(c);
    EXPECT_TRUE(DeleteFile(name.c_str()));
    EXPECT_EQ(Lock(name.c_str(), SHARED_LOCK), 0u);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST(Locks, NameFromLockGivesTheFullName)
{
    TempDir dir;
    dir.write("sub/f.txt", "x");
    BPTR lock = Lock(dir.file("sub/./f.txt").c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    char buffer[1024];
    ASSERT_TRUE(NameFromLock(lock, buffer, sizeof(buffer)));
    // The name is built from the object found, not from the string passed to Lock, so the "."
    // component is gone.
    EXPECT_EQ(std::string(buffer), dir.file("sub/f.txt"));
    // Five bytes cannot hold the full name, and the call fails instead of returning a shortened
    // one.
    EXPECT_FALSE(NameFromLock(lock, buffer, 5));
    EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG);
    UnLock(lock);
}

TEST(Locks, ALinkAndItsTargetAreOneObject)
{
    TempDir dir;
    std::string target = dir.write("real/photo.jpg", "x");
    ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("alias").c_str()), 0);
    BPTR viaLink = Lock(dir.file("alias/photo.jpg").c_str(), SHARED_LOCK);
    ASSERT_NE(viaLink, 0u);
    char name[1024];
    ASSERT_TRUE(NameFromLock(viaLink, name, sizeof(name)));
    // The lock was taken through the alias but reports the real path. That shared identity is why
    // opening the target by its own name collides with it.
    EXPECT_EQ(std::string(name), target);
    EXPECT_EQ(Open(target.c_str(), MODE_NEWFILE), 0u); // the shared lock holds it
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
    UnLock(viaLink);
    // Deleting a link removes the link, not what it points at.
    EXPECT_TRUE(DeleteFile(dir.file("alias").c_str()));
    // The text also shows that the refused MODE_NEWFILE open above did not empty the file.
    EXPECT_EQ(readHostFile(target), "x");
}

TEST(Directories, ExamineAndExNextListEveryEntryOnce)
{
    TempDir dir;
    dir.write("b.jpg", "12345");
    dir.write("a.png", "");
    dir.write("sub/inner", "x");
    BPTR lock = Lock(dir.path().c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    struct FileInfoBlock *fib = (struct FileInfoBlock *)AllocDosObject(DOS_FIB, nullptr);
    ASSERT_NE(fib, nullptr);
    // Examine must come first: it describes the directory itself and prepares the block that
    // ExNext then steps through. A positive entry type means a directory, a negative one a file.
    ASSERT_TRUE(Examine(lock, fib));
    EXPECT_GT(fib->fib_DirEntryType, 0);
    std::map<std::string, std::pair<LONG, LONG>> seen;
    while (ExNext(lock, fib))
        seen[fib->fib_FileName] = {fib->fib_DirEntryType, fib->fib_Size};
    // ExNext returns false both at the end and on an error; this code is what marks a complete
    // scan.
    EXPECT_EQ(IoErr(), ERROR_NO_MORE_ENTRIES);
    // The scan does not descend, so sub counts as one entry and sub/inner does not appear.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_LT(seen["b.jpg"].first, 0);
    EXPECT_EQ(seen["b.jpg"].second, 5);
    EXPECT_LT(seen["a.png"].first, 0);
    EXPECT_GT(seen["sub"].first, 0);
    FreeDosObject(DOS_FIB, fib);
    UnLock(lock);
}

TEST(Directories, FileDatesAreLocalDateStamps)
{
    TempDir dir;
    std::string name = dir.write("dated", "x");
    // 2009-12-12 13:14:15 local time.
    struct tm when = {};
    // struct tm counts years from 1900 and months from 0, so 109 and 11 mean December 2009.
    when.tm_year = 109;
    when.tm_mon = 11;
    when.tm_mday = 12;
    when.tm_hour = 13;
    when.tm_min = 14;
    when.tm_sec = 15;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    when.tm_isdst = -1;
    struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    BPTR lock = Lock(name.c_str(), SHARED_LOCK);
    struct FileInfoBlock fib;
    ASSERT_TRUE(Examine(lock, &fib));
    UnLock(lock);
    EXPECT_EQ(fib.fib_Date.ds_Days, 11668); // days from 1978-01-01 to 2009-12-12
    EXPECT_EQ(fib.fib_Date.ds_Minute, 13 * 60 + 14);
    // A stamp holds days, minutes since midnight and ticks within the minute, at 50 ticks a
    // second: 15 seconds are 750 ticks.
    EXPECT_EQ(fib.fib_Date.ds_Tick, 15 * 50);
}

TEST(Directories, CreateDirAndDeleteEmptyOnly)
{
    TempDir dir;
    std::string sub = dir.file("made");
    BPTR lock = CreateDir(sub.c_str());
    ASSERT_NE(lock, 0u);
    // CreateDir returns a lock on the new directory. It is released so that it cannot stand in the
    // way of the deletes below.
    UnLock(lock);
    dir.write("made/f", "x");
    EXPECT_FALSE(DeleteFile(sub.c_str()));
    EXPECT_EQ(IoErr(), ERROR_DIRECTORY_NOT_EMPTY);
    EXPECT_TRUE(DeleteFile((sub + "/f").c_str()));
    EXPECT_TRUE(DeleteFile(sub.c_str()));
    EXPECT_FALSE(DeleteFile(sub.c_str()));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST(Errors, FaultTextsWithAndWithoutHeader)
{
    char buffer[128];
    // An empty header leaves out the "header: " prefix, just as a null one does further down.
    EXPECT_GT(Fault(ERROR_OBJECT_NOT_FOUND, "", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "object not found");
    Fault(ERROR_OBJECT_NOT_FOUND, "Open", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Open: object not found");
    Fault(9999, nullptr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Error 9999");
    char tiny[4];
    // The result is the number of characters stored without the terminator: 4 bytes hold "obj" and
    // a zero.
    EXPECT_EQ(Fault(ERROR_OBJECT_NOT_FOUND, nullptr, tiny, sizeof(tiny)), 3);
    EXPECT_STREQ(tiny, "obj");
    SetIoErr(ERROR_DISK_FULL);
    // SetIoErr returns the code it replaces.
    EXPECT_EQ(SetIoErr(0), ERROR_DISK_FULL);
    EXPECT_EQ(IoErr(), 0);
}

TEST(Errors, IoErrBelongsToTheCallingTask)
{
    SetIoErr(ERROR_DISK_FULL);
    LONG other = -1;
    // The starting value -1 proves that the thread ran and stored its own 0. The join comes before
    // other is read.
    std::thread([&] { other = IoErr(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
}

TEST(Dates, DateToStrFormats)
{
    // Day 0 is Sunday, 1 January 1978. Day 8094 is 29 February 2000: 8035 days to the start of
    // that year plus 31 + 28. Tick 2999 divided by 50 gives 59 whole seconds, the fraction being
    // dropped.
    struct Case {
        LONG days, minute, tick;
        UBYTE format;
        const char *day, *date, *time;
    } cases[] = {
        {11668, 13 * 60 + 14, 750, FORMAT_DOS, "Saturday", "12-Dec-09", "13:14:15"},
        {0, 0, 0, FORMAT_DOS, "Sunday", "01-Jan-78", "00:00:00"},
        {11668, 0, 0, FORMAT_INT, "Saturday", "09-12-12", "00:00:00"},
        {11668, 0, 0, FORMAT_USA, "Saturday", "12-12-09", "00:00:00"},
        {8094, 23 * 60 + 59, 2999, FORMAT_CDN, "Tuesday", "29-02-00", "23:59:59"},
    };
    for (const Case &c : cases) {
        char day[LEN_DATSTRING], date[LEN_DATSTRING], time[LEN_DATSTRING];
        struct DateTime dt = {};
        dt.dat_Stamp = {c.days, c.minute, c.tick};
        dt.dat_Format = c.format;
        dt.dat_StrDay = day;
        dt.dat_StrDate = date;
        dt.dat_StrTime = time;
        ASSERT_TRUE(DateToStr(&dt));
        EXPECT_STREQ(day, c.day) << c.days;
        EXPECT_STREQ(date, c.date) << c.days;
        EXPECT_STREQ(time, c.time) << c.days;
    }
    struct DateTime bad = {};
    // A day before the start of the calendar cannot be converted, so the call reports failure.
    bad.dat_Stamp = {-1, 0, 0};
    EXPECT_FALSE(DateToStr(&bad));
}

TEST(Dates, SubstitutesRelativeNames)
{
    // The struct keyword is needed because a function of the same name hides the type.
    struct DateStamp now;
    DateStamp(&now);
    char date[LEN_DATSTRING];
    struct DateTime dt = {};
    dt.dat_Flags = DTF_SUBST;
    dt.dat_StrDate = date;
    dt.dat_Stamp = now;
    ASSERT_TRUE(DateToStr(&dt));
    EXPECT_STREQ(date, "Today");
    dt.dat_Stamp.ds_Days = now.ds_Days - 1;
    DateToStr(&dt);
    EXPECT_STREQ(date, "Yesterday");
    dt.dat_Stamp.ds_Days = now.ds_Days - 30;
    DateToStr(&dt);
    // Thirty days back has no relative name, so the plain form such as 12-Dec-09 returns, with 2 +
    // 1 + 3 + 1 + 2 = 9 characters.
    EXPECT_EQ(strlen(date), 9u);
}

} // namespace

namespace {

TEST(Files, FGetsReadsLineByLineAndSplitsLongOnes)
{
    TempDir dir;
    std::string name = dir.write("lines", "one\ntwo\r\n\nabcdefghij\nlast");
    BPTR f = Open(name.c_str(), MODE_OLDFILE);
    ASSERT_NE(f, 0u);
    // Six bytes leave room for five characters and the terminator, so abcdefghij arrives as abcde,
    // fghij and a lone newline. Line ends are kept as they are, and the last line needs none.
    char buffer[6];
    std::vector<std::string> got;
    while (FGets(f, buffer, sizeof(buffer)))
        got.push_back(buffer);
    // FGets returns null both at the end of the file and on an error; a code of 0 means the end
    // was reached.
    EXPECT_EQ(IoErr(), 0);
    EXPECT_EQ(
        got, (std::vector<std::string> {"one\n", "two\r\n", "\n", "abcde", "fghij", "\n", "last"}));
    // A read after FGets goes on where the line ended.
    Seek(f, 0, OFFSET_BEGINNING);
    ASSERT_NE(FGets(f, buffer, sizeof(buffer)), nullptr);
    char rest[4] = {};
    EXPECT_EQ(Read(f, rest, 3), 3);
    EXPECT_STREQ(rest, "two");
    Close(f);
    EXPECT_EQ(FGets(0, buffer, sizeof(buffer)), nullptr);
}

} // namespace
