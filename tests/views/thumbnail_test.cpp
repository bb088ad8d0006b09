// The thumbnail gadget on the real MUI layer, headless: box sizes, the picture fitted and centred
// with background margins, the stored forms (RGB24, alpha, YUV), selection brightening in strips
// of the shared row buffer, the marker's corner, replacing pictures, and pictures set from
// another task while the window redraws.
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "tests/platform/mui/muitest.h"
#include "views/thumbnail.h"

namespace {

struct Rgb {
    int r, g, b;
};

// A width x height image of one colour (alpha 255 where the format has one).
struct Image *solid(LONG width, LONG height, ULONG format, Rgb c)
{
    // A failed allocation comes back to the caller as NULL, since both filling branches test the
    // image first.
    struct Image *image = NewImage(width, height, format, 0);
    if (image && format == PIXFMT_RGBA32) {
        // SetPixel does not write this format.
        for (LONG i = 0; i < width * height; i++) {
            // The image is walked as one run of 4-byte pixels with no gap between rows, so pixel i
            // starts at byte i * 4. The bytes go in as red, green, blue, alpha.
            UBYTE *p = image->data + i * 4;
            p[0] = (UBYTE)c.r, p[1] = (UBYTE)c.g, p[2] = (UBYTE)c.b, p[3] = 255;
        }
    } else if (image) {
        FillImage(image, c.r, c.g, c.b, 255);
    }
    return image;
}

// Drops the top byte, so that comparisons look at the colour alone: 0xFF0000C8 becomes 0x0000C8.
ULONG rgbOf(ULONG pixel)
{
    return pixel & 0xFFFFFF;
}

// Builds the value that rgbOf gives for this colour: {200, 10, 10} becomes 0xC80A0A. The channels
// must lie within 0 to 255, or one would spill into the next.
ULONG packed(Rgb c)
{
    return ((ULONG)c.r << 16) | ((ULONG)c.g << 8) | (ULONG)c.b;
}

// The class is made once for the suite and each test builds its own objects from it. Tests that
// need pixels put their object into a Pair, while the others read attributes or instance data
// directly.
class Thumbnail : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitImageLibrary(0, nullptr);
        ASSERT_TRUE(thumbCreateClass());
    }

    // Without tags the object has an 80 x 60 picture box, which the pixel positions in the tests
    // count on.
    static Object *newThumb(struct TagItem *tags = nullptr)
    {
        return (Object *)NewObjectA(thumbGetClass(), nullptr, tags);
    }

    // A window of an empty thumbnail (the background to compare with) beside the one tested.
    struct Pair {
        // The objects become children of the group given to ui, and a test that hands its object
        // to a Pair does not dispose of it itself. The constructor settles the window so that
        // pixels can be read at once.
        explicit Pair(Object *tested)
            : empty(newThumb())
            , thumb(tested)
            , ui(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, empty,
                  MUIA_Group_Child, tested, TAG_DONE))
        {
            ui.settle();
        }
        // Sampled two pixels inside the empty thumbnail's inner box. That object is never
        // selected, so this is the unselected background; the selection test compares with the
        // tested object's own corner instead.
        ULONG background() const { return rgbOf(ui.pixel(_mleft(empty) + 2, _mtop(empty) + 2)); }
        // The pixel at (dx, dy) of the tested object's inner box.
        ULONG at(LONG dx, LONG dy) const
        {
            // Offsets count from the inner box, so neither the frame nor the place in the group
            // matters. For the default box they run from 0 to 79 and from 0 to 59.
            return rgbOf(ui.pixel(_mleft(thumb) + dx, _mtop(thumb) + dy));
        }
        // Call this after changing an object and before reading its pixels.
        void redraw()
        {
            DoMethod(thumb, MUIM_Thumbnail_Redraw);
            ui.settle();
        }
        // Must stay declared before ui: members are initialised in order of declaration, and the
        // group built for ui takes empty as a child.
        Object *empty;
        Object *thumb;
        MuiApp ui;
    };
};

