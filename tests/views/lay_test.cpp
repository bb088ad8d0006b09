// The grid layout group on the real MUI layer, headless: column counts around the exact fit,
// centring (also of a cell wider than the view), hidden children, the virtual height, keeping
// the scroll position, the layout hook's answers, and the background painted only between the
// cells of a whole repaint. Also the groups the program never makes: no children, cells and gaps
// of no size.
#include <gtest/gtest.h>
#include <vector>

#include "imagelib/imagelib.h"
#include "mui_private.h"
#include "platform/graphics/cybergraphics.h"
#include "tests/platform/mui/muitest.h"
#include "views/lay.h"
#include "views/thumbnail.h"

namespace {

const ULONG kMarker = 0xFF12AB34;

struct LayData *layOf(Object *group)
{
    return (struct LayData *)INST_DATA(layGetClass(), group);
}

Object *newCell(LONG width, LONG height, bool shown = true)
{
    return NewObject(thumbGetClass(), nullptr, MUIA_Thumbnail_Width, width, MUIA_Thumbnail_Height,
        height, MUIA_ShowMe, shown, TAG_DONE);
}

// A grid group of the given children and further tags.
Object *newGrid(const std::vector<Object *> &children, std::vector<struct TagItem> tags = {})
{
    for (Object *child : children)
        tags.push_back({MUIA_Group_Child, (IPTR)child});
    tags.push_back({TAG_DONE, 0});
    return (Object *)NewObjectA(layGetClass(), nullptr, tags.data());
}

std::vector<Object *> cells(int count, LONG width = 80, LONG height = 80)
{
    std::vector<Object *> made;
    for (int i = 0; i < count; i++)
        made.push_back(newCell(width, height));
    return made;
}

void addChildren(Object *group, const std::vector<Object *> &children)
{
    DoMethod(group, MUIM_Group_InitChange);
    for (Object *child : children)
        DoMethod(group, OM_ADDMEMBER, child);
    DoMethod(group, MUIM_Group_ExitChange);
}

LONG virtTop(Object *group)
{
    return (LONG)xget(group, MUIA_Virtgroup_Top);
}

class Lay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitImageLibrary(0, nullptr);
        ASSERT_TRUE(thumbCreateClass());
        ASSERT_TRUE(layCreateClass());
    }
};

TEST_F(Lay, ColumnsFitTheWidthAndTheGridIsCentred)
{
    struct Case {
        LONG width;
        BOOL center;
        LONG columns, offset, virtWidth;
    } cases[] = {
        {248, TRUE, 3, 0, 248}, // 3 x 80 + 2 x 4: an exact fit
        {247, TRUE, 2, 41, 164},
        {332, TRUE, 4, 0, 332},
        {331, TRUE, 3, 41, 248},
        {80, TRUE, 1, 0, 80},
        {50, TRUE, 1, -15, 80}, // a cell wider than the view overhangs both sides
        {51, TRUE, 1, -14, 80}, // the half of -29, rounded toward zero
        {247, FALSE, 2, 0, 164},
        {50, FALSE, 1, 0, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.center ? " centred" : " left"));
        Object *group = newGrid(
            cells(9), {{MUIA_FixWidth, (IPTR)c.width}, {MUIA_Lay_Center, (IPTR)c.center}});
        ASSERT_NE(group, nullptr);
        MuiApp ui(group, c.width, 400);
        ui.settle();
        ASSERT_EQ(_mwidth(group), c.width);
        EXPECT_EQ(layOf(group)->columns, c.columns);
        EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Width), c.virtWidth);
        struct List *children = (struct List *)xget(group, MUIA_Group_ChildList);
        APTR state = children->lh_Head;
        int i = 0;
        while (Object *child = NextObject(&state)) {
            LONG col = i % c.columns, row = i / c.columns;
            EXPECT_EQ(_left(child) + (LONG)xget(group, MUIA_Virtgroup_Left),
                _mleft(group) + col * 84 + c.offset)
                << "child " << i;
            EXPECT_EQ((LONG)xget(child, MUIA_Thumbnail_Top), _top(group) + row * 84);
            EXPECT_EQ(_width(child), 80);
            i++;
        }
    }
}

