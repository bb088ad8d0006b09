// The browser window after a log-in, against albumd on 127.0.0.1, driven through injected input:
// the album list and its fields, a new album, saving an album's title, description and access,
// a directory and its cover photo, marking and unmarking, the duplicate filter with its
// requester, the directory kept in the settings, a storage file's album and the size the window
// opens at (browser-open.png beside the test program, for a person to look at).
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/headless.h"
#include "platform/mui/testing.h"
#include "tests/app/browserrig.h"
#include "views/views.h"

namespace {

const char *const ALBUM_FEED = "/data/feed/api/user/default";

std::vector<std::string> cycleLabels(Object *cycle)
{
    std::vector<std::string> labels;
    struct ListcycleData *data = (struct ListcycleData *)INST_DATA(listcycleGetClass(), cycle);
    for (STRPTR *label = data->labels; label && *label; label++)
        labels.push_back(*label);
    return labels;
}

CONST_STRPTR contents(Object *gadget)
{
    return (CONST_STRPTR)xget(gadget, MUIA_String_Contents);
}

class Browser : public BrowserRig {
protected:
    // A folder of count photos named photo0000.jpg ... in display order.
    std::string folder(int count, int width = 320, int height = 240)
    {
        for (int i = 0; i < count; i++) {
            char name[32];
            snprintf(name, sizeof(name), "photo%04d.jpg", i);
            writePhoto(photos.file(name), width, height, false);
        }
        return photos.path();
    }
};

TEST_F(Browser, AfterTheLogInTheServicesAlbumsAreListedAndTheFirstOnesFieldsShow)
{
    std::string token = server_.login();
    createAlbum(token, "Holidays", "private");
    createAlbum(token, "Garden", "public");
    ASSERT_TRUE(login());
    open(nullptr);
    std::vector<std::string> labels = cycleLabels(d->albumCycle);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].rfind("Holidays (", 0), 0u) << labels[0];
    EXPECT_EQ(labels[1].rfind("Garden (", 0), 0u) << labels[1];
    EXPECT_STREQ(contents(d->titleString), "Holidays");
    EXPECT_STREQ(contents(d->descriptionInput), "");
    EXPECT_EQ(xget(d->typeCycle, MUIA_Cycle_Active), 0u); // private
    EXPECT_FALSE(browserIsPublic(d));

    // A click on the cycle chooses the next album, whose fields follow.
    click(d->albumCycle);
    EXPECT_EQ(xget(d->albumCycle, MUIA_Cycle_Active), 1u);
    EXPECT_STREQ(contents(d->titleString), "Garden");
    EXPECT_EQ(xget(d->typeCycle, MUIA_Cycle_Active), 1u);
    EXPECT_TRUE(browserIsPublic(d));
    // No directory given: the view shows nothing, the directory page is up.
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(xget(d->sourcePages, MUIA_Group_ActivePage), 0u);
}

TEST_F(Browser, NewAlbumIsMadeByTheServiceAndChosenAndARefusalChangesNothing)
{
    createAlbum(server_.login(), "First", "private");
    ASSERT_TRUE(login());
    open(nullptr);
    click(findButton("New Album"));
    ASSERT_EQ(context.albumCount(), 2);
    std::vector<std::string> labels = cycleLabels(d->albumCycle);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].rfind("Unnamed (", 0), 0u);
    EXPECT_EQ(xget(d->albumCycle, MUIA_Cycle_Active), 1u);
    EXPECT_STREQ(contents(d->titleString), "Unnamed");
    // The type cycle chose the new album's access (the first album's: private).
    EXPECT_TRUE(context.album(1)->isPrivate);

    // The service refuses: the cycle stays as it was.
    ASSERT_TRUE(server_.failNext(ALBUM_FEED, 500));
    click(findButton("New Album"));
    EXPECT_EQ(context.albumCount(), 2);
    EXPECT_EQ(cycleLabels(d->albumCycle).size(), 2u);
    EXPECT_EQ(xget(d->albumCycle, MUIA_Cycle_Active), 1u);
}

