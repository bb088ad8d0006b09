// Bitmaps, rastports, pixel arrays, regions and clipping checked pixel by pixel, and the text
// calls with a real FreeType font.
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

#include "platform/graphics/cybergraphics.h"
#include "platform/graphics/graphics.h"

namespace {

// Draws into a small 32-bit bitmap and compares the pixels read back with values worked out by
// hand or by a simple second model. Canvas gives each of its tests a cleared 40x30 bitmap with a
// rastport on it, and Fonts adds an opened font. Colours, draw mode, clip region and text position
// stay in the rastport from one call to the next, so a setting made early in a test holds until
// something changes it. Bitmap allocation and region arithmetic are tested without the fixture. A
// clip region belongs to the test: it is uninstalled first and disposed afterwards.
class Canvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        bm = AllocBitMap(40, 30, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bm, nullptr);
        InitRastPort(&rp);
        // rp has no initializer, so InitRastPort has to run first and the bitmap is put in
        // afterwards.
        rp.BitMap = bm;
    }
    void TearDown() override { FreeBitMap(bm); }

    // Goes through the rastport, so a position outside the bitmap reads as 0, the same value as a
    // cleared pixel.
    ULONG at(LONG x, LONG y) { return ReadPixel(&rp, x, y); }
    // Pixels of the whole bitmap that hold the colour.
    std::set<std::pair<LONG, LONG>> pixelsOf(ULONG colour)
    {
        std::set<std::pair<LONG, LONG>> found;
        for (LONG y = 0; y < (LONG)bm->bm_Height; y++)
            for (LONG x = 0; x < (LONG)bm->bm_Width; x++)
                if (at(x, y) == colour)
                    found.insert({x, y});
        return found;
    }
    // Leaves pen mode off and the colour set, which is why tests that call this first can go on
    // with RPTAG_FgColor alone. The draw mode and any installed clip region still apply to the
    // fill.
    void fill(ULONG colour)
    {
        SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, colour);
        // Both corners are inclusive, so 39 and 29 reach the last column and row of the 40x30
        // bitmap.
        RectFill(&rp, 0, 0, 39, 29);
    }

    // gtest runs TearDown even after a fatal failure in SetUp, so the pointer needs a defined
    // value from the start.
    struct BitMap *bm = nullptr;
    struct RastPort rp;
};

TEST(BitMaps, AreClearedAndReportTheirSize)
{
    struct BitMap *bm = AllocBitMap(7, 5, 8, BMF_CLEAR | BMF_DISPLAYABLE, nullptr);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(GetBitMapAttr(bm, BMA_WIDTH), 7u);
    EXPECT_EQ(GetBitMapAttr(bm, BMA_HEIGHT), 5u);
    // A depth of 8 was asked for, yet the bitmap reports 32: pixels are held as 32-bit values
    // whatever the request.
    EXPECT_EQ(GetBitMapAttr(bm, BMA_DEPTH), 32u);
    for (ULONG i = 0; i < 7 * 5; i++)
        EXPECT_EQ(bm->bm_Pixels[i], 0u);
    // The last argument is a friend bitmap; the twin made from it has its own size and is freed
    // separately.
    struct BitMap *twin = AllocBitMap(3, 3, 32, BMF_MINPLANES, bm);
    EXPECT_NE(twin, nullptr);
    FreeBitMap(twin);
    FreeBitMap(bm);
    EXPECT_EQ(AllocBitMap(0, 5, 32, 0, nullptr), nullptr);
    // 2^20 by 2^20 is 2^40 pixels, which wraps to 0 in 32-bit arithmetic. The request must fail
    // rather than yield a bitmap with a tiny buffer.
    EXPECT_EQ(AllocBitMap(1u << 20, 1u << 20, 32, 0, nullptr), nullptr);
    EXPECT_EQ(GetBitMapAttr(nullptr, BMA_WIDTH), 0u);
}

