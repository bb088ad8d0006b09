// The thumbnail browser on the real MUI layer with its real loader, headless, over folders of
// real picture files made here: the status texts of a reading (empty, missing, a folder of
// photos), the names that are listed, the same folder in another case, the sort order, the
// tile size the loader is given, an album of a storage file shown as its photos or its folder,
// a photo made again first, the lazy mode hidden and shown, a zoom that
// makes every thumbnail again once, the tiles in view made first after a scroll, a folder of
// 2,000 files whose first screen is drawn long before the rest is done, and a screenshot.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "service/service.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"
#include "tests/views/browsers.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

class Browser : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeBrowserClasses(); }
};

IPTR countCalls(struct Hook *hook, APTR object, APTR message)
{
    (void)object;
    (void)message;
    (*(int *)hook->h_Data)++;
    return 0;
}

bool allDone(Object *browser)
{
    for (struct DirlistEntry *entry : entriesOf(browser))
        if (dirlistReadWord(&entry->thumbState) != DIRLIST_THUMB_DONE)
            return false;
    return true;
}

TEST_F(Browser, EmptyAndMissingFoldersGoStraightToReady)
{
    TempDir dir;
    mkdir(dir.file("empty").c_str(), 0700);
    int calls = 0;
    struct Hook hook = {{nullptr, nullptr}, countCalls, nullptr, &calls};
    struct Case {
        std::string path;
        std::vector<std::string> texts;
        std::vector<IPTR> states;
        int hookCalls;
    } cases[] = {
        {dir.file("empty"), {"Reading...", "Ready..."}, {1, 2}, 1},
        {dir.file("missing"), {"Ready..."}, {2}, 0},
        {dir.write("file.txt", "no folder"), {"Ready..."}, {2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        calls = 0;
        Object *browser = newBrowser({{MUIA_ThumbDirlist_ScanHook, (IPTR)&hook}});
        BrowserWindow w(browser);
        StatusLog log(browser);
        SetAttrs(browser, MUIA_Dirlist_Directory, c.path.c_str(), TAG_DONE);
        EXPECT_EQ(log.texts(), c.texts);
        EXPECT_EQ(log.status.values, c.states);
        EXPECT_EQ(calls, c.hookCalls);
        EXPECT_EQ(xget(browser, MUIA_List_Entries), 0u);
        EXPECT_STREQ((const char *)xget(browser, MUIA_Dirlist_Directory), c.path.c_str());
        // Nothing the loader could finish: the ticks add no status.
        runUntil(
            w.ui, [] { return false; }, 400);
        EXPECT_EQ(log.texts(), c.texts);
    }
}

TEST_F(Browser, AReadingAnnouncesReadingGeneratingAndReadyAndEveryTileGetsItsPicture)
{
    TempDir dir;
    std::vector<std::string> names = writeJpegs(dir.path(), 6);
    dir.write("notes.txt", "not a picture");
    Object *browser = newBrowser();
    BrowserWindow w(browser);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    EXPECT_EQ(log.texts(), (std::vector<std::string> {"Reading...", "Generating..."}));
    EXPECT_EQ(log.status.values, std::vector<IPTR> {1});
    EXPECT_EQ(entryNames(browser), names);
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
    EXPECT_EQ(log.status.values, (std::vector<IPTR> {1, 2}));
    std::vector<std::string> texts = log.texts();
    // Between, only ticks that redrew finished tiles before the end.
    for (size_t i = 2; i + 1 < texts.size(); i++)
        EXPECT_EQ(texts[i], "Scanning...");
    for (struct DirlistEntry *entry : entriesOf(browser)) {
        EXPECT_TRUE(hasPicture(entry->tile)) << entry->name;
        EXPECT_EQ(dirlistReadWord(&entry->thumbState), DIRLIST_THUMB_DONE);
        EXPECT_EQ(entry->entity, (struct Entity *)xget(entry->tile, MUIA_Photo_Entity));
        EXPECT_EQ(std::string(entry->entity->location), dir.file(entry->name));
    }
    // The loader's box is the tiles' own, not the values the browser was made with.
    EXPECT_EQ(browserData(browser)->tileWidth, 128);
    EXPECT_EQ(browserData(browser)->tileHeight, 128);
}

TEST_F(Browser, WhatIsListedAndWhenAFolderIsReadAgain)
{
    TempDir dir;
    writeFile(dir.file("holiday.information.jpg"), flatJpeg(16, 16, {200, 0, 0, 0}));
    writeFile(dir.file("Photo.INFO.jpg"), flatJpeg(16, 16, {0, 200, 0, 0}));
    writeFile(dir.file("b.jpg"), flatJpeg(16, 16, {0, 0, 200, 0}));
    dir.write("a.txt", "text");
    for (bool icons : {false, true}) {
        SCOPED_TRACE(icons);
        Object *browser = newBrowser({{MUIA_ThumbDirlist_ShowIcons, (IPTR)icons}});
        BrowserWindow w(browser);
        SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
        std::vector<std::string> expected = {"b.jpg", "Photo.INFO.jpg"};
        if (icons)
            expected.insert(expected.begin() + 1, "holiday.information.jpg");
        EXPECT_EQ(entryNames(browser), expected);

        // The same folder in another case is not read again; another length always is.
        StatusLog log(browser);
        std::string upper = dir.path();
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        SetAttrs(browser, MUIA_Dirlist_Directory, upper.c_str(), TAG_DONE);
        EXPECT_TRUE(log.texts().empty());
        SetAttrs(browser, MUIA_Dirlist_Directory, (dir.path() + "/").c_str(), TAG_DONE);
        EXPECT_EQ(log.texts().front(), "Reading...");
        SetAttrs(browser, MUIA_Dirlist_Directory, (IPTR) nullptr, TAG_DONE);
        EXPECT_EQ(log.texts().size(), 2u);
    }
}

TEST_F(Browser, SortModesOrderTheTilesAndAnUnknownOneKeepsTheFolderOrder)
{
    TempDir dir;
    for (const char *name : {"c.jpg", "A.jpg", "b.jpg"})
        writeFile(dir.file(name), flatJpeg(16, 16, {90, 90, 90, 0}));
    struct Case {
        LONG mode;
        std::vector<std::string> names;
    } cases[] = {
        {CONTAINER_SORT_NAME, {"A.jpg", "b.jpg", "c.jpg"}},
        {7, {"A.jpg", "b.jpg", "c.jpg"}}, // the folder's own order (the dos layer's: by name)
    };
    for (const Case &c : cases) {
        Object *browser = newBrowser();
        SetAttrs(browser, MUIA_NoNotify, TRUE, MUIA_PhotoContainer_SortMode, c.mode, TAG_DONE);
        SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
        EXPECT_EQ(entryNames(browser), c.names);
        std::vector<struct DirlistEntry *> entries = entriesOf(browser);
        for (size_t i = 0; i < entries.size(); i++)
            EXPECT_EQ(entries[i]->index, (LONG)i);
        MUI_DisposeObject(browser);
    }
    // A sort renumbers the entries.
    Object *browser = newBrowser();
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    DoMethod(browser, MUIM_PhotoContainer_Sort, (IPTR)CONTAINER_SORT_FILE_DATE);
    std::vector<struct DirlistEntry *> entries = entriesOf(browser);
    for (size_t i = 0; i < entries.size(); i++)
        EXPECT_EQ(entries[i]->index, (LONG)i);
    // Nothing can be dropped on the browser, and the container's own removal is refused.
    EXPECT_EQ(DoMethod(browser, MUIM_PhotoContainer_Remove, entries[0]->tile), 0u);
    EXPECT_EQ(xget(browser, MUIA_List_Entries), 3u);
    MUI_DisposeObject(browser);
}

// The first album of a storage file's first group.
struct Entity *firstAlbum(struct Entity *root)
{
    struct Entity *group = entityNth(&root->groups, 0);
    return group ? entityNth(&group->albums, 0) : nullptr;
}

void freeRoot(struct Entity *root)
{
    while (struct Entity *group = entityNth(&root->groups, 0)) {
        entityDetach(root, group);
        entityFree(group);
    }
    free(root);
}

TEST_F(Browser, AStorageAlbumIsShownAsItsPhotosOrAsItsFolder)
{
    TempDir dir;
    std::vector<std::string> names = writeJpegs(dir.path(), 3);
    mkdir(dir.file("other").c_str(), 0700);
    writeJpegs(dir.file("other"), 2, 32, 24, "else");
    std::string storage = "LXST\n1\nGroup\n  Name Trips\n  Album\n    Name Holiday\n";
    for (int i = 0; i < 3; i++)
        storage += "    Photo\n      NAME Title " + std::to_string(i) + "\n      LOCATION "
            + dir.file(names[2 - i]) + "\n" + (i == 1 ? "      SELECTED\n" : "") + "    END\n";
    storage += "    Photo\n      NAME notes\n      LOCATION " + dir.write("x.txt", "text")
        + "\n    END\n  End\n  Album\n    Name Walks\n    Directory " + dir.file("other")
        + "\n  End\nEnd\n";
    struct Entity *root = storageLoad(nullptr, dir.write("albums", storage).c_str());
    ASSERT_NE(root, nullptr);
    struct Entity *album = firstAlbum(root);
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->photoCount, 4);

    Object *browser = newBrowser();
    BrowserWindow w(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.file("other").c_str(), TAG_DONE);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_ThumbDirlist_Album, album, TAG_DONE);
    EXPECT_EQ(log.texts(), (std::vector<std::string> {"Reading...", "Generating..."}));
    EXPECT_STREQ((const char *)xget(browser, MUIA_Dirlist_Directory), "");
    std::vector<struct DirlistEntry *> entries = entriesOf(browser);
    ASSERT_EQ(entries.size(), 3u); // the text file is no picture
    // Sorted by the tiles' names, the album's titles; the entries are named by the files.
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(entries[i]->entity->name, ("Title " + std::to_string(i)).c_str());
        EXPECT_EQ(std::string(entries[i]->name), names[2 - i]);
        EXPECT_NE(entries[i]->entity, entityNth(&album->photos, i)); // copies
        EXPECT_EQ(entries[i]->entity->selected ? 1 : 0, i == 1 ? 1 : 0);
        EXPECT_FALSE(entries[i]->isDrawer);
    }
    EXPECT_EQ(entityNth(&album->photos, 0)->object, nullptr); // the album's own stay untouched
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
    EXPECT_TRUE(hasPicture(entries[0]->tile));

    // NULL does nothing; an album with a folder shows that folder.
    SetAttrs(browser, MUIA_ThumbDirlist_Album, (IPTR) nullptr, TAG_DONE);
    EXPECT_EQ(xget(browser, MUIA_List_Entries), 3u);
    struct Entity *walks = entityNth(&entityNth(&root->groups, 0)->albums, 1);
    SetAttrs(browser, MUIA_ThumbDirlist_Album, walks, TAG_DONE);
    EXPECT_STREQ((const char *)xget(browser, MUIA_Dirlist_Directory), dir.file("other").c_str());
    EXPECT_EQ(entryNames(browser), (std::vector<std::string> {"else0000.jpg", "else0001.jpg"}));
    freeRoot(root); // the tiles keep copies of their own
}

