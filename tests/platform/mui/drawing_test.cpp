// What areas draw, pixel by pixel: frames and their selected look, backgrounds and their
// inheritance, text and the text engine's escapes, font classes, custom backfills with clip
// regions, and a screenshot of a sample window as PNG.
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/tempdir.h"

namespace {

// Checks drawing by building small windows, letting the application run and reading single pixels
// back. The tests compare those pixels with pen colours, or search a box for the columns and rows
// that carry ink; after changing an attribute they run the application again before they read. A
// small custom class paints its background through a clip region with a hole and records the boxes
// it was asked to fill. For screenshots, a PNG reader turns the saved file into the same ARGB
// words that the window's pixels are read as, so that both can be compared directly.
ULONG pen(int mpen)
{
    return GetPenColor(16 + mpen); // where the GUI keeps its pens
}

TEST(Frames, ButtonFramesRaiseAndSinkWhenSelected)
{
    Object *b = MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_Background,
        MUII_ButtonBack, MUIA_FixWidth, 30, MUIA_FixHeight, 12);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, b));
    ui.run();
    LONG l = _left(b), t = _top(b), r = _right(b), bo = _bottom(b);
    EXPECT_EQ(ui.pixel(l, t), pen(MPEN_SHINE));
    EXPECT_EQ(ui.pixel(r, bo), pen(MPEN_SHADOW));
    // The pixel one step in from the corner belongs to the frame's second ring, so the frame is
    // more than a single line.
    EXPECT_EQ(ui.pixel(l + 1, t + 1), pen(MPEN_HALFSHINE));
    // Taken two pixels inside the inner box, clear of the frame. It is kept so that the last check
    // on this button can show that selecting it changes the background as well as the edges.
    ULONG face = ui.pixel(_mleft(b) + 2, _mtop(b) + 2);
    SetAttrs(b, MUIA_Selected, TRUE);
    ui.run();
    EXPECT_EQ(ui.pixel(l, t), pen(MPEN_SHADOW));
    EXPECT_EQ(ui.pixel(r, bo), pen(MPEN_SHINE));
    EXPECT_NE(ui.pixel(_mleft(b) + 2, _mtop(b) + 2), face);
    // Without the selected look the frame stays as it is.
    Object *plain = MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_ShowSelState,
        FALSE, MUIA_Selected, TRUE, MUIA_FixWidth, 10, MUIA_FixHeight, 10);
    MuiApp other(MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain), true, "Plain");
    other.run();
    EXPECT_EQ(other.pixel(_left(plain), _top(plain)), pen(MPEN_SHINE));
}

TEST(Frames, FramesAndInnerSpacingSetTheInnerBox)
{
    Object *framed = MUI_NewObject(
        MUIC_Rectangle, MUIA_Frame, MUIV_Frame_String, MUIA_FixWidth, 50, MUIA_FixHeight, 10);
    Object *spaced = MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_InnerLeft, 5,
        MUIA_InnerRight, 5, MUIA_InnerTop, 5, MUIA_InnerBottom, 5, MUIA_FixWidth, 20,
        MUIA_FixHeight, 20);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, framed, MUIA_Group_Child, spaced));
    // The fixed size is that of the inner box: the frame is added around it, so 50 by 10 comes
    // back unchanged.
    EXPECT_EQ(_mwidth(framed), 50);
    EXPECT_EQ(_mheight(framed), 10);
    // The button frame is 2 thick and the inner spacing 5, so the left side adds 7 and both sides
    // together 14. A fixed width of 20 thus gives an outer width of 34. The inner box's right edge
    // is inclusive: left + 7 + 20 - 1 is left + 26.
    EXPECT_EQ(_addleft(spaced), 2 + 5);
    EXPECT_EQ(_subwidth(spaced), 2 * 2 + 10);
    EXPECT_EQ(_width(spaced), 20 + 14);
    EXPECT_EQ(_mright(spaced), _left(spaced) + 7 + 20 - 1);
}