TEST_F(Canvas, RectFillCoversExactlyTheInclusiveRectangle)
{
    // The pen number is only an index: the colour is stored under pen 9 first and then chosen with
    // SetAPen.
    SetPenColor(9, 0xFF112233);
    SetAPen(&rp, 9);
    RectFill(&rp, 3, 4, 5, 6);
    std::set<std::pair<LONG, LONG>> expected;
    for (LONG y = 4; y <= 6; y++)
        for (LONG x = 3; x <= 5; x++)
            expected.insert({x, y});
    // Columns 3 to 5 and rows 4 to 6 make 9 pixels. Comparing whole sets also catches a stray
    // pixel anywhere else in the bitmap.
    EXPECT_EQ(pixelsOf(0xFF112233), expected);
    RectFill(&rp, 10, 10, 9, 12); // empty: nothing
    EXPECT_EQ(pixelsOf(0xFF112233).size(), 9u);
}

TEST_F(Canvas, DirectColoursKeepTheirAlphaAndComplementInverts)
{
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0x55000000);
    RectFill(&rp, 0, 0, 1, 0);
    EXPECT_EQ(at(0, 0), 0x55000000u);
    EXPECT_EQ(at(1, 0), 0x55000000u);
    SetDrMd(&rp, COMPLEMENT);
    // COMPLEMENT flips the colour bits and keeps the alpha: 0x55000000 becomes 0x55FFFFFF at x =
    // 1, and the cleared pixel at x = 2 becomes 0x00FFFFFF.
    RectFill(&rp, 1, 0, 2, 0);
    EXPECT_EQ(at(1, 0), 0x55FFFFFFu);
    EXPECT_EQ(at(2, 0), 0x00FFFFFFu);
    // Setting a pen turns pen mode back on.
    SetPenColor(10, 0xFF00FF00);
    SetAPen(&rp, 10);
    // COMPLEMENT is still set from above; without JAM1 the pixel would be inverted instead of
    // taking the pen's colour.
    SetDrMd(&rp, JAM1);
    WritePixel(&rp, 5, 5);
    EXPECT_EQ(at(5, 5), 0xFF00FF00u);
}

TEST_F(Canvas, DrawingOutsideTheBitmapIsCutAtItsEdges)
{
    fill(0xFF000000);
    SetRPAttrs(&rp, RPTAG_FgColor, 0xFFFFFFFF);
    // Only 2x2 pixels of each rectangle lie on the bitmap: columns and rows 0 to 1 here, columns
    // 38 to 39 and rows 28 to 29 below.
    RectFill(&rp, -10, -10, 1, 1);
    RectFill(&rp, 38, 28, 100, 100);
    EXPECT_EQ(pixelsOf(0xFFFFFFFF),
        (std::set<std::pair<LONG, LONG>> {
            {0, 0}, {1, 0}, {0, 1}, {1, 1}, {38, 28}, {39, 28}, {38, 29}, {39, 29}}));
    EXPECT_EQ(ReadPixel(&rp, -1, 0), 0u);
    // With rows stored one after another, x = 40 in row 0 taken as a plain index would land on (0,
    // 1), which is white. The 0 shows that the column itself is checked.
    EXPECT_EQ(ReadPixel(&rp, 40, 0), 0u);
}

