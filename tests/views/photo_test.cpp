// The photo tile on the real MUI layer, headless: creation, caption heights and the caption
// lines as drawn (name, size, date; long names cut with dots), the bubble help texts and the
// bubble itself, the three orderings with drawers first, the date ordering over real JPEG files
// with and without Exif, and a screenshot of a few tiles (photos.png beside the test program).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/time.h>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/locale/locale.h"
#include "platform/mui/testing.h"
#include "service/service.h"
#include "tests/imagelib/jpegfixtures.h"
#include "tests/support/tempdir.h"
#include "tests/views/tiles.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

// The test font's line is 8 pixels high, as the caption heights below assume.
class PhotoTile : public PhotoFixture { };

// A tile cannot exist without an entity, so creation fails when the tag is absent. With one, the
// picture box comes from width, height and scale, and the entity and the tile point at each other.
TEST_F(PhotoTile, CreationNeedsAnEntityAndGivesTheThumbnailItsBox)
{
    EXPECT_EQ(NewObject(photoGetClass(), nullptr, MUIA_Photo_Width, 40, TAG_DONE), nullptr);

    // The scale is a percentage of the given box: 60 x 40 at 150 gives 90 x 60. Without width and
    // height the box is 128 x 128.
    struct Case {
        const char *name;
        LONG width, height, scale; // 0: not given
        LONG boxWidth, boxHeight;
    } cases[] = {
        {"defaults", 0, 0, 0, 128, 128},
        {"own box", 60, 40, 0, 60, 40},
        {"scaled", 60, 40, 150, 90, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Entity *entity = photoEntity("a.jpg", "/photos/a.jpg");
        // TAG_IGNORE makes the tag list skip an item, so a 0 in the table leaves the attribute out
        // altogether. Passing the 0 itself would test an explicit zero instead of the default.
        struct TagItem tags[] = {{MUIA_Photo_Entity, (IPTR)entity},
            {c.width ? (Tag)MUIA_Photo_Width : (Tag)TAG_IGNORE, (IPTR)c.width},
            {c.height ? (Tag)MUIA_Photo_Height : (Tag)TAG_IGNORE, (IPTR)c.height},
            {c.scale ? (Tag)MUIA_Photo_Scale : (Tag)TAG_IGNORE, (IPTR)c.scale}, {TAG_DONE, 0}};
        Object *tile = NewObjectA(photoGetClass(), nullptr, tags);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ((LONG)xget(tile, MUIA_Thumbnail_Width), c.boxWidth);
        EXPECT_EQ((LONG)xget(tile, MUIA_Thumbnail_Height), c.boxHeight);
        EXPECT_EQ(entity->object, tile);
        EXPECT_EQ((struct Entity *)xget(tile, MUIA_Photo_Entity), entity);
        EXPECT_STREQ((STRPTR)xget(tile, MUIA_Photo_FileName), "a.jpg");
        EXPECT_STREQ((STRPTR)xget(tile, MUIA_Photo_Location), "/photos/a.jpg");
        struct PhotoData *data = photoData(tile);
        EXPECT_EQ(data->spacing, 10);
        // 7 has the bits of the three caption lines set, so a tile shows name, size and date by
        // default.
        EXPECT_EQ(data->captions, 7);
        EXPECT_EQ(data->ownsEntity, 0);
        // Tiles keep opaque pictures as YUV unless told otherwise.
        EXPECT_EQ(thumbData(tile)->storeYUV, 1);
        // The tile goes first, while the entity it points to still exists.
        MUI_DisposeObject(tile);
        entityFree(entity); // the tile did not own it
    }

    // An owned entity dies with its tile (the sanitizer build sees a leak otherwise).
    Object *owner = newTile(photoEntity("b.jpg"), {{MUIA_Thumbnail_StoreYUV, FALSE}});
    // newTile hands the entity over to the tile, which is why the tests that use it do not free
    // the entity themselves.
    EXPECT_EQ(photoData(owner)->ownsEntity, 1);
    EXPECT_EQ(thumbData(owner)->storeYUV, 0);
    MUI_DisposeObject(owner);
}

// The caption block is 2 pixels plus one 8 pixel line for each flag set: 7 gives 2 + 3 * 8 = 26, 3
// and 6 give 18, a single flag gives 10 and no flag leaves the 2 pixels.
TEST_F(PhotoTile, CaptionHeightCountsTheFlagsAndTheBoxGrowsByIt)
{
    struct Case {
        LONG captions, height;
    } cases[] = {{7, 26}, {0, 2}, {4, 10}, {1, 10}, {3, 18}, {6, 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.captions);
        Object *tile = newTile(photoEntity("a.jpg"),
            {{MUIA_Photo_Width, 80}, {MUIA_Photo_Height, 60},
                {MUIA_Photo_Captions, (IPTR)c.captions}});
        // A tile placed in a MuiApp is not disposed of by the test; tiles that never enter a
        // window are.
        MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE));
        ui.settle();
        EXPECT_EQ(photoData(tile)->lineHeight, 8);
        EXPECT_EQ(photoData(tile)->captionHeight, c.height);
        EXPECT_EQ(thumbData(tile)->bottomSpace, c.height);
        // The inner box is the picture box and the caption block, fixed in size; the inner
        // spacing is half the tile's spacing on each side.
        EXPECT_EQ(_mwidth(tile), 80);
        EXPECT_EQ(_mheight(tile), 60 + c.height);
        struct MUI_MinMax mm = muiAreaData(tile)->mad_MinMax;
        // Minimum, default and maximum are the same, so a group with room to spare cannot stretch
        // the tile and part the captions from the picture.
        EXPECT_EQ(mm.MinHeight, mm.DefHeight);
        EXPECT_EQ(mm.MaxHeight, mm.DefHeight);
        EXPECT_EQ(mm.DefHeight, _height(tile));
        EXPECT_EQ(_mleft(tile) - _left(tile), _right(tile) - _mright(tile));
    }

    // Changed flags take effect at the next layout.
    Object *tile = newTile(photoEntity("a.jpg"), {{MUIA_Photo_Width, 80}, {MUIA_Photo_Height, 60}});
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE);
    MuiApp ui(group);
    ui.settle();
    EXPECT_EQ(_mheight(tile), 60 + 26);
    SetAttrs(tile, MUIA_Photo_Captions, PHOTO_CAPTION_DATE, TAG_DONE);
    // No member is added or removed. The pair of calls is there for its relayout, in which the
    // group asks the tile for its size again: the inner height goes from 60 + 26 = 86 to 60 + 10 =
    // 70.
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    ui.settle();
    EXPECT_EQ(photoData(tile)->captionHeight, 10);
    EXPECT_EQ(_mheight(tile), 60 + 10);
}

