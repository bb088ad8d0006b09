// The photo container on the real MUI layer, headless, input injected where the behaviour is
// about input.
//
// Sections, in this order: the selection modes and ranges and the moves of the active tile;
// scrolling a tile into view and the strict point test (a grid of 24 tiles); clicks with shift
// and control, the drag threshold and a drop on another container; drag queries; the removal
// notice to subclasses (and the plain container's own answer to it) and the tick; sorting with
// drawers first, the selected locations, the caption and scale attributes; and a screenshot of a
// 3 x 3 grid with captions, a selection and a marker (photogrid.png beside the test program) for
// a person to look at.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "service/service.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/debugcapture.h"
#include "tests/views/tiles.h"
#include "views/container.h"
#include "views/lay.h"
#include "views/photo.h"
#include "views/thumbnail.h"

namespace {

// A container subclass that counts the removal notices and ticks it gets; it passes the notice
// on (as a plain container would see it) or answers it with nothing (as the thumbnail browser).
struct SpyData {
    int removeNotices;
    int ticks;
    int drops;
    Object *dropped;
};
enum : Tag { SPY_PassRemove = TAG_USER + 0x00F2001 };
struct SpyConfig {
    bool passRemove;
};

IPTR spyDispatcher(struct IClass *cl, Object *obj, Msg msg);

struct IClass *spyClass()
{
    static struct MUI_CustomClass *mcc = MUI_CreateCustomClass(
        nullptr, nullptr, containerGetMcc(), sizeof(SpyData) + sizeof(SpyConfig), spyDispatcher);
    return mcc ? mcc->mcc_Class : nullptr;
}

SpyData *spyOf(Object *obj)
{
    return (SpyData *)INST_DATA(spyClass(), obj);
}

SpyConfig *spyConfig(Object *obj)
{
    return (SpyConfig *)(spyOf(obj) + 1);
}

IPTR spyDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made)
            spyConfig(made)->passRemove
                = GetTagData(SPY_PassRemove, FALSE, ((struct opSet *)msg)->ops_AttrList) != 0;
        return (IPTR)made;
    }
    case MUIM_PhotoContainer_Remove:
        spyOf(obj)->removeNotices++;
        return spyConfig(obj)->passRemove ? DoSuperMethodA(cl, obj, msg) : 0;
    case MUIM_PhotoContainer_Tick:
        spyOf(obj)->ticks++;
        return 0;
    case MUIM_DragDrop:
        spyOf(obj)->drops++;
        spyOf(obj)->dropped = ((struct MUIP_DragDrop *)msg)->obj;
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct LayData *layOf(Object *group)
{
    return (struct LayData *)INST_DATA(layGetClass(), group);
}

Object *activeOf(Object *container)
{
    return (Object *)xget(container, MUIA_PhotoContainer_Active);
}

IPTR select(Object *container, LONG mode, IPTR first, Object *last)
{
    return DoMethod(container, MUIM_PhotoContainer_Select, (IPTR)(SIPTR)mode, first, last);
}

// Positions of tiles in a list, for expectations written as indices.
int indexOf(Object *container, Object *tile)
{
    std::vector<Object *> children = childrenOf(container);
    for (size_t i = 0; i < children.size(); i++)
        if (children[i] == tile)
            return (int)i;
    return -1;
}

std::vector<std::string> namesOf(Object *container)
{
    std::vector<std::string> names;
    for (Object *tile : childrenOf(container))
        names.push_back(tileEntity(tile)->name);
    return names;
}

std::vector<TileSpec> dragTiles()
{
    return {{"one.jpg", "/p/one.jpg", false, 0, 0}, {"two.jpg", "/p/two.jpg", false, 0, 0}};
}

class Container : public ::testing::Test {
protected:
    static void SetUpTestSuite() { makeViewClasses(); }
};

TEST_F(Container, SelectModesOverRangesAndTheWholeContainer)
{
    std::vector<Object *> thumbs = newThumbs(6);
    Object *c = newContainer(thumbs);
    struct Case {
        LONG mode;
        int first, last; // -1: NULL
        const char *after;
    } cases[] = {
        {CONTAINER_SELECT_ONLY, -1, 3, "111111"}, {CONTAINER_SELECT_REMOVE, -1, 0, "000000"},
        {CONTAINER_SELECT_ADD, -1, 2, "111111"}, {CONTAINER_SELECT_TOGGLE, -1, -1, "010101"},
        {CONTAINER_SELECT_ONLY, 2, 2, "001000"}, {CONTAINER_SELECT_ONLY, 4, 1, "011110"},
        {CONTAINER_SELECT_ADD, 1, 3, "111110"}, {CONTAINER_SELECT_REMOVE, 0, 2, "000010"},
        {CONTAINER_SELECT_TOGGLE, 1, 4, "110100"}, {CONTAINER_SELECT_TOGGLE, 4, 1, "110100"},
        {7, 0, 5, "101010"}, // an unknown mode keeps every state
    };
    NotifyLog quiet(thumbs[2], MUIA_Selected);
    for (const Case &tc : cases) {
        SCOPED_TRACE(
            testing::Message() << "mode " << tc.mode << " " << tc.first << ".." << tc.last);
        setSelection(c, "101010");
        IPTR first = tc.first < 0 ? 0 : (IPTR)thumbs[tc.first];
        Object *last = tc.last < 0 ? nullptr : thumbs[tc.last];
        EXPECT_EQ(select(c, tc.mode, first, last), 0u);
        EXPECT_EQ(selection(c), tc.after);
    }
    EXPECT_TRUE(quiet.values.empty()); // the selection changes quietly
    MUI_DisposeObject(c);

    Object *empty = newContainer({});
    EXPECT_EQ(select(empty, CONTAINER_SELECT_ONLY, 0, nullptr), 0u);
    MUI_DisposeObject(empty);
}

