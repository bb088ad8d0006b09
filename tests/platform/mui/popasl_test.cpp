// The drawer requester of Popasl: its list of drawers, choosing one with OK, entering a drawer,
// Parent, a typed path, Cancel, and the gadget's window sleeping meanwhile.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "mui_private.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/tempdir.h"

namespace {

const char *kTitle = "Please select a drawer...";

class DrawerRequester : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"alpha", "Beta", "gamma", ".hidden", "alpha/inner"})
            mkdir(dir.file(name).c_str(), 0755);
        dir.write("photo.jpg", "not a drawer");
        string = MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen, 1024,
            MUIA_String_Contents, dir.path().c_str(), MUIA_CycleChain, TRUE);
        button = MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer);
        popasl = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, string, MUIA_Popstring_Button,
            button, ASLFR_TitleText, kTitle, ASLFR_DrawersOnly, TRUE);
        ui = new MuiApp(MUI_NewObject(MUIC_Group, MUIA_Group_Child, popasl));
        acks = new NotifyLog(string, MUIA_String_Acknowledge);
    }
    void TearDown() override
    {
        delete acks;
        delete ui;
    }

    // Opens the requester with the pop-up button; answers its window.
    Object *open()
    {
        ui->click(button);
        Object *requester = muiPopaslRequester(popasl);
        EXPECT_NE(requester, nullptr);
        return requester;
    }
    Object *part(Object *requester, IPTR udata)
    {
        return (Object *)DoMethod(requester, MUIM_FindUData, udata);
    }
    // A click on one row of the drawer list (the rows share the list's height).
    void clickRow(Object *list, ULONG row, bool twice = false)
    {
        struct Window *w = (struct Window *)xget(_win(list), MUIA_Window_Window);
        LONG height = _mheight(list) / (LONG)muiDrawerListCount(list);
        LONG x = _mleft(list) + 20, y = _mtop(list) + (LONG)row * height + height / 2;
        HeadlessInjectClick(w->Display, x, y, 0);
        if (twice)
            HeadlessInjectClick(w->Display, x, y, 0);
        ui->run();
    }
    void press(Object *requester, IPTR udata)
    {
        Object *obj = part(requester, udata);
        struct Window *w = (struct Window *)xget(requester, MUIA_Window_Window);
        HeadlessInjectClick(w->Display, _left(obj) + 4, _top(obj) + 4, 0);
        ui->run();
    }

    TempDir dir;
    Object *string = nullptr, *button = nullptr, *popasl = nullptr;
    MuiApp *ui = nullptr;
    NotifyLog *acks = nullptr;
};

TEST_F(DrawerRequester, ChoosesADrawerFromTheList)
{
    Object *requester = open();
    ASSERT_NE(requester, nullptr);
    EXPECT_NE(HeadlessFindWindow(kTitle), nullptr);
    EXPECT_TRUE(xget(popasl, MUIA_Popasl_Active));
    EXPECT_TRUE(HeadlessWindowBusy(ui->display())); // the gadget's window waits
    Object *list = part(requester, MUITEST_DRAWER_LIST);
    Object *path = part(requester, MUITEST_DRAWER_PATH);
    ASSERT_EQ(muiDrawerListCount(list), 3u); // drawers only, hidden ones left out
    EXPECT_STREQ(muiDrawerListEntry(list, 0), "alpha");
    EXPECT_STREQ(muiDrawerListEntry(list, 1), "Beta");
    EXPECT_STREQ(muiDrawerListEntry(list, 2), "gamma");
    EXPECT_EQ((std::string)(CONST_STRPTR)xget(path, MUIA_String_Contents), dir.path());
    clickRow(list, 1);
    EXPECT_EQ(muiDrawerListSelected(list), 1);
    press(requester, MUITEST_DRAWER_OK);
    EXPECT_EQ(HeadlessFindWindow(kTitle), nullptr);
    EXPECT_FALSE(xget(popasl, MUIA_Popasl_Active));
    EXPECT_FALSE(HeadlessWindowBusy(ui->display()));
    std::string chosen = dir.file("Beta");
    EXPECT_EQ((std::string)(CONST_STRPTR)xget(string, MUIA_String_Contents), chosen);
    ASSERT_EQ(acks->values.size(), 1u);
    EXPECT_EQ((std::string)(CONST_STRPTR)acks->values[0], chosen);
    ui->run(); // the requester window goes away after its own input
    EXPECT_EQ(muiListCount((struct List *)xget(ui->app, MUIA_Application_WindowList)), 1u);
}

