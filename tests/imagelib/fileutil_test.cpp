// File, path and string utilities on real files in a temporary folder, and the kept arguments.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the library's file, path, string and argument helpers against real files in a temporary
// folder and checks both the returned value and what is left on disk. exists looks at a name
// without following a link, so a dangling link still counts, and pattern makes the bytes that show
// a lost or moved piece in a copy. The string helpers are mostly driven by tables of input and
// expected output. Strings the library allocates belong to the test, which releases them with
// free. The kept arguments outlive a call, so the last test sets them again before each group of
// questions.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Byte i is i * 131 + i / 256, cut to eight bits: byte 0 is 0, byte 1 is 131 and byte 256 is 1.
// The second term shifts neighbouring blocks of 256 against each other, so a copy that is off by
// one such block does not compare equal.
std::string pattern(size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; i++)
        out += (char)((i * 131 + i / 256) & 0xFF);
    return out;
}

TEST(WholeFiles, LoadSizeWrite)
{
    TempDir dir;
    std::string path = dir.write("a.bin", pattern(70000));
    EXPECT_EQ(GetFileSize(path.c_str()), 70000);
    char *data = (char *)LoadFileData(path.c_str());
    ASSERT_NE(data, nullptr);
    // The length is given because the data holds zero bytes, the first one at offset 0; read as a
    // C string it would be empty.
    EXPECT_EQ(std::string(data, 70000), pattern(70000));
    FreeFileData(data);
    FreeFileData(nullptr);
    // A missing file has size 0, the same answer as an empty one, so the size alone does not tell
    // whether a file is there.
    EXPECT_EQ(GetFileSize(dir.file("none").c_str()), 0);
    EXPECT_EQ(LoadFileData(dir.file("none").c_str()), nullptr);

    std::string out = dir.file("out.bin");
    WriteFileData(out.c_str(), "hello", 5);
    EXPECT_EQ(readHostFile(out), "hello");
    WriteFileData(out.c_str(), "x", 1); // a new file each time
    EXPECT_EQ(readHostFile(out), "x");
    testing::internal::CaptureStdout();
    WriteFileData(dir.file("no/such/dir/f").c_str(), "x", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open file for writing!\n");
}

TEST(Copying, CopiesOfEverySize)
{
    TempDir dir;
    // The sizes cover nothing, one byte, both sides of 65536, and 200000, which is three blocks of
    // 65536 and a rest of 3392.
    for (size_t size : {0, 1, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(size);
        std::string source = dir.write("src", pattern(size));
        std::string destination = dir.file("dst");
        dir.write("dst", std::string(300000, 'z')); // an old, longer file is replaced whole
        EXPECT_EQ(CopyFile(source.c_str(), destination.c_str()), 1);
        EXPECT_EQ(readHostFile(destination), pattern(size));
        EXPECT_EQ(readHostFile(source), pattern(size));
    }
}

// Copying a file onto itself counts as done (1) and must not write: opening the target for writing
// would empty the file before its bytes were read.
TEST(Copying, OntoItselfLeavesTheFileAlone)
{
    TempDir dir;
    std::string path = dir.write("photo.jpg", "precious");
    // The assign gives the same file a second name that shares no text with the host path. The two
    // spellings in the list differ only in case, which must not matter either.
    AssignPath("COPYTEST", dir.path().c_str());
    const char *others[] = {"COPYTEST:photo.jpg", "copytest:photo.jpg"};
    EXPECT_EQ(CopyFile(path.c_str(), path.c_str()), 1);
    for (const char *other : others) {
        EXPECT_EQ(SameFile(path.c_str(), other), 1) << other;
        EXPECT_EQ(CopyFile(path.c_str(), other), 1) << other;
        EXPECT_EQ(CopyFile(other, path.c_str()), 1) << other;
    }
    std::string dotted = dir.path() + "/./photo.jpg";
    EXPECT_EQ(CopyFile(dotted.c_str(), path.c_str()), 1);
    EXPECT_EQ(readHostFile(path), "precious");

    // Other names of the one file: a link to it and a second directory entry (a hard link, as
    // backup and import tools make them).
    std::string link = dir.file("link.jpg"), second = dir.file("second.jpg");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // A hard link is a directory entry of its own, so resolving the path does not lead back to the
    // first name; only the identity of the file behind it does.
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    for (const std::string &other : {link, second}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(SameFile(path.c_str(), other.c_str()), 1);
        EXPECT_EQ(CopyFile(path.c_str(), other.c_str()), 1);
        EXPECT_EQ(CopyFile(other.c_str(), path.c_str()), 1);
        EXPECT_EQ(readHostFile(path), "precious");
    }
}

TEST(Copying, Failures)
{
    TempDir dir;
    std::string source = dir.write("src", "data");
    EXPECT_EQ(CopyFile(nullptr, source.c_str()), 0);
    EXPECT_EQ(CopyFile(source.c_str(), nullptr), 0);

    // The error is cleared first, so the code checked below must come from this copy and not from
    // an earlier call.
    SetIoErr(0);
    EXPECT_EQ(CopyFile(dir.file("missing").c_str(), dir.file("dst").c_str()), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_FALSE(exists(dir.file("dst")));

    EXPECT_EQ(CopyFile(source.c_str(), dir.file("no/such/dir/dst").c_str()), 0);
    EXPECT_EQ(CopyFile(source.c_str(), dir.path().c_str()), 0); // onto a directory
    EXPECT_EQ(readHostFile(source), "data");
}

TEST(Copying, SourceLongerThanItsSizeFailsTheCopy)
{
    // A pipe reports size 0 and then delivers bytes: the copy must not pass for a whole one.
    TempDir dir;
    std::string source = dir.file("pipe");
    ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
    // The writer waits (a while at most) for the copy to open the pipe, then writes.
    std::thread writer([&] {
        // A non-blocking open for writing fails while nobody reads the pipe, hence the retries:
        // 2000 rounds of 1 ms, about two seconds. A blocking open would hang the test for good if
        // the copy never opened its source.
        for (int attempt = 0; attempt < 2000; attempt++) {
            int fd = open(source.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!write(fd, "abc", 3);
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(CopyFile(source.c_str(), dir.file("dst").c_str()), 0);
    // The thread uses source by reference and must end before it goes away; destroying a thread
    // that was not joined would end the program.
    writer.join();
    EXPECT_FALSE(exists(dir.file("dst")));
}

TEST(Copying, SameFile)
{
    TempDir dir;
    // Both files hold the same byte, so the 0 below shows that the file counts and not its
    // content.
    std::string a = dir.write("a", "1"), b = dir.write("b", "1");
    EXPECT_EQ(SameFile(a.c_str(), a.c_str()), 1);
    EXPECT_EQ(SameFile(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(SameFile(a.c_str(), dir.file("missing").c_str()), 0);
    // A name that cannot be found is not the same file as anything, not even as itself.
    EXPECT_EQ(SameFile(dir.file("missing").c_str(), dir.file("missing").c_str()), 0);
    EXPECT_EQ(SameFile(dir.path().c_str(), (dir.path() + "/").c_str()), 1);
    // Both locks are given back: the file can be opened exclusively afterwards.
    BPTR f = Open(a.c_str(), MODE_NEWFILE);
    EXPECT_NE(f, 0u);
    Close(f);
}

TEST(Deleting, FilesAndTrees)
{
    TempDir dir;
    std::string file = dir.write("single.txt", "x");
    EXPECT_NE(DeleteDirectoryTree(file.c_str(), 0), 0);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(DeleteDirectoryTree(dir.file("missing").c_str(), 1), 0);

    // Not recursive: the files go, the non-empty subdirectory stays, and so does the tree.
    dir.write("tree/a.txt", "a");
    dir.write("tree/b.txt", "b");
    dir.write("tree/sub/c.txt", "c");
    std::string tree = dir.file("tree");
    // The result tells whether the whole tree is gone: 0 here although a.txt and b.txt were
    // deleted.
    EXPECT_EQ(DeleteDirectoryTree(tree.c_str(), 0), 0);
    EXPECT_FALSE(exists(dir.file("tree/a.txt")));
    EXPECT_FALSE(exists(dir.file("tree/b.txt")));
    EXPECT_TRUE(exists(dir.file("tree/sub/c.txt")));

    dir.write("tree/sub/deeper/d.txt", "d");
    EXPECT_NE(DeleteDirectoryTree(tree.c_str(), 1), 0);
    EXPECT_FALSE(exists(tree));
}

TEST(Deleting, LinksAreRemovedNotFollowed)
{
    TempDir dir;
    dir.write("keep/photo.jpg", "precious");
    dir.write("tree/a.txt", "a");
    // The link leads to a folder outside the tree. Descending through it would delete
    // keep/photo.jpg, and leaving it in place would keep the tree from being removed.
    ASSERT_EQ(symlink(dir.file("keep").c_str(), dir.file("tree/link").c_str()), 0);
    EXPECT_NE(DeleteDirectoryTree(dir.file("tree").c_str(), 1), 0);
    EXPECT_FALSE(exists(dir.file("tree")));
    EXPECT_EQ(readHostFile(dir.file("keep/photo.jpg")), "precious");
}

TEST(Directories, IsDirectoryAndExpandDirectory)
{
    TempDir dir;
    std::string file = dir.write("sub/photo.jpg", "x");
    std::string sub = dir.file("sub");
    EXPECT_EQ(IsDirectory(sub.c_str()), 1);
    EXPECT_EQ(IsDirectory(file.c_str()), 0);
    EXPECT_EQ(IsDirectory(dir.file("missing").c_str()), 0);

    AssignPath("EXPANDTEST", dir.path().c_str());
    struct Case {
        std::string path, expanded;
    } cases[] = {
        {sub, sub},                                      // a directory stays as written
        {"EXPANDTEST:sub", "EXPANDTEST:sub"},            // also through an assign
        {"EXPANDTEST:sub/photo.jpg", sub},               // a file: its directory's full name
        {file, sub},                                     //
        {"EXPANDTEST:nodir/x.jpg", "EXPANDTEST:nodir/"}, // unresolvable: the part as written
    };
    // This pointer decides where DOS shows its requesters. The table includes a path that cannot
    // be resolved, and after all cases the pointer must be what it was.
    APTR window = ((struct Process *)FindTask(nullptr))->pr_WindowPtr;
    for (const Case &c : cases) {
        STRPTR expanded = ExpandDirectory(c.path.c_str());
        ASSERT_NE(expanded, nullptr) << c.path;
        EXPECT_EQ(std::string(expanded), c.expanded) << c.path;
        free(expanded);
    }
    EXPECT_EQ(((struct Process *)FindTask(nullptr))->pr_WindowPtr, window);

    // A bare file name stands for the current directory.
    std::string cwd = std::filesystem::current_path().string();
    STRPTR expanded = ExpandDirectory("photo.jpg");
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(std::string(expanded), cwd);
    free(expanded);
    EXPECT_EQ(ExpandDirectory(nullptr), nullptr);
}

TEST(Sizes, FormatFileSize)
{
    // Plain bytes run up to 10239, so KB starts at ten units, while the larger units start at one.
    // The tenth is cut and not rounded: 1048575 / 1024 is 1023.999 and gives 1023.9. The last row
    // is the largest 64-bit value, which would overflow if it were multiplied by ten before the
    // division.
    struct Case {
        UQUAD size;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {10239, "10239 bytes"},
        {10240, "10.0 KB"},
        {10342, "10.0 KB"}, // 10.099: the tenth is truncated
        {10343, "10.1 KB"},
        {1048575, "1023.9 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1023.9 MB"},
        {1610612736, "1.5 GB"},
        {(1ull << 40) - 1, "1023.9 GB"},
        {1ull << 40, "1.0 TB"},
        {(1ull << 40) * 3 / 2, "1.5 TB"},
        {0xFFFFFFFFFFFFFFFFull, "16777215.9 TB"},
    };
    for (const Case &c : cases) {
        char buffer[32];
        EXPECT_EQ(FormatFileSize(buffer, sizeof(buffer), c.size), buffer);
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    char small[6];
    // The array is longer than the size passed, so a write past the limit would hit a '#'. Of
    // "1023.9 KB", a size of 4 leaves three characters and the terminator.
    memset(small, '#', sizeof(small));
    FormatFileSize(small, 4, 1048575);
    EXPECT_STREQ(small, "102");
    EXPECT_EQ(small[4], '#');
}

TEST(Strings, FileParts)
{
    EXPECT_STREQ(GetFilePart("Work:Photos/a.jpg"), "a.jpg");
    EXPECT_STREQ(GetFilePart("Work:a.jpg"), "a.jpg");
    EXPECT_STREQ(GetFilePart("a.jpg"), "a.jpg");
    EXPECT_STREQ(GetFilePart("dir/"), "");
    EXPECT_EQ(GetFilePart(nullptr), nullptr);
}

TEST(Strings, HasSuffix)
{
    EXPECT_EQ(HasSuffix("PHOTO.JPG", ".jpg"), 1);
    EXPECT_EQ(HasSuffix("photo.jpg", ".JPG"), 1);
    // The text is shorter than the suffix; comparing from its end without a length check would
    // start before its first character.
    EXPECT_EQ(HasSuffix("jpg", ".jpg"), 0);
    EXPECT_EQ(HasSuffix(".jpg", ".jpg"), 1);
    EXPECT_EQ(HasSuffix("a.jpg.png", ".jpg"), 0);
    EXPECT_EQ(HasSuffix("anything", ""), 1);
    EXPECT_EQ(HasSuffix(nullptr, ".jpg"), 0);
}

TEST(Strings, ReplaceExtensionAndFromLast)
{
    // The extension is given without its dot: the text up to and including the last dot stays, and
    // a name without a dot comes back unchanged.
    struct Case {
        const char *name, *extension, *result;
    } cases[] = {
        {"pic.old.jpg", "png", "pic.old.png"},
        {"nodot", "png", "nodot"},
        {"dir.d/file", "x", "dir.x"}, // the last dot of the whole path
        {".hidden", "txt", ".txt"},
        {"trailing.", "jpg", "trailing.jpg"},
        {"a.jpg", "", "a."},
    };
    for (const Case &c : cases) {
        STRPTR result = ReplaceExtension(c.name, c.extension);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.result) << c.name;
        // Freed for "nodot" too, so an unchanged name must still come back as a new string and not
        // as the pointer passed in.
        free(result);
    }
    EXPECT_EQ(ReplaceExtension(nullptr, "x"), nullptr);
    EXPECT_EQ(ReplaceExtension("a.b", nullptr), nullptr);

    // Everything from the last match to the end gives way to the replacement, so "x.y.z" loses its
    // z as well. In "aaa" the pattern "aa" matches at 0 and at 1; the match at 1 counts and leaves
    // "a" + "b".
    struct Cut {
        const char *text, *pattern, *replacement, *result;
    } cuts[] = {
        {"x.y.z", ".", "!", "x.y!"},
        {"photo.jpg", ".jpg", "_small.jpg", "photo_small.jpg"},
        {"none", ".", "!", "none"},
        {"aaa", "aa", "b", "ab"}, // the last occurrence, overlapping ones counted
        {"abc", "abc", "", ""},
    };
    for (const Cut &c : cuts) {
        STRPTR result = ReplaceFromLast(c.text, c.pattern, c.replacement);
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, c.result) << c.text;
        free(result);
    }
}

TEST(Strings, CopyAndReplaceString)
{
    STRPTR copy = CopyString("name");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "name");
    EXPECT_EQ(CopyString(nullptr), nullptr);
    // The result takes the place of the old pointer, which must not be used afterwards. A null old
    // string is accepted, as the last call shows.
    copy = ReplaceString(copy, "other");
    EXPECT_STREQ(copy, "other");
    copy = ReplaceString(copy, "");
    EXPECT_STREQ(copy, "");
    free(copy);
    copy = ReplaceString(nullptr, "fresh");
    EXPECT_STREQ(copy, "fresh");
    free(copy);
}

TEST(Strings, StripLineEnd)
{
    // One line end is removed at most, and a lone "\r" or a text that is just "\n" stays, while
    // "\r\n" becomes empty. Backslashes turn into slashes throughout.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\r\n", "a"},
        {"a\n", "a"},
        {"a\r", "a\r"},
        {"\n", "\n"},
        {"\r\n", ""},
        {"a\\b", "a/b"},
        {"\\", "/"},
        {"c:\\x\\y\r\n", "c:/x/y"},
        {"ab", "ab"},
        {"a\n\n", "a\n"},
        {"", ""},
    };
    for (const Case &c : cases) {
        // The text is changed in place, so it needs a writable copy; the literals of the table
        // must not be passed.
        char buffer[32];
        strcpy(buffer, c.in);
        StripLineEnd(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    StripLineEnd(nullptr);
}

TEST(Strings, MatchWildcard)
{
    // These are Amiga patterns: #? stands for any run of characters, ? for one, ~ negates and |
    // separates alternatives. Case is ignored, and a pattern that does not parse matches nothing.
    struct Case {
        const char *name, *pattern;
        LONG match;
    } cases[] = {
        {"Photo.JPG", "#?.jpg", 1},
        {"photo.png", "#?.jpg", 0},
        {"a.jpg", "a.jpg", 1},
        {"A.JPG", "a.jpg", 1},
        {"img1.jpg", "img?.jpg", 1},
        {"img12.jpg", "img?.jpg", 0},
        {"x.ras", "#?.(ras|ras24|ras32)", 1},
        {"photo", "~(#?.jpg)", 1},
        {"anything", "(", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
    EXPECT_EQ(MatchWildcard(nullptr, "#?"), 0);
    EXPECT_EQ(MatchWildcard("a", nullptr), 0);
    // A pattern whose token buffer does not fit on the stack.
    std::string longName(400, 'q');
    // 399 letters and one ? match exactly 400 characters. With one more character in the name the
    // match must fail, which shows that the end of the long pattern is still looked at.
    std::string longPattern = std::string(399, 'Q') + "?";
    EXPECT_EQ(MatchWildcard(longName.c_str(), longPattern.c_str()), 1);
    EXPECT_EQ(MatchWildcard((longName + "x").c_str(), longPattern.c_str()), 0);
}

// A program text reaches the windows in the local set: the middle dot of a title is one byte
// 0xB7 with ISO-8859-1 and stays C2 B7 with UTF-8.
TEST(Strings, LocalTextIsInTheLocalCharacterSet)
{
    struct Case {
        const char *charset, *text, *local;
    } cases[] = {
        {"UTF-8", "Korvanest \xC2\xB7 Error...", "Korvanest \xC2\xB7 Error..."},
        {"ISO-8859-1", "Korvanest \xC2\xB7 Error...", "Korvanest \xB7 Error..."},
        {"ISO-8859-1", "\xC2\xA9 2009", "\xA9 2009"},
        {"ISO-8859-2", "a \xC2\xB7 b", "a ? b"}, // the set has no middle dot
        {"UTF-8", "plain", "plain"},
        {"ISO-8859-1", "", ""},
    };
    for (const Case &c : cases) {
        Setting charset("KORVANEST_CHARSET", c.charset);
        char buffer[64];
        EXPECT_EQ(LocalText(c.text, buffer, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, c.local) << c.charset << " " << c.text;
    }
    // A short buffer holds what fits, never more; none at all is left alone.
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1");
    // Six bytes hold five characters and the terminator. The limit counts converted bytes: the
    // middle dot takes one, so "cd" still fits behind it.
    char small[6] = "xxxxx";
    // The literal is split because the c after \xB7 would otherwise be read as a further hex
    // digit.
    LocalText("ab\xC2\xB7"
              "cdef",
        small, sizeof(small));
    EXPECT_STREQ(small,
        "ab\xB7"
        "cd");
    char untouched[2] = "u";
    LocalText("abc", untouched, 0);
    EXPECT_STREQ(untouched, "u");
}

TEST(Arguments, HasArgumentLooksAfterTheProgramName)
{
    KeepArguments(0, nullptr);
    EXPECT_EQ(HasArgument("-debug"), 0);
    // The program's own name is "-debug" here, so a search that started at entry 0 would find it
    // even when no option was given.
    char program[] = "-debug", dir[] = "Work:Photos", debug[] = "-DEBUG";
    char *argv[] = {program, dir, debug, nullptr};
    KeepArguments(3, argv);
    EXPECT_EQ(HasArgument("-debug"), 1);
    // Arguments are compared as whole words without regard to case; "-DEBUG" does not answer for
    // "-fulldebug".
    EXPECT_EQ(HasArgument("-fulldebug"), 0);
    EXPECT_EQ(HasArgument("work:photos"), 1);
    KeepArguments(1, argv); // only the program name itself reads -debug
    EXPECT_EQ(HasArgument("-debug"), 0);
    KeepArguments(0, argv); // a Workbench start
    EXPECT_EQ(HasArgument("-debug"), 0);
    EXPECT_EQ(HasArgument(nullptr), 0);
}

} // namespace