TEST_F(Canvas, EveryDrawingCallHonoursTheClipRegion)
{
    struct Region *clip = NewRegion();
    struct Rectangle frame = {2, 2, 17, 17};
    struct Rectangle hole = {6, 6, 9, 9};
    ASSERT_TRUE(OrRectRegion(clip, &frame));
    // The frame is 16x16 and the hole 4x4, which leaves 240 pixels in a region that no single
    // rectangle can describe.
    ASSERT_TRUE(ClearRectRegion(clip, &hole));
    auto inside = [&](LONG x, LONG y) { return PointInRegion(clip, x, y) != 0; };

    // Painted before the clip is installed, so every pixel outside the region starts out black.
    fill(0xFF000000);
    EXPECT_EQ(InstallClipRegion(&rp, clip), nullptr);
    SetRPAttrs(&rp, RPTAG_FgColor, 0xFFFF0000);
    // This call and the next two reach beyond the region, each in its own colour. One that ignored
    // the clip would leave that colour outside it, and red left inside would mean FillPixelArray
    // missed a pixel.
    RectFill(&rp, 0, 0, 39, 29);
    FillPixelArray(&rp, 0, 0, 40, 30, 0xFF00FF00);
    std::vector<UBYTE> rgb(40 * 30 * 3, 0x80);
    WritePixelArray(rgb.data(), 0, 0, 40 * 3, &rp, 0, 0, 20, 30, RECTFMT_RGB);
    // Installing a region returns the one it replaces, here the test's own. It must be out of the
    // rastport before it is disposed, and the loop below still needs it for inside().
    EXPECT_EQ(InstallClipRegion(&rp, nullptr), clip);
    for (LONG y = 0; y < 30; y++) {
        for (LONG x = 0; x < 40; x++) {
            // The grey block is 20 columns wide and was written last, so it wins left of x = 20
            // and green stays to the right. RGB data has no alpha and arrives as 0xFF.
            ULONG want = !inside(x, y) ? 0xFF000000 : x < 20 ? 0xFF808080 : 0xFF00FF00;
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
    }
    DisposeRegion(clip);
}

TEST_F(Canvas, PixelArraysConvertEachLayoutAndHonourSourceOffsets)
{
    // A 4x3 source in every layout, written from its column 1, row 1 (a 2x2 block).
    const UBYTE rgb[3][12] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
        {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36},
    };
    // The block starts at byte 1 * 12 + 1 * 3 = 15, which holds 16, 17, 18, or 0x101112. One row
    // down is byte 27, with 28, 29, 30, or 0x1C1D1E.
    WritePixelArray(rgb, 1, 1, 12, &rp, 10, 10, 2, 2, RECTFMT_RGB);
    EXPECT_EQ(at(10, 10), 0xFF101112u);
    EXPECT_EQ(at(11, 10), 0xFF131415u);
    EXPECT_EQ(at(10, 11), 0xFF1C1D1Eu);
    // The width of 2 ends at x = 11, so the source's next column must not be written.
    EXPECT_EQ(at(12, 10), 0u);

    const UBYTE rgba[8] = {0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0xD0};
    WritePixelArray(rgba, 0, 0, 8, &rp, 0, 0, 2, 1, RECTFMT_RGBA);
    // The alpha byte comes last in RGBA and moves to the top of the pixel value.
    EXPECT_EQ(at(0, 0), 0x40102030u);
    EXPECT_EQ(at(1, 0), 0xD0A0B0C0u);
    const UBYTE argb[4] = {0x7F, 0x01, 0x02, 0x03};
    WritePixelArray(argb, 0, 0, 4, &rp, 5, 0, 1, 1, RECTFMT_ARGB);
    EXPECT_EQ(at(5, 0), 0x7F010203u);

    // Reading back: every layout, a destination offset and a block cut by the bitmap's edge.
    UBYTE back[2][8] = {};
    // An offset of one pixel is 4 bytes in ARGB, so the first pixel fills bytes 4 to 7 and the
    // second bytes 8 to 11, which lie in back[1]. The result counts the pixels read.
    EXPECT_EQ(ReadPixelArray(back, 1, 0, 8, &rp, 0, 0, 2, 1, RECTFMT_ARGB), 2u);
    EXPECT_EQ(back[0][4], 0x40);
    EXPECT_EQ(back[0][5], 0x10);
    UBYTE one[4] = {9, 9, 9, 9};
    // Row 0 starts at offset 0 whatever the row length, so a length of 0 is enough for one row.
    ReadPixelArray(one, 0, 0, 0, &rp, 1, 0, 1, 1, RECTFMT_RGBA);
    EXPECT_EQ(one[0], 0xA0);
    EXPECT_EQ(one[3], 0xD0);
    UBYTE edge[4 * 3] = {};
    // Columns 38 to 41 are asked for and two exist. They take 6 bytes, so edge[6] is the first
    // byte past them.
    EXPECT_EQ(ReadPixelArray(edge, 0, 0, 12, &rp, 38, 0, 4, 1, RECTFMT_RGB), 2u);
    EXPECT_EQ(edge[6], 0); // the part beyond the edge is left as it was
}