TEST_F(Browser, AZoomResetsEveryEntryAndMakesTheThumbnailsOnceAgainLater)
{
    TempDir dir;
    writeJpegs(dir.path(), 8);
    Object *browser = newBrowser();
    BrowserWindow w(browser, 420, 300);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));

    // The same value changes nothing.
    SetAttrs(browser, MUIA_PhotoContainer_Scale, 100, TAG_DONE);
    EXPECT_TRUE(allDone(browser));

    auto started = std::chrono::steady_clock::now();
    for (LONG scale : {110, 120, 130}) // three wheel steps
        SetAttrs(browser, MUIA_PhotoContainer_Scale, scale, TAG_DONE);
    EXPECT_EQ(xget(browser, MUIA_PhotoContainer_Scale), 130u);
    for (struct DirlistEntry *entry : entriesOf(browser)) {
        EXPECT_EQ(dirlistReadWord(&entry->thumbState), DIRLIST_THUMB_NONE);
        EXPECT_EQ(xget(entry->tile, MUIA_Thumbnail_Width), 166u); // 128 x 130 %
    }
    EXPECT_EQ(browserData(browser)->tileWidth, 166);
    ASSERT_TRUE(runUntil(w.ui, [&] { return allDone(browser); }));
    // The reload waits for the zoom to rest.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
}

