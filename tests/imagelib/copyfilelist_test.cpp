// CopyFileList: copying a list of files into a folder with the replace requester answered by its
// keys (Replace, Replace All, Skip, Skip All, Abort), the single-file requester, empty targets,
// moves, and the error requester of a failed copy.
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

const char *kAll = "*_Replace|Replace _All|_Skip|S_kip All|Abort ";
const char *kOne = "*_Replace|Abort ";

struct Shown {
    std::string title, gadgets, body;
    std::string windowTitle; // as the display shows it
};

// Answers each requester with the next key and keeps what it showed.
struct Answers {
    std::deque<std::pair<UWORD, ULONG>> keys;
    std::vector<Shown> shown;

    static void observe(
        Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data)
    {
        Answers *self = (Answers *)data;
        struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
        CONST_STRPTR shownTitle = HeadlessWindowTitle(w->Display);
        self->shown.push_back({title, gadgets, body, shownTitle ? shownTitle : ""});
        std::pair<UWORD, ULONG> key = {RAWKEY_ESCAPE, 0};
        if (!self->keys.empty()) {
            key = self->keys.front();
            self->keys.pop_front();
        }
        HeadlessInjectKeyStroke(w->Display, key.first, 0, key.second);
    }
};

const std::pair<UWORD, ULONG> kReplace = {RAWKEY_Q + 3, 'r'};
const std::pair<UWORD, ULONG> kReplaceAll = {RAWKEY_A, 'a'};
const std::pair<UWORD, ULONG> kSkip = {RAWKEY_A + 1, 's'};
const std::pair<UWORD, ULONG> kSkipAll = {RAWKEY_A + 7, 'k'};
const std::pair<UWORD, ULONG> kAbort = {RAWKEY_ESCAPE, 0}; // the last button answers 0

class CopyFileListTest : public ::testing::Test {
protected:
    Setting charset_ {"KORVANEST_CHARSET", "UTF-8"}; // the titles below are UTF-8
    void SetUp() override
    {
        muiSetRequestObserver(Answers::observe, &answers);
        mkdir(dir.file("to").c_str(), 0755);
    }
    void TearDown() override { muiSetRequestObserver(nullptr, nullptr); }

    // Source files "name" holding "new name", targets holding "old name" (or nothing).
    std::vector<std::string> sources(const std::vector<std::string> &names)
    {
        std::vector<std::string> paths;
        for (const std::string &name : names)
            paths.push_back(dir.write("from/" + name, "new " + name));
        return paths;
    }
    void existing(const std::string &name) { dir.write("to/" + name, "old " + name); }
    std::string target(const std::string &name) { return readHostFile(dir.file("to/" + name)); }
    LONG copy(const std::vector<std::string> &paths, LONG move = 0)
    {
        std::vector<CONST_STRPTR> list;
        for (const std::string &path : paths)
            list.push_back(path.c_str());
        list.push_back(nullptr);
        std::string to = dir.file("to");
        return CopyFileList(nullptr, "Copy photos", list.data(), to.c_str(), move);
    }

    TempDir dir;
    Answers answers;
};