TEST_F(Browser, SaveSendsTitleDescriptionAndAccessAndTheCycleShowsTheNewTitle)
{
    createAlbum(server_.login(), "Draft", "private");
    ASSERT_TRUE(login());
    open(nullptr);
    retype(d->titleString, "Summer 2011");
    click(d->descriptionInput);
    type("By the lake");
    key(RAWKEY_RETURN, 0, 0); // a new line in the description
    type("Second line");
    click(d->typeCycle); // Public
    ASSERT_TRUE(browserIsPublic(d));
    click(d->saveButton);

    // What albumd holds now, read by a client of its own.
    TestContext other;
    ASSERT_TRUE(serviceLogin(other.get(), "user@example.com", "secret"));
    ASSERT_TRUE(serviceFetchAlbums(other.get()));
    ASSERT_EQ(other.albumCount(), 1);
    EXPECT_STREQ(other.album(0)->name, "Summer 2011");
    EXPECT_STREQ(other.album(0)->comment, "By the lake\nSecond line");
    EXPECT_FALSE(other.album(0)->isPrivate);

    std::vector<std::string> labels = cycleLabels(d->albumCycle);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].rfind("Summer 2011 (", 0), 0u) << labels[0];
    EXPECT_STREQ(context.album(0)->name, "Summer 2011");
    EXPECT_FALSE(context.album(0)->isPrivate);
    EXPECT_FALSE(HeadlessWindowBusy(display()));
}

TEST_F(Browser, ANewDirectoryMakesItsFirstPhotoTheMarkedCover)
{
    ASSERT_TRUE(login());
    std::string path = folder(3, 640, 320);
    open(nullptr);
    click(d->directoryString);
    type(path.c_str());
    key(RAWKEY_RETURN);
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_STREQ((CONST_STRPTR)xget(d->photoView, MUIA_Dirlist_Directory), path.c_str());
    EXPECT_EQ(d->coverPhoto, photoOf(shown[0]));
    EXPECT_EQ(photoOf(shown[0])->selected, 1);
    EXPECT_EQ(markerOf(shown[0]), d->uploadMarker->image);
    EXPECT_EQ(photoOf(shown[1])->selected, 0);
    EXPECT_EQ(markerOf(shown[1]), nullptr);
    // The preview holds the photo fitted into 160 x 160.
    struct ThumbnailData *preview
        = (struct ThumbnailData *)INST_DATA(thumbGetClass(), d->coverPreview);
    ASSERT_NE(preview->picture, nullptr);
    EXPECT_EQ(preview->picture->width, 160);
    EXPECT_EQ(preview->picture->height, 80);
}

TEST_F(Browser, TheDrawerRequesterChoosesTheDirectoryToShow)
{
    ASSERT_TRUE(login());
    writePhoto(photos.file("first/a.jpg"), 64, 48, false);
    writePhoto(photos.file("first/b.jpg"), 64, 48, false);
    writePhoto(photos.file("second/c.jpg"), 64, 48, false);
    open(photos.path().c_str());
    ASSERT_TRUE(tiles().empty());
    struct List *parts = (struct List *)xget(d->directoryPopasl, MUIA_Group_ChildList);
    APTR state = parts->lh_Head;
    Object *popButton = nullptr;
    while (Object *part = NextObject(&state))
        popButton = part; // the button follows the string
    click(popButton);
    Object *requester = muiPopaslRequester(d->directoryPopasl);
    ASSERT_NE(requester, nullptr);
    EXPECT_NE(HeadlessFindWindow("Please select a drawer..."), nullptr);
    Object *list = (Object *)DoMethod(requester, MUIM_FindUData, MUITEST_DRAWER_LIST);
    ASSERT_EQ(muiDrawerListCount(list), 2u);
    ASSERT_STREQ(muiDrawerListEntry(list, 1), "second");
    struct Window *w = (struct Window *)xget(requester, MUIA_Window_Window);
    LONG row = _mheight(list) / 2;
    HeadlessInjectClick(w->Display, _mleft(list) + 20, _mtop(list) + row + row / 2, 0);
    run();
    Object *ok = (Object *)DoMethod(requester, MUIM_FindUData, MUITEST_DRAWER_OK);
    HeadlessInjectClick(w->Display, _left(ok) + 4, _top(ok) + 4, 0);
    run();
    EXPECT_STREQ(contents(d->directoryString), photos.file("second").c_str());
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_STREQ(photoOf(shown[0])->name, "c.jpg");
    EXPECT_EQ(d->coverPhoto, photoOf(shown[0]));
}

TEST_F(Browser, UseAsThumbnailTakesTheFirstSelectedTileInDisplayOrder)
{
    ASSERT_TRUE(login());
    open(folder(5).c_str());
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(d->coverPhoto, photoOf(shown[0]));
    // The later tile first, then the earlier one added to the selection.
    click(shown[3]);
    click(shown[1], IEQUALIFIER_CONTROL);
    ASSERT_TRUE(xget(shown[1], MUIA_Selected) && xget(shown[3], MUIA_Selected));
    click(findButton("Use as thumbnail"));
    EXPECT_EQ(d->coverPhoto, photoOf(shown[1]));
    EXPECT_EQ(photoOf(shown[1])->selected, 1);
    EXPECT_EQ(markerOf(shown[1]), d->uploadMarker->image);
    EXPECT_EQ(photoOf(shown[3])->selected, 0); // selected, not marked
}

