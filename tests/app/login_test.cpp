// The log-in window on the headless display against albumd on 127.0.0.1 (HTTPS), driven through
// input events: the remember switch and what the next start shows (settings saved and loaded as
// the program does) and where the window opens then, Return along the fields, empty fields, a wrong
// password, the r key, a damaged or foreign password item, and the password kept out of the log,
// the settings files and the screenshot (login.png beside the test program, for a person to look
// at).
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/appids.h"
#include "app/login.h"
#include "app/passwordseal.h"
#include "app/settingsitem.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"
#include "tests/app/privatesession.h"
#include "tests/platform/mui/muitest.h"
#include "tests/service/testcontext.h"
#include "tests/support/albumd_server.h"
#include "tests/support/debugcapture.h"
#include "tests/support/tempdir.h"

namespace {

const char *const USER = "walter@example.com";
const char *const PASSWORD = "Pw-7qX!zebra-91";
const ULONG WINDOW_ID = 64002;
const ULONG USER_ITEM = WINDOW_ID * 64 + 1, PASSWORD_ITEM = WINDOW_ID * 64 + 2,
            REMEMBER_ID = WINDOW_ID * 64 + 3;
const UWORD RAWKEY_R = RAWKEY_Q + 3;

Object *childAt(Object *group, LONG n)
{
    return (Object *)DoMethod(group, MUIM_Family_GetChild, (IPTR)n, (IPTR) nullptr);
}

// One start of the program as far as the log-in window goes: the application under the
// program's settings base, the window made, added and opened as the application does it.
struct LoginProgram {
    explicit LoginProgram(struct ServiceContext *context)
    {
        app = MUI_NewObject(
            MUIC_Application, MUIA_Application_Base, "KORVANEST", MUIA_ObjectID, 1000);
        window = NewObject(loginGetClass(), nullptr, MUIA_Korvanest_Service, context, MUIA_ObjectID,
            WINDOW_ID, TAG_DONE);
        EXPECT_NE(app, nullptr);
        EXPECT_NE(window, nullptr);
        if (!app || !window)
            return;
        DoMethod(app, OM_ADDMEMBER, window);
        Object *root = (Object *)xget(window, MUIA_Window_RootObject);
        Object *fields = childAt(root, 0), *rememberRow = childAt(root, 1),
               *buttons = childAt(root, 2);
        userString = childAt(fields, 1);
        passwordString = childAt(fields, 3);
        rememberCheck = childAt(rememberRow, 1);
        loginButton = childAt(buttons, 1);
        cancelButton = childAt(buttons, 2);
        loggedIn = std::make_unique<NotifyLog>(window, MUIA_Login_LoggedIn);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        settle();
    }
    ~LoginProgram() { MUI_DisposeObject(app); }
    LoginProgram(const LoginProgram &) = delete;
    LoginProgram &operator=(const LoginProgram &) = delete;

    void settle()
    {
        for (int i = 0; i < 5; i++) {
            ULONG signals = 0;
            DoMethod(app, MUIM_Application_NewInput, &signals);
        }
    }
    struct DisplayWindow *display() const
    {
        struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
        return w ? w->Display : nullptr;
    }
    void click(Object *obj)
    {
        HeadlessInjectClick(
            display(), _left(obj) + _width(obj) / 2, _top(obj) + _height(obj) / 2, 0);
        settle();
    }
    void key(UWORD rawCode, ULONG keyChar = 0)
    {
        HeadlessInjectKeyStroke(display(), rawCode, 0, keyChar);
        settle();
    }
    void type(const char *text)
    {
        HeadlessInjectText(display(), text);
        settle();
    }
    // Clicks into a field and types text into it.
    void fill(Object *field, const char *text)
    {
        click(field);
        type(text);
    }
    std::string contents(Object *field) const
    {
        CONST_STRPTR text = (CONST_STRPTR)xget(field, MUIA_String_Contents);
        return text ? text : "";
    }
    // The object's pixels as the window shows them.
    std::vector<ULONG> pixels(Object *obj) const
    {
        std::vector<ULONG> seen;
        for (LONG y = _top(obj); y <= _bottom(obj); y++)
            for (LONG x = _left(obj); x <= _right(obj); x++)
                seen.push_back(HeadlessReadPixel(display(), x, y));
        return seen;
    }
    Object *active() const { return (Object *)xget(window, MUIA_Window_ActiveObject); }
    bool remember() const { return xget(rememberCheck, MUIA_Selected) != 0; }