TEST_F(CopyFileListTest, ReplaceAndReplaceAll)
{
    auto paths = sources({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        existing(name);
    answers.keys = {kReplace, kReplaceAll};
    EXPECT_EQ(copy(paths), 0);
    ASSERT_EQ(answers.shown.size(), 2u); // after Replace All nothing more is asked
    EXPECT_EQ(answers.shown[0].title, "Copy photos");
    EXPECT_EQ(answers.shown[0].gadgets, kAll);
    EXPECT_EQ(answers.shown[0].body, "Destination file \33ba.jpg \33nalready exists");
    EXPECT_EQ(answers.shown[1].body, "Destination file \33bb.jpg \33nalready exists");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        EXPECT_EQ(target(name), std::string("new ") + name);
}

TEST_F(CopyFileListTest, SkipAndSkipAll)
{
    auto paths = sources({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    existing("a.jpg");
    existing("b.jpg");
    dir.write("to/c.jpg", ""); // an empty target is overwritten without a question
    existing("e.jpg");
    answers.keys = {kSkip, kSkipAll};
    EXPECT_EQ(copy(paths), 0);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(target("a.jpg"), "old a.jpg");
    EXPECT_EQ(target("b.jpg"), "old b.jpg");
    EXPECT_EQ(target("c.jpg"), "new c.jpg");
    EXPECT_EQ(target("d.jpg"), "new d.jpg"); // not there before: copied
    EXPECT_EQ(target("e.jpg"), "old e.jpg"); // skipped without asking
}

TEST_F(CopyFileListTest, AbortSkipsTheRest)
{
    auto paths = sources({"a.jpg", "b.jpg", "c.jpg"});
    existing("b.jpg");
    answers.keys = {kAbort};
    EXPECT_EQ(copy(paths), 0); // nothing failed
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(target("a.jpg"), "new a.jpg");
    EXPECT_EQ(target("b.jpg"), "old b.jpg");
    EXPECT_EQ(target("c.jpg"), "");
    // Return takes the default, Replace (a.jpg is there now too).
    answers.shown.clear();
    answers.keys = {{RAWKEY_RETURN, 0}, {RAWKEY_RETURN, 0}};
    EXPECT_EQ(copy(paths), 0);
    EXPECT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(target("b.jpg"), "new b.jpg");
    EXPECT_EQ(target("c.jpg"), "new c.jpg");
}

TEST_F(CopyFileListTest, OneFileOffersReplaceOrAbort)
{
    auto one = sources({"a.jpg"});
    existing("a.jpg");
    answers.keys = {kAbort};
    EXPECT_EQ(copy(one), 0);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].gadgets, kOne);
    EXPECT_EQ(target("a.jpg"), "old a.jpg");
    answers.keys = {kReplace};
    EXPECT_EQ(copy(one), 0);
    EXPECT_EQ(target("a.jpg"), "new a.jpg");
}

TEST_F(CopyFileListTest, AFailedCopyIsReportedAndTheListGoesOn)
{
    std::vector<std::string> paths = {dir.file("from/missing.jpg")};
    for (const std::string &path : sources({"b.jpg"}))
        paths.push_back(path);
    answers.keys = {{RAWKEY_RETURN, 0}};
    EXPECT_EQ(copy(paths, 1), 1);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].title, "Lanternix \xC2\xB7 Error...");
    EXPECT_EQ(answers.shown[0].gadgets, "OK");
    char reason[128];
    Fault(205, "", reason, sizeof(reason));
    EXPECT_EQ(answers.shown[0].body,
        "Failed to copy file:\n\n\33b" + dir.file("from/missing.jpg") + "\33n to\n\33b"
            + dir.file("to") + "\33n\n\nError message " + reason);
    // The next file was moved: copied, and gone from where it was.
    EXPECT_EQ(target("b.jpg"), "new b.jpg");
    EXPECT_EQ(readHostFile(dir.file("from/b.jpg")), "");
    struct stat st;
    EXPECT_NE(stat(dir.file("from/b.jpg").c_str(), &st), 0);
}

// The error requester's title is local text: its middle dot is the local set's.
TEST_F(CopyFileListTest, TheErrorTitleIsInTheLocalCharacterSet)
{
    struct Case {
        const char *charset, *title;
    } cases[] = {
        {"UTF-8", "Lanternix \xC2\xB7 Error..."},
        {"ISO-8859-1", "Lanternix \xB7 Error..."},
    };
    for (const Case &c : cases) {
        Setting charset("KORVANEST_CHARSET", c.charset);
        answers.shown.clear();
        answers.keys = {{RAWKEY_RETURN, 0}};
        EXPECT_EQ(copy({dir.file("from/missing.jpg")}), 1);
        ASSERT_EQ(answers.shown.size(), 1u) << c.charset;
        EXPECT_EQ(answers.shown[0].title, c.title) << c.charset;
        EXPECT_EQ(answers.shown[0].windowTitle, c.title) << c.charset;
    }
}

// Moving files into the folder they are in keeps them, replaced or not.
TEST_F(CopyFileListTest, AMoveIntoTheSameFolderKeepsTheFiles)
{
    std::vector<std::string> paths = {dir.write("to/a.jpg", "a"), dir.write("to/b.jpg", "b")};
    std::vector<CONST_STRPTR> list = {paths[0].c_str(), paths[1].c_str(), nullptr};
    std::string to = dir.file("to");
    answers.keys = {kReplace, kReplaceAll};
    EXPECT_EQ(CopyFileList(nullptr, "Move photos", list.data(), to.c_str(), 1), 0);
    EXPECT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(target("a.jpg"), "a");
    EXPECT_EQ(target("b.jpg"), "b");
}

} // namespace