TEST_F(Browser, SelectAllUnselectAllExportAndSkip)
{
    ASSERT_TRUE(login());
    open(folder(4).c_str());
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 4u);
    auto selection = [&] {
        std::string s;
        for (Object *tile : shown)
            s += xget(tile, MUIA_Selected) ? '1' : '0';
        return s;
    };
    auto marks = [&] {
        std::string s;
        for (Object *tile : shown)
            s += photoOf(tile)->selected ? (markerOf(tile) ? 'M' : '?')
                                         : (markerOf(tile) ? '!' : '-');
        return s;
    };
    EXPECT_EQ(marks(), "M---");
    click(findButton("Select all"));
    EXPECT_EQ(selection(), "1111");
    click(findButton("Export"));
    EXPECT_EQ(marks(), "MMMM");
    click(findButton("Unselect all"));
    EXPECT_EQ(selection(), "0000");
    // Skip takes the mark and the marker off the selected tiles, the cover's as well.
    click(shown[0]);
    click(shown[2], IEQUALIFIER_CONTROL);
    click(findButton("Skip"));
    EXPECT_EQ(marks(), "-M-M");
    EXPECT_EQ(d->coverPhoto, photoOf(shown[0])); // still the cover
    // The keys of the buttons do the same: e exports the selection again.
    key(RAWKEY_Q + 2, 0, 'e');
    EXPECT_EQ(marks(), "MMMM");
}

TEST_F(Browser, FilterDuplicatesAsksFirstAndUnmarksWhatTheAlbumHolds)
{
    createAlbum(server_.login(), "Trip", "public");
    ASSERT_TRUE(login());
    open(folder(3).c_str());
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 3u);
    click(findButton("Select all"));
    click(findButton("Export"));
    // The second photo is in the album already.
    ASSERT_TRUE(serviceUploadPhoto(context.get(), context.album(0), photoOf(shown[1]), 1600, 85));

    answers = {{RAWKEY_ESCAPE, 0}}; // Cancel
    click(d->filterButton);
    ASSERT_EQ(requesters.size(), 1u);
    EXPECT_EQ(requesters[0].title, "Korvanest \xC2\xB7 Filter Duplicates...");
    EXPECT_EQ(requesters[0].gadgets, "*_OK|_Cancel");
    EXPECT_EQ(requesters[0].body,
        "\nThis function will try to filter photos which are already present in selected\nalbum. "
        "Only way it can do it is by checking file names (unreliable) and EXIF\ninformation "
        "(quite reliable). Continue?\n");
    for (Object *tile : shown)
        EXPECT_EQ(photoOf(tile)->selected, 1);

    answers = {{RAWKEY_RETURN, 0}}; // OK, the default
    click(d->filterButton);
    ASSERT_EQ(requesters.size(), 2u);
    EXPECT_EQ(photoOf(shown[0])->selected, 1);
    EXPECT_EQ(photoOf(shown[1])->selected, 0);
    EXPECT_EQ(markerOf(shown[1]), nullptr);
    EXPECT_EQ(photoOf(shown[2])->selected, 1);
    EXPECT_NE(markerOf(shown[2]), nullptr);
}

TEST_F(Browser, TheDirectoryIsKeptInTheSettingsAndWinsOverTheArgument)
{
    ASSERT_TRUE(login());
    std::string saved = photos.file("saved");
    std::string argument = photos.file("argument");
    writePhoto(saved + "/a.jpg", 64, 48, false);
    writePhoto(argument + "/b.jpg", 64, 48, false);
    open(saved.c_str(), nullptr, nullptr, 1000);
    Object *settings = MUI_NewObject(MUIC_Dataspace);
    DoMethod(window, MUIM_Export, settings);
    ULONG id = 1000 * 64 + 1;
    ULONG size = (ULONG)DoMethod(settings, MUIM_Dataspace_Size, id);
    const UBYTE *item = (const UBYTE *)DoMethod(settings, MUIM_Dataspace_Find, id);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(size, saved.size() + 5);
    EXPECT_EQ(((ULONG)item[0] << 24 | item[1] << 16 | item[2] << 8 | item[3]), size);
    EXPECT_EQ(std::string((const char *)item + 4), saved);
    EXPECT_EQ(item[size - 1], 0);
    close();

    // The next start, with another directory named: the saved one is shown.
    open(argument.c_str(), nullptr, settings, 1000);
    EXPECT_STREQ(contents(d->directoryString), saved.c_str());
    ASSERT_EQ(tiles().size(), 1u);
    EXPECT_STREQ(photoOf(tiles()[0])->name, "a.jpg");
    close();

    // A damaged item (its text not ended within it) is passed over.
    UBYTE damaged[] = {0, 0, 0, 8, 'a', 'b', 'c', 'd'};
    DoMethod(settings, MUIM_Dataspace_Add, damaged, sizeof(damaged), id);
    open(argument.c_str(), nullptr, settings, 1000);
    EXPECT_STREQ(contents(d->directoryString), argument.c_str());
    MUI_DisposeObject(settings);
}

