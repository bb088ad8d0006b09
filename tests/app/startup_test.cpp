// The program's start-up, input loop and shut-down as main runs them, on the headless display
// against albumd on 127.0.0.1 (HTTPS): the switches and arguments, the system check, a class
// that cannot be made, the storage file's album and its requesters, the icon, the two windows
// in turn, the settings kept across a second import and saved to ENV: and ENVARC: however the
// loop ends (Ctrl-C, the close gadget, Cancel).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/browser.h"
#include "app/korvanest.h"
#include "app/login.h"
#include "app/startup.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/icon/icon.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "platform/reggae/reggae.h"
#include "platform/thumbnails/thumbnails.h"
#include "service/service.h"
#include "tests/support/albumd_server.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

const char *const USER = "ines@example.com";
const char *const PASSWORD = "Pw-4kT!otter-27";
const char *const ERROR_TITLE = "Korvanest \xC2\xB7 Error..."; // with a UTF-8 local set
// Relative to the folder behind either assign, so settingsIn() can look it up under env_ and
// envarc_ alike.
const char *const SETTINGS = "MUI/KORVANEST.settings";

// A command line that outlives the test: the image library keeps main's vector for good.
struct CommandLine {
    int argc;
    char **argv;
};
// Builds an argv whose strings and pointer array stay at fixed addresses for the rest of the
// process. The outer containers are lists because a push_back on a list does not move earlier
// elements; with a vector outside, a later call could move the inner ones and leave earlier argv
// pointers dangling.
CommandLine commandLine(const std::vector<std::string> &words)
{
    static std::list<std::vector<std::string>> texts;
    static std::list<std::vector<char *>> vectors;
    texts.push_back(words);
    std::vector<char *> pointers;
    // The pointers are taken from the stored copy, not from the caller's words, which may be
    // temporaries that die with the call.
    for (std::string &word : texts.back())
        pointers.push_back(&word[0]);
    // Closes argv as main's would be, but is not counted: {"korvanest", "pics"} gives argc 2 and
    // three pointers.
    pointers.push_back(nullptr);
    vectors.push_back(pointers);
    return {(int)words.size(), vectors.back().data()};
}

struct Shown {
    std::string title, gadgets, body;
    std::string windowTitle; // as the display shows it
};

// Keeps what each requester showed and answers it with Escape (its only button, "OK").
void observeRequester(
    Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data)
{
    // The requester must already have its display window here, since the title is read from it.
    // Taking the title a second time from the display lets a test compare what was passed with
    // what is shown.
    struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
    CONST_STRPTR shownTitle = HeadlessWindowTitle(w->Display);
    ((std::vector<Shown> *)data)
        ->push_back(
            {title ? title : "", gadgets ? gadgets : "", body, shownTitle ? shownTitle : ""});
    HeadlessInjectKeyStroke(w->Display, RAWKEY_ESCAPE, 0, 0);
}

Object *childAt(Object *group, LONG n)
{
    return (Object *)DoMethod(group, MUIM_Family_GetChild, (IPTR)n, (IPTR) nullptr);
}