TEST_F(Thumbnail, ScaleSetsTheBoxAndTheFixedSize)
{
    // The scale is a percentage of 80 x 60, so 150 gives 120 x 90. A negative scale is not
    // clamped: -50 gives -40 x -30.
    struct Case {
        LONG scale, width, height;
    } cases[] = {{150, 120, 90}, {50, 40, 30}, {100, 80, 60}, {-50, -40, -30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        Object *thumb
            = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Scale, c.scale, TAG_DONE);
        ASSERT_NE(thumb, nullptr);
        // xget returns an unsigned value, and the cast to LONG brings the sign back for the
        // negative case.
        EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Width), c.width);
        EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Height), c.height);
        MUI_DisposeObject(thumb);
    }

    // The scale works on the default size known where it stands in the list.
    Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Width, 100,
        MUIA_Thumbnail_Scale, 150, MUIA_Thumbnail_Height, 10, TAG_DONE);
    // The scale meets a width of 100 already set and makes it 150. The height becomes 90 from the
    // default 60, and the later tag then replaces it with 10.
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Width), 150);
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Height), 10);
    // A set of the scale ends the call: the later tag is not looked at.
    SetAttrs(thumb, MUIA_Thumbnail_Scale, 50, MUIA_Thumbnail_Top, 77, TAG_DONE);
    // The scale starts from the default size, here 100 x 10, and not from the current width: 50
    // percent of 150 would be 75.
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Width), 50);
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Height), 5);
    // Top keeps its old value because its tag came after the scale. Sent in a call of its own
    // below, the same tag takes effect.
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Top), 0);
    SetAttrs(thumb, MUIA_Thumbnail_Top, 77, TAG_DONE);
    EXPECT_EQ((LONG)xget(thumb, MUIA_Thumbnail_Top), 77);
    MUI_DisposeObject(thumb);

    // Minimum, default and maximum sizes are the box itself.
    Object *scaled = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Scale, 150, TAG_DONE);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, scaled, TAG_DONE);
    MuiApp ui(group, 300, 300);
    ui.settle();
    EXPECT_EQ(_mwidth(scaled), 120);
    EXPECT_EQ(_mheight(scaled), 90);
    // These limits belong to the whole object, while _mwidth and _mheight measure its inner box.
    // Both give 120 x 90, so no frame or inner spacing adds to the size, and equal limits leave
    // the layout nothing to stretch.
    struct MUI_MinMax mm = muiAreaData(scaled)->mad_MinMax;
    EXPECT_EQ(mm.MinWidth, 120);
    EXPECT_EQ(mm.DefWidth, 120);
    EXPECT_EQ(mm.MaxWidth, 120);
    EXPECT_EQ(mm.MinHeight, 90);
    EXPECT_EQ(mm.DefHeight, 90);
    EXPECT_EQ(mm.MaxHeight, 90);
}

TEST_F(Thumbnail, FittedPictureIsCentredWithBackgroundMargins)
{
    const Rgb red = {200, 10, 10};
    // The smaller ratio decides the fitted size. 400 x 300 fills the box, while 300 x 400 is
    // limited by its height: 300 * 60 / 400 is 45 columns. The 35 left over split into 17 on the
    // left and 18 on the right.
    struct Case {
        LONG width, height;
        LONG left, drawnWidth; // where the picture lies across the 80 x 60 box
    } cases[] = {{400, 300, 0, 80}, {300, 400, 17, 45}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Object *thumb
            = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_ScaleToFit, TRUE, TAG_DONE);
        struct Image *image = solid(c.width, c.height, PIXFMT_RGB24, red);
        SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
        // Freed before the window exists, so what is drawn later must come from the object's own
        // copy.
        FreeImage(image);
        Pair pair(thumb);
        ULONG bg = pair.background();
        // If the background had the picture's colour, the margin checks below would prove nothing.
        ASSERT_NE(bg, packed(red));
        // Every column is checked on the top, middle and bottom rows, as the picture takes the
        // full height in both cases.
        for (LONG x = 0; x < 80; x++) {
            bool inside = x >= c.left && x < c.left + c.drawnWidth;
            for (LONG y : {0L, 30L, 59L})
                ASSERT_EQ(pair.at(x, y), inside ? packed(red) : bg) << x << "," << y;
        }
        const struct ThumbnailData *data
            = (const struct ThumbnailData *)INST_DATA(thumbGetClass(), thumb);
        // Read after the window has been drawn, because the fitted copy is made by drawing and not
        // by setting the picture.
        ASSERT_NE(data->scaledPicture, nullptr);
        EXPECT_EQ(data->scaledPicture->width, c.drawnWidth);
        EXPECT_EQ(data->scaledPicture->height, 60);
    }
}