// 12 December 2009, 9:05: days since 1978-01-01 and minutes of the day.
const LONG kDecember12th2009 = 11668;

TEST_F(PhotoTile, CaptionLinesShowNameSizeAndDate)
{
    // The size line needs both sides, so 640 x 0 leaves it empty, and an empty line keeps its
    // place so that the date does not move up. A flag that is not set removes its line instead:
    // size and date alone start at the top. The minute counts from midnight: 65 is 1:05 and 545 is
    // 9:05, the hour without a leading zero.
    struct Case {
        const char *name;
        LONG captions;
        LONG width, height, days, minute; // picture information; all 0: none set
        std::vector<std::string> lines;   // as drawn, top down; "" for an empty line
    } cases[] = {
        {"no picture information", 7, 0, 0, 0, 0, {"holiday.jpg", "", ""}},
        {"everything known", 7, 640, 480, kDecember12th2009, 9 * 60 + 5,
            {"holiday.jpg", "640 x 480", "12-Dec-09 9:05"}},
        {"late in the day", 7, 640, 480, kDecember12th2009, 23 * 60 + 59,
            {"holiday.jpg", "640 x 480", "12-Dec-09 23:59"}},
        {"midnight", 7, 640, 480, kDecember12th2009, 0,
            {"holiday.jpg", "640 x 480", "12-Dec-09 0:00"}},
        {"only one side known", 7, 640, 0, kDecember12th2009, 65,
            {"holiday.jpg", "", "12-Dec-09 1:05"}},
        {"date only", PHOTO_CAPTION_DATE, 640, 480, kDecember12th2009, 545, {"12-Dec-09 9:05"}},
        {"size and date", 6, 640, 480, kDecember12th2009, 545, {"640 x 480", "12-Dec-09 9:05"}},
        {"no date yet", 7, 1024, 768, 0, 0, {"holiday.jpg", "1024 x 768", ""}},
        {"name only", PHOTO_CAPTION_NAME, 640, 480, kDecember12th2009, 545, {"holiday.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *tile
            = newTile(photoEntity("holiday.jpg"), {{MUIA_Photo_Captions, (IPTR)c.captions}});
        MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE));
        // The case with no information skips the call, so it checks a tile on which the attribute
        // was never set.
        if (c.width || c.height || c.days) {
            struct PictureInfo info = {};
            info.width = c.width;
            info.height = c.height;
            // The day number is 31 years of 365 days up to 2009, 8 leap days and 345 days into the
            // year: 11315 + 8 + 345 = 11668.
            info.days = c.days;
            info.minute = c.minute;
            SetAttrs(tile, MUIA_Photo_PictureInfo, &info, TAG_DONE);
            EXPECT_EQ(photoData(tile)->pictureWidth, c.width);
            EXPECT_EQ(photoData(tile)->dateMinute, c.minute);
        }
        // Comes after the real information, so a NULL that cleared the stored fields would show as
        // empty lines below.
        SetAttrs(tile, MUIA_Photo_PictureInfo, NULL, TAG_DONE); // ignored
        // The window was built before the information came, so the tile is told to draw its
        // captions again before they are compared.
        DoMethod(tile, MUIM_Thumbnail_Redraw);
        ui.settle();
        for (size_t i = 0; i < c.lines.size(); i++) {
            SCOPED_TRACE(i);
            expectCaptionLine(ui, tile, (LONG)i, c.lines[i]);
        }
    }
}