TEST_F(Browser, LoadFirstMakesOneThumbnailAgainBeforeAnyOther)
{
    TempDir dir;
    writeJpegs(dir.path(), 6);
    Object *browser = newBrowser();
    BrowserWindow w(browser);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
    std::vector<struct DirlistEntry *> entries = entriesOf(browser);
    for (LONG index : {3L, -1L}) { // -1: the active entry
        SCOPED_TRACE(index);
        SetAttrs(browser, MUIA_List_Active, 1, TAG_DONE);
        size_t at = index == -1 ? 1 : (size_t)index;
        log.text.values.clear();
        DoMethod(browser, MUIM_ThumbDirlist_LoadFirst, (IPTR)(SIPTR)index);
        ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
        EXPECT_EQ(dirlistReadWord(&entries[at]->thumbState), DIRLIST_THUMB_DONE);
        EXPECT_TRUE(hasPicture(entries[at]->tile));
    }
}

TEST_F(Browser, InLazyModeOnlyTilesInViewGetThumbnailsAndAHiddenBrowserWaitsToBeShown)
{
    TempDir dir;
    writeCopies(dir.path(), 60, flatJpeg(64, 48, {200, 100, 0, 0}));
    Object *browser = newBrowser({{MUIA_ThumbDirlist_Lazy, TRUE}});
    Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_Contents, browser,
        MUIA_Scrollgroup_FreeHoriz, FALSE, TAG_DONE);
    MuiApp ui(scroll, false, "Lazy");
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    EXPECT_EQ(log.texts(), std::vector<std::string> {"Reading..."});
    runUntil(
        ui, [] { return false; }, 400);
    for (struct DirlistEntry *entry : entriesOf(browser))
        EXPECT_EQ(dirlistReadWord(&entry->thumbState), DIRLIST_THUMB_NONE);

    SetAttrs(ui.window, MUIA_Window_Width, 420, MUIA_Window_Height, 300, MUIA_Window_Open, TRUE,
        TAG_DONE);
    std::vector<Object *> inView;
    ASSERT_TRUE(runUntil(ui, [&] {
        inView = tilesInView(browser);
        for (Object *tile : inView)
            if (!hasPicture(tile))
                return false;
        return !inView.empty();
    }));
    ASSERT_TRUE(runUntil(ui, [&] { return log.last() == "Ready..."; }));
    LONG made = 0;
    for (struct DirlistEntry *entry : entriesOf(browser))
        made += dirlistReadWord(&entry->thumbState) == DIRLIST_THUMB_DONE;
    EXPECT_EQ(made, (LONG)inView.size());
    EXPECT_LT(made, 60);
}