TEST(Backgrounds, ChildrenInheritTheirParentsBackground)
{
    Object *inner = MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, 20, MUIA_FixHeight, 20);
    Object *own = MUI_NewObject(
        MUIC_Rectangle, MUIA_Background, MUII_FILL, MUIA_FixWidth, 20, MUIA_FixHeight, 20);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Background, MUII_TextBack, MUIA_Group_Horiz,
        TRUE, MUIA_Group_Child, inner, MUIA_Group_Child, own);
    MuiApp ui(group);
    ui.run();
    // This child names no background of its own and shows the group's text background, which is
    // drawn in the shine pen. Its neighbour names one, and that wins over the group's.
    EXPECT_EQ(ui.pixel(_left(inner) + 5, _top(inner) + 5), pen(MPEN_SHINE));
    EXPECT_EQ(ui.pixel(_left(own) + 5, _top(own) + 5), pen(MPEN_FILL));
    EXPECT_EQ(ui.pixel(1, 1), pen(MPEN_BACKGROUND)); // the window's margin
    SetAttrs(own, MUIA_Background, MUII_SHADOW);
    ui.run();
    EXPECT_EQ(ui.pixel(_left(own) + 5, _top(own) + 5), pen(MPEN_SHADOW));
}

// The ink of a box: the first and last columns that differ from the background.
struct Ink {
    // Both are window columns and inclusive; both are -1 when the box holds nothing but
    // background.
    LONG first, last;
};
// Goes through the box column by column from the left, so the first hit stays in first while last
// is overwritten until the rightmost one. Whatever differs from the background counts as ink, so
// the caller need not know the text's colour, but a frame inside the box would count too.
Ink inkColumns(MuiApp &ui, LONG x0, LONG x1, LONG y0, LONG y1, ULONG background)
{
    LONG first = -1, last = -1;
    for (LONG x = x0; x <= x1; x++)
        for (LONG y = y0; y <= y1; y++)
            if (ui.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return Ink {first, last};
}

TEST(TextEngine, MeasuresLinesAndStyles)
{
    Object *text = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "x");
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, text));
    struct TextFont *font = _font(text);
    ASSERT_NE(font, nullptr);
    // The answer packs two numbers: the height in the bits from 16 up, the width in the low 16
    // bits. A length of -1 measures the string to its end.
    auto dim = [&](const char *s) { return DoMethod(text, MUIM_TextDim, s, -1, nullptr, 0); };
    IPTR plain = dim("Filename");
    EXPECT_EQ(plain >> 16, font->tf_YSize);
    EXPECT_GT(dim("\33bFilename") & 0xFFFF, plain & 0xFFFF); // bold is wider
    EXPECT_EQ(dim("\33cFilename") & 0xFFFF, plain & 0xFFFF); // alignment takes no room
    // A newline starts a second line: the heights add up, while the width is that of the wider
    // line, here the second.
    IPTR two = dim("Filename\nSize: 12 KB");
    EXPECT_EQ(two >> 16, 2u * font->tf_YSize);
    EXPECT_EQ(two & 0xFFFF, dim("Size: 12 KB") & 0xFFFF);
    // The length counts, and a preparse text comes first.
    EXPECT_EQ(DoMethod(text, MUIM_TextDim, "FilenameXYZ", 8, nullptr, 0), plain);
    EXPECT_EQ(DoMethod(text, MUIM_TextDim, "name", -1, "File", 0), plain);
    // Escapes the engine does not draw are passed over.
    EXPECT_EQ(dim("\33P[2]File\33I[5:1]name"), plain);
}