TEST_F(Browser, TheSettingsItemOfAnElevenCharacterPath)
{
    ASSERT_TRUE(login());
    open(nullptr, nullptr, nullptr, 1000);
    SetAttrs(d->directoryString, MUIA_String_Contents, "Work:Photos");
    Object *settings = MUI_NewObject(MUIC_Dataspace);
    DoMethod(window, MUIM_Export, settings);
    const UBYTE *item = (const UBYTE *)DoMethod(settings, MUIM_Dataspace_Find, 1000 * 64 + 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string((const char *)item, 16), std::string("\0\0\0\x10Work:Photos\0", 16));
    MUI_DisposeObject(settings);
}

TEST_F(Browser, AStorageAlbumIsShownWithItsMarkedPhotosAndWinsOverTheSavedDirectory)
{
    ASSERT_TRUE(login());
    std::string saved = photos.file("saved");
    writePhoto(saved + "/a.jpg", 64, 48, false);
    struct Entity *album = entityNewAlbum();
    entitySetAttr(album, ENTITY_ATTR_NAME, "Stored album");
    const char *names[] = {"a-one.jpg", "b-two.jpg", "c-three.jpg"};
    for (int i = 0; i < 3; i++) {
        std::string path = photos.file(names[i]);
        writePhoto(path, 96, 64, false);
        struct Entity *photo = entityNewPhoto();
        entitySetAttr(photo, ENTITY_ATTR_NAME, names[i]);
        entitySetAttr(photo, ENTITY_ATTR_LOCATION, path.c_str());
        photo->selected = i > 0; // SELECTED in the storage file
        entityAttach(album, photo);
    }
    Object *settings = MUI_NewObject(MUIC_Dataspace);
    std::string item = std::string("\0\0\0", 3) + (char)(saved.size() + 5) + saved + '\0';
    DoMethod(settings, MUIM_Dataspace_Add, item.data(), item.size(), 1000 * 64 + 1);
    open(nullptr, album, settings, 1000);
    MUI_DisposeObject(settings);

    EXPECT_EQ(xget(d->sourcePages, MUIA_Group_ActivePage), 1u);
    EXPECT_STREQ((CONST_STRPTR)xget(d->sourceAlbumText, MUIA_Text_Contents), "Stored album");
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 3u);
    std::string state;
    for (Object *tile : shown)
        state += std::string(photoOf(tile)->name) + (photoOf(tile)->selected ? "+" : "-")
            + (xget(tile, MUIA_Selected) ? "s" : "") + (markerOf(tile) ? "m" : "") + " ";
    EXPECT_EQ(state, "a-one.jpg- b-two.jpg+sm c-three.jpg+sm ");
    // The first of them is the cover.
    EXPECT_STREQ(d->coverPhoto->name, "b-two.jpg");
    close();
    entityFree(album);
}

TEST_F(Browser, TheTickAddsAbortingOncePerMessageAndShowsTheUploadPercent)
{
    ASSERT_TRUE(login());
    open(nullptr);
    struct Case {
        const char *shown;
        LONG abort;
        const char *after;
    } cases[] = {
        {"Processing file: b.jpg (2 of 5)", 1, "Processing file: b.jpg (2 of 5) Aborting..."},
        {"Processing file: b.jpg (2 of 5) Aborting...", 1,
            "Processing file: b.jpg (2 of 5) Aborting..."}, // once per message
        {"Updating album information...", 1, "Updating album information..."},
        {"", 1, " Aborting..."},
        {"Processing file: c.jpg (3 of 5)", 0, "Processing file: c.jpg (3 of 5)"},
    };
    for (const Case &c : cases) {
        SetAttrs(d->gauge, MUIA_Gauge_InfoText, c.shown);
        browserWriteWord(&d->abortRequested, c.abort);
        context->uploadPercent = 42;
        DoMethod(window, MUIM_Browser_Tick);
        EXPECT_STREQ((CONST_STRPTR)xget(d->gauge, MUIA_Gauge_InfoText), c.after) << c.shown;
        EXPECT_EQ(xget(d->gauge, MUIA_Gauge_Current), 42u);
    }
    // A text as long as the buffer is cut, never overrun.
    std::string longText(2000, 'x');
    SetAttrs(d->gauge, MUIA_Gauge_InfoText, longText.c_str());
    browserWriteWord(&d->abortRequested, 1);
    DoMethod(window, MUIM_Browser_Tick);
    EXPECT_EQ(strlen((CONST_STRPTR)xget(d->gauge, MUIA_Gauge_InfoText)), 1023u);
}