// The loader sets the picture and its information from its own task while the GUI task draws
// the captions and answers the bubble help.
TEST_F(PhotoTile, PictureInformationSetFromAnotherTaskWhileTheTileRedraws)
{
    Object *tile = newTile(photoEntity("holiday.jpg", "/nowhere/holiday.jpg"),
        {{MUIA_ShortHelp, TRUE}, {MUIA_Thumbnail_ScaleToFit, TRUE}});
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE));
    // One picture serves all 300 rounds and belongs to the test, which frees it after the thread
    // has ended.
    struct Image *picture = solidImage(160, 120, PIXFMT_RGB24, {200, 40, 40});
    std::atomic<bool> done {false};
    std::thread loader([&] {
        for (LONG i = 1; i <= 300; i++) {
            // The structure lives on the thread's stack for one round, so the tile has to take its
            // values over before SetAttrs returns.
            struct PictureInfo info = {};
            info.width = 640 + i;
            info.height = 480;
            info.days = kDecember12th2009;
            info.minute = i % 1440;
            SetAttrs(tile, MUIA_Thumbnail_Image, picture, MUIA_Thumbnail_ScaleToFit, TRUE,
                MUIA_Photo_PictureInfo, &info, TAG_DONE);
        }
        // Set after the last SetAttrs. It is atomic because the GUI side reads it without a lock.
        done = true;
    });
    int redraws = 0;
    // Runs as long as the loader does, so that the two overlap, and for at least 20 rounds, so
    // that a loader that finishes early still leaves some drawing to test.
    while (!done || redraws < 20) {
        DoMethod(tile, MUIM_Thumbnail_Redraw);
        ui.settle();
        STRPTR help = (STRPTR)DoMethod(tile, MUIM_CreateShortHelp, 0, 0);
        EXPECT_NE(help, nullptr);
        // The help text is allocated anew for each call and has to go back to the tile that made
        // it, or the loop would leak one string a round.
        DoMethod(tile, MUIM_DeleteShortHelp, help);
        redraws++;
    }
    // Until the thread has ended the values may still change, so the final lines are checked after
    // one more redraw.
    loader.join();
    DoMethod(tile, MUIM_Thumbnail_Redraw);
    ui.settle();
    // The last round has i = 300: the width is 640 + 300 = 940, and 300 minutes after midnight is
    // 5:00.
    expectCaptionLine(ui, tile, 1, "940 x 480");
    expectCaptionLine(ui, tile, 2, "12-Dec-09 5:00");
    FreeImage(picture);
}

// The drawn name is compared with one cut by a helper to the same width in the same font, so the
// table need not spell out where a name breaks. It states whether a cut is expected, which catches
// a box that has become too wide or too narrow for its case.
TEST_F(PhotoTile, LongNamesAreCutUntilTheyFitAndEndInThreeDots)
{
    struct Case {
        const char *name;
        LONG boxWidth;
        bool cut;
    } cases[] = {
        {"short.jpg", 80, false}, {"a_rather_long_name_from_the_summer_holiday_2009.jpg", 80, true},
        {"Übersicht_über_die_Größen_der_Dateien.jpg", 60, true}, // cut between characters
        {"WWWWWWWW", 4, true}, // so narrow that no dots are left room for
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *tile = newTile(photoEntity(c.name),
            {{MUIA_Photo_Width, (IPTR)c.boxWidth}, {MUIA_Photo_Captions, PHOTO_CAPTION_NAME}});
        MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE));
        ui.settle();
        // A name may reach into the tile's spacing: a box of 80 with the default spacing of 10
        // leaves it 90 pixels.
        LONG maxWidth = _mwidth(tile) + photoData(tile)->spacing;
        std::string expected = cutToWidth(_font(tile), c.name, maxWidth);
        EXPECT_EQ(expected != c.name, c.cut);
        // In the box of 4 pixels the cut text may be too short to hold the dots, so the ending is
        // checked for longer results.
        if (c.cut && expected.size() > 3) {
            EXPECT_EQ(expected.substr(expected.size() - 3), "...");
        }
        expectCaptionLine(ui, tile, 0, expected);
    }
}