TEST(TextEngine, DrawsAlignedTextInsideTheGivenWidth)
{
    Object *left = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Ab", MUIA_Background,
        MUII_TextBack, MUIA_Text_SetMax, FALSE, MUIA_FixWidth, 200);
    // The box is 200 wide, far more than two letters need, so the ink's place shows how the text
    // was aligned.
    Object *centre = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33cAb", MUIA_Background,
        MUII_TextBack, MUIA_FixWidth, 200);
    Object *right = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33rAb", MUIA_Background,
        MUII_TextBack, MUIA_FixWidth, 200);
    MuiApp ui(MUI_NewObject(
        MUIC_Group, MUIA_Group_Child, left, MUIA_Group_Child, centre, MUIA_Group_Child, right));
    ui.run();
    ULONG white = pen(MPEN_SHINE);
    LONG width = (LONG)(DoMethod(left, MUIM_TextDim, "Ab", -1, nullptr, 0) & 0xFFFF);
    auto inkOf = [&](Object *obj) {
        return inkColumns(ui, _left(obj), _right(obj), _top(obj), _bottom(obj), white);
    };
    auto l = inkOf(left), c = inkOf(centre), r = inkOf(right);
    // A few pixels of tolerance are left because a glyph's ink need not begin or end exactly at
    // the edges of the width measured for it. The centred text is judged by the middle of its ink
    // against the middle of the box, which is 100 from its inner left edge.
    EXPECT_LE(std::abs(l.first - _mleft(left)), 2);
    EXPECT_LE(std::abs((c.first + c.last) / 2 - (_mleft(centre) + 100)), 3);
    EXPECT_LE(std::abs(r.last - _mright(right)), 2);
    EXPECT_LE(l.last - l.first, width + 1);
    // The text's pen is the GUI's text pen.
    bool dark = false;
    // One pixel in the exact pen colour is enough; the test does not ask it of all the ink, since
    // the edges of glyphs may be blended with the background.
    for (LONG x = l.first; x <= l.last; x++)
        for (LONG y = _top(left); y <= _bottom(left); y++)
            if (ui.pixel(x, y) == pen(MPEN_TEXT))
                dark = true;
    EXPECT_TRUE(dark);
    // New contents are drawn at once.
    SetAttrs(left, MUIA_Text_Contents, "");
    ui.run();
    // A result of -1 means that no ink was found in the whole box, so the old letters were cleared
    // and not just drawn over.
    EXPECT_EQ(inkOf(left).first, -1);
    EXPECT_STREQ((const char *)xget(left, MUIA_Text_Contents), "");
}

TEST(TextEngine, UnderlineAndItalicDrawWhatTheySay)
{
    Object *plain
        = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "oooo", MUIA_Background, MUII_TextBack);
    Object *under
        = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33uoooo", MUIA_Background, MUII_TextBack);
    Object *slanted
        = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33iIIII", MUIA_Background, MUII_TextBack);
    Object *upright
        = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "IIII", MUIA_Background, MUII_TextBack);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain, MUIA_Group_Child, under,
        MUIA_Group_Child, slanted, MUIA_Group_Child, upright));
    ui.run();
    ULONG white = pen(MPEN_SHINE);
    LONG line = _font(plain)->tf_Baseline + 1; // the underline's row below the text's top
    auto rowInk = [&](Object *obj) {
        // The text is expected to be centred vertically in the inner box, so half of the spare
        // height leads to its top row. The row to be counted is then measured from there.
        LONG top = _mtop(obj) + (_mheight(obj) - _font(obj)->tf_YSize) / 2;
        int ink = 0;
        for (LONG x = _mleft(obj); x <= _mright(obj); x++)
            if (ui.pixel(x, top + line) != white)
                ink++;
        return ink;
    };
    // The letter o has no descender, so the row under the baseline is empty without an underline,
    // and ink found there in the other object must be the line itself.
    EXPECT_EQ(rowInk(plain), 0);
    // The underline has to run under the whole measured width, with at most one column missing.
    EXPECT_GE(
        rowInk(under), (int)(DoMethod(plain, MUIM_TextDim, "oooo", -1, nullptr, 0) & 0xFFFF) - 1);
    // Slanted upright strokes reach further right at the top than at the bottom.
    auto rightmostInRow = [&](Object *obj, LONG dy) {
        LONG top = _mtop(obj) + (_mheight(obj) - _font(obj)->tf_YSize) / 2 + dy;
        LONG last = -1;
        // Later hits overwrite earlier ones, so the rightmost column of the row remains. It is
        // counted from the inner left edge to make different objects comparable, and is -1 for an
        // empty row.
        for (LONG x = _mleft(obj); x <= _mright(obj); x++)
            if (ui.pixel(x, top) != white)
                last = x - _mleft(obj);
        return last;
    };
    // Two rows that both cross the strokes of the letter I: one near the top, one just above the
    // baseline. The upright text is the control: its two rows must agree, so that a difference in
    // the slanted text comes from the slant.
    LONG high = 4, low = _font(plain)->tf_Baseline - 1;
    EXPECT_GT(rightmostInRow(slanted, high), rightmostInRow(slanted, low));
    EXPECT_EQ(rightmostInRow(upright, high), rightmostInRow(upright, low));
}

