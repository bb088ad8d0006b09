// The thumbnail browser's navigation and list access, headless with its loader: the active entry
// by index, the number of entries, scrolling an entry to the top and into view, the file
// information of an entry, the selected names, removals and the active entry after them,
// reading again while keeping the active entry, and through injected input the cursor keys,
// Home and End, Return and double clicks, zoom with Control and the wheel, and shift and control
// clicks.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/display/headless.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"
#include "tests/views/browsers.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/thumbnail.h"

namespace {

// Google Test builds a new fixture object for each test, so each one starts with its own folder of
// five JPEGs and may rename or delete them without touching the next test. The browser classes are
// made once for the whole suite.
class BrowserNav : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeBrowserClasses(); }
    void SetUp() override { names = writeJpegs(dir.path(), 5); }

    // A browser showing the folder in a window.
    Object *show(BrowserWindow *&w, LONG width = 420, LONG height = 300)
    {
        Object *browser = newBrowser({{MUIA_PhotoContainer_Captions, 1}});
        w = new BrowserWindow(browser, width, height);
        // The folder is set once the browser sits in a window, and the wait that follows lets
        // loading and layout finish, so callers can use tile positions at once. The window comes
        // back through w and belongs to the caller, who deletes it at the end of the test.
        SetAttrs(browser, MUIA_Dirlist_Directory, dir.path().c_str(), TAG_DONE);
        w->ui.settle();
        return browser;
    }

    TempDir dir;
    std::vector<std::string> names;
};

LONG active(Object *browser)
{
    // The attribute arrives as an unsigned value; the cast makes "nothing active" read as -1.
    return (LONG)xget(browser, MUIA_List_Active);
}

Object *activeTile(Object *browser)
{
    return (Object *)xget(browser, MUIA_PhotoContainer_Active);
}

// Sends a single button event to the centre of the object. Press and release are separate calls,
// so a test can press on one tile and release on another.
void press(MuiApp &ui, Object *obj, UWORD code, UWORD qualifier = 0)
{
    HeadlessInjectButton(
        ui.display(), _left(obj) + _width(obj) / 2, _top(obj) + _height(obj) / 2, code, qualifier);
    ui.run();
}

TEST_F(BrowserNav, TheActiveEntryByIndexAndTheNumberOfEntries)
{
    BrowserWindow *w;
    Object *b = show(w);
    EXPECT_EQ(xget(b, MUIA_List_Entries), 5u);
    EXPECT_EQ(xget(b, MUIA_ThumbDirlist_Entries), 5u);
    EXPECT_EQ(active(b), -1);
    // The rows run in order on one browser, each starting from the state the row before left. The
    // selection string has one digit per entry, so "00100" means that only entry 2 is selected:
    // setting the active entry also selects it and clears the others.
    struct Case {
        Tag attr;
        LONG index;
        LONG active;
        const char *selected;
    } cases[] = {
        {MUIA_List_Active, 2, 2, "00100"},
        {MUIA_ThumbDirlist_Active, 0, 0, "10000"},
        {MUIA_List_Active, 99, 4, "00001"}, // past the end: the last
        {MUIA_List_Active, -5, 4, "00001"}, // another negative one: the last too
        {MUIA_List_Active, -1, -1, "00000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        SetAttrs(b, c.attr, c.index, TAG_DONE);
        EXPECT_EQ(active(b), c.active);
        EXPECT_EQ((LONG)xget(b, MUIA_ThumbDirlist_Active), c.active);
        EXPECT_EQ(selection(b), c.selected);
        struct DirlistEntry *entry = nullptr;
        // Index -1 asks for the active entry. In the last row nothing is active, so the pointer
        // must still be null, which the check below turns into -1.
        DoMethod(b, MUIM_ThumbDirlist_GetTile, -1, &entry);
        EXPECT_EQ(entry ? entry->index : -1, c.active);
    }
    struct DirlistEntry *entry = nullptr;
    DoMethod(b, MUIM_ThumbDirlist_GetTile, 1, &entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->name), names[1]);
    delete w;
}