// Runs the program's start, loop and end in this process on one shared state_. A test goes through
// start(), drives the log-in window with click() and fill(), may run the loop, and leaves the
// release to finish(). The env_ and envarc_ folders last for the whole test, so a second start in
// it finds the settings of the first.
class ProgramTest : public testing::Test {
protected:
    ProgramTest()
        : server_(AlbumdOptions {{{USER, PASSWORD}}, {}, false})
    { }
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok()) << server_.error();
        // authority_ gives KORVANEST_CA_FILE no value, so the test server's certificate is laid
        // down as a file in the folder behind PROGDIR instead.
        progdir_.write("curl-ca-bundle.crt", readHostFile(server_.caFile()));
        AssignPath("PROGDIR", progdir_.path().c_str());
        AssignPath("ENV", env_.path().c_str());
        AssignPath("ENVARC", envarc_.path().c_str());
        login_ = std::make_unique<Setting>("KORVANEST_LOGIN_URL", server_.httpsBase().c_str());
        feed_ = std::make_unique<Setting>("KORVANEST_FEED_URL", server_.httpsBase().c_str());
        muiSetRequestObserver(observeRequester, &shown_);
    }
    void TearDown() override
    {
        // The observer stays installed while finish() runs, so a requester from the shut-down
        // would still be recorded and answered. It is removed afterwards because it holds a
        // pointer to shown_, which goes with the fixture.
        finish();
        muiSetRequestObserver(nullptr, nullptr);
    }

    LONG start(const std::vector<std::string> &words)
    {
        // Ends a run that is still open, so that a test can start several times without leaking or
        // mixing two states. On the first call it does nothing.
        finish();
        shown_.clear();
        CommandLine line = commandLine(words);
        LONG code = programStart(&state_, line.argc, line.argv);
        // Set whatever the code is: a start that ended with 10 may have left allocations in
        // state_, and finish() skips its work unless this is true.
        started_ = true;
        settle();
        return code;
    }
    // Shut-down when start-up went through, then what main leaves to the end of the process.
    void finish()
    {
        // Tests call this themselves and TearDown() calls it again; the flag makes the repeat
        // harmless.
        if (!started_)
            return;
        started_ = false;
        // Null after a start that stopped early, as with a failed system check or class; then
        // there is no application to shut down, but the memory below still has to go.
        if (state_.application) {
            EXPECT_EQ(programEnd(&state_), 0);
        }
        if (struct ServiceContext *service = state_.service) {
            bufferFree(service->response);
            struct Node *node;
            // The head is tested first because a list that was zeroed but not initialised has a
            // null head, and RemHead expects an initialised list.
            while (service->albums.mlh_Head && (node = RemHead((struct List *)&service->albums)))
                entityFree((struct Entity *)node);
            free(service->authToken);
            serviceForgetAccount(service);
            free(service);
        }
        if (struct Entity *root = state_.storageRoot) {
            // Takes the first group anew in each pass, because detaching changes the list. A group
            // is detached before it is freed, so the root does not keep a link to freed memory.
            while (!IsListEmpty((struct List *)&root->groups)) {
                struct Entity *group = (struct Entity *)root->groups.mlh_Head;
                entityDetach(root, group);
                entityFree(group);
            }
            free(root);
        }
        for (STRPTR text : {state_.directory, state_.storageFile, state_.groupName,
                 state_.albumName, state_.programPath})
            free(text);
        // Clears the freed pointers, so that neither a later finish() nor the next programStart()
        // meets them.
        state_ = {};
    }

    struct KorvanestData *data() const { return korvanestData(state_.application); }
    Object *loginWindow() const { return data() ? data()->loginWindow : nullptr; }
    // Null when there is no window object or when it has no open window behind it; callers that
    // inject input need an open one.
    struct DisplayWindow *display(Object *window) const
    {
        struct Window *w = window ? (struct Window *)xget(window, MUIA_Window_Window) : nullptr;
        return w ? w->Display : nullptr;
    }
    // Handles injected input without sleeping: the signals NewInput asks for are not waited on.
    // Several passes give follow-up work, such as a window opened by a click, a chance to finish.
    // The return value is dropped, so a quit that arrives during these passes is lost to
    // programRun().
    void settle()
    {
        if (!state_.application)
            return;
        for (int i = 0; i < 5; i++) {
            ULONG signals = 0;
            DoMethod(state_.application, MUIM_Application_NewInput, &signals);
        }
    }
    // Works on the log-in window alone, as the click goes to that window's display. The point is
    // the middle of the object: left 100 and width 50 give x 125. The layout must be done first,
    // or the coordinates mean nothing.
    void click(Object *obj)
    {
        HeadlessInjectClick(
            display(loginWindow()), _left(obj) + _width(obj) / 2, _top(obj) + _height(obj) / 2, 0);
        settle();
    }
    void fill(Object *field, const char *text)
    {
        // The text is injected into the display, not into a gadget, so the click has to make this
        // field the active one first.
        click(field);
        HeadlessInjectText(display(loginWindow()), text);
        settle();
    }
    // The log-in window's gadgets, as it lays them out.
    Object *userField() const { return childAt(childAt(rootOf(loginWindow()), 0), 1); }
    // The path is by position: in the root's child 0, index 1 is the user name and index 3 the
    // password. A gadget inserted ahead of one of them shifts the index and sends the clicks
    // elsewhere. program_xvfb_test.cpp counts the same way and has to change along with this.
    Object *passwordField() const { return childAt(childAt(rootOf(loginWindow()), 0), 3); }
    Object *rememberSwitch() const { return childAt(childAt(rootOf(loginWindow()), 1), 1); }
    Object *loginButton() const { return childAt(childAt(rootOf(loginWindow()), 2), 1); }
    Object *cancelButton() const { return childAt(childAt(rootOf(loginWindow()), 2), 2); }
    static Object *rootOf(Object *window) { return (Object *)xget(window, MUIA_Window_RootObject); }
    std::string contents(Object *field) const
    {
        CONST_STRPTR text = (CONST_STRPTR)xget(field, MUIA_String_Contents);
        return text ? text : "";
    }

    // The input loop as main runs it; a Ctrl-C of our own ends it after `seconds` when nothing
    // else does. True when something else ended it.
    bool runLoop(int seconds = 20)
    {
        // Looked up on the test's own thread: inside the watchdog the same call would ask for the
        // wrong task, and the break would not reach the loop.
        struct Task *gui = FindTask(nullptr);
        std::atomic<bool> done {false}, fired {false};
        std::thread watchdog([&] {
            // Sleeps in steps of 10 ms, so 20 seconds are 2000 steps. The short step lets the
            // watchdog notice done soon, and the join below does not hold up a loop that ended by
            // itself.
            for (int i = 0; i < seconds * 100 && !done; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                fired = true;
                Signal(gui, SIGBREAKF_CTRL_C);
            }
        });
        programRun(&state_);
        done = true;
        watchdog.join();
        // If the watchdog fires just as the loop ends for another reason, its break stays pending
        // and would end the next loop at once. It is cleared after the join, when the watchdog can
        // send no more.
        SetSignal(0, SIGBREAKF_CTRL_C);
        return !fired;
    }

    std::string settingsIn(const TempDir &dir) const { return readHostFile(dir.file(SETTINGS)); }
    // A user name typed with the remember switch on: what the log-in window saves.
    void typeAccount()
    {
        // Expects the window of a first run, with empty fields and the switch off. The last click
        // toggles, so with a remembered account it would turn the switch off, which the assertion
        // catches.
        fill(userField(), USER);
        fill(passwordField(), PASSWORD);
        click(rememberSwitch());
        ASSERT_TRUE(xget(rememberSwitch(), MUIA_Selected));
    }
    void expectSavedToBoth()
    {
        // The user name is checked as well as the password because an empty text would pass the
        // password check by itself.
        for (const TempDir *dir : {&env_, &envarc_}) {
            std::string saved = settingsIn(*dir);
            EXPECT_NE(saved.find(USER), std::string::npos)
                << (dir == &env_ ? "ENV:" : "ENVARC:") << " lacks the user name";
            EXPECT_EQ(saved.find(PASSWORD), std::string::npos) << "the password in the clear";
        }
    }

    // Declared ahead of login_ and feed_, which are built from its address, and therefore
    // destroyed after them.
    AlbumdServer server_;
    TempDir progdir_, env_, envarc_, files_;
    std::unique_ptr<Setting> login_, feed_;
    Setting system_ {"KORVANEST_SYSTEM_VERSION", nullptr};
    // Without a session bus the key that protects the remembered password goes to password.key
    // under ENVARC, as passwordseal_test.cpp checks. Here that is envarc_, so a second start in
    // the same test can open the password again.
    Setting bus_ {"DBUS_SESSION_BUS_ADDRESS", nullptr};
    Setting authority_ {"KORVANEST_CA_FILE", nullptr};
    Setting charset_ {"KORVANEST_CHARSET", "UTF-8"};
    std::vector<Shown> shown_;
    struct ProgramState state_ = {};
    bool started_ = false;
};