    Object *app = nullptr, *window = nullptr;
    Object *userString = nullptr, *passwordString = nullptr, *rememberCheck = nullptr;
    Object *loginButton = nullptr, *cancelButton = nullptr;
    std::unique_ptr<NotifyLog> loggedIn;
};

class LoginTest : public testing::Test {
protected:
    LoginTest()
        : server_(AlbumdOptions {{{USER, PASSWORD}}, {}})
    { }
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok()) << server_.error();
        progdir_.write("curl-ca-bundle.crt", readHostFile(server_.caFile()));
        AssignPath("PROGDIR", progdir_.path().c_str());
        AssignPath("ENV", env_.path().c_str());
        AssignPath("ENVARC", envarc_.path().c_str());
        setenv("KORVANEST_LOGIN_URL", server_.httpsBase().c_str(), 1);
        setenv("KORVANEST_FEED_URL", server_.httpsBase().c_str(), 1);
        ASSERT_TRUE(loginCreateClass());
    }
    void TearDown() override
    {
        unsetenv("KORVANEST_LOGIN_URL");
        unsetenv("KORVANEST_FEED_URL");
    }

    // The end of a run and the start of the next, as the program does them.
    static void save(LoginProgram &program)
    {
        EXPECT_TRUE(DoMethod(program.app, MUIM_Application_Save, MUIV_Application_Save_ENV));
        EXPECT_TRUE(DoMethod(program.app, MUIM_Application_Save, MUIV_Application_Save_ENVARC));
    }
    static void load(LoginProgram &program)
    {
        DoMethod(program.app, MUIM_Application_Load, MUIV_Application_Load_ENV);
        program.settle();
    }
    std::string settingsFiles() const
    {
        return readHostFile(env_.file("MUI/KORVANEST.settings"))
            + readHostFile(envarc_.file("MUI/KORVANEST.settings"));
    }

    Setting charset_ {"KORVANEST_CHARSET", "UTF-8"}; // so the title below is the UTF-8 form
    AlbumdServer server_;
    TempDir progdir_, env_, envarc_;
    TestContext context_;
};

TEST_F(LoginTest, TheWindowIsBuiltAsTheApplicationExpects)
{
    LoginProgram program(context_.get());
    ASSERT_NE(program.display(), nullptr);
    EXPECT_STREQ(HeadlessWindowTitle(program.display()), "Korvanest · Login");
    EXPECT_EQ(xget(program.window, MUIA_Window_ID), 0x4C474E57u); // "LGNW"
    EXPECT_EQ(xget(program.window, MUIA_ObjectID), WINDOW_ID);
    EXPECT_EQ(xget(program.rememberCheck, MUIA_ObjectID), REMEMBER_ID);
    EXPECT_FALSE(program.remember());
    EXPECT_FALSE(xget(program.window, MUIA_Login_LoggedIn));
    program.fill(program.userString, "someone");
    EXPECT_STREQ((CONST_STRPTR)xget(program.window, MUIA_Login_UserName), "someone");
}

TEST_F(LoginTest, TheTitlesMiddleDotIsThatOfTheLocalCharacterSet)
{
    Setting charset("KORVANEST_CHARSET", "ISO-8859-1");
    LoginProgram program(context_.get());
    ASSERT_NE(program.display(), nullptr);
    EXPECT_STREQ(HeadlessWindowTitle(program.display()), "Korvanest \xB7 Login");
}