TEST_F(PhotoTile, CaptionsStayWithinTheirBuffer)
{
    // Names longer than the whole buffer: the name's line is bounded, and the size and date
    // lines still come below it rather than past the buffer's end.
    struct Case {
        LONG captions;
        std::vector<std::string> after; // the lines below the name
    } cases[] = {
        {7, {"640 x 480", "12-Dec-09 9:05"}},
        {PHOTO_CAPTION_NAME | PHOTO_CAPTION_DATE, {"12-Dec-09 9:05"}},
        {PHOTO_CAPTION_NAME, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.captions);
        // Far longer than any caption line can show, so the name has to be cut while the lines
        // after it are still written in full.
        std::string name(2000, 'n');
        Object *tile
            = newTile(photoEntity(name.c_str()), {{MUIA_Photo_Captions, (IPTR)c.captions}});
        MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE));
        struct PictureInfo info = {};
        info.width = 640;
        info.height = 480;
        info.days = kDecember12th2009;
        info.minute = 545;
        SetAttrs(tile, MUIA_Photo_PictureInfo, &info, TAG_DONE);
        DoMethod(tile, MUIM_Thumbnail_Redraw);
        ui.settle();
        LONG maxWidth = _mwidth(tile) + photoData(tile)->spacing;
        expectCaptionLine(ui, tile, 0, cutToWidth(_font(tile), name, maxWidth));
        for (size_t i = 0; i < c.after.size(); i++)
            expectCaptionLine(ui, tile, (LONG)i + 1, c.after[i]);
    }
}

// Keeps the help strings' ownership in one place: a text is copied out and handed back to its tile
// at once, so the tests compare plain strings.
class PhotoHelp : public PhotoFixture {
protected:
    static std::string helpOf(Object *tile)
    {
        STRPTR help = (STRPTR)DoMethod(tile, MUIM_CreateShortHelp, 0, 0);
        // The copy is made before the tile frees its text. A std::string must not be built from
        // NULL, so a missing help becomes a visible "(none)", which then fails the comparison
        // readably.
        std::string text = help ? help : "(none)";
        DoMethod(tile, MUIM_DeleteShortHelp, help);
        return text;
    }
    // Expected texts take the size's wording from the same formatter the library offers. The
    // returned text may lie in the local buffer, so it becomes a std::string before the function
    // ends.
    static std::string sizeText(UQUAD bytes)
    {
        char buffer[32];
        return FormatFileSize(buffer, sizeof(buffer), bytes);
    }
    TempDir dir_;
};