// A switch is not taken out of the words it is found in. With "pics" "-debug" the level becomes 1
// and "-debug" is also the storage file, which then fails to load and gives one requester, while
// the start still returns 0. When both switches are present the level is 2 in either order.
TEST_F(ProgramTest, SwitchesSetTheLogLevelAndAreReadAsArgumentsToo)
{
    struct Case {
        std::vector<std::string> words;
        LONG level;
        const char *directory, *storageFile;
    } cases[] = {
        {{"korvanest"}, 0, nullptr, nullptr},
        {{"korvanest", "pics", "-debug"}, 1, "pics", "-debug"},
        {{"korvanest", "-debug"}, 1, "-debug", nullptr},
        {{"korvanest", "-DEBUG", "pics"}, 1, "-DEBUG", "pics"},
        {{"korvanest", "-fulldebug"}, 2, "-fulldebug", nullptr},
        {{"korvanest", "-debug", "-fulldebug"}, 2, "-debug", "-fulldebug"},
        {{"korvanest", "-fulldebug", "-debug"}, 2, "-fulldebug", "-debug"},
        // Four values and a switch do not parse: no argument at all, the level all the same.
        {{"korvanest", "a", "b", "c", "d", "-debug"}, 1, nullptr, nullptr},
        {{"korvanest", "ALBUM", "Trip", "pics"}, 0, "pics", nullptr},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &word : c.words)
            line += word + " ";
        ASSERT_EQ(start(c.words), 0) << line;
        EXPECT_EQ(state_.service->debugLevel, c.level) << line;
        EXPECT_STREQ(state_.directory, c.directory) << line;
        EXPECT_STREQ(state_.storageFile, c.storageFile) << line;
        // The directory reaches the application uncopied.
        EXPECT_EQ(data()->directory, state_.directory) << line;
        EXPECT_STREQ(state_.programPath, "korvanest") << line;
        if (c.storageFile) {
            ASSERT_EQ(shown_.size(), 1u) << line;
            EXPECT_EQ(shown_[0].body,
                "\nFailed to load storage file:" + std::string(c.storageFile) + "\n");
        } else {
            EXPECT_TRUE(shown_.empty()) << line;
        }
        // Start-up goes on to the log-in window in every case.
        ASSERT_NE(loginWindow(), nullptr) << line;
        EXPECT_TRUE(xget(loginWindow(), MUIA_Window_Open)) << line;
        finish();
    }
    CommandLine album = commandLine({"korvanest", "ALBUM", "Trip", "pics"});
    ASSERT_EQ(programStart(&state_, album.argc, album.argv), 0);
    // This start went round the start() helper, so the flag is set by hand; without it finish()
    // would return early and leak what state_ holds.
    started_ = true;
    EXPECT_STREQ(state_.albumName, "Trip");
}