TEST(FontClasses, FontClassesAndInheritance)
{
    Object *normal
        = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Mi", MUIA_Font, MUIV_Font_Normal);
    Object *tiny = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Mi", MUIA_Font, MUIV_Font_Tiny);
    Object *fixed = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Mi", MUIA_Font, MUIV_Font_Fixed);
    Object *inherits = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Mi");
    Object *group
        = MUI_NewObject(MUIC_Group, MUIA_Font, MUIV_Font_Tiny, MUIA_Group_Child, inherits);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, normal, MUIA_Group_Child, tiny,
        MUIA_Group_Child, fixed, MUIA_Group_Child, group));
    EXPECT_LT(_font(tiny)->tf_YSize, _font(normal)->tf_YSize);
    // The pointers themselves are compared: the child takes the very font that its group's class
    // stands for, not merely one of equal size.
    EXPECT_EQ(_font(inherits), _font(tiny));
    Object *loose = MUI_NewObject(MUIC_Rectangle); // not set up: it answers its font class's font
    EXPECT_EQ((struct TextFont *)xget(loose, MUIA_Font), _font(normal));
    MUI_DisposeObject(loose);
    struct RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, _font(fixed));
    // The width of a narrow and a wide letter tells the classes apart: equal in the fixed font,
    // different in the normal one.
    EXPECT_EQ(TextLength(&rp, "i", 1), TextLength(&rp, "W", 1));
    SetFont(&rp, _font(normal));
    EXPECT_LT(TextLength(&rp, "i", 1), TextLength(&rp, "W", 1));
}

// A group that paints its background itself, as the program's grid does: the whole background
// goes through a clip region with a hole, so that the hole keeps what was there.
struct BackfillData {
    // Held by pointer because instance data is raw memory, reserved by size alone, and no C++
    // constructor runs on it. The vector is created once the superclass has made the object, and
    // deleted when the object is disposed of.
    std::vector<std::vector<LONG>> *calls;
};