TEST_F(Lay, HiddenChildrenTakeTheirPlacesButNotTheCellSize)
{
    Object *hiddenFirst = newCell(100, 50, false);
    Object *shown = newCell(80, 70);
    Object *smaller = newCell(60, 60);
    Object *hiddenLast = newCell(30, 30, false);
    Object *group = newGrid({hiddenFirst, shown, smaller, hiddenLast});
    MuiApp ui(group, 248, 300);
    ui.settle();
    struct LayData *data = layOf(group);
    EXPECT_EQ(data->cellWidth, 80);
    EXPECT_EQ(data->cellHeight, 70);
    EXPECT_EQ(data->childCount, 4);
    EXPECT_EQ(data->laidOutCount, 4);
    EXPECT_EQ(data->rowStep, 74);
    // The hidden first child holds the first cell: the shown ones follow it.
    EXPECT_EQ(_left(hiddenFirst), _mleft(group));
    EXPECT_EQ(_width(hiddenFirst), 80);
    EXPECT_EQ(_left(shown), _mleft(group) + 84);
    EXPECT_EQ(_left(smaller), _mleft(group) + 168);
    EXPECT_EQ(_width(smaller), 80);
    EXPECT_EQ((LONG)xget(hiddenLast, MUIA_Thumbnail_Top), _top(group) + 74);
    EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 2 * 70 + 4);

    // The next shown child gives the cell; with no child shown the cell keeps its last size.
    SetAttrs(shown, MUIA_ShowMe, FALSE, TAG_DONE);
    ui.settle();
    EXPECT_EQ(data->cellWidth, 60);
    EXPECT_EQ(data->cellHeight, 60);
    SetAttrs(smaller, MUIA_ShowMe, FALSE, TAG_DONE);
    ui.settle();
    EXPECT_EQ(data->cellWidth, 60);
    EXPECT_EQ(data->cellHeight, 60);
    EXPECT_EQ(_width(shown), 60);
}

TEST_F(Lay, VirtualHeightCountsRowsAndGaps)
{
    struct Case {
        int children;
        LONG vertSpacing, height;
    } cases[] = {{7, 4, 248}, {6, 4, 164}, {1, 4, 80}, {7, 0, 240}, {0, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.children << " children");
        Object *group = newGrid(cells(c.children), {{MUIA_Lay_VertSpacing, (IPTR)c.vertSpacing}});
        MuiApp ui(group, 248, 300);
        ui.settle();
        EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), c.height);
        if (c.children > 0) {
            EXPECT_EQ(layOf(group)->columns, 3);
            EXPECT_EQ(layOf(group)->rowStep, 80 + c.vertSpacing);
        }
    }
}

TEST_F(Lay, KeepPositionScalesTheScrollTopOnce)
{
    Object *group = newGrid(cells(9), {{MUIA_Lay_VertSpacing, 0}});
    MuiApp ui(group, 248, 100);
    ui.settle();
    ASSERT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 240);
    SetAttrs(group, MUIA_Virtgroup_Top, 100, TAG_DONE);
    ASSERT_EQ(virtTop(group), 100);

    SetAttrs(group, MUIA_Lay_KeepPosition, TRUE, TAG_DONE);
    EXPECT_EQ(layOf(group)->keepPosition, TRUE);
    addChildren(group, cells(9));
    ui.settle();
    EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 480);
    EXPECT_EQ(virtTop(group), 200);
    EXPECT_EQ(layOf(group)->keepPosition, FALSE);

    // Without a new request the next layout leaves the top where it is.
    addChildren(group, cells(18));
    ui.settle();
    EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 960);
    EXPECT_EQ(virtTop(group), 200);
}

TEST_F(Lay, KeepPositionOverAnEmptyAreaStartsAtTheTop)
{
    Object *group = newGrid({});
    MuiApp ui(group, 248, 100);
    ui.settle();
    ASSERT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 0);
    // The virtual area the hook reports for no children is empty, not one gap high.
    struct MUI_LayoutMsg lm = {};
    lm.lm_Type = MUILM_LAYOUT;
    lm.lm_Children = (struct MinList *)xget(group, MUIA_Group_ChildList);
    EXPECT_EQ(CallHookPkt(muiGroup(group)->layoutHook, group, &lm), (IPTR)TRUE);
    EXPECT_EQ(lm.lm_Layout.Height, 0);

    // Whoever follows the scroll position hears only a top within the area.
    NotifyLog tops(group, MUIA_Virtgroup_Top);
    SetAttrs(group, MUIA_Lay_KeepPosition, TRUE, TAG_DONE);
    addChildren(group, cells(9));
    ui.settle();
    EXPECT_EQ((LONG)xget(group, MUIA_Virtgroup_Height), 3 * 80 + 2 * 4);
    EXPECT_EQ(virtTop(group), 0);
    ASSERT_FALSE(tops.values.empty());
    for (IPTR top : tops.values)
        EXPECT_EQ((LONG)top, 0);
}

