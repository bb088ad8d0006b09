// The drag image of photo tiles: its size, touch point and flags for the grids of 1, 4, 5 and
// 100 selected tiles and for small and odd tile sizes, the pictures composited in their cells
// in list order, the grey cells of tiles without a picture, the translucent background and the
// opaque count line; what no selection, no group and no layout give; and a real drag showing it.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/display.h"
#include "platform/graphics/cybergraphics.h"
#include "platform/mui/testing.h"
#include "service/service.h"
#include "tests/views/tiles.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

const ULONG kBackground = 0x55000000;
const ULONG kEmptyCell = 0x55AAAAAA;

Rgb colourOf(size_t i)
{
    return {(int)(40 + i * 37 % 200), (int)(30 + i * 71 % 200), (int)(20 + i * 13 % 200)};
}

ULONG opaque(Rgb c)
{
    return 0xFF000000u | ((ULONG)c.r << 16) | ((ULONG)c.g << 8) | (ULONG)c.b;
}

// An opaque picture's colour over the black background: the blend weighs by alpha / 256, so
// full alpha lands a shade below the picture's own value.
ULONG composited(Rgb c)
{
    return opaque(
        {(int)photoBlend(0, c.r, 255), (int)photoBlend(0, c.g, 255), (int)photoBlend(0, c.b, 255)});
}

ULONG pixelOf(const struct BitMap *bm, LONG x, LONG y)
{
    return bm->bm_Pixels[(size_t)y * (bm->bm_BytesPerRow / 4) + (size_t)x];
}

class PhotoDrag : public PhotoFixture {
protected:
    // A window of count tiles whose whole boxes are width x height, in rows of columns, the
    // first `selected` of them selected and, when pictures, each with a solid picture of its
    // own colour.
    struct Grid {
        Grid(
            size_t count, size_t selected, LONG width, LONG height, bool pictures, LONG columns = 8)
        {
            // What the frame, the spacing and the captions add to the picture box.
            Object *probe = newTile(photoEntity("probe"), {{MUIA_Photo_Captions, 0}});
            MuiApp measure(MUI_NewObject(MUIC_Group, MUIA_Group_Child, probe, TAG_DONE));
            measure.settle();
            LONG addWidth = _width(probe) - 128, addHeight = _height(probe) - 128;
            group = MUI_NewObject(MUIC_Group, MUIA_Group_Columns,
                (LONG)std::min<size_t>(count, (size_t)columns), MUIA_Group_Spacing, 2, TAG_DONE);
            for (size_t i = 0; i < count; i++) {
                Object *tile = newTile(photoEntity(("p" + std::to_string(i)).c_str()),
                    {{MUIA_Photo_Captions, 0}, {MUIA_Thumbnail_StoreYUV, FALSE},
                        {MUIA_Photo_Width, (IPTR)(width - addWidth)},
                        {MUIA_Photo_Height, (IPTR)(height - addHeight)},
                        {MUIA_Selected, i < selected}});
                DoMethod(group, OM_ADDMEMBER, tile);
                tiles.push_back(tile);
            }
            ui = new MuiApp(group);
            for (size_t i = 0; pictures && i < count; i++) {
                struct Image *picture = solidImage(64, 48, PIXFMT_RGB24, colourOf(i));
                SetAttrs(tiles[i], MUIA_Thumbnail_Image, picture, TAG_DONE);
                FreeImage(picture);
            }
            ui->settle();
        }
        ~Grid() { delete ui; }
        Object *group = nullptr;
        std::vector<Object *> tiles;
        MuiApp *ui = nullptr;
    };
};