TEST_F(Container, SelectWithAnEndThatIsNoTileChangesNothing)
{
    std::vector<Object *> tiles
        = newTiles({{"one.jpg", "", false, 0, 0}, {"two.jpg", "", false, 0, 0}});
    Object *c = newContainer(tiles);
    Object *stranger = newTile({"other.jpg", "", false, 0, 0});
    setSelection(c, "10");
    DebugCapture debug;
    EXPECT_EQ(select(c, CONTAINER_SELECT_ONLY, (IPTR)tiles[1], stranger), 0u);
    EXPECT_EQ(selection(c), "10");
    EXPECT_NE(debug.text().find("**** [LX]:Specified nonexisting children:0x"), std::string::npos);
    EXPECT_NE(debug.text().find(":two.jpg, 0x"), std::string::npos);
    EXPECT_NE(debug.text().find(",other.jpg ******\n"), std::string::npos);
    // A first end without a last one: the last is no tile either.
    debug.clear();
    EXPECT_EQ(select(c, CONTAINER_SELECT_TOGGLE, (IPTR)tiles[0], nullptr), 0u);
    EXPECT_EQ(selection(c), "10");
    EXPECT_NE(debug.text().find(":one.jpg, 0x0, ******\n"), std::string::npos);
    MUI_DisposeObject(stranger);
    MUI_DisposeObject(c);
}

TEST_F(Container, MovesOfTheActiveTile)
{
    // Eight tiles in three columns: rows 0-2, 3-5 and 6-7.
    struct Case {
        int active; // -1: none
        const char *before;
        LONG direction;
        int after;
        const char *selected;
    } cases[] = {
        {-1, "10100000", 2, 0, "10000000"}, // no active tile: the first, whatever the way
        {-1, "00000000", -1, 0, "10000000"},
        {4, "00001000", 1, 5, "00000100"},
        {4, "00000000", -1, 3, "00010000"},
        {4, "10001000", 2, 7, "00000001"},
        {4, "00001001", -2, 1, "01000000"},
        {6, "00000010", -2, 3, "00010000"},
        {1, "01000000", 2, 4, "00001000"},
        {5, "00000101", 2, 5, "00000101"}, // nothing below in that column
        {7, "00000001", 2, 7, "00000001"}, // the last row
        {7, "00000001", 1, 7, "00000001"},
        {0, "10100000", -1, 0, "10100000"},
        {0, "10000000", -2, 0, "10000000"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.active << " by " << tc.direction);
        std::vector<Object *> thumbs = newThumbs(8);
        Object *c = newContainer(thumbs);
        MuiApp ui(c, 248, 300);
        ui.settle();
        ASSERT_EQ(layOf(c)->columns, 3);
        setSelection(c, tc.before);
        SetAttrs(
            c, MUIA_PhotoContainer_Active, tc.active < 0 ? nullptr : thumbs[tc.active], TAG_DONE);
        NotifyLog target(thumbs[tc.after], MUIA_Selected);
        EXPECT_EQ(select(c, CONTAINER_SELECT_ONLY, (IPTR)(SIPTR)tc.direction, nullptr),
            (IPTR)thumbs[tc.after]);
        EXPECT_EQ(activeOf(c), thumbs[tc.after]);
        EXPECT_EQ(selection(c), tc.selected);
        if (tc.after != tc.active) {
            EXPECT_EQ(target.values, std::vector<IPTR>({TRUE}));
        }
    }
}

