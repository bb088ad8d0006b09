// MUI_Request: answered by shortcut keys, by Return on the default, by Escape and the close
// gadget, before any application exists, with the body formatted from the arguments, while the
// caller's application sleeps and its windows take no input; and what it does without a screen.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"

namespace {

const UWORD RAWKEY_R = RAWKEY_Q + 3;
const UWORD RAWKEY_S = RAWKEY_A + 1;
const UWORD RAWKEY_K = RAWKEY_A + 7;
const UWORD RAWKEY_O = RAWKEY_Q + 8;

// What a requester showed, and the input the test gives it once it is open.
struct Answerer {
    std::vector<std::pair<UWORD, ULONG>> keys; // raw code and character
    bool close = false;
    std::function<void(Object *)> before; // runs first, in the GUI task
    int shown = 0;
    std::string title, gadgets, body;
    bool busy = false; // the caller's window looked busy
    struct DisplayWindow *callerWindow = nullptr;

    static void observe(
        Object *window, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR body, APTR data)
    {
        Answerer *self = (Answerer *)data;
        self->shown++;
        self->title = title ? title : "";
        self->gadgets = gadgets ? gadgets : "";
        self->body = body ? body : "";
        if (self->callerWindow)
            self->busy = HeadlessWindowBusy(self->callerWindow);
        if (self->before)
            self->before(window);
        struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
        for (auto &key : self->keys)
            HeadlessInjectKeyStroke(w->Display, key.first, 0, key.second);
        if (self->close)
            HeadlessInjectClose(w->Display);
    }
};

class Requesters : public ::testing::Test {
protected:
    void SetUp() override { muiSetRequestObserver(Answerer::observe, &answer); }
    void TearDown() override { muiSetRequestObserver(nullptr, nullptr); }
    Answerer answer;
};

const char *kReplace = "*_Replace|Replace _All|_Skip|S_kip All|Abort ";

TEST_F(Requesters, BeforeAnyApplicationExists)
{
    ASSERT_EQ(DisplayCurrent(), nullptr); // nothing has even opened the screen
    answer.keys = {{RAWKEY_RETURN, 0}};
    EXPECT_EQ(MUI_RequestA(nullptr, nullptr, 0, "Korvanest \xB7 Error...", "OK",
                  "\nKorvanest 1.0 require MorphOS version 2.4 to run correctly.\n\n", nullptr),
        0);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.body, "\nKorvanest 1.0 require MorphOS version 2.4 to run correctly.\n\n");
    EXPECT_EQ(DisplayCurrent(), nullptr); // and it is closed again
}

TEST_F(Requesters, ShortcutKeysReturnAndEscapeAnswer)
{
    struct Case {
        const char *gadgets;
        UWORD raw;
        ULONG character;
        LONG result;
    } cases[] = {
        {kReplace, RAWKEY_R, 'r', 1},
        {kReplace, RAWKEY_A, 'a', 2},
        {kReplace, RAWKEY_S, 's', 3},
        {kReplace, RAWKEY_K, 'k', 4},
        {kReplace, RAWKEY_RETURN, 0, 1}, // the default
        {kReplace, RAWKEY_ESCAPE, 0, 0},
        {"*_Replace|Abort ", RAWKEY_RETURN, 0, 1},
        {"_OK|*_Cancel", RAWKEY_RETURN, 0, 0}, // the default is the last
        {"_OK|*_Cancel", RAWKEY_O, 'o', 1},
        {"_Yes|*_No|_Maybe", RAWKEY_RETURN, 0, 2},
        {"OK", RAWKEY_RETURN, 0, 0},
    };
    for (const Case &c : cases) {
        answer.keys = {{c.raw, c.character}};
        EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Copy", c.gadgets, "Question"), c.result)
            << c.gadgets << " key " << c.raw;
        EXPECT_EQ(answer.gadgets, c.gadgets);
    }
    answer.keys.clear();
    answer.close = true;
    EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Copy", kReplace, "Closed"), 0);
    answer.close = false;
    // A key nothing answers to changes nothing; the next one answers.
    answer.keys = {{RAWKEY_Z, 'z'}, {RAWKEY_A, 'a'}};
    EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Copy", kReplace, "Two keys"), 2);
}

TEST_F(Requesters, TheBodyIsFormattedFromTheArguments)
{
    answer.keys = {{RAWKEY_RETURN, 0}};
    MUI_Request(nullptr, nullptr, 0, "Copy", kReplace, "Destination file \33b%s \33nalready exists",
        "photo.jpg");
    EXPECT_EQ(answer.body, "Destination file \33bphoto.jpg \33nalready exists");
    MUI_Request(nullptr, nullptr, 0, "T", "OK", "Need version %.10lu of %.32s", 52UL,
        "multimedia/multimedia.class");
    EXPECT_EQ(answer.body, "Need version 52 of multimedia/multimedia.class");
    MUI_Request(nullptr, nullptr, 0, "T", "OK", "%ld%% %d %5s|%-3c|%x %s", (LONG)-7, 12, "ab", 'q',
        255U, (CONST_STRPTR) nullptr);
    EXPECT_EQ(answer.body, "-7% 12    ab|q  |ff ");
    MUI_RequestA(nullptr, nullptr, 0, "T", "OK", "100% as written %s", nullptr);
    EXPECT_EQ(answer.body, "100% as written %s"); // no arguments: nothing is filled in
    EXPECT_EQ(answer.title, "T");
}

TEST_F(Requesters, TheCallersApplicationSleepsAndOtherWindowsWait)
{
    Object *button = MUI_MakeObject(MUIO_Button, "_Press");
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, button));
    NotifyLog presses(button, MUIA_Pressed);
    answer.callerWindow = ui.display();
    answer.before = [&](Object *) {
        HeadlessInjectClick(ui.display(), _left(button) + 5, _top(button) + 5, 0);
        HeadlessInjectKeyStroke(ui.display(), RAWKEY_Q + 9, 0, 'p');
    };
    answer.keys = {{RAWKEY_RETURN, 0}};
    EXPECT_EQ(MUI_Request(ui.app, nullptr, 0, "Filter", "*_OK|_Cancel", "Continue?"), 1);
    EXPECT_TRUE(answer.busy);
    EXPECT_FALSE(HeadlessWindowBusy(ui.display()));
    EXPECT_TRUE(presses.values.empty());
    // Without an application given, the windows behind wait all the same.
    answer.callerWindow = nullptr;
    EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Filter", "*_OK|_Cancel", "Continue?"), 1);
    EXPECT_TRUE(presses.values.empty());
    ui.click(button);
    EXPECT_FALSE(presses.values.empty()); // and afterwards take input again
}

TEST_F(Requesters, WithoutAScreenTheTextGoesToStandardError)
{
    DisplayUseBackend("no-such-screen");
    testing::internal::CaptureStderr();
    LONG result = MUI_Request(nullptr, nullptr, 0, "Korvanest \xB7 Error...", "OK",
        "\nFailed to load storage file:%s\n", "albums.lxst");
    std::string printed = testing::internal::GetCapturedStderr();
    DisplayUseBackend("headless");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer.shown, 0);
    EXPECT_NE(printed.find("Failed to load storage file:albums.lxst"), std::string::npos);
}

} // namespace