TEST_F(Thumbnail, WithoutScaleToFitTheLargePictureIsCutAtTheBox)
{
    // Left half blue, right half green: the top-left corner of the picture is what shows.
    struct Image *image = NewImage(200, 100, PIXFMT_RGB24, 1);
    // Columns 0 to 39 are blue and the other 160 are green, which puts the edge in the middle of
    // the 80-pixel box. Fitted to the box, the edge would fall at column 16; cut from the centre,
    // only green would show.
    for (LONG y = 0; y < 100; y++)
        for (LONG x = 0; x < 200; x++)
            SetPixel(image, x, y, 255, 0, x < 40 ? 0 : 200, x < 40 ? 200 : 0);
    Object *thumb = newThumb();
    SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
    FreeImage(image);
    Pair pair(thumb);
    // Channel value 200 is 0xC8. Columns 39 and 40 lie on either side of the edge, so a shift of
    // one pixel would show.
    EXPECT_EQ(pair.at(0, 0), 0x0000C8u);
    EXPECT_EQ(pair.at(39, 59), 0x0000C8u);
    EXPECT_EQ(pair.at(40, 0), 0x00C800u);
    EXPECT_EQ(pair.at(79, 59), 0x00C800u);
    const struct ThumbnailData *data
        = (const struct ThumbnailData *)INST_DATA(thumbGetClass(), thumb);
    // Without fitting, drawing uses the stored picture directly and no scaled copy is made.
    EXPECT_EQ(data->scaledPicture, nullptr);
}

TEST_F(Thumbnail, StoredForms)
{
    const Rgb colour = {100, 150, 50};
    // StoreYUV takes effect for the RGB24 source alone: both ARGB32 cases ask for it and still
    // expect isYUV 0. An opaque picture loses its alpha, while a single transparent pixel is
    // enough to keep it.
    struct Case {
        const char *name;
        ULONG format;
        BOOL storeYUV;
        bool oneTransparent;
        UBYTE hasAlpha, isYUV;
    } cases[] = {
        {"RGB24 as it is", PIXFMT_RGB24, FALSE, false, 0, 0},
        {"RGB24 as YUV", PIXFMT_RGB24, TRUE, false, 0, 1},
        {"opaque ARGB32 as RGB24", PIXFMT_ARGB32, TRUE, false, 0, 0},
        {"opaque RGBA32 as RGB24", PIXFMT_RGBA32, FALSE, false, 0, 0},
        {"ARGB32 with a transparent pixel", PIXFMT_ARGB32, TRUE, true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Image *image = solid(40, 30, c.format, colour);
        // The pixel keeps its red, green and blue, so alpha is the one thing that sets it apart.
        if (c.oneTransparent)
            SetPixel(image, 0, 0, 0, colour.r, colour.g, colour.b);
        Object *thumb
            = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_StoreYUV, c.storeYUV, TAG_DONE);
        SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
        FreeImage(image);
        // The attribute is set with an Image but read back as the object's own ThumbPicture
        // record, hence the cast. The record belongs to the object and is not freed here.
        const struct ThumbPicture *stored
            = (const struct ThumbPicture *)xget(thumb, MUIA_Thumbnail_Image);
        ASSERT_NE(stored, nullptr);
        ASSERT_NE(stored->data, nullptr);
        EXPECT_EQ(stored->width, 40);
        EXPECT_EQ(stored->height, 30);
        EXPECT_EQ(stored->hasAlpha, c.hasAlpha);
        EXPECT_EQ(stored->isYUV, c.isYUV);

        Pair pair(thumb);
        ULONG bg = pair.background();
        // The 40 x 30 picture sits at (20, 15) of the box, background around it.
        EXPECT_EQ(pair.at(19, 30), bg);
        // The picture covers columns 20 to 59 and rows 15 to 44. The four probes lie one pixel
        // beyond its left, right, upper and lower edge.
        EXPECT_EQ(pair.at(60, 30), bg);
        EXPECT_EQ(pair.at(40, 14), bg);
        EXPECT_EQ(pair.at(40, 45), bg);
        ULONG middle = pair.at(40, 30);
        if (c.isYUV) {
            // The YUV round trip may move each channel a little.
            EXPECT_NEAR((int)(middle >> 16), colour.r, 3);
            EXPECT_NEAR((int)((middle >> 8) & 0xFF), colour.g, 3);
            EXPECT_NEAR((int)(middle & 0xFF), colour.b, 3);
        } else {
            // Forms other than YUV must give the colour back exactly.
            EXPECT_EQ(middle, packed(colour));
        }
        // The transparent pixel shows the background it is drawn over.
        if (c.oneTransparent) {
            EXPECT_EQ(pair.at(20, 15), bg);
        }
    }
}