// Twenty-four 80 x 60 tiles in three columns, a view 150 high: rows 64 apart, 508 in all.
class ContainerGrid : public Container {
protected:
    void SetUp() override
    {
        thumbs = newThumbs(24);
        c = newContainer(thumbs);
        ui = new MuiApp(c, 248, 150);
        ui->settle();
        ASSERT_EQ(layOf(c)->columns, 3);
        ASSERT_EQ((LONG)xget(c, MUIA_Virtgroup_Height), 508);
    }
    void TearDown() override { delete ui; }
    LONG top() const { return (LONG)xget(c, MUIA_Virtgroup_Top); }
    void scrollTo(LONG value)
    {
        SetAttrs(c, MUIA_Virtgroup_Top, value, TAG_DONE);
        ui->settle();
        ASSERT_EQ(top(), value);
    }
    // The window point at (dx, dy) from the top-left corner of tile i, as laid out now.
    LONG xOf(int i, LONG dx) const { return _left(thumbs[i]) + dx; }
    LONG yOf(int i, LONG dy) const { return _top(thumbs[i]) + dy; }
    void press(LONG x, LONG y, UWORD code, UWORD qualifier = 0)
    {
        HeadlessInjectButton(ui->display(), x, y, code, qualifier);
        ui->run();
    }
    void click(LONG x, LONG y, UWORD qualifier = 0)
    {
        press(x, y, SELECTDOWN, qualifier);
        press(x, y, SELECTUP, qualifier);
    }
    std::vector<Object *> thumbs;
    Object *c = nullptr;
    MuiApp *ui = nullptr;
};

TEST_F(ContainerGrid, ShowChildKeepsFivePixelsOfMargin)
{
    struct Case {
        LONG from;
        int tile;
        LONG to;
    } cases[] = {
        {0, 3, 0},    // rows 64..124 of a view of 150: in view
        {0, 6, 43},   // 128..188: its bottom comes to 145
        {42, 6, 43},  // one pixel short of the margin
        {43, 6, 43},  // exactly at it
        {0, 18, 299}, // 384..444
        {0, 21, 358}, // the last row: the view stops at the end
        {100, 3, 59}, // above the view: its top comes to 5
        {59, 3, 59},  // exactly at the margin
        {60, 4, 59},  // one pixel into it
        {100, 0, 0},  // the first row cannot come to 5: the view stops at 0
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message() << "from " << tc.from << " tile " << tc.tile);
        scrollTo(tc.from);
        EXPECT_EQ(DoMethod(c, MUIM_PhotoContainer_ShowChild, thumbs[tc.tile]), 0u);
        EXPECT_EQ(top(), tc.to);
    }
}

TEST_F(Container, ShowChildOfATileTallerThanTheViewShowsItsBottom)
{
    std::vector<Object *> thumbs = newThumbs(12);
    Object *c = newContainer(thumbs, {{MUIA_FixHeight, 50}});
    MuiApp ui(c, 248, 50);
    ui.settle();
    ASSERT_EQ(_height(c), 50);
    struct Case {
        LONG from, to;
    } cases[] = {{0, 79}, {70, 79}, {100, 59}}; // at 100 its bottom is in view: the top rule
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.from);
        SetAttrs(c, MUIA_Virtgroup_Top, tc.from, TAG_DONE);
        DoMethod(c, MUIM_PhotoContainer_ShowChild, thumbs[3]); // rows 64..124
        EXPECT_EQ((LONG)xget(c, MUIA_Virtgroup_Top), tc.to);
    }
}

TEST_F(ContainerGrid, PointTestIsStrict)
{
    scrollTo(100); // row 2 starts 28 into the view
    struct Case {
        LONG dx, dy;
        int tile; // -1: none
    } cases[] = {
        {1, 1, 6},
        {0, 30, -1},
        {40, 0, -1},
        {79, 59, 6},
        {80, 30, -1},
        {40, 60, -1},
        {82, 30, -1},
        {84, 30, -1},
        {85, 30, 7},
        {40, -2, -1},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.dx << ", " << tc.dy);
        Object *hit
            = (Object *)DoMethod(c, MUIM_PhotoContainer_ChildAt, xOf(6, tc.dx), yOf(6, tc.dy));
        EXPECT_EQ(hit, tc.tile < 0 ? nullptr : thumbs[tc.tile]);
    }
    // The point of a tile above the view is outside the container, but still the tile's.
    EXPECT_EQ((Object *)DoMethod(c, MUIM_PhotoContainer_ChildAt, xOf(0, 5), yOf(0, 5)), thumbs[0]);
}

TEST_F(ContainerGrid, ClicksSelectWithShiftAndControl)
{
    struct Step {
        int tile; // -1: the empty space beside the last tile of row 0 (a gap)
        UWORD qualifier;
        const char *selected; // the first eight tiles
        int active;
    } steps[] = {
        {2, 0, "00100000", 2},
        {5, IEQUALIFIER_LSHIFT, "00111100", 5},
        {3, IEQUALIFIER_CONTROL, "00101100", 3},
        {0, IEQUALIFIER_RSHIFT | IEQUALIFIER_CONTROL, "01111100", 0},
        {-1, 0, "01111100", 0},
        {1, 0, "01000000", 1},
        {1, IEQUALIFIER_CONTROL, "00000000", 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "tile " << s.tile << " qualifier " << s.qualifier);
        if (s.tile < 0)
            click(xOf(0, 82), yOf(0, 30), s.qualifier);
        else
            click(xOf(s.tile, 40), yOf(s.tile, 30), s.qualifier);
        EXPECT_EQ(selection(c).substr(0, 8), s.selected);
        EXPECT_EQ(activeOf(c), thumbs[s.active]);
    }
    // A shift click without an active tile (as after a sort) adds every tile.
    SetAttrs(c, MUIA_PhotoContainer_Active, nullptr, TAG_DONE);
    click(xOf(4, 40), yOf(4, 30), IEQUALIFIER_LSHIFT);
    EXPECT_EQ(selection(c), std::string(24, '1'));
    EXPECT_EQ(activeOf(c), thumbs[4]);
}