// Three runs: the switch on keeps the account for the next start, which logs in with it; the
// switch turned off there leaves both fields empty at the third.
TEST_F(LoginTest, TheRememberSwitchDecidesWhatTheNextStartShows)
{
    {
        LoginProgram first(context_.get());
        first.fill(first.userString, USER);
        first.fill(first.passwordString, PASSWORD);
        first.click(first.rememberCheck);
        ASSERT_TRUE(first.remember());
        first.click(first.loginButton);
        ASSERT_EQ(first.loggedIn->values, std::vector<IPTR> {TRUE});
        EXPECT_TRUE(xget(first.window, MUIA_Login_LoggedIn));
        save(first);
    }
    std::string files = settingsFiles();
    EXPECT_NE(files.find(USER), std::string::npos) << "the user name is kept as typed";
    EXPECT_EQ(files.find(PASSWORD), std::string::npos) << "the password in the clear";
    {
        LoginProgram second(context_.get());
        EXPECT_EQ(second.contents(second.userString), "");
        load(second);
        EXPECT_EQ(second.contents(second.userString), USER);
        EXPECT_EQ(second.contents(second.passwordString), PASSWORD);
        EXPECT_TRUE(second.remember());
        second.click(second.rememberCheck);
        EXPECT_FALSE(second.remember());
        second.click(second.loginButton);
        EXPECT_EQ(second.loggedIn->values, std::vector<IPTR> {TRUE}) << "the remembered account";

        // What the program saves now: both items empty (the size word alone and a NUL).
        Object *dataspace = MUI_NewObject(MUIC_Dataspace);
        DoMethod(second.app, MUIM_Export, dataspace);
        for (ULONG id : {USER_ITEM, PASSWORD_ITEM}) {
            ASSERT_EQ(DoMethod(dataspace, MUIM_Dataspace_Size, id), 5u) << id;
            const UBYTE *item = (const UBYTE *)DoMethod(dataspace, MUIM_Dataspace_Find, id);
            EXPECT_EQ(std::vector<UBYTE>(item, item + 5), (std::vector<UBYTE> {0, 0, 0, 5, 0}));
        }
        MUI_DisposeObject(dataspace);
        save(second);
    }
    EXPECT_EQ(settingsFiles().find(USER), std::string::npos);
    LoginProgram third(context_.get());
    load(third);
    EXPECT_EQ(third.contents(third.userString), "");
    EXPECT_EQ(third.contents(third.passwordString), "");
    EXPECT_FALSE(third.remember());
}

// The window opens before the settings are read; at the next start it goes back where the user
// left it, at the width they gave it.
TEST_F(LoginTest, TheNextStartShowsTheWindowWhereItWasLeft)
{
    std::vector<LONG> left(4), next(4);
    {
        LoginProgram first(context_.get());
        ASSERT_NE(first.display(), nullptr);
        LONG x, y, width, height;
        HeadlessWindowBox(first.display(), &x, &y, &width, &height);
        DisplayCurrent()->moveWindow(first.display(), 60, 50);
        HeadlessInjectResize(first.display(), width + 150, height);
        first.settle();
        HeadlessWindowBox(first.display(), &left[0], &left[1], &left[2], &left[3]);
        ASSERT_EQ(left, (std::vector<LONG> {60, 50, width + 150, height}));
        save(first);
    }
    LoginProgram second(context_.get());
    HeadlessWindowBox(second.display(), &next[0], &next[1], &next[2], &next[3]);
    ASSERT_NE(next, left) << "opens where it was before the settings are read";
    load(second);
    HeadlessWindowBox(second.display(), &next[0], &next[1], &next[2], &next[3]);
    EXPECT_EQ(next, left);
    // Laid out anew at that width, inside the window's margins.
    EXPECT_EQ(_width((Object *)xget(second.window, MUIA_Window_RootObject)), left[2] - 8);
}

// The log-in runs with the application asleep, and it wakes again afterwards.
TEST_F(LoginTest, TheApplicationSleepsWhileTheLogInRuns)
{
    LoginProgram program(context_.get());
    std::vector<IPTR> sleeping;
    struct Hook hook = {};
    hook.h_Entry = [](struct Hook *h, APTR, APTR) -> IPTR {
        auto *seen = (std::pair<Object *, std::vector<IPTR> *> *)h->h_Data;
        seen->second->push_back(xget(seen->first, MUIA_Application_Sleep));
        return 0;
    };
    std::pair<Object *, std::vector<IPTR> *> seen(program.app, &sleeping);
    hook.h_Data = &seen;
    DoMethod(program.window, MUIM_Notify, MUIA_Login_LoggedIn, TRUE, MUIV_Notify_Self, 2,
        MUIM_CallHook, &hook);
    program.fill(program.userString, USER);
    program.fill(program.passwordString, PASSWORD);
    program.click(program.loginButton);
    EXPECT_EQ(sleeping, std::vector<IPTR> {TRUE});
    EXPECT_FALSE(xget(program.app, MUIA_Application_Sleep));
    EXPECT_FALSE(HeadlessWindowBusy(program.display()));
}

TEST_F(LoginTest, ReturnMovesAlongTheFieldsAndDoesNotLogIn)
{
    LoginProgram program(context_.get());
    program.click(program.userString);
    program.type(USER);
    program.key(RAWKEY_RETURN);
    EXPECT_EQ(program.active(), program.passwordString);
    program.type(PASSWORD);
    EXPECT_EQ(program.contents(program.passwordString), PASSWORD);
    EXPECT_EQ(program.contents(program.userString), USER);
    program.key(RAWKEY_RETURN);
    EXPECT_EQ(program.active(), program.rememberCheck);
    EXPECT_FALSE(program.remember()) << "Return only moved on";
    EXPECT_TRUE(program.loggedIn->values.empty());
    EXPECT_EQ(program.contents(program.passwordString), PASSWORD);
}