TEST_F(Canvas, ReadPixelLine8ReadsTheLowBytesOfARowInsideTheBitmap)
{
    for (LONG x = 0; x < 40; x++)
        bm->bm_Pixels[2 * 40 + x] = 0xFF123400u | (ULONG)(x * 3);
    struct Region *clip = NewRegion();
    struct Rectangle nothing = {100, 100, 101, 101};
    ASSERT_TRUE(OrRectRegion(clip, &nothing));
    InstallClipRegion(&rp, clip); // reads ignore it
    struct RastPort temp;
    InitRastPort(&temp);
    std::vector<UBYTE> line(12, 0xEE);
    // Columns 36 to 39 are inside, giving 4 pixels with the low bytes 108 to 117.
    EXPECT_EQ(ReadPixelLine8(&rp, 36, 2, 6, line.data(), &temp), 4);
    EXPECT_EQ(line[0], 108);
    EXPECT_EQ(line[3], 117);
    EXPECT_EQ(line[4], 0xEE); // past the right edge: untouched
    EXPECT_EQ(line[5], 0xEE);
    // The part left of the bitmap still takes up its places in the line: columns 0 and 1 land at
    // indexes 2 and 3, with the values 0 and 3.
    EXPECT_EQ(ReadPixelLine8(&rp, -2, 2, 4, line.data(), &temp), 2);
    EXPECT_EQ(line[2], 0);
    EXPECT_EQ(line[3], 3);
    EXPECT_EQ(ReadPixelLine8(&rp, 0, 30, 4, line.data(), &temp), 0);
    EXPECT_EQ(ReadPixelLine8(&rp, 0, -1, 4, line.data(), &temp), 0);
    InstallClipRegion(&rp, nullptr);
    DisposeRegion(clip);
}

TEST_F(Canvas, AlphaWritesBlendByPixelAndGlobalAlpha)
{
    fill(0xFF000000);
    const UBYTE src[3][4] = {{0xFF, 200, 100, 50}, {0x80, 255, 255, 255}, {0x00, 255, 0, 0}};
    // Source pixels are ARGB. With a full global alpha the first is copied, the second gives 255 *
    // 128 / 255 = 128 over black, and the third, with alpha 0, changes nothing.
    WritePixelArrayAlpha(src, 0, 0, 12, &rp, 0, 0, 3, 1, 0xFFFF0000);
    EXPECT_EQ(at(0, 0), 0xFFC86432u);
    EXPECT_EQ(at(1, 0), 0xFF808080u);
    EXPECT_EQ(at(2, 0), 0xFF000000u);
    // The global alpha scales an opaque pixel to about half: 200, 100 and 50 over black become
    // 100, 50 and 25, or 0x643219.
    WritePixelArrayAlpha(src, 0, 0, 12, &rp, 0, 1, 1, 1, 0x80000000);
    EXPECT_EQ(at(0, 1), 0xFF643219u);
}

// Regions checked against a brute-force pixel set over a table of operations.
TEST(Regions, MatchAPixelSetOverMixedOperations)
{
    // The fixed seed repeats the same sequence on every run with the same library, so a reported
    // step can be reached again.
    std::mt19937 random(1234);
    std::uniform_int_distribution<LONG> coord(-5, 35);
    struct Region *region = NewRegion();
    std::set<std::pair<LONG, LONG>> truth;
    for (int step = 0; step < 300; step++) {
        struct Rectangle r = {coord(random), coord(random), 0, 0};
        // A negative coordinate keeps its sign through the remainder, so this adds -5 to 11. Some
        // rectangles are therefore empty, and the widest is 12. Nothing goes beyond 46, inside the
        // -6 to 50 grid of the model.
        r.MaxX = r.MinX + coord(random) % 12;
        r.MaxY = r.MinY + coord(random) % 12;
        int op = step % 3;
        if (op == 0)
            ASSERT_TRUE(OrRectRegion(region, &r));
        else if (op == 1)
            ASSERT_TRUE(ClearRectRegion(region, &r));
        else if (step % 7 == 0)
            AndRectRegion(region, &r);
        else
            continue;
        std::set<std::pair<LONG, LONG>> next;
        for (LONG y = -6; y <= 50; y++) {
            for (LONG x = -6; x <= 50; x++) {
                bool in = truth.count({x, y}) > 0;
                bool inRect = x >= r.MinX && x <= r.MaxX && y >= r.MinY && y <= r.MaxY;
                bool now = op == 0 ? (in || inRect) : op == 1 ? (in && !inRect) : (in && inRect);
                if (now)
                    next.insert({x, y});
            }
        }
        truth.swap(next);
        size_t area = 0;
        for (ULONG i = 0; i < RegionRectangleCount(region); i++) {
            struct Rectangle piece;
            ASSERT_TRUE(RegionRectangle(region, i, &piece));
            area += (size_t)(piece.MaxX - piece.MinX + 1) * (piece.MaxY - piece.MinY + 1);
        }
        ASSERT_EQ(area, truth.size()) << "step " << step; // disjoint pieces cover the set exactly
        // The summed area is at least the number of pixels covered. If all pixels of the model are
        // covered too, equal totals leave no room for an overlap or an extra pixel.
        for (auto [x, y] : truth)
            ASSERT_TRUE(PointInRegion(region, x, y));
    }
    DisposeRegion(region);
}

