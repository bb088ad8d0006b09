/*
 * Builds picture folders and browser objects for the tests, drives the input loop and reads
 * results back from the browser's child tiles. makeBrowserClasses has to come first, since
 * newBrowser and browserData both work through the class it creates.
 */
#include "tests/views/browsers.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/imagelib/jpegfixtures.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/thumbnail.h"

void makeBrowserClasses()
{
    makeViewClasses();
    ASSERT_TRUE(dirlistCreateClass());
}

std::vector<std::string> writeJpegs(
    const std::string &folder, int count, int width, int height, const std::string &prefix)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        char name[64];
        snprintf(name, sizeof(name), "%s%04d.jpg", prefix.c_str(), i);
        // Picture 0 is (0, 80, 160) and picture 1 is (53, 177, 191). As 53 is odd, red takes 256
        // different values before it repeats, so up to 256 pictures differ in colour.
        Pixel colour = {(i * 53) % 256, (i * 97 + 80) % 256, (i * 31 + 160) % 256, 0};
        writeFile(folder + "/" + name, flatJpeg(width, height, colour));
        names.push_back(name);
    }
    return names;
}

void writeCopies(const std::string &folder, int count, const std::string &bytes)
{
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof(name), "p%04d.jpg", i);
        writeFile(folder + "/" + name, bytes);
    }
}

Object *newBrowser(std::vector<struct TagItem> tags)
{
    // tags is the function's own copy, so ending it here leaves the caller's vector alone.
    tags.push_back({TAG_DONE, 0});
    return (Object *)NewObjectA(dirlistGetClass(), nullptr, tags.data());
}

struct ThumbDirlistData *browserData(Object *browser)
{
    // The data is found through the class's offset within the object, so browser must be an
    // instance of this class.
    return (struct ThumbDirlistData *)INST_DATA(dirlistGetClass(), browser);
}

static Object *scrolled(Object *browser)
{
    return MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_Contents, browser,
        MUIA_Scrollgroup_FreeHoriz, FALSE, TAG_DONE);
}

BrowserWindow::BrowserWindow(Object *b, LONG width, LONG height)
    : browser(b)
    , scroll(scrolled(b))
    , ui(scroll, width, height, "Browser")
{ }

// done is tested before the first pass, so nothing runs when it already holds. After the time
// limit it is asked once more, to count a change made by the last pass; it must therefore bear
// repeated calls.
bool runUntil(MuiApp &ui, const std::function<bool()> &done, int millis)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        ui.run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

StatusLog::StatusLog(Object *browser)
    : text(browser, MUIA_ThumbDirlist_StatusText)
    , status(browser, MUIA_Dirlist_Status)
{ }

std::vector<std::string> StatusLog::texts() const
{
    std::vector<std::string> out;
    for (IPTR value : text.values)
        out.push_back(value ? (const char *)value : "(null)");
    return out;
}

std::string StatusLog::last() const
{
    return text.values.empty() ? "" : (const char *)text.values.back();
}

std::vector<struct DirlistEntry *> entriesOf(Object *browser)
{
    std::vector<struct DirlistEntry *> entries;
    for (Object *tile : childrenOf(browser))
        entries.push_back(dirlistTileEntry(tile));
    return entries;
}

std::vector<std::string> entryNames(Object *browser)
{
    std::vector<std::string> names;
    // A tile without an entry or name still adds "(none)", so positions in the list match the
    // child order.
    for (struct DirlistEntry *entry : entriesOf(browser))
        names.push_back(entry && entry->name ? entry->name : "(none)");
    return names;
}

bool hasPicture(Object *tile)
{
    struct ThumbPicture *picture = (struct ThumbPicture *)xget(tile, MUIA_Thumbnail_Image);
    return picture != nullptr;
}

std::vector<Object *> tilesInView(Object *browser)
{
    std::vector<Object *> tiles;
    for (Object *tile : childrenOf(browser))
        if (_bottom(tile) >= _mtop(browser) && _top(tile) <= _mbottom(browser))
            tiles.push_back(tile);
    return tiles;
}