TEST_F(Thumbnail, SelectedPictureIsBrightenedInEveryStoredForm)
{
    // One row of the three values that matter; seven rows make a strip of five and one of two.
    const int values[] = {0, 172, 173, 100};
    // The results fit value * 5 / 4 + 40, cut off at 255: 100 gives 165, 172 gives exactly 255,
    // and 173 is the first that needs the cut. Multiplying by 0x010101 copies the grey into all
    // three channels, so 40 becomes 0x282828.
    const ULONG expected[] = {40, 255, 255, 165};
    struct Case {
        const char *name;
        ULONG format;
        BOOL storeYUV;
    } cases[] = {{"RGB24", PIXFMT_RGB24, FALSE}, {"alpha", PIXFMT_ARGB32, FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Image *image = NewImage(4, 7, c.format, 1);
        // The half-transparent pixel at (3, 6) keeps the ARGB32 picture from being stored as
        // opaque RGB24, so the alpha path is really taken. The check below stops before column 3,
        // where this pixel mixes with the background.
        for (LONG y = 0; y < 7; y++)
            for (LONG x = 0; x < 4; x++)
                SetPixel(
                    image, x, y, x == 3 && y == 6 ? 128 : 255, values[x], values[x], values[x]);
        Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Selected, TRUE, TAG_DONE);
        SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
        FreeImage(image);
        Pair pair(thumb);
        // The 4 x 7 picture sits at (38, 26).
        for (LONG y = 0; y < 7; y++)
            for (LONG x = 0; x < 3; x++)
                ASSERT_EQ(pair.at(38 + x, 26 + y), expected[x] * 0x010101u) << x << "," << y;
        // The margins show the selected object's own background.
        EXPECT_EQ(pair.at(37, 26), pair.at(0, 0));
        // Row 33 is the first below the picture, as 26 + 7 is 33. Selection changes the background
        // too, so the comparison is with this object's corner and not with the empty thumbnail.
        EXPECT_EQ(pair.at(38, 33), pair.at(0, 0));
    }

    // A YUV picture is decoded row by row, then brightened: grey 0 comes out near 40.
    struct Image *black = solid(4, 7, PIXFMT_RGB24, {0, 0, 0});
    Object *thumb = NewObject(
        thumbGetClass(), nullptr, MUIA_Selected, TRUE, MUIA_Thumbnail_StoreYUV, TRUE, TAG_DONE);
    SetAttrs(thumb, MUIA_Thumbnail_Image, black, TAG_DONE);
    FreeImage(black);
    Pair pair(thumb);
    for (LONG y = 0; y < 7; y++) {
        ULONG p = pair.at(39, 26 + y);
        // The tolerance allows for the rounding of the YUV round trip.
        EXPECT_NEAR((int)(p >> 16), 40, 2) << y;
        EXPECT_NEAR((int)(p & 0xFF), 40, 2) << y;
    }
    // Unselected, the same picture is its plain colour again.
    SetAttrs(thumb, MUIA_Selected, FALSE, TAG_DONE);
    pair.redraw();
    EXPECT_LE((int)(pair.at(39, 30) >> 16), 3);
}