TEST_F(ContainerGrid, AClickScrollsTheNewActiveTileIntoView)
{
    ASSERT_EQ(top(), 0);
    click(xOf(6, 40), _mtop(c) + 140); // row 2 shows its first 22 rows
    EXPECT_EQ(activeOf(c), thumbs[6]);
    EXPECT_EQ(top(), 43);
    // The same tile again: the active tile does not change, nothing scrolls.
    scrollTo(60);
    click(xOf(6, 40), yOf(6, 30));
    EXPECT_EQ(top(), 60);
}

TEST_F(ContainerGrid, NothingWhileDisabled)
{
    SetAttrs(c, MUIA_Disabled, TRUE, TAG_DONE);
    ui->settle();
    click(xOf(2, 40), yOf(2, 30));
    EXPECT_EQ(selection(c), std::string(24, '0'));
    EXPECT_EQ(activeOf(c), nullptr);
}

TEST_F(Container, DragStartsBeyondFourPixelsWithTheTouchPoint)
{
    struct Case {
        LONG dx, dy;
        bool drags;
    } cases[] = {{4, 4, false}, {-4, 4, false}, {4, -4, false}, {5, 0, true}, {0, 5, true},
        {-5, 0, true}, {0, -5, true}, {5, 5, true}};
    std::vector<Object *> spies;
    for (int i = 0; i < 6; i++)
        spies.push_back(newDragSpy());
    Object *c = newContainer(spies);
    MuiApp ui(c, 248, 200);
    ui.settle();
    struct PhotoContainerData *data = containerOf(c);
    Object *tile = spies[4];
    LONG x = _left(tile) + 30, y = _top(tile) + 20;
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.dx << ", " << tc.dy);
        int before = dragSpy(tile)->drags;
        HeadlessInjectButton(ui.display(), x, y, SELECTDOWN, 0);
        ui.run();
        EXPECT_TRUE(data->eventNode.ehn_Events & IDCMP_MOUSEMOVE);
        EXPECT_EQ(data->pressX, x);
        HeadlessInjectMove(ui.display(), x + tc.dx, y + tc.dy, IEQUALIFIER_LEFTBUTTON);
        ui.run();
        EXPECT_EQ(dragSpy(tile)->drags - before, tc.drags ? 1 : 0);
        if (tc.drags) {
            EXPECT_EQ(dragSpy(tile)->touchX, 30);
            EXPECT_EQ(dragSpy(tile)->touchY, 20);
            EXPECT_EQ(dragSpy(tile)->flags, 0u);
            EXPECT_FALSE(data->eventNode.ehn_Events & IDCMP_MOUSEMOVE);
            EXPECT_EQ(data->pressX, -1);
            // The drag has started: further moves start no other.
            HeadlessInjectMove(ui.display(), x + 20, y + 20, IEQUALIFIER_LEFTBUTTON);
            ui.run();
            EXPECT_EQ(dragSpy(tile)->drags - before, 1);
        }
        HeadlessInjectButton(ui.display(), x, y, SELECTUP, 0);
        ui.run();
        EXPECT_FALSE(data->eventNode.ehn_Events & IDCMP_MOUSEMOVE);
        EXPECT_EQ(data->pressY, -1);
    }
    EXPECT_EQ(activeOf(c), tile);
}