TEST(Regions, CombineWithEachOtherAndReportBounds)
{
    struct Region *a = NewRegion();
    struct Region *b = NewRegion();
    struct Rectangle ra = {0, 0, 9, 9}, rb = {5, 5, 14, 14};
    OrRectRegion(a, &ra);
    OrRectRegion(b, &rb);
    struct Region *both = NewRegion();
    // The second region is the one changed. OR into an empty region makes a copy, so a stays whole
    // for the union below.
    OrRegionRegion(a, both);
    ASSERT_TRUE(AndRegionRegion(b, both));
    struct Rectangle bounds;
    // The squares 0 to 9 and 5 to 14 share 5 to 9 in both directions.
    ASSERT_TRUE(RegionBounds(both, &bounds));
    EXPECT_EQ(bounds.MinX, 5);
    EXPECT_EQ(bounds.MaxY, 9);
    ASSERT_TRUE(OrRegionRegion(b, a));
    ASSERT_TRUE(RegionBounds(a, &bounds));
    EXPECT_EQ(bounds.MinX, 0);
    EXPECT_EQ(bounds.MaxX, 14);
    EXPECT_TRUE(PointInRegion(a, 12, 12));
    // (12, 2) lies within the bounds 0 to 14 but in neither square, so the union must keep its
    // shape and not turn into its bounding box.
    EXPECT_FALSE(PointInRegion(a, 12, 2));
    ClearRegion(a);
    EXPECT_FALSE(RegionBounds(a, &bounds));
    DisposeRegion(a);
    DisposeRegion(b);
    DisposeRegion(both);
    DisposeRegion(nullptr);
}

class Fonts : public Canvas {
protected:
    void SetUp() override
    {
        // The base fixture goes first because SetFont below needs its rastport.
        Canvas::SetUp();
        // A null name asks for the default family.
        struct TextAttr ta = {nullptr, 13, 0, 0};
        font = OpenFont(&ta);
        ASSERT_NE(font, nullptr) << "the default font (DejaVu Sans) must be installed";
        SetFont(&rp, font);
    }
    void TearDown() override
    {
        CloseFont(font);
        Canvas::TearDown();
    }
    struct TextFont *font = nullptr;
};

TEST_F(Fonts, MetricsAreThoseOfTheFace)
{
    EXPECT_STREQ(
        DefaultFontFamily(), getenv("KORVANEST_FONT") ? getenv("KORVANEST_FONT") : "DejaVu Sans");
    EXPECT_GE(font->tf_YSize, 13);
    EXPECT_LE(font->tf_YSize, 18);
    EXPECT_GT(font->tf_Baseline, font->tf_YSize / 2);
    EXPECT_LT(font->tf_Baseline, font->tf_YSize);
    // The same family and size is shared.
    struct TextAttr ta = {"DejaVu Sans", 13, 0, 0};
    struct TextFont *again = OpenFont(&ta);
    // The same pointer must come back. font is still used after this second open is closed, so one
    // close must not take it from the other holder.
    EXPECT_EQ(again, font);
    CloseFont(again);
    struct TextAttr big = {nullptr, 26, 0, 0};
    struct TextFont *large = OpenFont(&big);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->tf_YSize, font->tf_YSize + 8);
    CloseFont(large);
}