TEST_F(PhotoHelp, TextsNameTheFileItsSizeTypeAndComment)
{
    // The file is 32 x 24 while the information set below says 640 x 480, so the expected texts
    // show that the help takes its dimensions from the tile and not from the file.
    std::string jpeg = dir_.write("photo.jpg", flatJpeg(32, 24, {200, 30, 30, 0}));
    std::string size = sizeText(readHostFile(jpeg).size());
    // The path is inside the temporary directory but nothing is written there.
    std::string missing = dir_.file("gone.jpg");
    // There are two forms. With the size known the text has width and height and ends in the
    // comment, or in a space and a style reset when there is none. Without it those lines are left
    // out, and so is the comment, even where the entity has one. \33b and \33n switch bold on and
    // off in MUI's text engine. A missing file gives the type Unknown and a size of zero.
    struct Case {
        const char *name;
        std::string location;
        const char *comment;
        bool sizeKnown;
        std::string expected;
    } cases[] = {
        {"size known, comment", jpeg, "At the lake", true,
            "\33bFilename: \33n" + jpeg + "\n\33bWidth: \33n640\n\33bHeight: \33n480\n"
                + "\33bType: \33nJPEG\n\33bSize: \33n" + size + "\n\33bComment \33nAt the lake"},
        {"size known, no comment", jpeg, nullptr, true,
            "\33bFilename: \33n" + jpeg + "\n\33bWidth: \33n640\n\33bHeight: \33n480\n"
                + "\33bType: \33nJPEG\n\33bSize: \33n" + size + " \33n"},
        {"size not known yet", jpeg, "At the lake", false,
            "\33bFilename: \33n" + jpeg + "\n\33bType: \33nJPEG\n\33bSize: \33n" + size},
        {"missing file, size known", missing, nullptr, true,
            "\33bFilename: \33n" + missing + "\n\33bWidth: \33n640\n\33bHeight: \33n480\n"
                + "\33bType: \33nUnknown\n\33bSize: \33n" + sizeText(0) + " \33n"},
        {"missing file", missing, nullptr, false,
            "\33bFilename: \33n" + missing + "\n\33bType: \33nUnknown\n\33bSize: \33n"
                + sizeText(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Entity *entity = photoEntity("photo.jpg", c.location.c_str());
        if (c.comment)
            entitySetAttr(entity, ENTITY_ATTR_COMMENT, c.comment);
        Object *tile = newTile(entity, {{MUIA_ShortHelp, TRUE}});
        // Without this call the tile has no dimensions, which selects the shorter form of the
        // text.
        if (c.sizeKnown) {
            struct PictureInfo info = {};
            info.width = 640;
            info.height = 480;
            SetAttrs(tile, MUIA_Photo_PictureInfo, &info, TAG_DONE);
        }
        EXPECT_EQ(helpOf(tile), c.expected);
        MUI_DisposeObject(tile);
    }
    // Pins the wording used for the missing file, since the expected texts above come from the
    // formatter itself.
    EXPECT_EQ(sizeText(0), "0 bytes");
}

TEST_F(PhotoHelp, OwnTextIsCopiedAndLongTextsAreBounded)
{
    // The object's own help string, as a copy the tile may free.
    const char *own = "My own help";
    Object *tile = newTile(photoEntity("a.jpg", "/nowhere/a.jpg"), {{MUIA_ShortHelp, (IPTR)own}});
    STRPTR help = (STRPTR)DoMethod(tile, MUIM_CreateShortHelp, 0, 0);
    ASSERT_NE(help, nullptr);
    // MUIM_DeleteShortHelp frees what it is given, so handing out the caller's own string would
    // end in freeing a literal.
    EXPECT_NE(help, own);
    EXPECT_STREQ(help, own);
    DoMethod(tile, MUIM_DeleteShortHelp, help);
    EXPECT_EQ(DoMethod(tile, MUIM_DeleteShortHelp, NULL), 0u); // nothing to free
    MUI_DisposeObject(tile);

    // A path longer than the help's 512 bytes gives 511 characters, in both forms.
    std::string path = "/" + std::string(1500, 'p');
    for (bool sizeKnown : {false, true}) {
        SCOPED_TRACE(sizeKnown);
        Object *longer = newTile(photoEntity("p.jpg", path.c_str()), {{MUIA_ShortHelp, TRUE}});
        struct PictureInfo info = {};
        // Dimensions of 0 count as not known, so the two rounds go through the two forms of the
        // text, and the path of 1501 characters overflows either one.
        info.width = info.height = sizeKnown ? 10 : 0;
        SetAttrs(longer, MUIA_Photo_PictureInfo, &info, TAG_DONE);
        std::string text = helpOf(longer);
        EXPECT_EQ(text.size(), 511u);
        // The start must survive the cut: two escapes of 2 characters, the 10 of "Filename: " and
        // the path's first slash make 15.
        EXPECT_EQ(text.substr(0, 15), "\33bFilename: \33n/");
        MUI_DisposeObject(longer);
    }
}

TEST_F(PhotoHelp, TheBubbleShowsTheTextThroughTheTextEngine)
{
    // Without a delay the bubble opens while the injected move is being handled, and the test need
    // not wait for a timer.
    muiSetBubbleDelay(0);
    std::string jpeg = dir_.write("photo.jpg", flatJpeg(32, 24, {200, 30, 30, 0}));
    Object *tile = newTile(photoEntity("photo.jpg", jpeg.c_str()), {{MUIA_ShortHelp, TRUE}});
    // Has two uses: a place without help for the pointer to move to, and a text object in the
    // normal font with which the bubble's text is measured.
    Object *other = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "x", MUIA_Font, MUIV_Font_Normal);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, tile, MUIA_Group_Child, other));
    ui.settle();
    // The position is 10 pixels inside the tile's inner box. The move is just queued here; run
    // lets the application react to it.
    HeadlessInjectMove(ui.display(), _mleft(tile) + 10, _mtop(tile) + 10, 0);
    ui.run();
    struct DisplayWindow *bubble = HeadlessFindWindow("Bubble help");
    ASSERT_NE(bubble, nullptr);
    // The escapes are styles, not characters: the bubble is as large as the engine measures the
    // text in the normal font, three lines high.
    std::string text = helpOf(tile);
    // MUIM_TextDim packs both sizes into one value, the height in the upper 16 bits and the width
    // in the lower 16. The bubble is 8 pixels larger in each direction.
    ULONG dim = (ULONG)DoMethod(other, MUIM_TextDim, (IPTR)text.c_str(), -1, 0, 0);
    struct TextFont *normal = _font(other);
    LONG left, top, width, height;
    HeadlessWindowBox(bubble, &left, &top, &width, &height);
    EXPECT_EQ(height, (LONG)(dim >> 16) + 8);
    // No picture information was set, so the text has three lines: file name, type and size. Were
    // the escapes taken for characters, the width would come out larger than measured.
    EXPECT_EQ(height, 3 * normal->tf_YSize + 8);
    EXPECT_EQ(width, (LONG)(dim & 0xFFFF) + 8);
    // Leaving the tile must close the bubble, so the window can no longer be found by its title.
    HeadlessInjectMove(ui.display(), _mleft(other) + 2, _mtop(other) + 2, 0);
    ui.run();
    EXPECT_EQ(HeadlessFindWindow("Bubble help"), nullptr);
    // The delay applies to the program and not to this window, so it is given a normal value again
    // for the tests that follow.
    muiSetBubbleDelay(750);
}

class PhotoOrder : public PhotoFixture { };