TEST_F(Browser, TheContainerMenuIsOffUnlessAsked)
{
    Object *plain = newBrowser();
    EXPECT_EQ(xget(plain, MUIA_ContextMenu), 0u);
    Object *withMenu = newBrowser({{MUIA_ThumbDirlist_ContextMenu, TRUE}});
    EXPECT_NE(xget(withMenu, MUIA_ContextMenu), 0u);
    // The path is taken at creation and read only when asked.
    Object *pathed = newBrowser({{MUIA_Dirlist_Path, (IPTR) "/no/such/folder"}});
    EXPECT_STREQ((const char *)xget(pathed, MUIA_Dirlist_Directory), "/no/such/folder");
    EXPECT_EQ(xget(pathed, MUIA_List_Entries), 0u);
    MUI_DisposeObject(plain);
    MUI_DisposeObject(withMenu);
    MUI_DisposeObject(pathed);
}

TEST_F(Browser, AfterAScrollTheTilesInViewAreMadeNext)
{
    TempDir dir;
    // Large enough that the loader is still busy with the first rows when the scroll is seen.
    writeCopies(dir.path(), 160, flatJpeg(1600, 1200, {30, 120, 200, 0}));
    Object *browser = newBrowser();
    BrowserWindow w(browser, 420, 300);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    w.ui.settle();
    SetAttrs(browser, MUIA_Virtgroup_Top, 1000000, TAG_DONE); // to the end
    w.ui.settle();
    std::vector<Object *> bottom = tilesInView(browser);
    ASSERT_FALSE(bottom.empty());
    ASSERT_NE(bottom.front(), childrenOf(browser).front());
    ASSERT_TRUE(runUntil(w.ui, [&] {
        for (Object *tile : bottom)
            if (dirlistReadWord(&dirlistTileEntry(tile)->thumbState) != DIRLIST_THUMB_DONE)
                return false;
        return true;
    }));
    // The tiles between the first rows and the end wait for their turn.
    LONG waiting = 0;
    for (struct DirlistEntry *entry : entriesOf(browser))
        waiting += dirlistReadWord(&entry->thumbState) == DIRLIST_THUMB_QUEUED;
    EXPECT_GT(waiting, 40);
    EXPECT_NE(log.last(), "Ready..."); // and the browser goes while the loader works
}