// A log-in with an empty field sends nothing: the fault injected for the next log-in request is
// still waiting afterwards, and the full log-in meets it.
TEST_F(LoginTest, AnEmptyFieldSendsNothing)
{
    LoginProgram program(context_.get());
    ASSERT_TRUE(server_.failNext("/accounts/ClientLogin", 503));
    struct Case {
        const char *user, *password;
    } cases[] = {{USER, ""}, {"", PASSWORD}, {"", ""}};
    for (const Case &c : cases) {
        SetAttrs(program.userString, MUIA_String_Contents, c.user);
        SetAttrs(program.passwordString, MUIA_String_Contents, c.password);
        program.click(program.loginButton);
        EXPECT_FALSE(DoMethod(program.window, MUIM_Login_Login));
        EXPECT_TRUE(program.loggedIn->values.empty()) << c.user << "/" << c.password;
        EXPECT_FALSE(xget(program.app, MUIA_Application_Sleep));
    }
    SetAttrs(program.userString, MUIA_String_Contents, USER);
    SetAttrs(program.passwordString, MUIA_String_Contents, PASSWORD);
    program.click(program.loginButton);
    EXPECT_TRUE(program.loggedIn->values.empty()) << "the first request sent met the fault";
    program.click(program.loginButton);
    EXPECT_EQ(program.loggedIn->values, std::vector<IPTR> {TRUE});
}

TEST_F(LoginTest, AWrongPasswordLeavesTheWindowForAnotherTry)
{
    LoginProgram program(context_.get());
    program.fill(program.userString, USER);
    program.fill(program.passwordString, "not-the-password");
    program.click(program.loginButton);
    EXPECT_TRUE(program.loggedIn->values.empty());
    EXPECT_FALSE(xget(program.window, MUIA_Login_LoggedIn));
    EXPECT_TRUE(xget(program.window, MUIA_Window_Open));
    EXPECT_FALSE(xget(program.app, MUIA_Application_Sleep));
    EXPECT_EQ(program.contents(program.userString), USER);
    EXPECT_EQ(program.contents(program.passwordString), "not-the-password");
    SetAttrs(program.passwordString, MUIA_String_Contents, PASSWORD);
    EXPECT_TRUE(DoMethod(program.window, MUIM_Login_Login));
    EXPECT_EQ(program.loggedIn->values, std::vector<IPTR> {TRUE});
}

// r toggles the remember switch while no text field is active; in a field it is a letter.
TEST_F(LoginTest, TheRKeyTogglesTheRememberSwitch)
{
    LoginProgram program(context_.get());
    ASSERT_EQ(program.active(), nullptr);
    program.key(RAWKEY_R, 'r');
    EXPECT_TRUE(program.remember());
    program.key(RAWKEY_R, 'r');
    EXPECT_FALSE(program.remember());
    program.click(program.userString);
    program.type("r");
    EXPECT_FALSE(program.remember());
    EXPECT_EQ(program.contents(program.userString), "r");
}

TEST_F(LoginTest, CancelAndTheCloseGadgetAskToCloseTheWindow)
{
    LoginProgram program(context_.get());
    NotifyLog closes(program.window, MUIA_Window_CloseRequest);
    program.click(program.cancelButton);
    EXPECT_EQ(closes.values, std::vector<IPTR> {TRUE});
    EXPECT_EQ(DoMethod(program.window, MUIM_Login_Cancel), 0u);
    HeadlessInjectClose(program.display());
    program.settle();
    EXPECT_EQ(closes.values, (std::vector<IPTR> {TRUE, TRUE, TRUE}));
    EXPECT_TRUE(program.loggedIn->values.empty());
}

