// Path components and the assigns.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// AddPart joins in place. A slash goes in only after a non-empty directory that does not already
// end in a slash or colon, and a component that is absolute or starts with an assign replaces the
// directory altogether.
TEST(Paths, AddPartJoinsComponents)
{
    struct Case {
        const char *dir, *component, *result;
    } cases[] = {
        {"photos", "a.jpg", "photos/a.jpg"},
        {"photos/", "a.jpg", "photos/a.jpg"},
        {"Work:", "a.jpg", "Work:a.jpg"},
        {"", "a.jpg", "a.jpg"},
        {"photos", "/abs/b.jpg", "/abs/b.jpg"},
        {"photos", "T:tmp.jpg", "T:tmp.jpg"},
        {"photos", "sub/c.jpg", "photos/sub/c.jpg"},
        {"/", "x", "/x"},
    };
    for (const Case &c : cases) {
        char buffer[64];
        // The buffer is both input and output, so each case starts from a fresh copy of its
        // directory.
        strcpy(buffer, c.dir);
        EXPECT_TRUE(AddPart(buffer, c.component, sizeof(buffer))) << c.dir << " + " << c.component;
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(Paths, AddPartRefusesWhatDoesNotFitAndLeavesTheBuffer)
{
    // Nine bytes is the exact fit for the second call: "abcd/efg" is 8 characters plus the
    // terminator. One more letter must fail without even the slash being written, since the second
    // join starts from the same "abcd".
    char buffer[9] = "abcd";
    EXPECT_FALSE(
        AddPart(buffer, "efgh", sizeof(buffer))); // "abcd/efgh" needs 10 bytes, 9 are there
    EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_TRUE(AddPart(buffer, "efg", sizeof(buffer)));
    EXPECT_STREQ(buffer, "abcd/efg");
}

TEST(Paths, FilePartAndPathPart)
{
    // The separating slash is not part of the path's length ("dir/sub" is 7), but a colon is
    // ("Work:" is 5), and so is a slash that is the root itself (1). A trailing slash leaves an
    // empty file part.
    struct Case {
        const char *path, *file;
        size_t pathLength;
    } cases[] = {
        {"dir/sub/file.jpg", "file.jpg", 7},
        {"Work:file", "file", 5},
        {"file", "file", 0},
        {"/file", "file", 1},
        {"dir/", "", 3},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(FilePart(c.path), c.file) << c.path;
        // PathPart returns a pointer into the string it was given, so the difference is the length
        // of the directory part.
        EXPECT_EQ((size_t)(PathPart(c.path) - c.path), c.pathLength) << c.path;
    }
}

TEST(Assigns, TranslateWithoutRegardToCase)
{
    TempDir dir;
    ASSERT_TRUE(AssignPath("PROGDIR", dir.path().c_str()));
    // Translation is purely textual here: the file is not written until further down.
    EXPECT_EQ(HostPath("PROGDIR:gfx/upload.png"), dir.path() + "/gfx/upload.png");
    EXPECT_EQ(HostPath("progdir:gfx/upload.png"), dir.path() + "/gfx/upload.png");
    EXPECT_EQ(HostPath("PROGDIR:"), dir.path());
    // A name before a colon that is no assign is an ordinary file name.
    EXPECT_EQ(HostPath("photo:1.jpg"), "photo:1.jpg");
    EXPECT_EQ(HostPath("dir/a:b"), "dir/a:b");
    EXPECT_EQ(HostPath("/abs/path"), "/abs/path");

    dir.write("gfx/upload.png", "png");
    BPTR f = Open("PROGDIR:gfx/upload.png", MODE_OLDFILE);
    ASSERT_NE(f, 0u);
    char buffer[8] = {};
    // Eight bytes are asked for and three exist, so the count returned is the file's length.
    EXPECT_EQ(Read(f, buffer, 8), 3);
    Close(f);
}

TEST(Assigns, TemporaryFolderIsPrivate)
{
    std::string t = HostPath("T:");
    struct stat st;
    ASSERT_EQ(stat(t.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    // The mask picks the group and other bits: 0700 leaves 0, while 0750 would leave 050 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    BPTR f = Open("T:Korvanest-test.tmp", MODE_NEWFILE);
    ASSERT_NE(f, 0u);
    Close(f);
    EXPECT_TRUE(DeleteFile("T:Korvanest-test.tmp"));
}

// Two programs running at once must not share T:, where the prepared photo of an upload has one
// fixed name; each run's folder goes when it ends, and so do those of runs that died.
TEST(Assigns, EachRunHasATemporaryFolderOfItsOwn)
{
    TempDir base;
    Setting tmp("TMPDIR", base.path().c_str());
    std::string user = base.path() + "/korvanest-" + std::to_string((unsigned long)geteuid());
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    // A run that died left its folder; a live process's folder (ours) is left alone.
    std::string dead = user + "/run-999999999";
    // The number after "run-" is a process id. 999999999 lies above the highest id Linux gives
    // out, so no process can own it, while our own id is certain to be running.
    std::string live = user + "/run-" + std::to_string((long)getpid());
    for (const std::string &folder : {dead, live}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // A file inside each folder means that clearing the dead one has to remove its contents
        // too, as rmdir refuses a folder that is not empty.
        FILE *f = fopen((folder + "/Korvanest-tmp.jpg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }

    std::string first, second;
    ASSERT_EQ(runProcess({TEMP_PROBE}, &first), 0);
    ASSERT_EQ(runProcess({TEMP_PROBE}, &second), 0);
    EXPECT_NE(first, second);
    for (const std::string &out : {first, second}) {
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(out.rfind(user + "/run-", 0), 0u) << out;
        struct stat st;
        // The last character of the output is not part of the path. Left on, stat would fail on a
        // wrong name and the check would pass even if the folder had stayed.
        EXPECT_NE(stat(out.substr(0, out.size() - 1).c_str(), &st), 0) << out << " stayed";
    }
    struct stat st;
    EXPECT_NE(stat(dead.c_str(), &st), 0);
    EXPECT_EQ(stat((live + "/Korvanest-tmp.jpg").c_str(), &st), 0);
}

TEST(Assigns, EnvStartsAsACopyOfEnvarc)
{
    TempDir config;
    TempDir runtime;
    config.write("korvanest/KORVANEST.prefs", "saved");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    chmod(runtime.path().c_str(), 0700);
    EXPECT_EQ(HostPath("ENVARC:"), config.path() + "/korvanest");
    EXPECT_EQ(HostPath("ENV:KORVANEST.prefs"), runtime.path() + "/korvanest/KORVANEST.prefs");
    // The test wrote this file only below the config folder, so finding it here shows that it was
    // copied.
    EXPECT_EQ(readHostFile(runtime.path() + "/korvanest/KORVANEST.prefs"), "saved");
}

} // namespace