TEST_F(BrowserNav, EveryRequestOnAnEmptyBrowserDoesNothing)
{
    Object *b = newBrowser();
    BrowserWindow w(b);
    // The pointer starts as a non-null dummy, so finding null afterwards proves that the method
    // wrote the result itself. The same is done for the file information and the path array below.
    struct DirlistEntry *entry = (struct DirlistEntry *)1;
    DoMethod(b, MUIM_ThumbDirlist_GetTile, -1, &entry);
    EXPECT_EQ(entry, nullptr);
    struct FileInfoBlock *fib = (struct FileInfoBlock *)1;
    DoMethod(b, MUIM_List_GetEntry, 0, &fib);
    EXPECT_EQ(fib, nullptr);
    EXPECT_EQ(DoMethod(b, MUIM_List_Remove, 0), 0u);
    SetAttrs(b, MUIA_List_Active, 3, TAG_DONE);
    EXPECT_EQ(active(b), -1);
    for (UWORD key : {RAWKEY_HOME, RAWKEY_END, RAWKEY_DOWN, RAWKEY_RIGHT, RAWKEY_RETURN})
        w.ui.key(key);
    EXPECT_EQ(active(b), -1);
    EXPECT_FALSE(xget(b, MUIA_List_DoubleClick));
    char **paths = (char **)1;
    EXPECT_EQ(DoMethod(b, MUIM_ThumbDirlist_GetSelectedPaths, &paths), 0u);
    EXPECT_EQ(paths, nullptr);
}

TEST_F(BrowserNav, RemovingAnEntryActivatesTheOneInItsPlace)
{
    // Removing index 2 of five moves the old entry 3 into place 2, which becomes active. Removing
    // index 4 leaves nothing in that place, so the new last entry, 3, is taken. Index 99 counts as
    // the last entry and ends the same way, and removing the sole entry leaves -1.
    struct Case {
        int files;
        LONG remove;
        LONG active; // afterwards
        LONG entries;
    } cases[] = {
        {5, 4, 3, 4},
        {5, 2, 2, 4},
        {5, 99, 3, 4}, // past the end: the last
        {1, 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.files << " remove " << c.remove);
        // Locals are destroyed in reverse order, so the window goes before the folder it was
        // showing.
        TempDir folder;
        std::vector<std::string> made = writeJpegs(folder.path(), c.files);
        Object *b = newBrowser();
        BrowserWindow w(b);
        SetAttrs(b, MUIA_Dirlist_Directory, folder.path().c_str(), TAG_DONE);
        SetAttrs(b, MUIA_List_Active, 0, TAG_DONE);
        EXPECT_EQ(DoMethod(b, MUIM_List_Remove, (IPTR)(SIPTR)c.remove), 0u);
        EXPECT_EQ((LONG)xget(b, MUIA_List_Entries), c.entries);
        EXPECT_EQ(active(b), c.active);
        // The remaining entries must be renumbered without a gap, since the index stored in an
        // entry has to match its place in the list.
        std::vector<struct DirlistEntry *> entries = entriesOf(b);
        for (size_t i = 0; i < entries.size(); i++)
            EXPECT_EQ(entries[i]->index, (LONG)i);
        // The file itself stays.
        EXPECT_EQ(access(folder.file(made.back()).c_str(), F_OK), 0);
        // The condition is never true, so the event loop keeps running up to the limit while the
        // window and the folder still exist.
        runUntil(
            w.ui, [] { return false; }, 300);
    }
    // The other name of the method.
    BrowserWindow *w;
    Object *b = show(w);
    DoMethod(b, MUIM_ThumbDirlist_RemoveEntry, 0);
    EXPECT_EQ(entryNames(b), (std::vector<std::string>(names.begin() + 1, names.end())));
    delete w;
}

