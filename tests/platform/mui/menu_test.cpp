// Menus from NewMenu entries (items, sub-items, checkmarks, mutual exclusion, user data) and
// context menus driven by injected input: the right press, the levels, keys and clicks, the
// choice handed to the object.
#include <gtest/gtest.h>
#include <vector>

#include "mui_private.h"
#include "platform/mui/mui.h"
#include "platform/mui/testing.h"
#include "tests/platform/mui/muitest.h"

namespace {

// The view menu of the photo grid.
const struct NewMenu kMenu[] = {
    {NM_TITLE, "Container", nullptr, 0, 0, (APTR)100},
    {NM_ITEM, "Sort", nullptr, 0, 0, (APTR)101},
    {NM_SUB, "By File Name", nullptr, CHECKIT, 6, (APTR)102},
    {NM_SUB, "By File Date", nullptr, CHECKIT, 5, (APTR)104},
    {NM_SUB, "By Date", nullptr, CHECKIT, 3, (APTR)103},
    {NM_ITEM, "Display", nullptr, 0, 0, (APTR)105},
    {NM_SUB, "File Name", nullptr, CHECKIT | MENUTOGGLE, 0, (APTR)106},
    {NM_SUB, "Date", nullptr, CHECKIT | MENUTOGGLE, 0, (APTR)107},
    {NM_SUB, "Image Dimensions", nullptr, CHECKIT | MENUTOGGLE | CHECKED, 0, (APTR)108},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

Object *item(Object *strip, IPTR udata)
{
    return (Object *)DoMethod(strip, MUIM_FindUData, udata);
}

bool checked(Object *strip, IPTR udata)
{
    return xget(item(strip, udata), MUIA_Menuitem_Checked) != 0;
}

TEST(Menus, AStripFromNewMenuEntries)
{
    Object *strip = MUI_MakeObject(MUIO_MenustripNM, kMenu, 0);
    ASSERT_NE(strip, nullptr);
    struct List *menus = (struct List *)xget(strip, MUIA_Family_List);
    ASSERT_EQ(muiListCount(menus), 1u);
    Object *menu = item(strip, 100);
    EXPECT_STREQ((CONST_STRPTR)xget(menu, MUIA_Menu_Title), "Container");
    EXPECT_EQ(muiListCount((struct List *)xget(menu, MUIA_Family_List)), 2u);
    Object *sort = item(strip, 101);
    EXPECT_EQ(_parent(sort), menu);
    EXPECT_EQ(_parent(item(strip, 104)), sort);
    EXPECT_STREQ((CONST_STRPTR)xget(item(strip, 103), MUIA_Menuitem_Title), "By Date");
    EXPECT_EQ((LONG)xget(item(strip, 104), MUIA_Menuitem_Exclude), 5);
    EXPECT_TRUE(xget(item(strip, 106), MUIA_Menuitem_Toggle));
    EXPECT_TRUE(checked(strip, 108));
    EXPECT_EQ(item(strip, 999), nullptr);
    // Checking one sort item unchecks the others of its level, by the mask's bits.
    SetAttrs(item(strip, 102), MUIA_Menuitem_Checked, TRUE);
    SetAttrs(item(strip, 104), MUIA_Menuitem_Checked, TRUE);
    EXPECT_FALSE(checked(strip, 102));
    EXPECT_TRUE(checked(strip, 104));
    SetAttrs(item(strip, 103), MUIA_Menuitem_Checked, TRUE);
    EXPECT_FALSE(checked(strip, 104));
    // Items without a mask leave their neighbours alone.
    SetAttrs(item(strip, 106), MUIA_Menuitem_Checked, TRUE);
    EXPECT_TRUE(checked(strip, 108));
    MUI_DisposeObject(strip);

    const struct NewMenu orphan[] = {
        {NM_ITEM, "No title", nullptr, 0, 0, nullptr}, {NM_END, nullptr, nullptr, 0, 0, nullptr}};
    EXPECT_EQ(MUI_MakeObject(MUIO_MenustripNM, orphan, 0), nullptr);
}

// A group with a context menu, as the photo grid has: its strip shows the sort order and the
// captions, a choice changes them.
enum : Tag { VIEW_Offer = TAG_USER + 0x00F1001 };
struct ViewData {
    Object *strip;
    LONG sort; // 0 name, 1 date, 2 file date
    LONG captions;
    bool offer; // FALSE: builds no menu
    std::vector<IPTR> *choices;
};

ViewData *viewData(Object *obj);

IPTR viewDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    ViewData *data = (ViewData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            data = (ViewData *)INST_DATA(cl, made);
            data->choices = new std::vector<IPTR>();
            data->captions = 7;
            data->offer = GetTagData(VIEW_Offer, TRUE, ((struct opSet *)msg)->ops_AttrList);
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        MUI_DisposeObject(data->strip);
        delete data->choices;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_ContextMenuBuild: {
        if (!data->offer)
            return DoSuperMethodA(cl, obj, msg);
        if (!data->strip)
            data->strip = MUI_MakeObject(MUIO_MenustripNM, kMenu, 0);
        Object *strip = data->strip;
        SetAttrs(item(strip, 106), MUIA_Menuitem_Checked, (data->captions & 1) != 0);
        SetAttrs(item(strip, 107), MUIA_Menuitem_Checked, (data->captions & 4) != 0);
        SetAttrs(item(strip, 108), MUIA_Menuitem_Checked, (data->captions & 2) != 0);
        SetAttrs(item(strip, 102), MUIA_Menuitem_Checked, data->sort == 0);
        SetAttrs(item(strip, 103), MUIA_Menuitem_Checked, data->sort == 1);
        SetAttrs(item(strip, 104), MUIA_Menuitem_Checked, data->sort == 2);
        return (IPTR)strip;
    }
    case MUIM_ContextMenuChoice: {
        Object *chosen = ((struct MUIP_ContextMenuChoice *)msg)->item;
        IPTR udata = xget(chosen, MUIA_UserData);
        data->choices->push_back(udata);
        bool on = xget(chosen, MUIA_Menuitem_Checked) != 0;
        if (udata >= 102 && udata <= 104)
            data->sort = udata == 102 ? 0 : udata == 103 ? 1 : 2;
        LONG flag = udata == 106 ? 1 : udata == 107 ? 4 : udata == 108 ? 2 : 0;
        data->captions = on ? (data->captions | flag) : (data->captions & ~flag);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct MUI_CustomClass *viewClass()
{
    static struct MUI_CustomClass *mcc
        = MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(ViewData), viewDispatcher);
    return mcc;
}

ViewData *viewData(Object *obj)
{
    return (ViewData *)INST_DATA(viewClass()->mcc_Class, obj);
}

Object *newView(bool offer = true)
{
    return NewObject(viewClass()->mcc_Class, nullptr, MUIA_ContextMenu, TRUE, VIEW_Offer, offer,
        MUIA_Group_Child, newProbe(120, 80));
}

void rightClick(MuiApp &ui, Object *obj)
{
    LONG x = _left(obj) + 20, y = _top(obj) + 20;
    HeadlessInjectButton(ui.display(), x, y, MENUDOWN, IEQUALIFIER_RBUTTON);
    HeadlessInjectButton(ui.display(), x, y, MENUUP, 0);
    ui.run();
}

// The height of one row of a level holding a title and rows items (a frame line above and
// below, a line under the title).
LONG rowHeightOf(struct DisplayWindow *level, LONG rows, bool title)
{
    LONG left, top, width, height;
    HeadlessWindowBox(level, &left, &top, &width, &height);
    return (height - 2 - (title ? 6 : 0)) / rows;
}

TEST(ContextMenus, KeysWalkTheLevelsAndChooseAnItem)
{
    Object *view = newView();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, view));
    viewData(view)->sort = 2;
    rightClick(ui, view);
    ASSERT_NE(HeadlessFindWindow("Menu pop-up"), nullptr); // still open after the release
    Object *strip = viewData(view)->strip;
    EXPECT_TRUE(checked(strip, 104)); // the view's state, as the build set it
    EXPECT_FALSE(checked(strip, 102));
    ui.key(RAWKEY_DOWN); // "Sort"
    ASSERT_NE(HeadlessFindWindow("Menu pop-up 2"), nullptr);
    ui.key(RAWKEY_RIGHT); // its first item
    ui.key(RAWKEY_DOWN);
    ui.key(RAWKEY_DOWN); // "By Date"
    ui.key(RAWKEY_RETURN);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up 2"), nullptr);
    EXPECT_EQ(*viewData(view)->choices, std::vector<IPTR>({103}));
    EXPECT_EQ(viewData(view)->sort, 1);
    EXPECT_TRUE(checked(strip, 103));
    EXPECT_FALSE(checked(strip, 104)); // mutual exclusion
    // Escape closes the menu and chooses nothing.
    rightClick(ui, view);
    ui.key(RAWKEY_ESCAPE);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    EXPECT_EQ(viewData(view)->choices->size(), 1u);
}

TEST(ContextMenus, ClicksToggleCheckmarks)
{
    Object *view = newView();
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, view));
    rightClick(ui, view);
    struct DisplayWindow *first = HeadlessFindWindow("Menu pop-up");
    ASSERT_NE(first, nullptr);
    LONG row = rowHeightOf(first, 3, true);
    // Over "Display" the sub-menu opens; a click on "File Name" turns that caption off.
    HeadlessInjectMove(first, 30, 1 + row + 6 + row + row / 2, 0);
    ui.run();
    struct DisplayWindow *second = HeadlessFindWindow("Menu pop-up 2");
    ASSERT_NE(second, nullptr);
    LONG subRow = rowHeightOf(second, 3, false);
    HeadlessInjectMove(second, 30, 1 + subRow / 2, 0);
    HeadlessInjectClick(second, 30, 1 + subRow / 2, 0);
    ui.run();
    EXPECT_EQ(*viewData(view)->choices, std::vector<IPTR>({106}));
    EXPECT_EQ(viewData(view)->captions, 6);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    // Again: back on.
    rightClick(ui, view);
    first = HeadlessFindWindow("Menu pop-up");
    ASSERT_NE(first, nullptr);
    HeadlessInjectMove(first, 30, 1 + row + 6 + row + row / 2, 0);
    ui.run();
    second = HeadlessFindWindow("Menu pop-up 2");
    ASSERT_NE(second, nullptr);
    HeadlessInjectClick(second, 30, 1 + subRow / 2, 0);
    ui.run();
    EXPECT_EQ(viewData(view)->captions, 7);
    // A press outside the menu closes it without a choice.
    rightClick(ui, view);
    HeadlessInjectClick(ui.display(), _left(view) + 2, _top(view) + 2, 0); // above the menu
    ui.run();
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    EXPECT_EQ(viewData(view)->choices->size(), 2u);
}

TEST(ContextMenus, OnlyObjectsThatOfferAMenuOpenOne)
{
    Object *refusing = newView(false);
    Object *plain = newProbe(60, 40);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, refusing, MUIA_Group_Child, plain));
    rightClick(ui, refusing); // asked, answers TRUE's default: no strip
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    rightClick(ui, plain);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    // A strip given as the attribute is shown as it is.
    Object *strip = MUI_MakeObject(MUIO_MenustripNM, kMenu, 0);
    SetAttrs(plain, MUIA_ContextMenu, strip);
    rightClick(ui, plain);
    EXPECT_NE(HeadlessFindWindow("Menu pop-up"), nullptr);
    // The menu goes with the window.
    SetAttrs(ui.window, MUIA_Window_Open, FALSE);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    MUI_DisposeObject(strip);
}

} // namespace
