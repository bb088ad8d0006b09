// Virtual groups with 10,000 fixed-size children: layout and virtual size, drawing only what is
// in view, clipping to the view, scrolling with its notifications, and scroll groups driven by
// the wheel, the arrows, the track and the knob.
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/gridhook.h"
#include "tests/platform/mui/muitest.h"

namespace {

const LONG kTiles = 10000;
const LONG kTileW = 124, kTileH = 110, kGap = 4;

// The modulo leaves a value below 0xFFFFFF and the OR sets bit 6 of each colour byte, so no
// channel falls under 0x40 and a tile cannot pass for black; tile 0 gives 0xFF404040. The top byte
// is full alpha.
ULONG tileColour(LONG i)
{
    return 0xFF000000u | (ULONG)(i * 2654435761u % 0xFFFFFF) | 0x404040;
}

struct Grid {
    GridLayout layout;
    Object *group = nullptr;
    std::vector<Object *> tiles;

    explicit Grid(const std::vector<Tag> &extra = {}, LONG count = kTiles, LONG tileW = kTileW,
        LONG tileH = kTileH)
    {
        initGridLayout(&layout, kGap);
        std::vector<IPTR> tags = {MUIA_Group_LayoutHook, (IPTR)&layout.hook};
        for (size_t i = 0; i + 1 < extra.size(); i += 2) {
            tags.push_back(extra[i]);
            tags.push_back(extra[i + 1]);
        }
        for (LONG i = 0; i < count; i++) {
            Object *tile = newProbe(tileW, tileH, tileColour(i));
            tiles.push_back(tile);
            tags.push_back(MUIA_Group_Child);
            tags.push_back((IPTR)tile);
        }
        tags.push_back(TAG_DONE);
        tags.push_back(0);
        group = MUI_NewObjectA(MUIC_Virtgroup, (struct TagItem *)tags.data());
    }
    int draws() const
    {
        int total = 0;
        for (Object *tile : tiles)
            total += probe(tile)->draws;
        return total;
    }
    void resetDraws()
    {
        for (Object *tile : tiles)
            probe(tile)->draws = 0;
    }
};

// A window whose root is exactly width x height.
struct GridWindow : MuiApp {
    GridWindow(Object *root, LONG width, LONG height)
        : MuiApp(root, width, height, "Grid")
    { }
};

TEST(Virtgroup, LaysOutTenThousandChildrenAndDrawsOnlyThoseInView)
{
    Grid grid;
    ASSERT_NE(grid.group, nullptr);
    GridWindow ui(grid.group, 1000, 600);
    // 7 columns of 124 with gaps of 4 fit into 1000; the grid is centred.
    EXPECT_EQ(grid.layout.columns, 7);
    // Rounded up: 10006 / 7 gives 1429 rows, the last with only 4 tiles. The virtual height is
    // then 1429 * 110 + 1428 * 4 = 162902.
    LONG rows = (kTiles + 6) / 7;
    EXPECT_EQ(xget(grid.group, MUIA_Virtgroup_Height), (IPTR)(rows * kTileH + (rows - 1) * kGap));
    EXPECT_EQ(xget(grid.group, MUIA_Virtgroup_Width), (IPTR)(7 * kTileW + 6 * kGap));
    // The grid is 7 * 124 + 6 * 4 = 892 wide, which leaves (1000 - 892) / 2 = 54 on each side. The
    // 4 added below is the window's margin.
    LONG offset = (1000 - (7 * kTileW + 6 * kGap)) / 2;
    EXPECT_EQ(boxOf(grid.tiles[0]), (std::vector<LONG> {4 + offset, 4, kTileW, kTileH}));
    // Tile 8 is the second tile of the second row: one step of 124 + 4 across and one of 110 + 4
    // down.
    EXPECT_EQ(
        boxOf(grid.tiles[8]), (std::vector<LONG> {4 + offset + 128, 4 + 114, kTileW, kTileH}));
    // Six rows reach into a view of 600: 42 tiles drawn, none of the others.
    EXPECT_EQ(grid.draws(), 42);
    // Row 5 starts at 5 * 114 = 570 and still shows; row 6, which tile 42 begins, starts at 684.
    EXPECT_EQ(probe(grid.tiles[41])->draws, 1);
    EXPECT_EQ(probe(grid.tiles[42])->draws, 0);
    EXPECT_EQ(HeadlessReadPixel(ui.display(), 4 + offset + 1, 4 + 1), tileColour(0));
}

TEST(Virtgroup, ScrollingMovesTheChildrenRedrawsAndNotifiesClampedValues)
{
    Grid grid;
    GridWindow ui(grid.group, 1000, 600);
    std::vector<IPTR> tops;
    // A lambda without captures converts to the plain function pointer a hook needs, so the vector
    // travels in h_Data. The message points at the parameters that follow the hook, here the new
    // value.
    struct Hook hook = {{nullptr, nullptr},
        [](struct Hook *h, APTR, APTR message) -> IPTR {
            ((std::vector<IPTR> *)h->h_Data)->push_back(*(IPTR *)message);
            return 0;
        },
        nullptr, &tops};
    // The 3 counts the arguments after it: the method, the hook and the trigger value.
    DoMethod(grid.group, MUIM_Notify, MUIA_Virtgroup_Top, MUIV_EveryTime, MUIV_Notify_Self, 3,
        MUIM_CallHook, &hook, MUIV_TriggerValue);
    LONG firstTop = _top(grid.tiles[0]);
    // Clears the draws from opening the window, so that only those caused by the scroll are
    // counted.
    grid.resetDraws();
    // Forwarding is switched off so that the group keeps the attribute to itself and does not pass
    // it on to its 10,000 children.
    SetAttrs(grid.group, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 10000);
    EXPECT_EQ(xget(grid.group, MUIA_Virtgroup_Top), 10000u);
    EXPECT_EQ(_top(grid.tiles[0]), firstTop - 10000);
    EXPECT_EQ(grid.draws(), 42); // rows 87 to 92
    // Row 87 covers 9918 to 10028 and so reaches past the new top of 10000, while row 86 ends at
    // 9914.
    EXPECT_EQ(probe(grid.tiles[87 * 7])->draws, 1);
    EXPECT_EQ(probe(grid.tiles[86 * 7])->draws, 0);
    ui.run();
    // Row 88 starts at 10032, 32 pixels inside the view. The top of row 87 is cut off, so its
    // corner could not be read.
    LONG y = _top(grid.tiles[88 * 7]) + 2;
    EXPECT_EQ(
        HeadlessReadPixel(ui.display(), _left(grid.tiles[88 * 7]) + 2, y), tileColour(88 * 7));

    // The furthest position still fills the view: 162902 - 600 = 162302.
    LONG bottom = (LONG)xget(grid.group, MUIA_Virtgroup_Height) - _mheight(grid.group);
    SetAttrs(grid.group, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 1000000000);
    SetAttrs(grid.group, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, -50);
    // One entry for each set, holding the value after clamping: the huge request ends at the
    // bottom and -50 at 0.
    EXPECT_EQ(tops, (std::vector<IPTR> {10000, (IPTR)bottom, 0}));
    EXPECT_EQ(_top(grid.tiles[0]), firstTop);
}

TEST(Virtgroup, ChildrenWiderThanTheViewAreClippedToIt)
{
    // A view of 100 is narrower than one tile of 124, yet the layout has to keep one column.
    Grid grid({MUIA_FixWidth, 100});
    Object *left = newProbe(50, 120, 0xFFFF0000), *right = newProbe(50, 120, 0xFF0000FF);
    // Without spacing, 50 + 100 + 50 fills the window's 200 exactly, so the pixels next to the
    // view belong to the red and blue neighbours and would show any spill.
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
        MUIA_Group_Child, left, MUIA_Group_Child, grid.group, MUIA_Group_Child, right);
    GridWindow ui(row, 200, 120);
    ASSERT_EQ(grid.layout.columns, 1);
    // The single column overhangs the view by 12 pixels on each side.
    EXPECT_EQ(_left(grid.tiles[0]), _left(grid.group) - 12);
    LONG y = _top(grid.tiles[0]) + 5;
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _left(grid.group) - 1, y), 0xFFFF0000u);
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _left(grid.group), y), tileColour(0));
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _right(grid.group), y), tileColour(0));
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _right(grid.group) + 1, y), 0xFF0000FFu);
    // A redraw of a tile alone is clipped the same way.
    probe(grid.tiles[0])->colour = 0xFF00FF00;
    // This redraw starts at the tile and not at the group, so the clipping has to be in force on
    // that path as well.
    MUI_Redraw(grid.tiles[0], MADF_DRAWOBJECT);
    ui.run();
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _left(grid.group) - 1, y), 0xFFFF0000u);
    EXPECT_EQ(HeadlessReadPixel(ui.display(), _left(grid.group), y), 0xFF00FF00u);
}