TEST_F(Thumbnail, MarkerSitsInsideThePicturesLowerRightCorner)
{
    // Opaque yellow, a colour found neither in the blue pictures nor, as the checks require, in
    // the background.
    struct Image *marker = solid(16, 16, PIXFMT_ARGB32, {255, 255, 0});
    // A width of 0 stands for no picture at all. The marker is then placed as if the picture
    // filled the 80 x 60 box.
    struct Case {
        LONG width, height;
        LONG left, top, drawnWidth, drawnHeight; // the picture's rectangle in the box
    } cases[] = {{80, 60, 0, 0, 80, 60}, {40, 30, 20, 15, 40, 30}, {0, 0, 0, 0, 80, 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Object *thumb
            = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Marker, marker, TAG_DONE);
        if (c.width) {
            struct Image *image = solid(c.width, c.height, PIXFMT_RGB24, {0, 0, 200});
            SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
            FreeImage(image);
        }
        Pair pair(thumb);
        // The marker is 16 pixels wide and keeps 5 pixels from the picture's right and lower edge.
        // For 80 x 60 it starts at (59, 39), for the centred 40 x 30 picture at (39, 24).
        LONG mx = c.left + c.drawnWidth - 16 - 5;
        LONG my = c.top + c.drawnHeight - 16 - 5;
        EXPECT_EQ(pair.at(mx, my), 0xFFFF00u);
        EXPECT_EQ(pair.at(mx + 15, my + 15), 0xFFFF00u);
        // The four probes just outside the marker may hit picture or background, so they ask only
        // that it is not yellow.
        EXPECT_NE(pair.at(mx - 1, my), 0xFFFF00u);
        EXPECT_NE(pair.at(mx + 16, my + 15), 0xFFFF00u);
        EXPECT_NE(pair.at(mx, my - 1), 0xFFFF00u);
        EXPECT_NE(pair.at(mx, my + 16), 0xFFFF00u);
        // Cleared, the marker goes at the next redraw.
        SetAttrs(thumb, MUIA_Thumbnail_Marker, NULL, TAG_DONE);
        pair.redraw();
        EXPECT_NE(pair.at(mx, my), 0xFFFF00u);
    }
    // Freed after the loop, as every turn gives the same image to a new object.
    FreeImage(marker);
}

