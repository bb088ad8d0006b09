// The photo container's "Container" menu and view settings, headless: the checkmarks the build
// sets, choices made through the menu with injected keys and clicks changing the sort order and
// the captions of every tile, a right click on a tile, and the settings record exported by one
// container and imported by another (also through an application's settings file).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/mui/settings.h"
#include "service/service.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/tempdir.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/photo.h"

namespace {

const std::vector<TileSpec> kTiles = {
    {"cherry.jpg", "/p/cherry.jpg", false, 200, 100},
    {"apple.jpg", "/p/apple.jpg", false, 300, 200},
    {"banana.jpg", "/p/banana.jpg", false, 100, 300},
};

Object *item(Object *strip, IPTR udata)
{
    return (Object *)DoMethod(strip, MUIM_FindUData, udata);
}

bool checked(Object *strip, IPTR udata)
{
    return xget(item(strip, udata), MUIA_Menuitem_Checked) != 0;
}

std::vector<std::string> namesOf(Object *container)
{
    std::vector<std::string> names;
    for (Object *tile : childrenOf(container))
        names.push_back(tileEntity(tile)->name);
    return names;
}

LONG captionsOf(Object *tile)
{
    return ((struct PhotoData *)INST_DATA(photoGetClass(), tile))->captions;
}

class ContainerMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeViewClasses(); }

    // Three tiles in a container with room beside them, in a window.
    void open(LONG captions)
    {
        tiles = newTiles(kTiles, captions);
        c = newContainer(tiles, {{MUIA_PhotoContainer_Captions, (IPTR)captions}});
        ui.reset(new MuiApp(c, 400, 300));
        ui->settle();
    }
    IPTR build(LONG x, LONG y)
    {
        return DoMethod(c, MUIM_ContextMenuBuild, (IPTR)(SIPTR)x, (IPTR)(SIPTR)y);
    }
    // A point of the container below the tiles.
    LONG emptyX() const { return _mleft(c) + 10; }
    LONG emptyY() const { return _mbottom(c) - 10; }
    void rightClick(LONG x, LONG y)
    {
        HeadlessInjectButton(ui->display(), x, y, MENUDOWN, IEQUALIFIER_RBUTTON);
        HeadlessInjectButton(ui->display(), x, y, MENUUP, 0);
        ui->run();
    }
    // Opens the menu on empty space and walks it with keys: down to the item, right into its
    // sub-menu, down to the sub-item, Return.
    void choose(int itemRow, int subRow)
    {
        rightClick(emptyX(), emptyY());
        ASSERT_NE(HeadlessFindWindow("Menu pop-up"), nullptr);
        for (int i = 0; i <= itemRow; i++)
            ui->key(RAWKEY_DOWN);
        ui->key(RAWKEY_RIGHT);
        for (int i = 0; i < subRow; i++)
            ui->key(RAWKEY_DOWN);
        ui->key(RAWKEY_RETURN);
        ASSERT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
        ui->settle();
    }

    std::vector<Object *> tiles;
    Object *c = nullptr;
    std::unique_ptr<MuiApp> ui;
};

TEST_F(ContainerMenu, TheBuildChecksTheSortAndTheCaptions)
{
    open(PHOTO_CAPTION_NAME | PHOTO_CAPTION_DATE);
    struct Case {
        LONG sortMode;
        IPTR checkedSort;
    } cases[]
        = {{CONTAINER_SORT_FILE_DATE, 104}, {CONTAINER_SORT_DATE, 103}, {CONTAINER_SORT_NAME, 102}};
    Object *first = nullptr;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.sortMode);
        SetAttrs(c, MUIA_PhotoContainer_SortMode, tc.sortMode, TAG_DONE);
        Object *strip = (Object *)build(emptyX(), emptyY());
        ASSERT_NE(strip, nullptr);
        if (!first)
            first = strip;
        EXPECT_EQ(strip, first); // made once, kept
        EXPECT_STREQ((CONST_STRPTR)xget(item(strip, 100), MUIA_Menu_Title), "Container");
        for (IPTR sort : {102, 103, 104})
            EXPECT_EQ(checked(strip, sort), sort == tc.checkedSort) << sort;
        EXPECT_TRUE(checked(strip, 106));
        EXPECT_TRUE(checked(strip, 107));
        EXPECT_FALSE(checked(strip, 108));
    }
    // The strip goes with the window's cleanup and is made again at the next need.
    SetAttrs(ui->window, MUIA_Window_Open, FALSE, TAG_DONE);
    EXPECT_EQ(containerOf(c)->menuStrip, nullptr);
}