// Runs each pair through the three comparisons. Drawers ignore the mode, and a mixed pair is
// decided by the drawer flag alone. For b.jpg and a.jpg the two dates disagree on purpose: 300
// against 200 by Exif, 100 against 200 by file. img10.jpg comes before img9.jpg because names
// compare character by character. For the far dates a plain 32 bit subtraction would wrap:
// -2000000000 - 2000000000 becomes 294967296, a positive number.
TEST_F(PhotoOrder, DrawersFirstThenEachModesKey)
{
    struct Side {
        const char *name;
        bool drawer;
        LONG fileDate, exifDate;
    };
    // The values are chosen so that negating one gives the answer for the swapped pair. The enum
    // is unscoped because that negation relies on its conversion to int.
    enum Sign { BEFORE = -1, EQUAL = 0, AFTER = 1 };
    struct Case {
        Side a, b;
        Sign name, date, fileDate;
    } cases[] = {
        // Two drawers: by name, ASCII case ignored, whatever the mode.
        {{"alpha", true, 5, 5}, {"Beta", true, 1, 1}, BEFORE, BEFORE, BEFORE},
        {{"Zeta", true, 1, 1}, {"alpha", true, 5, 5}, AFTER, AFTER, AFTER},
        {{"Same", true, 1, 2}, {"sAME", true, 3, 4}, EQUAL, EQUAL, EQUAL},
        // A drawer before any photo.
        {{"zzz", true, 9, 9}, {"aaa.jpg", false, 1, 1}, BEFORE, BEFORE, BEFORE},
        {{"aaa.jpg", false, 1, 1}, {"zzz", true, 9, 9}, AFTER, AFTER, AFTER},
        // Photos: the mode's own key.
        {{"b.jpg", false, 100, 300}, {"a.jpg", false, 200, 200}, AFTER, AFTER, BEFORE},
        {{"A.jpg", false, 100, 300}, {"a.jpg", false, 100, 300}, EQUAL, EQUAL, EQUAL},
        {{"img10.jpg", false, 1, 1}, {"img9.jpg", false, 1, 1}, BEFORE, EQUAL, EQUAL},
        // Dates before 1970 are negative; far apart, the difference still has its sign.
        {{"old.jpg", false, -2000000000, -2000000000}, {"new.jpg", false, 2000000000, 2000000000},
            AFTER, BEFORE, BEFORE},
    };
    // The comparisons promise a sign and no particular size, so their results are reduced to one
    // of three values first.
    auto sign = [](LONG v) { return v < 0 ? BEFORE : v > 0 ? AFTER : EQUAL; };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a.name) + " / " + c.b.name);
        Object *tiles[2];
        const Side *sides[2] = {&c.a, &c.b};
        for (int i = 0; i < 2; i++) {
            struct Entity *entity = photoEntity(sides[i]->name, "/nowhere");
            if (sides[i]->drawer)
                entity->flags |= ENTITY_DRAWER;
            // The location does not exist, so the dates are put in by hand and the comparison has
            // to use them as they are.
            entity->fileDate = sides[i]->fileDate; // read already
            entity->exifDate = sides[i]->exifDate;
            tiles[i] = newTile(entity);
        }
        EXPECT_EQ(sign(photoCompareName(tiles[0], tiles[1])), c.name);
        EXPECT_EQ(sign(photoCompareDate(tiles[0], tiles[1])), c.date);
        EXPECT_EQ(sign(photoCompareFileDate(tiles[0], tiles[1])), c.fileDate);
        // The other way round, the other answer.
        EXPECT_EQ(sign(photoCompareName(tiles[1], tiles[0])), -c.name);
        EXPECT_EQ(sign(photoCompareFileDate(tiles[1], tiles[0])), -c.fileDate);
        MUI_DisposeObject(tiles[0]);
        MUI_DisposeObject(tiles[1]);
    }
}

// The keys of a name sort answer exactly what the locale's comparison of the two names does,
// value and all, also where names share their first eight bytes, end inside them or differ
// only in case.
TEST_F(PhotoOrder, NameKeysCompareAsTheLocaleDoes)
{
    // The 21 names are paired in both orders and with themselves. The characters [, _ and ` lie
    // between Z and a in ASCII, so their place against a letter depends on whether case is folded
    // up or down. The two names that start with a byte above 0x7F show whether such bytes are
    // ordered and folded as the locale does it.
    const char *names[] = {"", "a", "A", "ab", "abc", "abcdefgh", "ABCDEFGH", "abcdefghi",
        "abcdefgh.jpg", "ABCDEFGH.JPG", "abcdefgz", "IMG_01234.jpg", "IMG_01235.jpg", "img_0123",
        "IMG_0123_", "\xe4pfel", "\xc4pfel", "zebra", "[x]", "_x", "`x"};
    struct Locale *locale = OpenLocale(nullptr);
    struct Entity *entities[2] = {photoEntity("x", "/nowhere"), photoEntity("y", "/nowhere")};
    for (const char *a : names) {
        for (const char *b : names) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            struct PhotoNameKey ka, kb;
            // The key is made from the name passed in, not from the entity's own, so two entities
            // serve for the whole table.
            photoNameKey(entities[0], a, &ka);
            photoNameKey(entities[1], b, &kb);
            // Compares the values themselves and not just their signs; -1 makes the locale compare
            // the whole strings.
            EXPECT_EQ(photoCompareNameKeys(&ka, &kb), StrnCmp(locale, a, b, -1, SC_ASCII));
        }
    }
    CloseLocale(locale);
    entityFree(entities[0]);
    entityFree(entities[1]);
}