// Both requesters' titles reach the display in the local set: the middle dot is 0xB7 with
// ISO-8859-1, C2 B7 with UTF-8.
TEST_F(Browser, RequesterTitlesAreInTheLocalCharacterSet)
{
    createAlbum(server_.login(), "Trip", "public");
    ASSERT_EQ(remove(progdir_.file("gfx/upload.png").c_str()), 0);
    ASSERT_TRUE(login());
    struct Case {
        const char *charset, *error, *filter;
    } cases[] = {
        {"UTF-8", "Korvanest \xC2\xB7 Error...", "Korvanest \xC2\xB7 Filter Duplicates..."},
        {"ISO-8859-1", "Korvanest \xB7 Error...", "Korvanest \xB7 Filter Duplicates..."},
    };
    for (const Case &c : cases) {
        Setting charset("KORVANEST_CHARSET", c.charset);
        requesters.clear();
        open(nullptr); // without the marker picture
        answers = {{RAWKEY_ESCAPE, 0}};
        click(d->filterButton);
        ASSERT_EQ(requesters.size(), 2u) << c.charset;
        EXPECT_EQ(requesters[0].title, c.error) << c.charset;
        EXPECT_EQ(requesters[0].windowTitle, c.error) << c.charset;
        EXPECT_EQ(requesters[1].title, c.filter) << c.charset;
        EXPECT_EQ(requesters[1].windowTitle, c.filter) << c.charset;
        close();
    }
}

TEST_F(Browser, WithoutTheMarkerPictureOneRequesterTellsAndTheWindowWorks)
{
    ASSERT_EQ(remove(progdir_.file("gfx/upload.png").c_str()), 0);
    ASSERT_TRUE(login());
    open(photos.path().c_str());
    ASSERT_EQ(requesters.size(), 1u);
    EXPECT_EQ(requesters[0].title, "Korvanest \xC2\xB7 Error...");
    EXPECT_EQ(requesters[0].gadgets, "OK");
    EXPECT_EQ(requesters[0].body,
        "Unable to load gfx/upload.png file. Check Your installation. No "
        "upload marker will be visible");
    EXPECT_EQ(d->uploadMarker, nullptr);
    close();
    writePhoto(photos.file("x.jpg"), 64, 48, false);
    open(photos.path().c_str());
    std::vector<Object *> shown = tiles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(photoOf(shown[0])->selected, 1); // marked all the same, without a marker
    EXPECT_EQ(markerOf(shown[0]), nullptr);
}

// Without a size given or kept the window opens at its default size: the photo area shows three
// rows of the directory's tiles, with the directory and before one is chosen, and the whole
// window fits the screen.
TEST_F(Browser, TheWindowOpensWithRowsOfTilesInView)
{
    ASSERT_TRUE(login());
    openWidth = openHeight = 0;
    const std::string withPhotos = folder(40);
    LONG tileWidth = 0, rowStep = 0; // the directory's tiles, shown first
    for (const char *directory : {withPhotos.c_str(), (const char *)nullptr}) {
        SCOPED_TRACE(directory ? "a directory of photos" : "no directory");
        open(directory);
        ASSERT_NE(display(), nullptr);
        if (directory) {
            ASSERT_EQ(tiles().size(), 40u);
            tileWidth = _width(tiles()[0]);
            rowStep = _height(tiles()[0]);
            // A picture of the screen once the third row's thumbnails are in.
            EXPECT_TRUE(runUntil([&] { return xget(tiles()[17], MUIA_Thumbnail_Image) != 0; }));
            EXPECT_TRUE(HeadlessSavePNG(display(), "browser-open.png"));
        } else {
            EXPECT_TRUE(tiles().empty());
        }
        EXPECT_GE(_mheight(d->photoView), 3 * rowStep);
        EXPECT_GE(_mwidth(d->photoView), 3 * tileWidth);
        EXPECT_LE(xget(window, MUIA_Window_Width), 1920u);
        EXPECT_LE(xget(window, MUIA_Window_Height), 1080u);
        close();
    }
}

} // namespace