TEST_F(ContainerMenu, RightClickOnATileSelectsItAndOffersNoMenu)
{
    open(0);
    setSelection(c, "101");
    // On a selected tile the selection stays.
    rightClick(_left(tiles[2]) + 20, _top(tiles[2]) + 20);
    EXPECT_EQ(selection(c), "101");
    EXPECT_EQ((Object *)xget(c, MUIA_PhotoContainer_Active), tiles[2]);
    EXPECT_EQ(HeadlessFindWindow("Menu pop-up"), nullptr);
    // On an unselected one only it is selected.
    EXPECT_EQ(build(_left(tiles[1]) + 20, _top(tiles[1]) + 20), 0u);
    EXPECT_EQ(selection(c), "010");
    EXPECT_EQ((Object *)xget(c, MUIA_PhotoContainer_Active), tiles[1]);
    // On empty space the menu opens.
    rightClick(emptyX(), emptyY());
    EXPECT_NE(HeadlessFindWindow("Menu pop-up"), nullptr);
    ui->key(RAWKEY_ESCAPE);
}

TEST_F(ContainerMenu, SortChoicesSortTheTiles)
{
    open(0);
    using Names = std::vector<std::string>;
    SetAttrs(c, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_FILE_DATE, TAG_DONE);
    EXPECT_EQ(namesOf(c), Names({"banana.jpg", "cherry.jpg", "apple.jpg"}));
    // "Sort" > "By Date", the third entry.
    choose(0, 2);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_DATE);
    EXPECT_EQ(namesOf(c), Names({"cherry.jpg", "apple.jpg", "banana.jpg"}));
    // "By File Name", the first.
    choose(0, 0);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_NAME);
    EXPECT_EQ(namesOf(c), Names({"apple.jpg", "banana.jpg", "cherry.jpg"}));
    // The checked one again changes nothing: a tile moved to the front stays there.
    Object *last = childrenOf(c).back();
    DoMethod(c, MUIM_Group_InitChange);
    DoMethod(c, OM_REMMEMBER, last);
    DoMethod(c, MUIM_Family_AddHead, last);
    DoMethod(c, MUIM_Group_ExitChange);
    choose(0, 0);
    EXPECT_EQ(namesOf(c), Names({"cherry.jpg", "apple.jpg", "banana.jpg"}));
    // "By File Date", the second.
    choose(0, 1);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_FILE_DATE);
}

TEST_F(ContainerMenu, DisplayChoicesChangeEveryTilesCaptions)
{
    open(7);
    LONG tall = _height(tiles[0]);
    // "Display" > "File Name" off: 7 becomes 6 and every tile loses its name line.
    choose(1, 0);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 6);
    for (Object *tile : tiles)
        EXPECT_EQ(captionsOf(tile), 6);
    EXPECT_LT(_height(tiles[0]), tall);
    // On again.
    choose(1, 0);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 7);
    EXPECT_EQ(_height(tiles[0]), tall);
    // "Date" and "Image Dimensions" are the flags 4 and 2.
    choose(1, 1);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 3);
    choose(1, 2);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 1);
    for (Object *tile : tiles)
        EXPECT_EQ(captionsOf(tile), 1);
    // An item that stands for no setting ("Display" itself) changes nothing.
    Object *strip = containerOf(c)->menuStrip;
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(DoMethod(c, MUIM_ContextMenuChoice, item(strip, 105)), 0u);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 1);
}

// The record of a container with the given state, as its settings item holds it.
std::vector<UBYTE> recordOf(ULONG first, ULONG sort, ULONG captions, ULONG scale)
{
    ULONG words[4] = {htonl(first), htonl(sort), htonl(captions), htonl(scale)};
    return std::vector<UBYTE>((UBYTE *)words, (UBYTE *)words + sizeof(words));
}

std::vector<UBYTE> itemOf(Object *dataspace, ULONG id)
{
    const UBYTE *bytes = (const UBYTE *)DoMethod(dataspace, MUIM_Dataspace_Find, id);
    IPTR size = DoMethod(dataspace, MUIM_Dataspace_Size, id);
    return bytes ? std::vector<UBYTE>(bytes, bytes + size) : std::vector<UBYTE>();
}