// Version and revision are compared as numbers: "2.10" passes because 10 is more than 4, although
// as text it would sort before "2.4". A higher version does not need the revision, so "3.0" passes
// where "2.3" fails.
TEST_F(ProgramTest, TheSystemCheckWantsMorphOS24OrLater)
{
    struct Case {
        const char *version; // the platform's resident record, "none" for no record
        bool passes;
    } cases[] = {
        {"none", false},
        {"1.9", false},
        {"2", false}, // version 2 without an extended record: no revision to look at
        {"2.3", false},
        {"2.4", true},
        {"2.10", true},
        {"3", true}, // version 3 passes without a revision
        {"3.0", true},
    };
    for (const Case &c : cases) {
        // Takes the place of the fixture's value for one round, and must be in place before
        // start() runs the check.
        Setting version("KORVANEST_SYSTEM_VERSION", c.version);
        LONG code = start({"korvanest"});
        if (c.passes) {
            EXPECT_EQ(code, 0) << c.version;
            EXPECT_TRUE(shown_.empty()) << c.version;
            EXPECT_NE(state_.application, nullptr) << c.version;
        } else {
            EXPECT_EQ(code, 10) << c.version;
            ASSERT_EQ(shown_.size(), 1u) << c.version;
            EXPECT_EQ(shown_[0].title, ERROR_TITLE);
            EXPECT_EQ(shown_[0].gadgets, "OK");
            EXPECT_EQ(shown_[0].body,
                "\nKorvanest 1.0 require MorphOS version 2.4 to run correctly.\n\n");
            // Nothing more is made.
            EXPECT_EQ(state_.application, nullptr) << c.version;
            EXPECT_EQ(state_.directory, nullptr);
            // The error requester counts as a window too, so zero also shows that it was closed
            // once it was answered.
            EXPECT_EQ(HeadlessWindowCount(), 0u) << c.version;
        }
        finish();
    }
}

// The creators a test puts in the table record that they were called.
std::vector<int> g_called;
BOOL failingCreator(void)
{
    g_called.push_back(-1);
    return FALSE;
}
BOOL recordingCreator(void)
{
    g_called.push_back(1);
    return TRUE;
}