TEST_F(Fonts, LengthsAddUpAndFollowTheStyle)
{
    LONG i2 = TextLength(&rp, "ii", 2);
    LONG w2 = TextLength(&rp, "WW", 2);
    EXPECT_GT(i2, 0);
    EXPECT_GT(w2, i2);
    // Holds because each character has a fixed advance, with no kerning between the i and the W.
    EXPECT_EQ(TextLength(&rp, "iiWW", 4), i2 + w2);
    EXPECT_EQ(TextLength(&rp, "iiWW", 2), i2);   // the count limits the text
    EXPECT_EQ(TextLength(&rp, "ii\0WW", 5), i2); // and so does a NUL
    SetSoftStyle(&rp, FSF_BOLD, FSF_BOLD);
    EXPECT_GT(TextLength(&rp, "Korvanest", 9), 0);
    LONG bold = TextLength(&rp, "Korvanest", 9);
    // The last argument is the mask of styles to change, so 0 under FSF_BOLD turns bold off.
    SetSoftStyle(&rp, 0, FSF_BOLD);
    EXPECT_GE(bold, TextLength(&rp, "Korvanest", 9));
    // A byte that is not valid UTF-8 is ISO-8859-1: both spellings of the middle dot agree.
    EXPECT_EQ(TextLength(&rp,
                  "a\xB7"
                  "b",
                  3),
        TextLength(&rp,
            "a\xC2\xB7"
            "b",
            4));
    struct TextExtent te;
    TextExtent(&rp, "Hello", 5, &te);
    EXPECT_EQ(te.te_Width, TextLength(&rp, "Hello", 5));
    EXPECT_EQ(te.te_Height, font->tf_YSize);
    // The extent is relative to the pen on the baseline, so its top is negative.
    EXPECT_EQ(te.te_Extent.MinY, -(LONG)font->tf_Baseline);
}

TEST_F(Fonts, TextDrawsInsideItsCellAndMovesThePen)
{
    fill(0xFFFFFFFF);
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0xFF000000, RPTAG_BgColor, 0xFF0000FF,
        RPTAG_DrMd, JAM1);
    // Text is placed by its baseline; adding it to 2 puts the top of the cell at row 2.
    Move(&rp, 2, 2 + font->tf_Baseline);
    Text(&rp, "Mw", 2);
    LONG width = TextLength(&rp, "Mw", 2);
    EXPECT_EQ(rp.cp_x, 2 + width);
    int dark = 0;
    for (LONG y = 0; y < 30; y++) {
        for (LONG x = 0; x < 40; x++) {
            ULONG p = at(x, y);
            if (p != 0xFFFFFFFF) {
                EXPECT_GE(x, 1) << y; // anti-aliasing may reach one pixel before the pen
                EXPECT_LE(x, 2 + width);
                EXPECT_GE(y, 2);
                EXPECT_LT(y, 2 + font->tf_YSize);
                EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "JAM1 blends the foreground only";
                if ((p & 0xFF) < 0x40)
                    dark++;
            }
        }
    }
    EXPECT_GT(dark, 10);

    // JAM2 fills the whole cell with the background first.
    fill(0xFFFFFFFF);
    // The blue background is still set from above, while fill has made the foreground white. The
    // checks therefore look at corners of the cell, away from the dots, and just outside it.
    SetDrMd(&rp, JAM2);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, "..", 2);
    LONG dots = TextLength(&rp, "..", 2);
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(dots - 1, font->tf_YSize - 1), 0xFF0000FFu);
    EXPECT_EQ(at(dots, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(0, font->tf_YSize), 0xFFFFFFFFu);
}

// The ink of one character drawn alone at the left of a clear bitmap, row by row.
std::vector<ULONG> inkOf(struct TextFont *font, const char *utf8, LONG &advance)
{
    struct BitMap *bm = AllocBitMap(40, 30, 32, BMF_CLEAR, nullptr);
    struct RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    SetFont(&rp, font);
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0xFFFFFFFF, RPTAG_DrMd, JAM1);
    // Starting at x = 4 leaves room to see ink that falls left of the pen.
    Move(&rp, 4, 2 + font->tf_Baseline);
    Text(&rp, utf8, (ULONG)strlen(utf8));
    advance = rp.cp_x - 4;
    std::vector<ULONG> pixels;
    for (LONG y = 0; y < 30; y++)
        for (LONG x = 0; x < 40; x++)
            pixels.push_back(ReadPixel(&rp, x, y));
    FreeBitMap(bm);
    return pixels;
}