IPTR backfillDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    // During OM_NEW the obj argument is the class and not yet an object, so this pointer must not
    // be used there. That case works out the data again from the object made.
    BackfillData *data = (BackfillData *)INST_DATA(cl, obj);
    switch (msg->MethodID) {
    case OM_NEW: {
        // The class puts its own tag in front and links the caller's list behind it with TAG_MORE,
        // so the caller's array is left unchanged.
        struct TagItem tags[]
            = {{MUIA_CustomBackfill, TRUE}, {TAG_MORE, (IPTR)((struct opSet *)msg)->ops_AttrList}};
        struct opSet super = {OM_NEW, tags, nullptr};
        Object *made = (Object *)DoSuperMethodA(cl, obj, (Msg)&super);
        // The superclass may fail and answer null; then there is no instance data to fill, and
        // null is passed on.
        if (made)
            ((BackfillData *)INST_DATA(cl, made))->calls = new std::vector<std::vector<LONG>>();
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // This must come before the superclass call, which frees the object and with it the memory
        // that holds this pointer.
        delete data->calls;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Backfill: {
        struct MUIP_Backfill *bf = (struct MUIP_Backfill *)msg;
        data->calls->push_back({(LONG)bf->left, (LONG)bf->top, (LONG)bf->right, (LONG)bf->bottom});
        struct Region *region = NewRegion();
        struct Rectangle all = {(LONG)bf->left, (LONG)bf->top, (LONG)bf->right, (LONG)bf->bottom};
        // Rectangles include their last row and column, so offsets 10 to 19 make a hole of 10 by
        // 10 pixels.
        struct Rectangle hole
            = {(LONG)bf->left + 10, (LONG)bf->top + 10, (LONG)bf->left + 19, (LONG)bf->top + 19};
        OrRectRegion(region, &all);
        ClearRectRegion(region, &hole);
        // The clip has to be in place before the superclass paints and must be taken away with the
        // same handle afterwards, or it would limit later drawing too. The superclass gets the
        // full box in its message; only the region keeps the hole from being filled.
        APTR handle = MUI_AddClipRegion(_renderinfo(obj), region);
        DoSuperMethodA(cl, obj, msg);
        MUI_RemoveClipRegion(_renderinfo(obj), handle);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

TEST(Backfill, ACustomBackfillPaintsThroughItsClipRegion)
{
    // Static, so that the class is created once and its pointer stays valid for as long as the
    // program runs.
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, MUIC_Group, nullptr, sizeof(BackfillData), backfillDispatcher);
    Object *group = NewObject(mcc->mcc_Class, nullptr, MUIA_Background, MUII_FILL, MUIA_FixWidth,
        60, MUIA_FixHeight, 40, TAG_DONE);
    MuiApp ui(group);
    ui.run();
    BackfillData *data = (BackfillData *)INST_DATA(mcc->mcc_Class, group);
    // Opening the window must ask for the background exactly once, and for the whole inner box in
    // one piece.
    ASSERT_EQ(data->calls->size(), 1u);
    EXPECT_EQ(data->calls->front(),
        (std::vector<LONG> {_mleft(group), _mtop(group), _mright(group), _mbottom(group)}));
    EXPECT_EQ(ui.pixel(_mleft(group) + 2, _mtop(group) + 2), pen(MPEN_FILL));
    // The hole kept the window's first fill.
    EXPECT_EQ(ui.pixel(_mleft(group) + 12, _mtop(group) + 12), pen(MPEN_BACKGROUND));
    // Offset 12 lies within the hole, which ends at 19, so offset 20 is the first column painted
    // again.
    EXPECT_EQ(ui.pixel(_mleft(group) + 20, _mtop(group) + 12), pen(MPEN_FILL));
}

TEST(Clipping, NestedClipsIntersectAndRemoveRestoresThem)
{
    Object *probeObj = newProbe(100, 60);
    MuiApp ui(MUI_NewObject(MUIC_Group, MUIA_Group_Child, probeObj));
    struct MUI_RenderInfo *mri = _renderinfo(probeObj);
    struct RastPort *rp = _rp(probeObj);
    ASSERT_EQ(rp->ClipRegion, nullptr);
    // The arguments are left, top, width and height. The outer clip covers 10 to 59 both ways, the
    // inner one columns 40 to 139 and rows 0 to 29. What they share is columns 40 to 59 and rows
    // 10 to 29, the area tested below.
    APTR outer = MUI_AddClipping(mri, 10, 10, 50, 50);
    APTR inner = MUI_AddClipping(mri, 40, 0, 100, 30);
    SetRPAttrs(rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0xFFFF00FF);
    RectFill(rp, 0, 0, 107, 67);
    // Clips come off in the reverse order of their adding. The point 15,45 lies in the outer clip
    // but not in the inner one, so finding it shows that the outer region is back.
    MUI_RemoveClipping(mri, inner);
    struct Region *afterInner = rp->ClipRegion;
    EXPECT_TRUE(PointInRegion(afterInner, 15, 45));
    MUI_RemoveClipping(mri, outer);
    EXPECT_EQ(rp->ClipRegion, nullptr);
    // The fill and these loops cover 108 by 68 pixels, more than the probe's 100 by 60, so paint
    // that spills past a clip is found as well as paint missing within it.
    for (LONG y = 0; y < 68; y++) {
        for (LONG x = 0; x < 108; x++) {
            bool inside = x >= 40 && x <= 59 && y >= 10 && y <= 29;
            ASSERT_EQ(ReadPixel(rp, x, y) == 0xFFFF00FFu, inside) << x << "," << y;
        }
    }
    // Without a region there is nothing to add and no handle; removing a null handle must do no
    // harm.
    EXPECT_EQ(MUI_AddClipRegion(mri, nullptr), nullptr);
    MUI_RemoveClipping(mri, nullptr);
}

// Appends to pixels and does not clear it, so callers pass an empty vector. A file that cannot be
// opened gives false and leaves the vector and the size as they were.
bool readPng(const std::string &path, std::vector<ULONG> &pixels, png_uint_32 &w, png_uint_32 &h)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        w = png_get_image_width(png, info);
        h = png_get_image_height(png, info);
        // The row buffer below reckons with four bytes a pixel, so any other format is refused
        // before a row is read.
        ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA
            && png_get_bit_depth(png, info) == 8;
        std::vector<png_byte> row(w * 4);
        for (png_uint_32 y = 0; ok && y < h; y++) {
            png_read_row(png, row.data(), nullptr);
            // The file stores red, green, blue and alpha, while a pixel word has alpha on top: the
            // bytes 20 80 C0 FF become 0xFF2080C0.
            for (png_uint_32 x = 0; x < w; x++)
                pixels.push_back((ULONG)row[x * 4 + 3] << 24 | (ULONG)row[x * 4] << 16
                    | (ULONG)row[x * 4 + 1] << 8 | row[x * 4 + 2]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return ok;
}

TEST(Screenshot, ASampleWindowSavesAsPNG)
{
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child,
        MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33cKorvanest \33bscreenshot", MUIA_Frame,
            MUIV_Frame_Text, MUIA_Background, MUII_TextBack),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
            MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Button, MUIA_Background,
                MUII_ButtonBack, MUIA_FixHeight, 14),
            MUIA_Group_Child, newProbe(60, 40, 0xFF2080C0), MUIA_Group_Child,
            MUI_NewObject(MUIC_Rectangle, MUIA_Frame, MUIV_Frame_Group, MUIA_FixWidth, 40)));
    MuiApp ui(root, true, "Sample");
    ui.run();
    TempDir dir;
    std::string path = dir.file("sample.png");
    ASSERT_TRUE(HeadlessSavePNG(ui.display(), path.c_str()));
    std::vector<ULONG> pixels;
    png_uint_32 w = 0, h = 0;
    ASSERT_TRUE(readPng(path, pixels, w, h));
    EXPECT_EQ(w, (png_uint_32)xget(ui.window, MUIA_Window_Width));
    EXPECT_EQ(h, (png_uint_32)xget(ui.window, MUIA_Window_Height));
    // Differences are counted and checked once at the end, so a bad picture gives one number and
    // not a message for each pixel. The index works because the reader stores the rows from the
    // top, w pixels each.
    size_t differ = 0;
    for (png_uint_32 y = 0; y < h; y++)
        for (png_uint_32 x = 0; x < w; x++)
            if (pixels[y * w + x] != ui.pixel((LONG)x, (LONG)y))
                differ++;
    EXPECT_EQ(differ, 0u);
    // A folder that does not exist must be reported as a failure, not created.
    EXPECT_FALSE(HeadlessSavePNG(ui.display(), dir.file("no/such/folder/x.png").c_str()));
    // Any bitmap saves the same way.
    struct Window *window = (struct Window *)xget(ui.window, MUIA_Window_Window);
    std::string bitmapPath = dir.file("bitmap.png");
    ASSERT_TRUE(DisplaySaveBitMapPNG(window->RPort->BitMap, bitmapPath.c_str()));
    std::vector<ULONG> again;
    ASSERT_TRUE(readPng(bitmapPath, again, w, h));
    // The bitmap is read into a fresh vector, and the two files must agree pixel for pixel
    // although one was saved from the display and the other from the window's bitmap.
    EXPECT_EQ(again, pixels);
}

} // namespace