// Boxes are kept as laid out and read through both scroll positions: a child of a virtual group
// inside another moves with each, reads the same through its attributes, and is drawn there.
TEST(Virtgroup, AChildOfNestedGroupsFollowsBothScrollPositions)
{
    std::vector<Object *> items;
    Object *inner = MUI_NewObject(MUIC_Virtgroup, MUIA_FixHeight, 100);
    for (int i = 0; i < 10; i++) {
        items.push_back(newProbe(100, 40, tileColour(i)));
        DoMethod(inner, OM_ADDMEMBER, items.back());
    }
    Object *above = newProbe(100, 300, 0xFFFF0000), *below = newProbe(100, 300, 0xFF0000FF);
    Object *outer = MUI_NewObject(
        MUIC_Virtgroup, MUIA_Group_Child, above, MUIA_Group_Child, inner, MUIA_Group_Child, below);
    GridWindow ui(outer, 200, 200);
    LONG laidOut = _top(items[3]), innerTop = _top(inner);
    SetAttrs(outer, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 250);
    SetAttrs(inner, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 88);
    ui.run();
    EXPECT_EQ(_top(inner), innerTop - 250);
    EXPECT_EQ(_top(items[3]), laidOut - 250 - 88);
    EXPECT_EQ((LONG)xget(items[3], MUIA_TopEdge), _top(items[3]));
    EXPECT_EQ((LONG)xget(items[3], MUIA_BottomEdge), _bottom(items[3]));
    EXPECT_EQ((LONG)xget(items[3], MUIA_LeftEdge), _left(items[3]));
    // Item 3 stands 44 pixels below the top of the inner view, which is in the outer one.
    EXPECT_EQ(_top(items[3]), _mtop(inner) + 44);
    EXPECT_EQ(
        HeadlessReadPixel(ui.display(), _left(items[3]) + 2, _top(items[3]) + 2), tileColour(3));
    EXPECT_EQ(
        HeadlessReadPixel(ui.display(), _left(items[1]) + 2, _mtop(inner) + 2), tileColour(2));
    // Back at the start, every box is where the layout put it.
    SetAttrs(inner, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 0);
    SetAttrs(outer, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 0);
    EXPECT_EQ(_top(items[3]), laidOut);
}