// Sets a host file's modification time.
void setFileTime(const std::string &path, time_t when)
{
    // utimes takes the access time first and the modification time second. Both are set to the
    // same moment.
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Builds a small JPEG whose Exif block holds a date, or holds none when date is NULL. The second
// kind differs from a file without Exif: the directory is there and can be read, but the date is
// missing from it.
std::string jpegWithExifDate(const char *date)
{
    TiffBuilder tiff(true);
    int ifd0 = tiff.directory();
    int exif = tiff.directory();
    tiff.ascii(ifd0, 0x010F, "Maker"); // Make
    if (date)
        tiff.ascii(exif, 0x9003, date); // DateTimeOriginal
    // The date sits in a directory of its own, which a reader finds through this pointer in the
    // first one.
    tiff.pointer(ifd0, 0x8769, exif);
    return withSegments(flatJpeg(16, 16, {90, 120, 200, 0}), exifSegment(tiff.build()));
}

// The entities start without dates, so the comparisons have to read them from the files. By Exif
// the order is d (0), b (2009), c (2010, file date), a (2011) and e (file date). The file times
// are chosen to give a different order, so a sort that used the wrong key would show.
TEST_F(PhotoOrder, ByExifDateWithTheFileDateForPhotosWithoutExif)
{
    TempDir dir;
    struct File {
        const char *name;
        const char *exif; // NULL: a JPEG without Exif; "-": Exif without a date
        time_t fileTime;
    } files[] = {
        {"a.jpg", "2011:05:01 10:00:00", 1000000000},
        {"b.jpg", "2009:01:01 00:00:00", 1400000000},
        {"c.jpg", nullptr, 1275350400}, // 2010-06-01, between the two
        {"d.jpg", "-", 1500000000},     // no date at all: keeps 0 and goes first
        {"e.jpg", nullptr, 1600000000},
    };
    std::vector<Object *> tiles;
    for (const File &f : files) {
        // The null test has to come first, since strcmp cannot take a null pointer.
        std::string bytes = !f.exif    ? flatJpeg(16, 16, {10, 10, 10, 0})
            : strcmp(f.exif, "-") == 0 ? jpegWithExifDate(nullptr)
                                       : jpegWithExifDate(f.exif);
        std::string path = dir.write(f.name, bytes);
        // Follows the write, which would otherwise set the time to now, and comes before any
        // comparison reads it.
        setFileTime(path, f.fileTime);
        tiles.push_back(newTile(photoEntity(f.name, path.c_str())));
    }
    std::vector<Object *> sorted = tiles;
    // A negative result means a goes before b. Testing for < 0 gives the strict order
    // std::stable_sort needs, in which equal tiles are not before each other.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](Object *a, Object *b) { return photoCompareDate(a, b) < 0; });
    std::vector<std::string> names;
    for (Object *tile : sorted)
        names.push_back((STRPTR)xget(tile, MUIA_Photo_FileName));
    EXPECT_EQ(names, (std::vector<std::string> {"d.jpg", "b.jpg", "c.jpg", "a.jpg", "e.jpg"}));

    // Each entity keeps what was read: the parsed Exif time, or its file date.
    auto entity = [&](int i) { return (struct Entity *)xget(tiles[i], MUIA_Photo_Entity); };
    EXPECT_EQ(entity(0)->exifDate, serviceParseExifTime("2011:05:01 10:00:00"));
    EXPECT_EQ(entity(1)->exifDate, serviceParseExifTime("2009:01:01 00:00:00"));
    EXPECT_EQ(entity(2)->exifDate, 1275350400);
    // Exif without a date does not fall back to the file's time of 1500000000, unlike the two
    // files that have no Exif at all.
    EXPECT_EQ(entity(3)->exifDate, 0);
    EXPECT_EQ(entity(4)->exifDate, 1600000000);

    // The file dates order the same files by their modification time.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](Object *a, Object *b) { return photoCompareFileDate(a, b) < 0; });
    names.clear();
    for (Object *tile : sorted)
        names.push_back((STRPTR)xget(tile, MUIA_Photo_FileName));
    EXPECT_EQ(names, (std::vector<std::string> {"a.jpg", "c.jpg", "b.jpg", "d.jpg", "e.jpg"}));
    for (Object *tile : tiles)
        MUI_DisposeObject(tile);
}

// Pictures has the date 99, later than any photo, and yet stands second in both date modes.
// archive comes before it although a capital P is below a small a in ASCII, as the case is
// ignored.
TEST_F(PhotoOrder, SortingPutsDrawersFirstInEveryMode)
{
    struct Item {
        const char *name;
        bool drawer;
        LONG date;
    } items[] = {{"c.jpg", false, 30}, {"Pictures", true, 99}, {"a.jpg", false, 20},
        {"b.jpg", false, 10}, {"archive", true, 1}};
    // The three comparisons share this signature, so a mode can hold any of them.
    typedef LONG (*Compare)(Object *, Object *);
    struct Mode {
        const char *name;
        Compare compare;
        std::vector<std::string> order;
    } modes[] = {
        {"name", photoCompareName, {"archive", "Pictures", "a.jpg", "b.jpg", "c.jpg"}},
        {"date", photoCompareDate, {"archive", "Pictures", "b.jpg", "a.jpg", "c.jpg"}},
        {"file date", photoCompareFileDate, {"archive", "Pictures", "b.jpg", "a.jpg", "c.jpg"}},
    };
    std::vector<Object *> tiles;
    for (const Item &item : items) {
        struct Entity *entity = photoEntity(item.name, "/nowhere");
        if (item.drawer)
            entity->flags |= ENTITY_DRAWER;
        // Both dates are the same here, so the two date modes must give the same order.
        entity->fileDate = entity->exifDate = item.date;
        tiles.push_back(newTile(entity));
    }
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        // Starts again from the unsorted tiles: a stable sort keeps the earlier order of equal
        // items, and a list sorted by the previous mode could hide a mistake.
        std::vector<Object *> sorted = tiles;
        Compare compare = mode.compare;
        std::stable_sort(sorted.begin(), sorted.end(),
            [compare](Object *a, Object *b) { return compare(a, b) < 0; });
        std::vector<std::string> names;
        for (Object *tile : sorted)
            names.push_back((STRPTR)xget(tile, MUIA_Photo_FileName));
        EXPECT_EQ(names, mode.order);
    }
    for (Object *tile : tiles)
        MUI_DisposeObject(tile);
}