TEST_F(Lay, LayoutHookAnswers)
{
    Object *group = newGrid({newCell(20, 10), newCell(300, 300)});
    MuiApp ui(group, 248, 100);
    ui.settle();
    struct Hook *hook = muiGroup(group)->layoutHook;
    ASSERT_NE(hook, nullptr);
    struct MUI_LayoutMsg lm = {};
    lm.lm_Type = MUILM_MINMAX;
    lm.lm_Children = (struct MinList *)xget(group, MUIA_Group_ChildList);
    EXPECT_EQ(CallHookPkt(hook, group, &lm), 0u);
    EXPECT_EQ(lm.lm_MinMax.MinWidth, 20);
    EXPECT_EQ(lm.lm_MinMax.DefWidth, 20);
    EXPECT_EQ(lm.lm_MinMax.MinHeight, 10);
    EXPECT_EQ(lm.lm_MinMax.DefHeight, 10);
    EXPECT_EQ(lm.lm_MinMax.MaxWidth, 10000);
    EXPECT_EQ(lm.lm_MinMax.MaxHeight, 10000);

    lm.lm_Type = MUILM_LAYOUT;
    EXPECT_EQ(CallHookPkt(hook, group, &lm), (IPTR)TRUE);
    EXPECT_EQ(lm.lm_Layout.Width, layOf(group)->columns * 24 - 4);
    EXPECT_EQ(lm.lm_Layout.Height, 10);
    lm.lm_Type = 77;
    EXPECT_EQ((LONG)CallHookPkt(hook, group, &lm), -1);

    // A child that cannot be placed (it has left the group) ends the layout: nothing is stored.
    struct LayData before = *layOf(group);
    Object *stray = newCell(20, 10);
    struct MinList strays;
    NewList((struct List *)&strays);
    AddTail((struct List *)&strays, (struct Node *)_OBJECT(stray));
    lm.lm_Type = MUILM_LAYOUT;
    lm.lm_Children = &strays;
    EXPECT_EQ(CallHookPkt(hook, group, &lm), (IPTR)FALSE);
    EXPECT_EQ(layOf(group)->laidOutCount, before.laidOutCount);
    Remove((struct Node *)_OBJECT(stray));
    MUI_DisposeObject(stray);
}

TEST_F(Lay, CellsAndGapsOfNoSizeStillLayOutAndPaint)
{
    // The column search has no largest count and the rows no step: every child goes into one row
    // and the background is painted whole.
    struct Case {
        LONG cellWidth, cellHeight;
        LONG columns;
    } cases[] = {{0, 0, 5}, {0, 20, 5}, {20, 0, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cellWidth << " x " << c.cellHeight);
        Object *group = newGrid(cells(5, c.cellWidth, c.cellHeight),
            {{MUIA_Lay_HorizSpacing, 0}, {MUIA_Lay_VertSpacing, 0}});
        MuiApp ui(group, 240, 100);
        ui.settle();
        EXPECT_EQ(layOf(group)->columns, c.columns);
        EXPECT_EQ(layOf(group)->rowStep, c.cellHeight);
        FillPixelArray(_rp(group), _mleft(group), _mtop(group), _mwidth(group), 40, kMarker);
        EXPECT_EQ(DoMethod(group, MUIM_Backfill, _mleft(group), _mtop(group), _mright(group),
                      _mbottom(group), 0, 0),
            0u);
        EXPECT_NE(ReadPixel(_rp(group), _mleft(group) + 1, _mtop(group) + 1), kMarker);
    }
}