TEST_F(DrawerRequester, EntersDrawersGoesUpAndFollowsATypedPath)
{
    Object *requester = open();
    ASSERT_NE(requester, nullptr);
    Object *list = part(requester, MUITEST_DRAWER_LIST);
    Object *path = part(requester, MUITEST_DRAWER_PATH);
    clickRow(list, 0, true); // a double click enters "alpha"
    ASSERT_EQ(muiDrawerListCount(list), 1u);
    EXPECT_STREQ(muiDrawerListEntry(list, 0), "inner");
    EXPECT_EQ((std::string)(CONST_STRPTR)xget(path, MUIA_String_Contents), dir.file("alpha"));
    press(requester, MUITEST_DRAWER_PARENT);
    EXPECT_EQ(muiDrawerListCount(list), 3u);
    // A path typed and acknowledged is shown when it is a drawer; anything else is left alone.
    struct Window *w = (struct Window *)xget(requester, MUIA_Window_Window);
    HeadlessInjectClick(w->Display, _left(path) + 5, _top(path) + 5, 0);
    HeadlessInjectKeyStroke(w->Display, RAWKEY_A, IEQUALIFIER_CONTROL, 'a');
    HeadlessInjectText(w->Display, dir.file("gamma").c_str());
    HeadlessInjectKeyStroke(w->Display, RAWKEY_RETURN, 0, 0);
    ui->run();
    EXPECT_EQ(muiDrawerListCount(list), 0u);
    // With nothing selected, OK takes the drawer shown.
    press(requester, MUITEST_DRAWER_OK);
    EXPECT_EQ((std::string)(CONST_STRPTR)xget(string, MUIA_String_Contents), dir.file("gamma"));
}

TEST_F(DrawerRequester, CancelChangesNothing)
{
    Object *requester = open();
    ASSERT_NE(requester, nullptr);
    clickRow(part(requester, MUITEST_DRAWER_LIST), 2);
    press(requester, MUITEST_DRAWER_CANCEL);
    EXPECT_EQ((std::string)(CONST_STRPTR)xget(string, MUIA_String_Contents), dir.path());
    EXPECT_TRUE(acks->values.empty());
    EXPECT_FALSE(HeadlessWindowBusy(ui->display()));
    // The close gadget cancels too, and the requester can be opened again.
    requester = open();
    ASSERT_NE(requester, nullptr);
    struct Window *w = (struct Window *)xget(requester, MUIA_Window_Window);
    HeadlessInjectClose(w->Display);
    ui->run();
    EXPECT_EQ(muiPopaslRequester(popasl), nullptr);
    EXPECT_TRUE(acks->values.empty());
    // A disabled gadget opens nothing.
    SetAttrs(popasl, MUIA_Disabled, TRUE);
    ui->click(button);
    EXPECT_EQ(muiPopaslRequester(popasl), nullptr);
}

} // namespace

namespace {

TEST_F(DrawerRequester, ARequesterDisposedWithItsApplicationLeavesNothingBehind)
{
    ASSERT_NE(open(), nullptr);
    // The gadget's window leaves the application; the requester stays and goes with it.
    Object *window = ui->window;
    DoMethod(ui->app, OM_REMMEMBER, window);
    EXPECT_EQ(muiPopaslRequester(popasl), nullptr);
    delete ui;
    ui = nullptr;
    MUI_DisposeObject(window); // the Popasl must not reach for its requester any more
}

} // namespace