TEST_F(Container, ADraggedTileDropsOnAnotherContainer)
{
    std::vector<Object *> tiles = newTiles(dragTiles(), 1);
    Object *source = newContainer(tiles, {{MUIA_PhotoContainer_Captions, 1}});
    Object *target = newContainer({}, {}, spyClass());
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, source,
        MUIA_Group_Child, target, TAG_DONE);
    MuiApp ui(root, 500, 200);
    ui.settle();
    ASSERT_GT(_width(target), 50);
    SetAttrs(tiles[1], MUIA_Selected, TRUE, TAG_DONE);
    LONG x = _left(tiles[1]) + 20, y = _top(tiles[1]) + 20;
    HeadlessInjectButton(ui.display(), x, y, SELECTDOWN, 0);
    ui.run();
    EXPECT_EQ(activeOf(source), tiles[1]);
    HeadlessInjectMove(ui.display(), x + 6, y, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    LONG dropX = _mleft(target) + 30, dropY = _mtop(target) + 30;
    ULONG before = ui.pixel(dropX, dropY);
    HeadlessInjectMove(ui.display(), dropX, dropY, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    EXPECT_NE(ui.pixel(dropX, dropY), before); // the drag image is over the target
    HeadlessInjectButton(ui.display(), dropX, dropY, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(spyOf(target)->drops, 1);
    EXPECT_EQ(spyOf(target)->dropped, tiles[1]);
    EXPECT_EQ(ui.pixel(dropX, dropY), before);
    // A drop on the container the tile comes from is refused.
    HeadlessInjectButton(ui.display(), x, y, SELECTDOWN, 0);
    ui.run();
    HeadlessInjectMove(ui.display(), x + 30, y, IEQUALIFIER_LEFTBUTTON);
    ui.run();
    HeadlessInjectButton(ui.display(), x + 30, y, SELECTUP, 0);
    ui.run();
    EXPECT_EQ(spyOf(target)->drops, 1);
}

TEST_F(Container, DragQueryAcceptsThumbnailsOfOtherGroups)
{
    std::vector<Object *> own = newThumbs(2);
    Object *c = newContainer(own);
    std::vector<Object *> others = newThumbs(1);
    Object *other = MUI_NewObject(MUIC_Group, MUIA_Group_Child, others[0], TAG_DONE);
    Object *loose = newThumbs(1)[0];
    Object *plain = MUI_NewObject(MUIC_Rectangle, TAG_DONE);
    struct Case {
        Object *dragged;
        IPTR answer;
    } cases[] = {{others[0], MUIV_DragQuery_Accept}, {loose, MUIV_DragQuery_Accept},
        {own[1], MUIV_DragQuery_Refuse}, {plain, MUIV_DragQuery_Refuse},
        {nullptr, MUIV_DragQuery_Refuse}};
    for (const Case &tc : cases)
        EXPECT_EQ(DoMethod(c, MUIM_DragQuery, tc.dragged), tc.answer);
    SetAttrs(c, MUIA_Dropable, FALSE, TAG_DONE);
    EXPECT_EQ(DoMethod(c, MUIM_DragQuery, others[0]), MUIV_DragQuery_Refuse);
    MUI_DisposeObject(plain);
    MUI_DisposeObject(loose);
    MUI_DisposeObject(other);
    MUI_DisposeObject(c);
}

TEST_F(Container, RemovalTellsSubclassesOnceAndRemovesOnce)
{
    struct Case {
        struct IClass *cl; // NULL: the container class itself
        bool passRemove;
        IPTR method;
        bool removed;
        int notices;
    } cases[] = {
        {nullptr, false, OM_REMMEMBER, true, 0},
        {nullptr, false, MUIM_PhotoContainer_Remove, true, 0},
        {nullptr, false, MUIM_Family_Remove, true, 0},
        {spyClass(), false, OM_REMMEMBER, true, 1},
        {spyClass(), false, MUIM_Family_Remove, true, 1},
        {spyClass(), false, MUIM_PhotoContainer_Remove, false, 1}, // the subclass keeps it
        {spyClass(), true, OM_REMMEMBER, true, 1},
        {spyClass(), true, MUIM_PhotoContainer_Remove, true, 2},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(testing::Message()
            << (tc.cl ? "subclass" : "plain") << " method 0x" << std::hex << tc.method);
        std::vector<Object *> thumbs = newThumbs(3);
        Object *c = newContainer(thumbs, {{SPY_PassRemove, tc.passRemove}}, tc.cl);
        ASSERT_NE(c, nullptr);
        MuiApp ui(c, 248, 200);
        ui.settle();
        SetAttrs(c, MUIA_PhotoContainer_Active, thumbs[1], TAG_DONE);
        EXPECT_EQ(DoMethod(c, tc.method, thumbs[1]), (IPTR)(tc.removed ? TRUE : FALSE));
        EXPECT_EQ(indexOf(c, thumbs[1]) < 0, tc.removed);
        EXPECT_EQ(activeOf(c), tc.removed ? nullptr : thumbs[1]);
        if (tc.cl) {
            EXPECT_EQ(spyOf(c)->removeNotices, tc.notices);
        }
        if (tc.removed)
            MUI_DisposeObject(thumbs[1]);
        // A member that is not there is not removed.
        Object *stranger = newThumbs(1)[0];
        EXPECT_EQ(DoMethod(c, OM_REMMEMBER, stranger), (IPTR)FALSE);
        MUI_DisposeObject(stranger);
    }
}

TEST_F(Container, TicksWhileSetUp)
{
    Object *c = newContainer(newThumbs(2), {}, spyClass());
    MuiApp ui(c, 248, 200);
    ui.settle();
    EXPECT_TRUE(containerOf(c)->timerInstalled);
    EXPECT_TRUE(containerOf(c)->isSetUp);
    for (int i = 0; i < 300 && spyOf(c)->ticks < 2; i++) {
        Delay(1);
        ui.run();
    }
    EXPECT_GE(spyOf(c)->ticks, 2);
    // A second AddTimer installs nothing more.
    DoMethod(c, MUIM_PhotoContainer_AddTimer);
    SetAttrs(ui.window, MUIA_Window_Open, FALSE, TAG_DONE);
    EXPECT_FALSE(containerOf(c)->timerInstalled);
    EXPECT_FALSE(containerOf(c)->isSetUp);
    int ticks = spyOf(c)->ticks;
    for (int i = 0; i < 20; i++) {
        Delay(1);
        ui.run();
    }
    EXPECT_EQ(spyOf(c)->ticks, ticks);
    // Not set up: no timer.
    DoMethod(c, MUIM_PhotoContainer_AddTimer);
    EXPECT_FALSE(containerOf(c)->timerInstalled);
}

const std::vector<TileSpec> kSortTiles = {
    {"cherry.jpg", "/p/cherry.jpg", false, 200, 100},
    {"zeta", "/p/zeta", true, 0, 0},
    {"apple.jpg", "/p/apple.jpg", false, 300, 200},
    {"Alpha", "/p/Alpha", true, 0, 0},
    {"banana.jpg", "/p/banana.jpg", false, 100, 300},
};

TEST_F(Container, SortsByNameDateAndFileDateWithDrawersFirst)
{
    std::vector<Object *> tiles = newTiles(kSortTiles);
    Object *c = newContainer(tiles);
    MuiApp ui(c, 248, 200);
    ui.settle();
    using Names = std::vector<std::string>;
    SetAttrs(c, MUIA_PhotoContainer_Active, tiles[0], TAG_DONE);
    EXPECT_EQ(DoMethod(c, MUIM_PhotoContainer_Sort, CONTAINER_SORT_NAME), 0u);
    EXPECT_EQ(namesOf(c), Names({"Alpha", "zeta", "apple.jpg", "banana.jpg", "cherry.jpg"}));
    EXPECT_EQ(activeOf(c), nullptr);
    EXPECT_FALSE(xget(ui.window, MUIA_Window_Sleep));
    // The sorted tiles are laid out in their new order.
    ui.settle();
    EXPECT_EQ(_left(childrenOf(c)[1]), _left(childrenOf(c)[0]) + _width(tiles[0]) + 4);
    // With no active tile after the sort, a shift click adds every tile.
    Object *third = childrenOf(c)[2];
    HeadlessInjectClick(ui.display(), _left(third) + 20, _top(third) + 20, IEQUALIFIER_LSHIFT);
    ui.run();
    EXPECT_EQ(selection(c), "11111");
    EXPECT_EQ(activeOf(c), third);
    setSelection(c, "00000");

    SetAttrs(c, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_DATE, TAG_DONE);
    EXPECT_EQ(namesOf(c), Names({"Alpha", "zeta", "cherry.jpg", "apple.jpg", "banana.jpg"}));
    SetAttrs(c, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_FILE_DATE, TAG_DONE);
    EXPECT_EQ(namesOf(c), Names({"Alpha", "zeta", "banana.jpg", "cherry.jpg", "apple.jpg"}));
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_FILE_DATE);

    // The same mode again does not sort: a tile moved to the front stays there.
    Object *last = childrenOf(c).back();
    DoMethod(c, MUIM_Group_InitChange);
    DoMethod(c, OM_REMMEMBER, last);
    DoMethod(c, MUIM_Family_AddHead, last);
    DoMethod(c, MUIM_Group_ExitChange);
    SetAttrs(c, MUIA_PhotoContainer_SortMode, CONTAINER_SORT_FILE_DATE, TAG_DONE);
    EXPECT_EQ(namesOf(c), Names({"apple.jpg", "Alpha", "zeta", "banana.jpg", "cherry.jpg"}));
    // An unknown mode keeps the order.
    DoMethod(c, MUIM_PhotoContainer_Sort, 9);
    EXPECT_EQ(namesOf(c), Names({"apple.jpg", "Alpha", "zeta", "banana.jpg", "cherry.jpg"}));
    EXPECT_EQ((LONG)childrenOf(c).size(), 5);
}

// A sort takes every tile out as far as a subclass can tell: it hears of each once, and the
// tiles are all still there, set up and in their new order.
TEST_F(Container, SortTellsASubclassOfEveryTileTakenOut)
{
    std::vector<Object *> tiles = newTiles(kSortTiles);
    Object *c = newContainer(tiles, {{SPY_PassRemove, TRUE}}, spyClass());
    MuiApp ui(c, 248, 200);
    ui.settle();
    SetAttrs(c, MUIA_PhotoContainer_Active, tiles[4], TAG_DONE);
    DoMethod(c, MUIM_PhotoContainer_Sort, CONTAINER_SORT_NAME);
    EXPECT_EQ(spyOf(c)->removeNotices, 5);
    EXPECT_EQ(activeOf(c), nullptr);
    EXPECT_EQ(namesOf(c),
        (std::vector<std::string> {"Alpha", "zeta", "apple.jpg", "banana.jpg", "cherry.jpg"}));
    for (Object *tile : tiles) {
        EXPECT_EQ(_parent(tile), c);
        EXPECT_NE(_renderinfo(tile), nullptr);
    }
}

TEST_F(Container, GetSelectedCopiesTheLocations)
{
    std::vector<Object *> tiles = newTiles(kSortTiles);
    Object *c = newContainer(tiles);
    STRPTR *result = (STRPTR *)&result;
    EXPECT_EQ(DoMethod(c, MUIM_PhotoContainer_GetSelected, &result), 0u);
    EXPECT_EQ(result, nullptr);

    setSelection(c, "10101");
    ASSERT_EQ(DoMethod(c, MUIM_PhotoContainer_GetSelected, &result), 3u);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result[0], "/p/cherry.jpg");
    EXPECT_STREQ(result[1], "/p/apple.jpg");
    EXPECT_STREQ(result[2], "/p/banana.jpg");
    EXPECT_EQ(result[3], nullptr);
    for (STRPTR *at = result; *at; at++)
        free(*at);
    free(result);
    // Without a place for the array the tiles are only counted.
    EXPECT_EQ(DoMethod(c, MUIM_PhotoContainer_GetSelected, nullptr), 3u);

    // A selected tile without an entity, or a photo without a location: nothing comes back, and
    // what was copied before it is released.
    struct Case {
        Object *bad;
        bool bogusLine;
    } cases[] = {{newThumbs(1)[0], true}, {newTile({"nowhere.jpg", "", false, 0, 0}), false}};
    for (const Case &tc : cases) {
        DoMethod(c, OM_ADDMEMBER, tc.bad);
        SetAttrs(tc.bad, MUIA_Selected, TRUE, TAG_DONE);
        DebugCapture debug;
        result = (STRPTR *)&result;
        EXPECT_EQ(DoMethod(c, MUIM_PhotoContainer_GetSelected, &result), 0u);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(debug.text() == "[LX]: Bogus entry in PhotoContainer object.\n", tc.bogusLine);
        DoMethod(c, OM_REMMEMBER, tc.bad);
        MUI_DisposeObject(tc.bad);
    }
    MUI_DisposeObject(c);
}