TEST_F(BrowserNav, TheFileInformationOfAnEntryAndTheSelectedNames)
{
    BrowserWindow *w;
    Object *b = show(w);
    struct FileInfoBlock *fib = nullptr;
    DoMethod(b, MUIM_List_GetEntry, 1, &fib);
    ASSERT_NE(fib, nullptr);
    EXPECT_STREQ(fib->fib_FileName, names[1].c_str());
    EXPECT_EQ(fib->fib_Size, (LONG)readFile(dir.file(names[1])).size());
    // The result points into the browser's own instance data and is not a copy: the caller must
    // not free it, and it does not outlive the browser.
    EXPECT_EQ(fib, &browserData(b)->entryInfo);
    fib = nullptr;
    DoMethod(b, MUIM_ThumbDirlist_GetEntry, -1, &fib); // nothing active
    EXPECT_EQ(fib, nullptr);

    setSelection(b, "10110");
    char **paths = nullptr;
    // The count leaves out the null pointer that ends the array. The caller owns the result and
    // frees each string first, then the array.
    ASSERT_EQ(DoMethod(b, MUIM_ThumbDirlist_GetSelectedPaths, &paths), 3u);
    std::vector<std::string> got;
    for (char **at = paths; *at; at++) {
        got.push_back(*at);
        free(*at);
    }
    free(paths);
    EXPECT_EQ(got, (std::vector<std::string> {names[0], names[2], names[3]}));

    // A file that cannot be examined any more is left out, and GetEntry finds nothing for it.
    unlink(dir.file(names[2]).c_str());
    fib = (struct FileInfoBlock *)1;
    // Entry 2 is still in the list; the lookup fails because the information is read from the
    // file, which is gone.
    DoMethod(b, MUIM_List_GetEntry, 2, &fib);
    EXPECT_EQ(fib, nullptr);
    paths = nullptr;
    // Three entries are still selected but only two paths come back. The array closes up over the
    // missing one: names[3] moves to place 1 and the end marker to place 2.
    ASSERT_EQ(DoMethod(b, MUIM_ThumbDirlist_GetSelectedPaths, &paths), 2u);
    EXPECT_EQ(std::string(paths[0]), names[0]);
    EXPECT_EQ(std::string(paths[1]), names[3]);
    EXPECT_EQ(paths[2], nullptr);
    for (char **at = paths; *at; at++)
        free(*at);
    free(paths);
    delete w;
}

TEST_F(BrowserNav, ReadingAgainKeepsTheActiveFileByNameIgnoringCase)
{
    BrowserWindow *w;
    Object *b = show(w);
    SetAttrs(b, MUIA_List_Active, 2, TAG_DONE);
    // Two new files sort before it; the old name comes back in capitals.
    writeFile(dir.file("a.jpg"), flatJpeg(16, 16, {1, 2, 3, 0}));
    writeFile(dir.file("b.jpg"), flatJpeg(16, 16, {1, 2, 3, 0}));
    std::string upper = names[2];
    upper[0] = 'P';
    rename(dir.file(names[2]).c_str(), dir.file(upper).c_str());
    EXPECT_EQ(DoMethod(b, MUIM_Dirlist_ReRead), 0u);
    EXPECT_EQ(xget(b, MUIA_List_Entries), 7u);
    // The tile is asked for again and compared by name, because the two new files in front shift
    // the index of the active file.
    ASSERT_NE(activeTile(b), nullptr);
    EXPECT_EQ(std::string(dirlistTileEntry(activeTile(b))->name), upper);
    EXPECT_TRUE(xget(activeTile(b), MUIA_Selected));

    // A file that is gone leaves nothing active.
    unlink(dir.file(upper).c_str());
    DoMethod(b, MUIM_Dirlist_ReRead);
    EXPECT_EQ(activeTile(b), nullptr);
    // Seven files less the deleted one leave six entries, none of them selected.
    EXPECT_EQ(selection(b), "000000");
    delete w;
}