// The table is patched in place and run twice for each index: directly, to see which creators were
// called, and through programStart(), to see the exit code and the clean-up. The indexes cover the
// first entry, one in the middle and the last two.
TEST_F(ProgramTest, AClassThatCannotBeMadeIsNamedByItsIndexAndEndsTheStart)
{
    for (int failing : {0, 4, 7, 8}) {
        ClassCreator kept[10]; // the nine creators and the NULL
        memcpy(kept, appClassCreators, sizeof(kept));
        appClassCreators[failing] = failingCreator;
        // For index 8 the next slot is the NULL that ends the table. It must stay, or the walk
        // would go on past the end.
        if (appClassCreators[failing + 1])
            appClassCreators[failing + 1] = recordingCreator;
        g_called.clear();
        shown_.clear();
        EXPECT_FALSE(appInitClasses());
        // Had the walk continued, recordingCreator in the next slot would have added a 1, giving
        // {-1, 1}.
        EXPECT_EQ(g_called, std::vector<int> {-1}) << "creators after the failing one ran";
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].title, ERROR_TITLE);
        EXPECT_EQ(shown_[0].body, "Failed to initialize class (" + std::to_string(failing) + ")");

        // The program ends with 10, without the application, the optional classes closed.
        EXPECT_EQ(start({"korvanest"}), 10);
        EXPECT_EQ(state_.application, nullptr);
        EXPECT_EQ(MultimediaBase, nullptr);
        EXPECT_EQ(ThumbnailsBase, nullptr);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].body, "Failed to initialize class (" + std::to_string(failing) + ")");
        finish();
        // Puts the real creators back before the next round copies the table; otherwise kept would
        // save the patched entries.
        memcpy(appClassCreators, kept, sizeof(kept));
    }
    EXPECT_TRUE(appInitClasses());
}

// A name left out means the first entry: the file alone gives Trips and then Holiday. Names match
// without regard to case. The album is looked for only inside the chosen group, so "Trips" with
// "Birthday" fails although Family has that album, and an unknown group is reported before any
// album is looked for.
TEST_F(ProgramTest, TheStorageFilesAlbumIsFoundByGroupAndAlbumName)
{
    std::string file = files_.write("albums.lxst",
        "LXST\n1\n"
        "Group\n  Name Trips\n"
        "  Album\n    Name Holiday\n    Directory /pics/holiday\n  End\n"
        "  Album\n    Name Mountains\n  End\n"
        "End\n"
        "Group\n  Name Family\n"
        "  Album\n    Name Birthday\n  End\n"
        "End\n");
    std::string empty = files_.write("empty.lxst", "LXST\n1\n");
    // file() just forms the path, and nothing is written there, so loading it has to fail.
    std::string missing = files_.file("missing.lxst");
    struct Case {
        std::vector<std::string> words;
        const char *album;   // the album handed to the application, or NULL
        std::string message; // the requester's text, or empty for none
    } cases[] = {
        {{"korvanest", "pics", file}, "Holiday", ""},
        {{"korvanest", "pics", file, "family"}, "Birthday", ""},
        {{"korvanest", "pics", file, "TRIPS", "mountains"}, "Mountains", ""},
        {{"korvanest", "pics", file, "Work"}, nullptr, "\nNo album group found in storage file.\n"},
        {{"korvanest", "pics", file, "Work", "Holiday"}, nullptr,
            "\nNo album group found in storage file.\n"},
        {{"korvanest", "pics", file, "Trips", "Birthday"}, nullptr,
            "\nNo album found in storage file.\n"},
        {{"korvanest", "pics", empty}, nullptr, "\nNo album group found in storage file.\n"},
        {{"korvanest", "pics", missing}, nullptr,
            "\nFailed to load storage file:" + missing + "\n"},
        {{"korvanest", "STORAGEFILE", file, "ALBUM", "mountains"}, "Mountains", ""},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &word : c.words)
            line += word + " ";
        ASSERT_EQ(start(c.words), 0) << line;
        if (c.album) {
            // Looked at before finish(), which frees the groups read from the storage file.
            ASSERT_NE(data()->storageAlbum, nullptr) << line;
            EXPECT_STREQ(data()->storageAlbum->name, c.album) << line;
            EXPECT_TRUE(shown_.empty()) << line;
        } else {
            EXPECT_EQ(data()->storageAlbum, nullptr) << line;
            ASSERT_EQ(shown_.size(), 1u) << line;
            EXPECT_EQ(shown_[0].title, ERROR_TITLE);
            EXPECT_EQ(shown_[0].gadgets, "OK");
            EXPECT_EQ(shown_[0].body, c.message) << line;
        }
        // Start-up goes on: the log-in window opens as usual.
        ASSERT_NE(loginWindow(), nullptr);
        EXPECT_TRUE(xget(loginWindow(), MUIA_Window_Open)) << line;
        finish();
    }
}