TEST_F(Container, CaptionsReachEveryTileOnlyWhenChanged)
{
    std::vector<Object *> tiles = newTiles(kSortTiles, 7);
    Object *c = newContainer(tiles, {{MUIA_PhotoContainer_Captions, 7}});
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, c, TAG_DONE);
    MuiApp ui(root, 300, 300);
    ui.settle();
    auto captionsOf = [](Object *tile) {
        return ((struct PhotoData *)INST_DATA(photoGetClass(), tile))->captions;
    };
    LONG tall = _height(tiles[0]);
    SetAttrs(c, MUIA_PhotoContainer_Captions, 6, TAG_DONE);
    ui.settle();
    for (Object *tile : tiles)
        EXPECT_EQ(captionsOf(tile), 6);
    EXPECT_LT(_height(tiles[0]), tall); // one line less, laid out again
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 6);

    // The same value again does not reach the tiles.
    SetAttrs(tiles[2], MUIA_Photo_Captions, 1, TAG_DONE);
    EXPECT_EQ(SetAttrs(c, MUIA_PhotoContainer_Captions, 6, TAG_DONE), 0u);
    EXPECT_EQ(captionsOf(tiles[2]), 1);
    EXPECT_EQ(captionsOf(tiles[1]), 6);
}

TEST_F(Container, AttributesSetAndGet)
{
    std::vector<Object *> thumbs = newThumbs(3);
    Object *c = newContainer(thumbs, {{MUIA_PhotoContainer_Scale, 150}});
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Scale), 150);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Captions), 0);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_SortMode), CONTAINER_SORT_NAME);
    EXPECT_EQ(activeOf(c), nullptr);
    EXPECT_TRUE(xget(c, MUIA_ContextMenu));

    // The active tile is only stored.
    NotifyLog told(c, MUIA_PhotoContainer_Active);
    SetAttrs(c, MUIA_PhotoContainer_Active, thumbs[2], TAG_DONE);
    EXPECT_EQ(activeOf(c), thumbs[2]);
    EXPECT_EQ(selection(c), "000");
    EXPECT_TRUE(told.values.empty());

    // An unchanged scale is taken out of the caller's list; a changed one is kept.
    struct TagItem same[] = {{MUIA_PhotoContainer_Scale, 150}, {TAG_DONE, 0}};
    SetAttrsA(c, same);
    EXPECT_EQ(same[0].ti_Tag, (Tag)TAG_IGNORE);
    struct TagItem changed[] = {{MUIA_PhotoContainer_Scale, 75}, {TAG_DONE, 0}};
    SetAttrsA(c, changed);
    EXPECT_EQ(changed[0].ti_Tag, (Tag)MUIA_PhotoContainer_Scale);
    EXPECT_EQ((LONG)xget(c, MUIA_PhotoContainer_Scale), 75);
    MUI_DisposeObject(c);
}

} // namespace