TEST_F(ContainerMenu, SettingsGoFromOneContainerToAnother)
{
    Object *from = newContainer(newTiles(kTiles, 1),
        {{MUIA_ObjectID, 77}, {MUIA_PhotoContainer_Captions, 3}, {MUIA_PhotoContainer_Scale, 150}});
    SetAttrs(from, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_FILE_DATE, TAG_DONE);
    Object *ds = MUI_NewObject(MUIC_Dataspace, TAG_DONE);
    EXPECT_EQ(DoMethod(from, MUIM_Export, ds), 0u);
    EXPECT_EQ(itemOf(ds, 77 + 0x8000), recordOf(16, 2, 3, 150));
    EXPECT_EQ(muiDataspaceItems(ds).size(), 1u); // the tiles keep nothing

    // The new container takes the values as they are: no sort, nothing passed to its tiles.
    std::vector<Object *> tiles = newTiles(kTiles, 1);
    Object *to = newContainer(tiles, {{MUIA_ObjectID, 77}, {MUIA_PhotoContainer_Captions, 1}});
    EXPECT_EQ(DoMethod(to, MUIM_Import, ds), 0u);
    EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_FILE_DATE);
    EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_Captions), 3);
    EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_Scale), 150);
    EXPECT_EQ(namesOf(to), std::vector<std::string>({"cherry.jpg", "apple.jpg", "banana.jpg"}));
    EXPECT_EQ(captionsOf(tiles[0]), 1);

    // Items of another form change nothing: a first word other than 16, a record cut short.
    struct Case {
        std::vector<UBYTE> bytes;
    } cases[] = {{recordOf(12, 0, 7, 50)}, {recordOf(20, 0, 7, 50)},
        {std::vector<UBYTE>({0, 0, 0, 16})}, {std::vector<UBYTE>()}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.bytes.size());
        DoMethod(ds, MUIM_Dataspace_Add, tc.bytes.data(), tc.bytes.size(), 77 + 0x8000);
        DoMethod(to, MUIM_Import, ds);
        EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_FILE_DATE);
        EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_Captions), 3);
        EXPECT_EQ((LONG)xget(to, MUIA_PhotoContainer_Scale), 150);
    }

    // Without an object ID nothing is written and nothing read.
    Object *nameless = newContainer({}, {{MUIA_PhotoContainer_Captions, 5}});
    Object *empty = MUI_NewObject(MUIC_Dataspace, TAG_DONE);
    DoMethod(nameless, MUIM_Export, empty);
    EXPECT_TRUE(muiDataspaceItems(empty).empty());
    DoMethod(ds, MUIM_Dataspace_Add, recordOf(16, 1, 1, 10).data(), 16, 0x8000);
    DoMethod(nameless, MUIM_Import, ds);
    EXPECT_EQ((LONG)xget(nameless, MUIA_PhotoContainer_Captions), 5);
    for (Object *obj : {from, to, nameless, ds, empty})
        MUI_DisposeObject(obj);
}

TEST_F(ContainerMenu, SettingsComeBackThroughTheApplicationsFile)
{
    TempDir dir;
    std::string path = dir.file("view.settings");
    {
        Object *saved = newContainer(
            newTiles(kTiles, 7), {{MUIA_ObjectID, 9}, {MUIA_PhotoContainer_Captions, 7}});
        MuiApp first(saved, 400, 300);
        first.settle();
        SetAttrs(saved, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_DATE, TAG_DONE);
        SetAttrs(saved, MUIA_PhotoContainer_Captions, 5, TAG_DONE);
        SetAttrs(saved, MUIA_PhotoContainer_Scale, 80, TAG_DONE);
        ASSERT_TRUE(DoMethod(first.app, MUIM_Application_Save, path.c_str()));
    }
    Object *loaded = newContainer({}, {{MUIA_ObjectID, 9}, {MUIA_PhotoContainer_Captions, 7}});
    MuiApp second(loaded, false);
    ASSERT_TRUE(DoMethod(second.app, MUIM_Application_Load, path.c_str()));
    EXPECT_EQ((LONG)xget(loaded, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_DATE);
    EXPECT_EQ((LONG)xget(loaded, MUIA_PhotoContainer_Captions), 5);
    EXPECT_EQ((LONG)xget(loaded, MUIA_PhotoContainer_Scale), 80);
}

} // namespace