TEST_F(BrowserNav, ScrollingAnEntryToTheTopAndIntoView)
{
    // With the five from the fixture this makes 45 entries, more than the window can show, so
    // there is something to scroll.
    writeJpegs(dir.path(), 40, 16, 16, "more");
    BrowserWindow *w;
    Object *b = show(w, 420, 300);
    struct DirlistEntry *entry = nullptr;
    DoMethod(b, MUIM_ThumbDirlist_GetTile, 30, &entry);
    SetAttrs(b, MUIA_ThumbDirlist_ScrollTo, 30, TAG_DONE);
    w->ui.settle();
    // The tile's top includes the browser's own offset in the window, while the scroll position
    // counts from the start of the content. The browser's top edge is therefore subtracted before
    // comparing.
    EXPECT_EQ((LONG)xget(b, MUIA_Virtgroup_Top),
        (LONG)xget(entry->tile, MUIA_Thumbnail_Top) - (LONG)xget(b, MUIA_TopEdge));
    EXPECT_EQ(_top(entry->tile), _mtop(b)); // its row at the top
    // Back to the first row by name, in another case.
    SetAttrs(b, MUIA_Virtgroup_Top, 0, TAG_DONE);
    EXPECT_EQ(DoMethod(b, MUIM_ThumbDirlist_ShowByName, "MORE0039.JPG"), 0u);
    w->ui.settle();
    DoMethod(b, MUIM_ThumbDirlist_GetTile, 39, &entry);
    ASSERT_STREQ(entry->name, "more0039.jpg");
    // Showing by name promises only that the whole tile is in view, not that its row is at the
    // top.
    EXPECT_GE(_top(entry->tile), _mtop(b));
    EXPECT_LE(_bottom(entry->tile), _mbottom(b));
    // An unknown name also answers 0, so the return value does not tell whether the entry was
    // found.
    EXPECT_EQ(DoMethod(b, MUIM_ThumbDirlist_ShowByName, "none.jpg"), 0u);
    delete w;
}