namespace {

// A picture of one hue, darker toward the bottom and lighter to the right.
struct Image *gradient(LONG width, LONG height, int hue)
{
    struct Image *image = NewImage(width, height, PIXFMT_RGB24, 0);
    static const int base[9][3] = {{220, 80, 60}, {240, 170, 40}, {200, 210, 60}, {90, 190, 90},
        {60, 180, 200}, {70, 110, 220}, {150, 90, 210}, {210, 90, 160}, {130, 130, 130}};
    for (LONG y = 0; y < height; y++) {
        for (LONG x = 0; x < width; x++) {
            UBYTE *p = image->data + (y * width + x) * 3;
            for (int k = 0; k < 3; k++) {
                int v = base[hue][k] * (height - y / 2) / height + x * 40 / width;
                p[k] = (UBYTE)(v > 255 ? 255 : v);
            }
        }
    }
    return image;
}

// A round red marker with a soft edge, in ARGB32.
struct Image *marker(LONG size)
{
    struct Image *image = NewImage(size, size, PIXFMT_ARGB32, 1);
    LONG r = size / 2;
    for (LONG y = 0; y < size; y++) {
        for (LONG x = 0; x < size; x++) {
            LONG dx = x - r, dy = y - r, d2 = dx * dx + dy * dy;
            UBYTE *p = image->data + (y * size + x) * 4;
            UBYTE alpha = d2 <= (r - 1) * (r - 1) ? 255 : d2 <= r * r ? 128 : 0;
            p[0] = alpha, p[1] = 230, p[2] = 30, p[3] = 30;
        }
    }
    return image;
}

} // namespace