// The program's texts with a middle dot or a copyright sign reach the windows in the local set.
TEST_F(ProgramTest, TitlesAreInTheLocalCharacterSet)
{
    // The middle dot is the two bytes C2 B7 in UTF-8 and the single byte B7 in ISO-8859-1. In
    // these literals the space after a hex escape also ends it; a following digit or a letter from
    // A to F would be read as part of the escape.
    struct Case {
        const char *charset, *error, *login, *copyright;
    } cases[] = {
        {"UTF-8", "Korvanest \xC2\xB7 Error...", "Korvanest \xC2\xB7 Login",
            "\xC2\xA9 2009 the Korvanest authors"},
        {"ISO-8859-1", "Korvanest \xB7 Error...", "Korvanest \xB7 Login",
            "\xA9 2009 the Korvanest authors"},
    };
    for (const Case &c : cases) {
        Setting charset("KORVANEST_CHARSET", c.charset);
        shown_.clear();
        // Called while no application exists, since finish() ended the previous round: the
        // requester has to work on its own, as it does for errors early in the start.
        programError("text");
        ASSERT_EQ(shown_.size(), 1u) << c.charset;
        EXPECT_EQ(shown_[0].title, c.error) << c.charset;
        EXPECT_EQ(shown_[0].windowTitle, c.error) << c.charset;

        ASSERT_EQ(start({"korvanest"}), 0) << c.charset;
        ASSERT_NE(display(loginWindow()), nullptr) << c.charset;
        EXPECT_STREQ(HeadlessWindowTitle(display(loginWindow())), c.login) << c.charset;
        EXPECT_STREQ(
            (CONST_STRPTR)xget(state_.application, MUIA_Application_Copyright), c.copyright)
            << c.charset;
        finish();
    }
}

TEST_F(ProgramTest, APathWithConversionsReachesTheRequesterAsItIs)
{
    // A path that is used as a format string would have its %s and %d replaced, and %n would write
    // through an argument that was not passed. The exact comparison below shows that the path is
    // handled as plain text.
    std::string odd = files_.file("100%s %d %n.lxst");
    ASSERT_EQ(start({"korvanest", "pics", odd}), 0);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].body, "\nFailed to load storage file:" + odd + "\n");
}

TEST_F(ProgramTest, TheProgramsIconComesFromBesideTheProgram)
{
    ASSERT_EQ(start({KORVANEST_PROGRAM_PATH}), 0);
    ASSERT_NE(state_.icon, nullptr) << KORVANEST_PROGRAM_PATH ".png";
    EXPECT_EQ(state_.icon->do_Width, 64);
    EXPECT_EQ(state_.icon->do_Height, 64);
    // The application is given the same object that state_ holds, not a copy, so the two pointers
    // must be equal.
    EXPECT_EQ(xget(state_.application, MUIA_Application_DiskObject), (IPTR)state_.icon);
    LONG width = 0, height = 0;
    EXPECT_TRUE(HeadlessWindowIcon(display(loginWindow()), &width, &height));
    EXPECT_EQ(width, 64);
    finish();

    // The program name now points into a folder without a picture. A missing icon is no error: the
    // start succeeds, the pointer is null and no requester appears.
    ASSERT_EQ(start({files_.file("korvanest")}), 0);
    EXPECT_EQ(state_.icon, nullptr);
    EXPECT_EQ(xget(state_.application, MUIA_Application_DiskObject), 0u);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ProgramTest, TheUploadMarkerIsBesideTheProgramWithItsAlpha)
{
    std::string program = KORVANEST_PROGRAM_PATH;
    // Swaps the last part of the program's path, so "/x/app/korvanest" becomes
    // "/x/app/gfx/upload".
    std::string marker = program.substr(0, program.rfind('/')) + "/gfx/upload";
    struct DiskObject *picture = GetDiskObject(marker.c_str());
    ASSERT_NE(picture, nullptr) << marker << ".png";
    EXPECT_EQ(picture->do_Width, 24);
    EXPECT_EQ(picture->do_Height, 24);
    const ULONG *pixels = picture->do_Image->bm_Pixels;
    // Alpha is the top byte of a pixel, hence the shift by 24. Index 0 is the top left corner; 12
    // * 24 + 12 = 300 is row 12, column 12 of the 24 by 24 picture.
    EXPECT_EQ(pixels[0] >> 24, 0u) << "a corner is see-through";
    EXPECT_EQ(pixels[12 * 24 + 12] >> 24, 0xFFu) << "the middle is solid";
    FreeDiskObject(picture);
}

TEST_F(ProgramTest, CtrlCEndsTheLoopAndTheSettingsAreSavedToBothPlaces)
{
    ASSERT_EQ(start({"korvanest"}), 0);
    typeAccount();
    // The break arrives as the system's interrupt while the GUI task sleeps in Wait.
    std::thread interrupt([] {
        // Gives programRun() time to reach its Wait, so that the interrupt has to wake a sleeping
        // task and is not merely found pending on entry.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGINT);
    });
    bool ended = runLoop();
    interrupt.join();
    EXPECT_TRUE(ended) << "the loop went on after Ctrl-C";
    EXPECT_EQ(programEnd(&state_), 0);
    expectSavedToBoth();
}