// Draws four tiles with different states into one window, saves it as an image and checks that
// neighbours do not overlap.
TEST_F(PhotoTile, ScreenshotOfTilesWithCaptionsAndASelection)
{
    // The tiles as a user sees them, in the real tiny font.
    muiSetClassFont(MUIV_Font_Tiny, nullptr);
    // A width of 0 stands for a drawer, which gets neither a picture nor picture information.
    struct Shown {
        const char *name;
        Rgb colour;
        LONG width, height; // the picture
        bool selected, marked;
    } shown[] = {
        {"sunset_over_the_lake_at_the_end_of_the_summer.jpg", {220, 120, 40}, 400, 300, false,
            false},
        {"portrait.jpg", {40, 110, 200}, 300, 400, true, false},
        {"meadow.jpg", {60, 170, 70}, 640, 480, false, true},
        {"Pictures", {0, 0, 0}, 0, 0, false, false},
    };
    struct Image *marker = solidImage(16, 16, PIXFMT_ARGB32, {250, 250, 250});
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, TAG_DONE);
    std::vector<Object *> tiles;
    for (const Shown &s : shown) {
        struct Entity *entity = photoEntity(s.name);
        if (!s.width)
            entity->flags |= ENTITY_DRAWER;
        Object *tile = newTile(entity,
            {{MUIA_Photo_Width, 96}, {MUIA_Photo_Height, 72}, {MUIA_Selected, s.selected},
                {MUIA_Thumbnail_Marker, s.marked ? (IPTR)marker : 0}});
        DoMethod(group, OM_ADDMEMBER, tile);
        tiles.push_back(tile);
    }
    MuiApp ui(group, true, "Korvanest photos");
    for (size_t i = 0; i < tiles.size(); i++) {
        if (!shown[i].width)
            continue;
        struct Image *picture
            = solidImage(shown[i].width, shown[i].height, PIXFMT_RGB24, shown[i].colour);
        SetAttrs(
            tiles[i], MUIA_Thumbnail_ScaleToFit, TRUE, MUIA_Thumbnail_Image, picture, TAG_DONE);
        // Freed as soon as it is set, before the redraw, so the tile must not depend on the
        // caller's reference to the picture.
        FreeImage(picture);
        struct PictureInfo info = {};
        info.width = shown[i].width;
        info.height = shown[i].height;
        // Gives the tiles different days, from 12-Dec-09 for the first to 14-Dec-09 for the third,
        // at 9:05.
        info.days = kDecember12th2009 + (LONG)i;
        info.minute = 9 * 60 + 5;
        SetAttrs(tiles[i], MUIA_Photo_PictureInfo, &info, TAG_DONE);
        DoMethod(tiles[i], MUIM_Thumbnail_Redraw);
    }
    ui.settle();
    // The relative name puts the image in the directory the test program is run from.
    ASSERT_TRUE(HeadlessSavePNG(ui.display(), "photos.png"));
    // The captions stay inside their tiles: nothing of the long name is drawn on the frame or
    // the next tile.
    for (size_t i = 0; i + 1 < tiles.size(); i++)
        EXPECT_LT(_right(tiles[i]), _left(tiles[i + 1]));
    FreeImage(marker);
    // The class font outlives this test, and the caption heights checked elsewhere need the test
    // font's 8 pixel line.
    muiSetClassFont(MUIV_Font_Tiny, testFont());
}

} // namespace