TEST_F(PhotoDrag, SizeTouchPointFlagsCellsAndText)
{
    struct Case {
        const char *name;
        size_t tiles, selected;
        LONG width, height; // each tile's whole box
        bool pictures;
        LONG columns, cell, rows; // the grid the image is made of
        const char *text;
    } cases[] = {
        {"one tile of 140 x 180", 3, 1, 140, 180, true, 1, 256, 1, "Dragging 1 image"},
        {"five tiles of 140 x 180", 6, 5, 140, 180, true, 3, 85, 2, "Dragging 5 images"},
        {"four tiles", 4, 4, 140, 180, false, 2, 128, 2, "Dragging 4 images"},
        {"a tile of 60 x 100", 2, 1, 60, 100, true, 1, 200, 1, "Dragging 1 image"},
        {"a hundred tiles", 100, 100, 30, 30, true, 8, 32, 8, "Dragging 100 images"},
        {"seventy of ninety", 90, 70, 30, 30, false, 8, 32, 8, "Dragging 70 images"},
        // A narrow, tall tile would double its height into a cell far wider than the image:
        // the cell stays within its share of the 256 pixels.
        {"a narrow, tall tile", 2, 1, 30, 400, true, 1, 256, 1, "Dragging 1 image"},
        {"two narrow, tall tiles", 2, 2, 30, 400, true, 2, 128, 1, "Dragging 2 images"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(c.tiles, c.selected, c.width, c.height, c.pictures, c.tiles > 8 ? 10 : 8);
        Object *pressed = grid.tiles[0];
        ASSERT_EQ(_width(pressed), c.width);
        ASSERT_EQ(_height(pressed), c.height);
        struct MUI_DragImage *di
            = (struct MUI_DragImage *)DoMethod(pressed, MUIM_CreateDragImage, 3, 4, 0);
        ASSERT_NE(di, nullptr);
        LONG fontHeight = _font(pressed)->tf_YSize;
        LONG width = c.columns * c.cell, height = c.rows * c.cell * 8 / 10 + fontHeight + 2;
        EXPECT_EQ(di->width, width);
        EXPECT_EQ(di->height, height);
        EXPECT_EQ(di->touchx, width / 2);
        EXPECT_EQ(di->touchy, height / 2);
        EXPECT_EQ(di->flags, MUIF_DRAGIMAGE_SOURCEALPHA);
        EXPECT_EQ(di->mask, nullptr);
        ASSERT_NE(di->bm, nullptr);
        EXPECT_EQ(GetBitMapAttr(di->bm, BMA_WIDTH), (ULONG)width);
        EXPECT_EQ(GetBitMapAttr(di->bm, BMA_HEIGHT), (ULONG)height);
        EXPECT_EQ(GetBitMapAttr(di->bm, BMA_DEPTH), 32u);

        // Cell i shows the i-th selected tile, at most 64 of them, row by row.
        LONG cellHeight = c.cell * 8 / 10;
        size_t shown = std::min<size_t>(c.selected, 64);
        for (size_t i = 0; i < shown; i++) {
            SCOPED_TRACE(i);
            LONG left = (LONG)(i % c.columns) * c.cell;
            LONG top = (LONG)(i / c.columns) * c.cell * 8 / 10;
            ULONG centre = pixelOf(di->bm, left + c.cell / 2, top + c.cell * 8 / 20);
            if (c.pictures) {
                EXPECT_EQ(centre, composited(colourOf(i)));
            } else {
                EXPECT_EQ(centre, kEmptyCell);
                EXPECT_EQ(pixelOf(di->bm, left + 1, top + 1), kEmptyCell);
                EXPECT_EQ(pixelOf(di->bm, left, top), kBackground); // the gap around it
                EXPECT_EQ(pixelOf(di->bm, left + c.cell - 1, top + cellHeight - 1), kBackground);
            }
        }
        // Where the grid has no tile, the translucent background.
        if (shown < (size_t)(c.columns * c.rows)) {
            LONG left = (LONG)(shown % c.columns) * c.cell;
            LONG top = (LONG)(shown / c.columns) * c.cell * 8 / 10;
            EXPECT_EQ(pixelOf(di->bm, left + c.cell / 2, top + cellHeight / 2), kBackground);
        }

        // The count line: white as drawn in the tile's font, opaque where the glyphs are,
        // brightness as alpha at their edges, the background's alpha elsewhere.
        struct BitMap *expected = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR, nullptr);
        struct RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = expected;
        SetFont(&rp, _font(pressed));
        SetRPAttrs(&rp, RPTAG_PenMode, FALSE, RPTAG_FgColor, 0xFFFFFFFF, TAG_DONE);
        SetDrMd(&rp, JAM1);
        Move(&rp, 2, height - fontHeight + _font(pressed)->tf_Baseline - 1);
        Text(&rp, c.text, (ULONG)strlen(c.text));
        LONG wrongColour = 0, wrongAlpha = 0, white = 0;
        for (LONG y = height - fontHeight - 1; y < height; y++) {
            for (LONG x = 0; x < width; x++) {
                ULONG got = pixelOf(di->bm, x, y);
                ULONG red = (got >> 16) & 0xFF, alpha = got >> 24;
                if ((got & 0xFFFFFF) != (pixelOf(expected, x, y) & 0xFFFFFF))
                    wrongColour++;
                if (alpha != std::max<ULONG>(red, 0x55))
                    wrongAlpha++;
                if (got == 0xFFFFFFFF)
                    white++;
            }
        }
        EXPECT_EQ(wrongColour, 0);
        EXPECT_EQ(wrongAlpha, 0);
        EXPECT_GT(white, 0);
        FreeBitMap(expected);
        EXPECT_EQ(DoMethod(pressed, MUIM_DeleteDragImage, di), 0u);
    }
}