TEST_F(Thumbnail, ReplacingThePictureKeepsTheRecordAndDropsTheScaledCopy)
{
    Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_ScaleToFit, TRUE, TAG_DONE);
    // An object that was never given a picture answers 0.
    EXPECT_EQ(xget(thumb, MUIA_Thumbnail_Image), 0u);
    struct Image *first = solid(160, 120, PIXFMT_RGB24, {200, 0, 0});
    SetAttrs(thumb, MUIA_Thumbnail_Image, first, TAG_DONE);
    FreeImage(first);
    // Kept to show that a new picture is put into the same record, so its address does not change.
    IPTR record = xget(thumb, MUIA_Thumbnail_Image);
    Pair pair(thumb);
    EXPECT_EQ(pair.at(0, 0), 0xC80000u);

    // A tall picture in its place: another fitted size, so the cache is made anew.
    struct Image *second = solid(60, 120, PIXFMT_RGB24, {0, 200, 0});
    SetAttrs(thumb, MUIA_Thumbnail_Image, second, TAG_DONE);
    FreeImage(second);
    EXPECT_EQ(xget(thumb, MUIA_Thumbnail_Image), record);
    // INST_DATA gives a place inside the object, so data stays good across the changes. The
    // scaledPicture pointer in it does not, and is read anew each time.
    const struct ThumbnailData *data
        = (const struct ThumbnailData *)INST_DATA(thumbGetClass(), thumb);
    // The old copy goes as soon as the picture is set; the redraw that follows makes the new one.
    EXPECT_EQ(data->scaledPicture, nullptr);
    pair.redraw();
    // 60 x 120 is halved to 30 x 60 and starts at column 25. The corner, red before, is now
    // margin, and (40, 30) is inside the picture.
    EXPECT_EQ(pair.at(0, 0), pair.background());
    EXPECT_EQ(pair.at(40, 30), 0x00C800u);
    ASSERT_NE(data->scaledPicture, nullptr);
    EXPECT_EQ(data->scaledPicture->width, 30);

    // NULL is no picture to copy: the last one stays.
    SetAttrs(thumb, MUIA_Thumbnail_Image, NULL, TAG_DONE);
    pair.redraw();
    EXPECT_EQ(pair.at(40, 30), 0x00C800u);
}

TEST_F(Thumbnail, GetScaledGivesAnARGBCopyFittedIntoTheSize)
{
    Object *thumb = newThumb();
    // The message holds the method ID and the size to fit into. It is sent twice: with no picture
    // the answer is NULL, and with one it is a new image.
    struct MUIP_Thumbnail_GetScaled ask = {MUIM_Thumbnail_GetScaled, 50, 50};
    EXPECT_EQ(DoMethodA(thumb, (Msg)&ask), 0u);

    struct Image *image = solid(200, 100, PIXFMT_RGB24, {10, 20, 30});
    SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
    FreeImage(image);
    struct Image *scaled = (struct Image *)DoMethodA(thumb, (Msg)&ask);
    ASSERT_NE(scaled, nullptr);
    // 200 x 100 into 50 x 50 is limited by the width, so both sides are divided by 4. The result
    // keeps its shape and is not padded to a square.
    EXPECT_EQ(scaled->width, 50);
    EXPECT_EQ(scaled->height, 25);
    EXPECT_EQ(scaled->format, PIXFMT_ARGB32);
    int a, r, g, b;
    GetPixel(scaled, 10, 10, &a, &r, &g, &b);
    // The RGB24 source has no alpha, so the copy is given full opacity.
    EXPECT_EQ(a, 255);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    // The returned image belongs to the caller.
    FreeImage(scaled);
    MUI_DisposeObject(thumb);
}

TEST_F(Thumbnail, RowBufferLivesFromTheFirstObjectToTheLast)
{
    // The buffer is shared by the whole class, so this holds only if every thumbnail of earlier
    // tests has been disposed of.
    ASSERT_EQ(thumbGetRowBuffer(), nullptr);
    Object *one = newThumb();
    APTR buffer = thumbGetRowBuffer();
    EXPECT_NE(buffer, nullptr);
    Object *two = newThumb();
    EXPECT_EQ(thumbGetRowBuffer(), buffer);
    MUI_DisposeObject(one);
    // One object is still alive, so the buffer stays at the same address.
    EXPECT_EQ(thumbGetRowBuffer(), buffer);
    MUI_DisposeObject(two);
    EXPECT_EQ(thumbGetRowBuffer(), nullptr);
    // After the last object has gone, the next one must bring the buffer back, not find it lost
    // for good.
    Object *three = newThumb();
    EXPECT_NE(thumbGetRowBuffer(), nullptr);
    MUI_DisposeObject(three);
    EXPECT_EQ(thumbGetRowBuffer(), nullptr);
}