// A whole repaint leaves the cells in view alone; a partial one of a group of the same size
// paints through them.
class LayBackfill : public Lay {
protected:
    void SetUp() override
    {
        group = newGrid(cells(30));
        ui = new MuiApp(group, 260, 300);
        ui->settle();
        // Three columns of 80 and 4 in 260: the grid starts 6 in.
        ASSERT_EQ(layOf(group)->columns, 3);
        background = ReadPixel(_rp(group), _mleft(group) + 2, _mtop(group) + 2);
        ASSERT_NE(background, kMarker);
    }
    void TearDown() override { delete ui; }

    // Covers the group with the marker, sends the backfill and answers whether the window point
    // still shows the marker.
    bool keptAfter(LONG left, LONG top, LONG right, LONG bottom, LONG x, LONG y)
    {
        FillPixelArray(
            _rp(group), _left(group), _top(group), _width(group), _height(group), kMarker);
        EXPECT_EQ(DoMethod(group, MUIM_Backfill, left, top, right, bottom, 0, 0), 0u);
        return ReadPixel(_rp(group), x, y) == kMarker;
    }
    bool keptAfterWhole(LONG x, LONG y)
    {
        return keptAfter(_mleft(group), _mtop(group), _mright(group), _mbottom(group), x, y);
    }

    Object *group = nullptr;
    MuiApp *ui = nullptr;
    ULONG background = 0;
};

TEST_F(LayBackfill, WholeRepaintPaintsOnlyBetweenCells)
{
    LONG x0 = _mleft(group) + 6, y0 = _mtop(group);
    struct Case {
        LONG dx, dy;
        bool kept;
    } cases[] = {
        {40, 40, true},       // inside the first cell
        {84 + 79, 84, true},  // the second cell's last column, second row's first row
        {82, 40, false},      // the gap between the first two columns
        {40, 81, false},      // the gap between the first two rows
        {-3, 40, false},      // the margin left of the grid
        {168 + 40, 255, true} // the fourth row, in view
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        EXPECT_EQ(keptAfterWhole(x0 + c.dx, y0 + c.dy), c.kept);
    }
    EXPECT_EQ(ReadPixel(_rp(group), x0 - 3, y0 + 40), background);
}

TEST_F(LayBackfill, ScrolledWholeRepaintCutsTheRowsInView)
{
    SetAttrs(group, MUIA_Virtgroup_Top, 130, TAG_DONE);
    ui->settle();
    ASSERT_EQ(virtTop(group), 130);
    LONG x0 = _mleft(group) + 6, y0 = _mtop(group);
    // Row 1 starts 46 above the view, row 2 at 38, row 5 at 290: all of them are cut out.
    EXPECT_TRUE(keptAfterWhole(x0 + 40, y0 + 10));
    EXPECT_FALSE(keptAfterWhole(x0 + 40, y0 + 35));
    EXPECT_TRUE(keptAfterWhole(x0 + 40, y0 + 40));
    EXPECT_TRUE(keptAfterWhole(x0 + 168 + 40, y0 + 295));
    EXPECT_FALSE(keptAfterWhole(x0 + 168 + 40, y0 + 288));
}

TEST_F(LayBackfill, PartialRepaintOfTheSameSizeIsNotClipped)
{
    LONG x0 = _mleft(group) + 6, y0 = _mtop(group);
    ASSERT_TRUE(keptAfterWhole(x0 + 40, y0 + 40));
    EXPECT_FALSE(keptAfter(x0, y0, x0 + 100, y0 + 100, x0 + 40, y0 + 40));
    // After the size changed, the first repaint is clipped even when it is partial.
    layOf(group)->clipWidth = 0;
    EXPECT_TRUE(keptAfter(x0, y0, x0 + 100, y0 + 100, x0 + 40, y0 + 40));
    EXPECT_EQ(layOf(group)->clipWidth, _width(group));
    EXPECT_FALSE(keptAfter(x0, y0, x0 + 100, y0 + 100, x0 + 40, y0 + 40));
}

TEST_F(LayBackfill, EmptyRectanglesPaintNothing)
{
    LONG x0 = _mleft(group) + 2, y0 = _mtop(group) + 2;
    EXPECT_TRUE(keptAfter(x0 + 10, y0, x0, y0 + 10, x0 + 5, y0 + 5));
    EXPECT_TRUE(keptAfter(x0, y0 + 10, x0 + 10, y0, x0 + 5, y0 + 5));
    EXPECT_FALSE(keptAfter(x0 + 5, y0 + 5, x0 + 5, y0 + 5, x0 + 5, y0 + 5));
}

} // namespace