TEST(PhotoBlend, RowsAreCompositedByTheirAlphaKeepingTheLargerAlpha)
{
    struct Case {
        LONG a, b, weight, result;
    } blends[] = {{0, 255, 255, 254}, {0, 255, 0, 0}, {100, 200, 128, 150}, {200, 100, 128, 150},
        {10, 0, 255, 0}, {255, 0, 1, 254}}; // the shift rounds down, also below 0
    for (const Case &c : blends)
        EXPECT_EQ(photoBlend(c.a, c.b, c.weight), c.result) << c.a << " " << c.b << " " << c.weight;

    struct BitMap *bm = AllocBitMap(4, 2, 32, BMF_CLEAR, nullptr);
    ASSERT_NE(bm, nullptr);
    struct RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    FillPixelArray(&rp, 0, 0, 4, 2, 0x55204060);
    // A, R, G, B: transparent, half, opaque, and one that lies past the bitmap's edge.
    const UBYTE row[] = {0x00, 255, 255, 255, 0x80, 0xA0, 0xC0, 0xE0, 0xFF, 0, 0, 0, 0x40, 1, 2, 3};
    photoBlendRow(&rp, row, 1, 1, 4);
    EXPECT_EQ(pixelOf(bm, 0, 1), 0x55204060u); // left of the row
    EXPECT_EQ(pixelOf(bm, 1, 1), 0x55204060u); // alpha 0 keeps colour and alpha
    EXPECT_EQ(pixelOf(bm, 2, 1), 0x806080A0u); // halfway, the larger alpha
    EXPECT_EQ(pixelOf(bm, 3, 1), 0xFF000000u); // opaque black
    EXPECT_EQ(pixelOf(bm, 1, 0), 0x55204060u); // other rows untouched

    // Alpha rises to the red byte, or to the given floor.
    FillPixelArray(&rp, 0, 0, 1, 1, 0x10FF0000);
    FillPixelArray(&rp, 1, 0, 1, 1, 0x10100000);
    FillPixelArray(&rp, 2, 0, 1, 1, 0xF0200000);
    photoRaiseAlphaRow(&rp, 0, 3, 0x55);
    EXPECT_EQ(pixelOf(bm, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelOf(bm, 1, 0), 0x55100000u);
    EXPECT_EQ(pixelOf(bm, 2, 0), 0x55200000u); // the floor replaces a higher alpha too
    EXPECT_EQ(pixelOf(bm, 3, 0), 0x55204060u); // past count
    FreeBitMap(bm);
}

TEST_F(PhotoDrag, ImageOfSixSelectedTilesSavesAsPNG)
{
    // For a person to look at (photodrag.png beside the test program), in the real tiny font;
    // the last tile has no picture yet.
    muiSetClassFont(MUIV_Font_Tiny, nullptr);
    {
        Grid grid(7, 6, 140, 180, true);
        struct Image *tall = solidImage(30, 60, PIXFMT_RGB24, {230, 230, 60});
        SetAttrs(grid.tiles[1], MUIA_Thumbnail_Image, tall, TAG_DONE);
        FreeImage(tall);
        Object *empty = newTile(photoEntity("empty"), {{MUIA_Selected, TRUE}});
        DoMethod(grid.group, MUIM_Group_InitChange);
        DoMethod(grid.group, OM_ADDMEMBER, empty);
        DoMethod(grid.group, MUIM_Group_ExitChange);
        grid.ui->settle();
        struct MUI_DragImage *di
            = (struct MUI_DragImage *)DoMethod(grid.tiles[0], MUIM_CreateDragImage, 0, 0, 0);
        ASSERT_NE(di, nullptr);
        EXPECT_EQ(di->width, 255); // 3 columns of 85
        EXPECT_TRUE(DisplaySaveBitMapPNG(di->bm, "photodrag.png"));
        DoMethod(grid.tiles[0], MUIM_DeleteDragImage, di);
    }
    muiSetClassFont(MUIV_Font_Tiny, testFont());
}

TEST_F(PhotoDrag, NoImageWithoutSelectionGroupOrLayout)
{
    // Nothing selected: there is no grid to lay out.
    {
        Grid grid(3, 0, 140, 180, true);
        EXPECT_EQ(DoMethod(grid.tiles[1], MUIM_CreateDragImage, 0, 0, 0), 0u);
    }
    // A tile in no group.
    Object *alone = newTile(photoEntity("alone.jpg"), {{MUIA_Selected, TRUE}});
    EXPECT_EQ(DoMethod(alone, MUIM_CreateDragImage, 0, 0, 0), 0u);
    MUI_DisposeObject(alone);
    // A group never laid out: its tiles have no size, so no bitmap can be made, and nothing of
    // the image is left behind.
    Object *tile = newTile(photoEntity("a.jpg"), {{MUIA_Selected, TRUE}});
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, tile, TAG_DONE);
    EXPECT_EQ(DoMethod(tile, MUIM_CreateDragImage, 0, 0, 0), 0u);
    MUI_DisposeObject(group);
    // Deleting no image does nothing.
    Object *other = newTile(photoEntity("b.jpg"));
    EXPECT_EQ(DoMethod(other, MUIM_DeleteDragImage, NULL), 0u);
    MUI_DisposeObject(other);
}