TEST_F(BrowserNav, CursorKeysHomeAndEndMoveTheActiveTile)
{
    writeJpegs(dir.path(), 7, 16, 16, "z"); // 12 tiles
    BrowserWindow *w;
    Object *b = show(w, 420, 300);
    // The columns are counted from the tiles that share the first tile's top edge, so the expected
    // indices follow the real layout.
    LONG columns = 0;
    for (Object *tile : childrenOf(b))
        columns += _top(tile) == _top(childrenOf(b).front());
    ASSERT_GE(columns, 2);
    // Each key continues from the tile the previous one reached. With three columns the active
    // index would run 0, 1, 4, 3, 0, 0, 11, 11, 0: Up in the first row and Right on the last tile
    // stay put.
    struct Case {
        UWORD key;
        LONG active;
    } cases[] = {
        {RAWKEY_RIGHT, 0}, // nothing active: the first
        {RAWKEY_RIGHT, 1},
        {RAWKEY_DOWN, 1 + columns},
        {RAWKEY_LEFT, columns},
        {RAWKEY_UP, 0},
        {RAWKEY_UP, 0},
        {RAWKEY_END, 11},
        {RAWKEY_RIGHT, 11},
        {RAWKEY_HOME, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        w->ui.key(c.key);
        EXPECT_EQ(active(b), c.active);
        std::string expected(12, '0');
        expected[(size_t)c.active] = '1';
        EXPECT_EQ(selection(b), expected);
    }
    delete w;
}

TEST_F(BrowserNav, ReturnAndDoubleClicksAreReadOnce)
{
    BrowserWindow *w;
    Object *b = show(w);
    std::vector<Object *> tiles = childrenOf(b);
    NotifyLog log(b, MUIA_List_DoubleClick);
    NotifyLog own(b, MUIA_ThumbDirlist_DoubleClick);

    // Return without an active tile does nothing.
    w->ui.key(RAWKEY_RETURN);
    EXPECT_FALSE(xget(b, MUIA_List_DoubleClick));
    EXPECT_TRUE(log.values.empty());

    SetAttrs(b, MUIA_List_Active, 1, TAG_DONE);
    w->ui.key(RAWKEY_RETURN);
    EXPECT_EQ(log.values, std::vector<IPTR> {TRUE});
    EXPECT_EQ(own.values, std::vector<IPTR> {TRUE});
    // Reading the attribute clears it, so the first read gives true and the second false. A caller
    // has to keep the value if it needs it twice.
    EXPECT_TRUE(xget(b, MUIA_List_DoubleClick));
    EXPECT_FALSE(xget(b, MUIA_List_DoubleClick));

    // Two clicks on one tile.
    w->ui.click(tiles[3]);
    w->ui.click(tiles[3]);
    EXPECT_EQ(active(b), 3);
    // One notification came from Return and one from the pair of clicks; the first click of the
    // pair adds none.
    EXPECT_EQ(log.values.size(), 2u);
    EXPECT_TRUE(xget(b, MUIA_ThumbDirlist_DoubleClick));
    EXPECT_FALSE(xget(b, MUIA_ThumbDirlist_DoubleClick));

    // Clicks on two tiles, and a second release outside the tile, are none.
    w->ui.click(tiles[0]);
    w->ui.click(tiles[2]);
    EXPECT_EQ(active(b), 2);
    press(w->ui, tiles[1], SELECTDOWN);
    press(w->ui, tiles[1], SELECTUP);
    // The second press hits the same tile, but its release lands on tile 4, so no double click is
    // reported and the log stays at two.
    press(w->ui, tiles[1], SELECTDOWN);
    press(w->ui, tiles[4], SELECTUP);
    EXPECT_EQ(log.values.size(), 2u);
    EXPECT_FALSE(xget(b, MUIA_List_DoubleClick));
    delete w;
}

TEST_F(BrowserNav, ControlAndTheWheelZoomWithinFiftyAndFourHundred)
{
    writeJpegs(dir.path(), 30, 16, 16, "more");
    BrowserWindow *w;
    Object *b = show(w);
    struct DisplayWindow *display = w->ui.display();
    LONG x = _mleft(b) + 20, y = _mtop(b) + 20;
    // One wheel step changes the scale by 10 and the result is held between 50 and 400: 395 + 10 =
    // 405 becomes 400, and 55 - 10 = 45 becomes 50.
    struct Case {
        LONG before;
        BOOL up;
        LONG after;
    } cases[] = {{100, TRUE, 110}, {100, FALSE, 90}, {400, TRUE, 400}, {395, TRUE, 400},
        {50, FALSE, 50}, {55, FALSE, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        SetAttrs(b, MUIA_PhotoContainer_Scale, c.before, TAG_DONE);
        w->ui.settle();
        HeadlessInjectWheel(display, x, y, c.up, IEQUALIFIER_CONTROL);
        w->ui.run();
        EXPECT_EQ((LONG)xget(b, MUIA_PhotoContainer_Scale), c.after);
    }
    // Without Control the wheel scrolls.
    SetAttrs(b, MUIA_PhotoContainer_Scale, 100, TAG_DONE);
    w->ui.settle();
    HeadlessInjectWheel(display, x, y, FALSE, 0);
    w->ui.run();
    EXPECT_EQ(xget(b, MUIA_PhotoContainer_Scale), 100u);
    // This needs content taller than the view, which the 30 extra files provide.
    EXPECT_GT(xget(b, MUIA_Virtgroup_Top), 0u);
    // Outside the browser Control and the wheel do not zoom.
    HeadlessInjectWheel(display, _right(w->scroll) - 2, y, TRUE, IEQUALIFIER_CONTROL);
    w->ui.run();
    EXPECT_EQ(xget(b, MUIA_PhotoContainer_Scale), 100u);
    delete w;
}

TEST_F(BrowserNav, ShiftAndControlClicksSelect)
{
    BrowserWindow *w;
    Object *b = show(w);
    std::vector<Object *> tiles = childrenOf(b);
    w->ui.click(tiles[1]);
    EXPECT_EQ(selection(b), "01000");
    // Shift selects the range from the tile clicked before, 1, to this one, 3, including tile 2
    // between them.
    w->ui.click(tiles[3], IEQUALIFIER_LSHIFT);
    EXPECT_EQ(selection(b), "01110");
    EXPECT_EQ(active(b), 3);
    // Control flips one tile and leaves the rest: tile 2 was selected and is dropped, while tile 4
    // below was not and is added, becoming active as well.
    w->ui.click(tiles[2], IEQUALIFIER_CONTROL);
    EXPECT_EQ(selection(b), "01010");
    w->ui.click(tiles[4], IEQUALIFIER_CONTROL);
    EXPECT_EQ(selection(b), "01011");
    EXPECT_EQ(active(b), 4);
    delete w;
}

} // namespace