TEST_F(Thumbnail, PictureAtCreationIsCopied)
{
    struct Image *image = solid(80, 60, PIXFMT_RGB24, {1, 2, 3});
    Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Image, image, TAG_DONE);
    // Freed before the first read, so the record and the pixels below can come only from a copy
    // made during creation.
    FreeImage(image);
    const struct ThumbPicture *stored
        = (const struct ThumbPicture *)xget(thumb, MUIA_Thumbnail_Image);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->hasAlpha, 0);
    EXPECT_EQ(stored->isYUV, 0);
    Pair pair(thumb);
    // A picture of exactly the box's size reaches the last corner, and without StoreYUV its colour
    // is kept exactly.
    EXPECT_EQ(pair.at(79, 59), 0x010203u);
}

// The loader subtask sets pictures on tiles while the GUI task draws them.
TEST_F(Thumbnail, PicturesSetFromAnotherTaskWhileTheWindowRedraws)
{
    Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_ScaleToFit, TRUE,
        MUIA_Thumbnail_StoreYUV, TRUE, TAG_DONE);
    Pair pair(thumb);
    // The three differ in shape and stored form, so each change replaces both the record's
    // contents and the fitted copy. With StoreYUV on, the first two become YUV.
    struct Image *pictures[] = {solid(160, 120, PIXFMT_RGB24, {200, 0, 0}),
        solid(60, 90, PIXFMT_RGB24, {0, 200, 0}), solid(40, 20, PIXFMT_ARGB32, {0, 0, 200})};
    // The transparent pixel makes the third picture keep its alpha.
    SetPixel(pictures[2], 0, 0, 0, 0, 0, 0);
    std::atomic<bool> done {false};
    // The lambda works on this function's variables by reference, so the thread must be joined
    // before they go. An assertion that returned early before the join would destroy a running
    // thread and end the program.
    std::thread loader([&] {
        for (int i = 0; i < 300; i++)
            SetAttrs(thumb, MUIA_Thumbnail_Image, pictures[i % 3], MUIA_Thumbnail_ScaleToFit, TRUE,
                TAG_DONE);
        done = true;
    });
    int redraws = 0;
    // Goes on until the loader has finished, and for at least 20 redraws if it finishes sooner.
    while (!done || redraws < 20) {
        pair.redraw();
        // Reads the stored picture by a second path while it may be changing. Early on there may
        // be no picture yet, and copy is then NULL.
        struct Image *copy = (struct Image *)DoMethod(thumb, MUIM_Thumbnail_GetScaled, 20, 20);
        FreeImage(copy);
        redraws++;
    }
    loader.join();
    // The loader's last picture is number 299 % 3, the blue one. Setting the first again after the
    // join gives a known end state to check.
    SetAttrs(thumb, MUIA_Thumbnail_Image, pictures[0], TAG_DONE);
    pair.redraw();
    EXPECT_NEAR((int)(pair.at(40, 30) >> 16), 200, 3);
    for (struct Image *picture : pictures)
        FreeImage(picture);
}

} // namespace

namespace {

TEST_F(Thumbnail, BottomSpaceShrinksThePictureBoxAndIsPaintedBelow)
{
    Object *thumb = NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_ScaleToFit, TRUE,
        MUIA_Thumbnail_BottomSpace, 20, TAG_DONE);
    struct Image *image = solid(400, 300, PIXFMT_RGB24, {200, 10, 10});
    SetAttrs(thumb, MUIA_Thumbnail_Image, image, TAG_DONE);
    FreeImage(image);
    Pair pair(thumb);
    // The fitted picture covers columns 13 to 65 and rows 0 to 39, from 400 * 40 / 300 rounded
    // down to 53 and half of the remaining 27. Rows 40 to 59 are the bottom space, probed at their
    // first and last row.
    ULONG bg = pair.background();
    // Fitted into 80 x 40: 53 x 40 from x 13.
    EXPECT_EQ(pair.at(13, 0), 0xC80A0Au);
    EXPECT_EQ(pair.at(65, 39), 0xC80A0Au);
    EXPECT_EQ(pair.at(12, 0), bg);
    EXPECT_EQ(pair.at(66, 0), bg);
    EXPECT_EQ(pair.at(40, 40), bg);
    EXPECT_EQ(pair.at(40, 59), bg);
}

} // namespace