TEST_F(Container, ScreenshotOfAThreeByThreeGrid)
{
    std::vector<Object *> tiles;
    for (int i = 0; i < 9; i++) {
        std::string name
            = "IMG_" + std::to_string(1040 + i) + (i == 7 ? "_panorama_of_the_bay.jpg" : ".jpg");
        Object *tile = newTile({name, "/photos/" + name, false, 0, 0}, 7);
        struct Image *picture = gradient(i == 3 ? 45 : 80, 60, i);
        SetAttrs(tile, MUIA_Thumbnail_Image, picture, TAG_DONE);
        FreeImage(picture);
        struct PictureInfo info = {};
        info.width = i == 3 ? 1800 : 4000;
        info.height = 3000;
        info.days = 11660 + i; // December 2009
        info.minute = 9 * 60 + 5 + i * 7;
        SetAttrs(tile, MUIA_Photo_PictureInfo, &info, TAG_DONE);
        tiles.push_back(tile);
    }
    struct Image *mark = marker(14);
    SetAttrs(tiles[4], MUIA_Thumbnail_Marker, mark, TAG_DONE);
    Object *c = newContainer(tiles, {{MUIA_PhotoContainer_Captions, 7}});
    {
        MuiApp ui(c, 600, 600, "Photo grid");
        ui.settle();
        LONG w = _width(tiles[0]), h = _height(tiles[0]);
        HeadlessInjectResize(ui.display(), 3 * w + 2 * 4 + 8, 3 * h + 2 * 4 + 8);
        ui.settle();
        ASSERT_EQ(layOf(c)->columns, 3);
        EXPECT_EQ((LONG)xget(c, MUIA_Virtgroup_Height), 3 * h + 2 * 4);
        // Two selected tiles, the second of them active, by clicks as a user makes them.
        HeadlessInjectClick(ui.display(), _left(tiles[1]) + w / 2, _top(tiles[1]) + 20, 0);
        ui.run();
        HeadlessInjectClick(
            ui.display(), _left(tiles[4]) + w / 2, _top(tiles[4]) + 20, IEQUALIFIER_CONTROL);
        ui.run();
        ui.settle();
        EXPECT_EQ(selection(c), "010010000");
        EXPECT_EQ(activeOf(c), tiles[4]);
        ASSERT_TRUE(HeadlessSavePNG(ui.display(), "photogrid.png"));
        // A selected tile shows its picture brighter than it does unselected.
        auto brightness = [&](Object *tile) {
            ULONG p = ui.pixel(_mleft(tile) + 10, _mtop(tile) + 40);
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        };
        ULONG selected = brightness(tiles[1]);
        HeadlessInjectClick(ui.display(), _left(tiles[0]) + w / 2, _top(tiles[0]) + 20, 0);
        ui.settle();
        EXPECT_EQ(selection(c), "100000000");
        EXPECT_GT(selected, brightness(tiles[1]));
    }
    FreeImage(mark);
}