TEST_F(ProgramTest, ClosingTheLoginWindowQuitsWithTheSettingsSaved)
{
    for (bool cancel : {false, true}) {
        ASSERT_EQ(start({"korvanest"}), 0);
        typeAccount();
        // The loop itself must see the quit: no pass of the test's own may take it.
        Object *button = cancelButton();
        // Injects straight into the display where other tests use click(), because click() ends
        // with settle(), which would swallow the quit.
        if (cancel)
            HeadlessInjectClick(display(loginWindow()), _left(button) + _width(button) / 2,
                _top(button) + _height(button) / 2, 0);
        else
            HeadlessInjectClose(display(loginWindow()));
        EXPECT_TRUE(runLoop()) << (cancel ? "Cancel" : "the close gadget") << " did not quit";
        EXPECT_EQ(data()->browserWindow, nullptr);
        EXPECT_EQ(programEnd(&state_), 0);
        expectSavedToBoth();
        // Without this the second round would start with the remembered account filled in and the
        // switch on, and typeAccount() would then turn the switch off.
        unlink(env_.file(SETTINGS).c_str());
        unlink(envarc_.file(SETTINGS).c_str());
    }
}

TEST_F(ProgramTest, ALogInOpensTheBrowserAndClosesTheLoginWindow)
{
    ASSERT_EQ(start({"korvanest", files_.path()}), 0);
    Object *login = loginWindow();
    EXPECT_EQ(xget(login, MUIA_ObjectID), 64002u);
    typeAccount();
    // The log-in, the album fetch and the opening of the browser all happen in the passes that
    // click() makes, so the result can be checked directly afterwards.
    click(loginButton());
    Object *browser = data()->browserWindow;
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(xget(browser, MUIA_ObjectID), 64001u);
    EXPECT_TRUE(xget(browser, MUIA_Window_Open));
    EXPECT_FALSE(xget(login, MUIA_Window_Open));
    // The log-in window stays a member, closed; both go with the application.
    EXPECT_EQ(xget(login, MUIA_ApplicationObject), (IPTR)state_.application);
    EXPECT_EQ(xget(browser, MUIA_ApplicationObject), (IPTR)state_.application);
    EXPECT_EQ(data()->service, state_.service);
}

TEST_F(ProgramTest, AFailedAlbumFetchLeavesNoWindowAndCtrlCStillEndsIt)
{
    ASSERT_EQ(start({"korvanest"}), 0);
    typeAccount();
    // Armed after the account is typed and just before the log-in, so that the album request is
    // the one to get the 500. The log-in itself still succeeds, which is why LoggedIn is true
    // below although no browser appears.
    ASSERT_TRUE(server_.failNext("/data/feed/api/user/default", 500));
    click(loginButton());
    EXPECT_TRUE(xget(loginWindow(), MUIA_Login_LoggedIn));
    EXPECT_EQ(data()->browserWindow, nullptr);
    EXPECT_FALSE(xget(loginWindow(), MUIA_Window_Open));
    std::thread interrupt([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(getpid(), SIGINT);
    });
    EXPECT_TRUE(runLoop());
    interrupt.join();
    EXPECT_EQ(programEnd(&state_), 0);
    expectSavedToBoth();
}

// Settings of an earlier run: the log-in window shows the account at once, and the browser
// window, made only after the log-in, still gets the last directory.
TEST_F(ProgramTest, TheNextStartShowsTheRememberedAccountAndTheLastDirectory)
{
    std::string folder = files_.path();
    ASSERT_EQ(start({"korvanest", folder}), 0);
    typeAccount();
    click(loginButton());
    ASSERT_NE(data()->browserWindow, nullptr);
    // The break is already pending when the loop starts, so it ends at once and no second thread
    // is needed.
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
    runLoop();
    finish();

    // No directory is given this time, so the folder found in the browser at the end can only come
    // from the saved settings.
    ASSERT_EQ(start({"korvanest"}), 0);
    EXPECT_EQ(contents(userField()), USER);
    EXPECT_EQ(contents(passwordField()), PASSWORD);
    EXPECT_TRUE(xget(rememberSwitch(), MUIA_Selected));
    click(loginButton());
    Object *browser = data()->browserWindow;
    ASSERT_NE(browser, nullptr) << "the remembered account did not log in";
    EXPECT_EQ(contents(browserData(browser)->directoryString), folder);
}