TEST_F(PhotoDrag, ADragShowsTheImageOverTheWindowUntilTheDrop)
{
    Grid grid(4, 2, 140, 180, true, 4);
    struct Window *window = (struct Window *)xget(grid.ui->window, MUIA_Window_Window);
    ASSERT_NE(window, nullptr);
    Object *pressed = grid.tiles[2]; // not selected itself: the image shows the selection
    LONG x = _left(pressed) + 70, y = _top(pressed) + 90;
    HeadlessInjectMove(grid.ui->display(), x, y, 0);
    grid.ui->run();
    ASSERT_TRUE(DoMethod(pressed, MUIM_DoDrag, 70, 90, 0));
    grid.ui->settle();
    // The pointer holds the image at its centre: the first cell (the pressed tile's picture,
    // opaque) lies up and to the left of it, the translucent background darkens the window.
    // 2 tiles: 2 columns of 128, the image 256 x (102 + font + 2).
    LONG height = 102 + _font(pressed)->tf_YSize + 2;
    LONG left = x - 128, top = y - height / 2;
    EXPECT_EQ(grid.ui->pixel(left + 64, top + 51), composited(colourOf(0)));
    EXPECT_EQ(grid.ui->pixel(left + 192, top + 51), composited(colourOf(1)));
    LONG bx = left + 1, by = top + 1; // a background pixel of the image
    ULONG own = pixelOf(window->RPort->BitMap, bx, by);
    ULONG shown = grid.ui->pixel(bx, by);
    EXPECT_LT(shown & 0xFF, own & 0xFF);
    EXPECT_GT(shown & 0xFF, 0u);
    HeadlessInjectButton(grid.ui->display(), x, y, SELECTUP, 0);
    grid.ui->settle();
    EXPECT_EQ(grid.ui->pixel(bx, by), pixelOf(window->RPort->BitMap, bx, by));
}

} // namespace