TEST(Scrollgroup, BarsFollowAndTheWheelArrowsTrackAndKnobScroll)
{
    Grid grid;
    Object *scroll = MUI_NewObject(
        MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE, MUIA_Scrollgroup_Contents, grid.group);
    ASSERT_NE(scroll, nullptr);
    GridWindow ui(scroll, 800, 600);
    Object *bar = (Object *)xget(scroll, MUIA_Scrollgroup_VertBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(xget(scroll, MUIA_Scrollgroup_HorizBar), 0u);
    // Without sideways scrolling the virtual area is exactly as wide as the view.
    EXPECT_EQ(xget(grid.group, MUIA_Virtgroup_Width), (IPTR)_mwidth(grid.group));
    LONG virtHeight = (LONG)xget(grid.group, MUIA_Virtgroup_Height);
    LONG view = _mheight(grid.group);
    EXPECT_EQ(xget(bar, MUIA_Prop_Entries), (IPTR)virtHeight);
    EXPECT_EQ(xget(bar, MUIA_Prop_Visible), (IPTR)view);
    auto top = [&] { return (LONG)xget(grid.group, MUIA_Virtgroup_Top); };

    LONG x = _mleft(grid.group) + 20, y = _mtop(grid.group) + 20;
    HeadlessInjectWheel(ui.display(), x, y, FALSE, 0);
    ui.run();
    // An eighth of the view, but at least 16 pixels; a view of 600 would move by 75.
    LONG wheelStep = std::max<LONG>(16, view / 8);
    EXPECT_EQ(top(), wheelStep);
    EXPECT_EQ(xget(bar, MUIA_Prop_First), (IPTR)wheelStep);
    // The second turn upwards would go above the start, so this checks the clamp at 0 as well.
    HeadlessInjectWheel(ui.display(), x, y, TRUE, 0);
    HeadlessInjectWheel(ui.display(), x, y, TRUE, 0);
    ui.run();
    EXPECT_EQ(top(), 0);

    LONG barX = _mleft(bar) + _mwidth(bar) / 2;
    HeadlessInjectClick(ui.display(), barX, _mbottom(bar) - 2, 0); // the lower arrow
    ui.run();
    // An arrow click moves by a tenth of the view.
    LONG step = view / 10;
    EXPECT_EQ(top(), step);
    HeadlessInjectClick(ui.display(), barX, _mbottom(bar) - 40, 0); // the track below the knob
    ui.run();
    // A click on the track moves by a view less one arrow step, so neighbouring pages overlap. For
    // a view of 600 that is 60 + 540 = 600.
    EXPECT_EQ(top(), step + (view - step));

    // Drag the knob 100 pixels down: the view moves in proportion.
    LONG room = (_mheight(bar) - 2 * 14);
    // The knob's share of the track equals the view's share of the contents, but is never under 10
    // pixels. With so many tiles the share is only a few pixels, so the minimum applies.
    LONG knob = std::max<LONG>(10, (LONG)((int64_t)room * view / virtHeight));
    LONG knobTop = _mtop(bar) + 14 + (LONG)((int64_t)(room - knob) * top() / (virtHeight - view));
    LONG before = top();
    // The knob is grabbed 2 pixels below its top and released 2 + 100 below it, so the knob itself
    // travels exactly 100.
    HeadlessInjectButton(ui.display(), barX, knobTop + 2, SELECTDOWN, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectMove(ui.display(), barX, knobTop + 102, IEQUALIFIER_LEFTBUTTON);
    HeadlessInjectButton(ui.display(), barX, knobTop + 102, SELECTUP, 0);
    ui.run();
    // The inverse of the knobTop formula: the distance from the start of the track, scaled back to
    // a scroll position. Rounding in the integer divisions is why 1 pixel of difference is
    // allowed.
    LONG expected = (LONG)((int64_t)(knobTop + 100 - (_mtop(bar) + 14)) * (virtHeight - view)
        / (room - knob));
    EXPECT_NEAR(top(), expected, 1);
    EXPECT_GT(top(), before);
    EXPECT_EQ(xget(bar, MUIA_Prop_First), (IPTR)top());
}

TEST(Scrollgroup, AVirtgroupWithoutAHookStacksItsChildren)
{
    std::vector<Object *> items;
    Object *column = MUI_NewObject(MUIC_Virtgroup);
    for (int i = 0; i < 50; i++) {
        items.push_back(newProbe(100, 20));
        DoMethod(column, OM_ADDMEMBER, items.back());
    }
    Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_Contents, column);
    GridWindow ui(scroll, 300, 200);
    // The default stacking puts 4 pixels between children: 1000 + 196 = 1196.
    EXPECT_EQ(xget(column, MUIA_Virtgroup_Height), (IPTR)(50 * 20 + 49 * 4));
    // The group's minimum must not grow with its contents, or the window could not be smaller than
    // all 50 children.
    EXPECT_LE(_minheight(column), 20 + _subheight(column));
    // Each child takes 20 + 4 pixels, so 240 brings child 10 exactly to the top of the view.
    SetAttrs(column, MUIA_Group_Forward, FALSE, MUIA_Virtgroup_Top, 24 * 10);
    EXPECT_EQ(_top(items[10]), _mtop(column));
    EXPECT_NE(xget(scroll, MUIA_Scrollgroup_HorizBar), 0u);
}

// A window given no size opens at its root's default. A grid laid out by a hook says it needs one
// cell, yet its scroll group opens at a view of rows of tiles in each direction it scrolls, with
// tiles or none yet, and still shrinks to one cell; the window stays on the screen.
TEST(Scrollgroup, AGridOpensAtAViewOfSeveralRowsAndStillShrinksToOneCell)
{
    struct Case {
        const char *name;
        LONG count, tileW, tileH;
        bool freeHoriz;
    };
    const Case cases[] = {
        {"tall tiles", 40, 124, 250, false},
        {"small tiles", 200, 40, 20, false},
        {"no tiles yet", 0, 0, 0, false},
        {"wide tiles, scrolling sideways too", 40, 300, 110, true},
        {"more tiles than the screen holds", kTiles, kTileW, kTileH, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid({}, c.count, c.tileW, c.tileH);
        Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, c.freeHoriz,
            MUIA_Scrollgroup_Contents, grid.group);
        ASSERT_NE(scroll, nullptr);
        MuiApp ui(scroll);
        ui.settle();
        // Rows of the tiles shown, or of the test's usual tiles while there are none.
        LONG rowH = c.count ? c.tileH : kTileH, columnW = c.count ? c.tileW : kTileW;
        EXPECT_GE(_mheight(grid.group), 3 * rowH + 2 * kGap);
        if (c.freeHoriz) {
            EXPECT_GE(_mwidth(grid.group), 3 * columnW + 2 * kGap);
        }
        EXPECT_LE(_minheight(grid.group), c.tileH + _subheight(grid.group));
        EXPECT_LE(_minwidth(grid.group), c.tileW + _subwidth(grid.group));
        EXPECT_LE(xget(ui.window, MUIA_Window_Width), 1920u);
        EXPECT_LE(xget(ui.window, MUIA_Window_Height), 1080u);
    }
}

// Laid out by its own group, a virtual group's contents are known: it opens showing all of them,
// with no empty room added.
TEST(Scrollgroup, AColumnWithoutAHookOpensAtItsContents)
{
    Object *column = MUI_NewObject(MUIC_Virtgroup, MUIA_Group_Spacing, 0);
    for (int i = 0; i < 3; i++)
        DoMethod(column, OM_ADDMEMBER, newProbe(100, 20));
    Object *scroll = MUI_NewObject(
        MUIC_Scrollgroup, MUIA_Scrollgroup_FreeHoriz, FALSE, MUIA_Scrollgroup_Contents, column);
    MuiApp ui(scroll);
    ui.settle();
    EXPECT_EQ(_mheight(column), 60);
    EXPECT_EQ(xget(column, MUIA_Virtgroup_Height), 60u);
}

} // namespace