TEST_F(ProgramTest, ASecondImportReplacesTheKeptSettings)
{
    ASSERT_EQ(start({"korvanest"}), 0);
    // The key of the user name is 64002 * 64 + 1 = 4096129, built on the log-in window's object
    // ID; the other key stands for an item that the second import does not contain.
    const ULONG userItem = 64002 * 64 + 1, other = 0x7001;
    // Lays an item out as a four-byte size, highest byte first, then the text with its NUL. The
    // size counts itself: "first" gives 4 + 5 + 1 = 10, stored as 0, 0, 0, 10.
    auto item = [](const char *text) {
        std::vector<UBYTE> bytes(4 + strlen(text) + 1);
        ULONG size = (ULONG)bytes.size();
        bytes[0] = (UBYTE)(size >> 24);
        bytes[1] = (UBYTE)(size >> 16);
        bytes[2] = (UBYTE)(size >> 8);
        bytes[3] = (UBYTE)size;
        memcpy(&bytes[4], text, strlen(text) + 1);
        return bytes;
    };
    Object *first = MUI_NewObject(MUIC_Dataspace);
    std::vector<UBYTE> a = item("first"), b = item("second@example.com");
    DoMethod(first, MUIM_Dataspace_Add, a.data(), a.size(), other);
    DoMethod(state_.application, MUIM_Import, first);
    Object *second = MUI_NewObject(MUIC_Dataspace);
    DoMethod(second, MUIM_Dataspace_Add, b.data(), b.size(), userItem);
    DoMethod(state_.application, MUIM_Import, second);
    // Both sources go before the copy is read, so settingsCopy must own its data and not point
    // into them.
    MUI_DisposeObject(first);
    MUI_DisposeObject(second);

    Object *copy = data()->settingsCopy;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DoMethod(copy, MUIM_Dataspace_Find, other), 0u) << "the first import piled up";
    ASSERT_EQ(DoMethod(copy, MUIM_Dataspace_Size, userItem), b.size());
    EXPECT_EQ(
        memcmp((const void *)DoMethod(copy, MUIM_Dataspace_Find, userItem), b.data(), b.size()), 0);
    // The windows that exist took it first.
    EXPECT_EQ(contents(userField()), "second@example.com");
}

// Runs a command with neither display setting, and answers its exit status and what it wrote.
int runWithoutDisplay(const std::vector<std::string> &command, std::string *output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The child keeps the writing end alone, as its output and its error stream both go to the
        // one pipe.
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("KORVANEST_LOGIN_URL");
        unsetenv("KORVANEST_FEED_URL");
        setenv("KORVANEST_DISPLAY", "sdl", 1);
        // An inherited value could select an SDL driver that needs no display, and the program
        // would then start instead of reporting the missing one.
        unsetenv("SDL_VIDEODRIVER");
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back((char *)word.c_str());
        argv.push_back(nullptr);
        // execv does not search PATH, so the first word of a command has to be a full path.
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit leaves without running the test program's exit handlers
        // in the child, and 127 differs from both statuses the test expects.
        _exit(127);
    }
    // The parent's copy of the writing end must be closed, or read() below would not see the end
    // of the output and would wait for ever.
    close(fds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
        output->append(buffer, (size_t)got);
    close(fds[0]);
    int status = 0;
    // Waits after the pipe is drained: the other way round, a child that filled the pipe would
    // block while the parent waited for it to end.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NoDisplay, TheProgramAndTheRunCommandSaySoInOneLine)
{
    struct Case {
        std::vector<std::string> command;
        int status;
    } cases[] = {
        {{KORVANEST_PROGRAM_PATH}, 20},
        {{"/bin/bash", KORVANEST_SOURCE_DIR "/scripts/start.sh", KORVANEST_BUILD_DIR}, 1},
    };
    // A session's own folder, as a log-in gives one, where Wayland would look for its socket.
    TempDir runtime;
    Setting session("XDG_RUNTIME_DIR", runtime.path().c_str());
    for (const Case &c : cases) {
        std::string output;
        EXPECT_EQ(runWithoutDisplay(c.command, &output), c.status) << c.command.back();
        // Compares the whole output, so a second message from the script or from the program would
        // fail the test as well.
        EXPECT_EQ(output,
            "korvanest: no display to show its windows on (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set)\n")
            << c.command.back();
    }
}

} // namespace