TEST_F(Browser, TheFirstScreenOfTwoThousandFilesIsDrawnBeforeTheRestIsDone)
{
    TempDir dir;
    writeCopies(dir.path(), 2000, flatJpeg(320, 240, {220, 40, 40, 0}));
    Object *browser = newBrowser({{MUIA_PhotoContainer_Captions, 0}});
    BrowserWindow w(browser, 660, 400);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    ASSERT_EQ(xget(browser, MUIA_List_Entries), 2000u);
    w.ui.settle();
    std::vector<Object *> first = tilesInView(browser);
    ASSERT_GT(first.size(), 4u);
    // Drawn: the tick took them, and the window shows the picture's red in each tile's middle.
    auto drawn = [&] {
        for (Object *tile : first) {
            ULONG pixel
                = w.ui.pixel(_left(tile) + _width(tile) / 2, _top(tile) + _height(tile) / 2);
            if (((pixel >> 16) & 0xFF) < 180 || ((pixel >> 8) & 0xFF) > 90)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(runUntil(w.ui, drawn, 20000));
    LONG done = 0;
    for (struct DirlistEntry *entry : entriesOf(browser))
        done += dirlistReadWord(&entry->thumbState) == DIRLIST_THUMB_DONE;
    EXPECT_LT(done, 1000) << "the first screen waited for most of the folder";
    EXPECT_NE(log.last(), "Ready...");
}

TEST_F(Browser, AScreenshotOfAFolderOfPhotosWithCaptions)
{
    TempDir dir;
    const char *names[] = {"Beach.jpg", "Forest walk.jpg", "Harbour at night.jpg", "Market.jpg",
        "Mountains.jpg", "Old town.jpg", "River.jpg", "Sunset over the bay.jpg"};
    int i = 0;
    for (const char *name : names) {
        int shade = i++ * 28;
        std::string jpeg = encodeJpeg(i % 2 ? 320 : 240, i % 2 ? 240 : 320, [&](int x, int y) {
            return Pixel {(x + shade) % 256, (y * 2) % 256, (200 - shade + x / 2) % 256, 0};
        });
        writeFile(dir.file(name), jpeg);
    }
    Object *browser = newBrowser({{MUIA_ThumbDirlist_TileWidth, 120},
        {MUIA_ThumbDirlist_TileHeight, 90}, {MUIA_ThumbDirlist_TileSpacing, 2},
        {MUIA_ThumbDirlist_StoreYUV, FALSE}, {MUIA_PhotoContainer_Captions, 7},
        {MUIA_PhotoContainer_Scale, 100}, {MUIA_CycleChain, 1}});
    BrowserWindow w(browser, 620, 420);
    StatusLog log(browser);
    SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
    ASSERT_TRUE(runUntil(w.ui, [&] { return log.last() == "Ready..."; }));
    SetAttrs(browser, MUIA_List_Active, 2, TAG_DONE);
    w.ui.settle();
    runUntil(
        w.ui, [] { return false; }, 300);
    EXPECT_TRUE(HeadlessSavePNG(w.ui.display(), "browser.png"));
}

} // namespace