// A password item that cannot be opened leaves the field empty without a message; an item that
// breaks the layout is not read at all.
TEST_F(LoginTest, AnItemThatCannotBeOpenedLeavesThePasswordEmpty)
{
    STRPTR sealed = passwordSeal(PASSWORD);
    ASSERT_NE(sealed, nullptr);
    std::string good = sealed;
    free(sealed);
    std::string foreign;
    {
        TempDir other;
        AssignPath("ENVARC", other.path().c_str());
        STRPTR form = passwordSeal(PASSWORD);
        foreign = form ? form : "";
        free(form);
        AssignPath("ENVARC", envarc_.path().c_str());
    }
    std::string damaged = good;
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    struct Case {
        const char *what;
        std::string form;
    } cases[] = {{"damaged", damaged}, {"sealed under another key", foreign},
        {"the password itself", PASSWORD}, {"empty", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoginProgram program(context_.get());
        DebugCapture debug;
        Object *dataspace = MUI_NewObject(MUIC_Dataspace);
        settingsItemAdd(dataspace, USER_ITEM, USER);
        settingsItemAdd(dataspace, PASSWORD_ITEM, c.form.c_str());
        DoMethod(program.app, MUIM_Import, dataspace);
        MUI_DisposeObject(dataspace);
        program.settle();
        EXPECT_EQ(program.contents(program.userString), USER);
        EXPECT_EQ(program.contents(program.passwordString), "");
        EXPECT_EQ(debug.text(), "");
        EXPECT_EQ(HeadlessWindowCount(), 1u) << "no requester";
    }
    // The key lost.
    ASSERT_EQ(unlink(envarc_.file("password.key").c_str()), 0);
    LoginProgram program(context_.get());
    Object *dataspace = MUI_NewObject(MUIC_Dataspace);
    settingsItemAdd(dataspace, PASSWORD_ITEM, good.c_str());
    DoMethod(program.app, MUIM_Import, dataspace);
    EXPECT_EQ(program.contents(program.passwordString), "");

    // Items whose size word does not fit them are left alone.
    SetAttrs(program.userString, MUIA_String_Contents, "typed");
    const UBYTE tooLong[] = {0, 0, 0, 40, 'x', 0};
    const UBYTE noNul[] = {0, 0, 0, 6, 'x', 'y'};
    const UBYTE tooShort[] = {0, 0};
    for (auto item : {std::vector<UBYTE>(tooLong, tooLong + sizeof(tooLong)),
             std::vector<UBYTE>(noNul, noNul + sizeof(noNul)),
             std::vector<UBYTE>(tooShort, tooShort + sizeof(tooShort))}) {
        DoMethod(dataspace, MUIM_Dataspace_Add, item.data(), item.size(), USER_ITEM);
        DoMethod(program.window, MUIM_Import, dataspace);
        EXPECT_EQ(program.contents(program.userString), "typed");
    }
    MUI_DisposeObject(dataspace);
}

// Neither the password nor the token shows: not in the debug channel, not in the service log at its
// fullest, not in the settings files, not on the screen. The screenshot is saved for a person to
// judge.
TEST_F(LoginTest, ThePasswordReachesNoLogNoSettingsFileAndNoScreenshot)
{
    DebugCapture debug;
    context_->debugLevel = 2;
    // The service log goes to standard output, libcurl's trace at that level to standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<ULONG> shown;
    std::string token;
    {
        LoginProgram program(context_.get());
        program.fill(program.userString, USER);
        program.fill(program.passwordString, "Pw-7qX!zebra-9X"); // a wrong one first
        program.click(program.loginButton);
        SetAttrs(program.passwordString, MUIA_String_Contents, PASSWORD);
        program.click(program.rememberCheck);
        ASSERT_TRUE(program.remember());
        shown = program.pixels(program.passwordString);
        ASSERT_TRUE(HeadlessSavePNG(program.display(), "login.png"));
        // Another password of the same length shows the same.
        SetAttrs(program.passwordString, MUIA_String_Contents, "AAAAAAAAAAAAAAA");
        program.settle();
        EXPECT_EQ(program.pixels(program.passwordString), shown);
        SetAttrs(program.passwordString, MUIA_String_Contents, PASSWORD);
        program.click(program.loginButton);
        EXPECT_EQ(program.loggedIn->values, std::vector<IPTR> {TRUE});
        ASSERT_NE(context_->authToken, nullptr);
        token = context_->authToken;
        save(program);
    }
    {
        LoginProgram next(context_.get());
        load(next);
        EXPECT_EQ(next.contents(next.passwordString), PASSWORD);
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("POST /accounts/ClientLogin"), std::string::npos) << "the trace was caught";
    std::string png = readHostFile("login.png");
    ASSERT_FALSE(png.empty());
    for (const std::string &where : {debug.text(), out, err, settingsFiles(), png}) {
        EXPECT_EQ(where.find(PASSWORD), std::string::npos) << where.substr(0, 2000);
        EXPECT_EQ(where.find(token), std::string::npos) << "the token";
    }
}

} // namespace