// Japanese in a Latin family comes from a family that has it (the empty box is the face's own
// glyph for a character it lacks), and is measured with the advances it is drawn with.
TEST_F(Fonts, CharactersTheFamilyLacksComeFromAnotherFamily)
{
    LONG boxAdvance = 0;
    std::vector<ULONG> box = inkOf(font, "\xEF\xBF\xBF", boxAdvance); // U+FFFF, in no font
    std::vector<ULONG> blank(box.size(), 0);
    ASSERT_NE(box, blank) << "the family draws a box for a character it lacks";
    const char *kanji[] = {"\xE5\x86\x99", "\xE7\x9C\x9F", "\xE3\x81\x82"}; // 写 真 あ
    std::vector<std::vector<ULONG>> drawn;
    for (const char *k : kanji) {
        LONG advance = 0;
        drawn.push_back(inkOf(font, k, advance));
        EXPECT_NE(drawn.back(), blank) << k;
        EXPECT_NE(drawn.back(), box) << k << ": a font with Japanese must be installed";
        EXPECT_EQ(advance, TextLength(&rp, k, (ULONG)strlen(k))) << k;
        EXPECT_GE(advance, 10) << k << ": Japanese is full width";
        // The ink stays inside the cell the font's own height and the advance give.
        for (LONG y = 0; y < 30; y++)
            for (LONG x = 0; x < 40; x++)
                if (drawn.back()[(size_t)(y * 40 + x)] != 0) {
                    // The pen was at x = 4 and the cell's top at row 2; each limit allows one
                    // pixel more for anti-aliasing.
                    EXPECT_GE(x, 3) << k;
                    EXPECT_LE(x, 4 + advance) << k;
                    EXPECT_GE(y, 1) << k;
                    EXPECT_LE(y, 2 + font->tf_YSize) << k;
                }
    }
    // Different characters must give different pictures, which a shared substitute glyph would
    // not.
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);

    // Mixed text: widths add up, the pen moves by the measured width, and the font's metrics
    // stay those of its own family.
    UWORD ySize = font->tf_YSize, baseline = font->tf_Baseline;
    const char *mixed = "a\xE5\x86\x99\xE7\x9C\x9F.jpg";
    LONG width = TextLength(&rp, mixed, (ULONG)strlen(mixed));
    EXPECT_EQ(width,
        TextLength(&rp, "a", 1) + TextLength(&rp, kanji[0], 3) + TextLength(&rp, kanji[1], 3)
            + TextLength(&rp, ".jpg", 4));
    struct TextExtent te;
    TextExtent(&rp, mixed, (LONG)strlen(mixed), &te);
    EXPECT_EQ(te.te_Width, width);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, mixed, (ULONG)strlen(mixed));
    // Only the pen is compared, so it does not matter whether the text runs past the bitmap's
    // right edge.
    EXPECT_EQ(rp.cp_x, width);
    SetSoftStyle(&rp, FSF_BOLD, FSF_BOLD);
    LONG bold = TextLength(&rp, kanji[0], 3);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, kanji[0], 3);
    EXPECT_EQ(rp.cp_x, bold);
    EXPECT_GE(bold, TextLength(&rp, "W", 1));
    EXPECT_EQ(font->tf_YSize, ySize);
    EXPECT_EQ(font->tf_Baseline, baseline);
}

TEST_F(Fonts, TextIsClipped)
{
    fill(0xFFFFFFFF);
    struct Region *clip = NewRegion();
    struct Rectangle left = {0, 0, 5, 29};
    OrRectRegion(clip, &left);
    InstallClipRegion(&rp, clip);
    SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0xFF000000, RPTAG_DrMd, JAM1);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, "MMMM", 4);
    InstallClipRegion(&rp, nullptr);
    DisposeRegion(clip);
    // Without this check the test would also pass if nothing were drawn at all.
    bool inkLeft = false;
    for (LONG y = 0; y < 30; y++) {
        for (LONG x = 0; x < 40; x++) {
            if (x > 5)
                ASSERT_EQ(at(x, y), 0xFFFFFFFFu) << x << "," << y;
            else if (at(x, y) != 0xFFFFFFFF)
                inkLeft = true;
        }
    }
    EXPECT_TRUE(inkLeft);
}

} // namespace
