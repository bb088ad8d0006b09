// Group layout (weights, fixed sizes, same size, pages, columns, a layout hook), changes of
// children, forwarding of sets and the child methods.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "platform/mui/mui.h"
#include "tests/platform/mui/muitest.h"

namespace {

// A window whose root is exactly width x height.
using Laid = MuiApp;

// A child that stretches, with the same weight in both directions. The tests use it beside
// newProbe objects, whose given size shows what stays fixed.
Object *space(LONG weight)
{
    return MUI_NewObject(MUIC_Rectangle, MUIA_HorizWeight, weight, MUIA_VertWeight, weight);
}

TEST(GroupLayout, WeightsShareTheFreeSpace)
{
    Object *a = space(100), *b = space(200), *c = space(100);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a,
        MUIA_Group_Child, b, MUIA_Group_Child, c);
    Laid laid(group, 408, 50, "Layout");
    // 408 less two 4-pixel gaps leaves 400: 100, 200 and 100.
    EXPECT_EQ(boxOf(a), (std::vector<LONG> {4, 4, 100, 50}));
    // boxOf lists left, top, width and height. The root starts at 4, 4 in the window, so b begins
    // at 4 + 100 + 4 = 108 and c at 108 + 200 + 4 = 312.
    EXPECT_EQ(boxOf(b), (std::vector<LONG> {108, 4, 200, 50}));
    EXPECT_EQ(boxOf(c), (std::vector<LONG> {312, 4, 100, 50}));
}

TEST(GroupLayout, FixedSizesStayAndWeightZeroTakesItsMinimum)
{
    Object *fixed = newProbe(30, 20);
    Object *left = space(100), *right = space(100);
    // Weight 0 together with a fixed width of 0: it must take no part in sharing out the free
    // space.
    Object *thin = MUI_NewObject(MUIC_Rectangle, MUIA_HorizWeight, 0, MUIA_FixWidth, 0);
    Object *group
        = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child,
            left, MUIA_Group_Child, fixed, MUIA_Group_Child, thin, MUIA_Group_Child, right);
    // With no spacing, 230 less the 30 of the fixed probe and the 0 of the thin one leaves 200, so
    // each stretching child gets 100. The probe is 20 high in a row of 40, which puts it 10 below
    // the top.
    Laid laid(group, 230, 40);
    EXPECT_EQ(_width(fixed), 30);
    EXPECT_EQ(_height(fixed), 20);
    EXPECT_EQ(_top(fixed), 4 + 10); // centred across the row
    EXPECT_EQ(_width(thin), 0);
    EXPECT_EQ(_width(left), 100);
    EXPECT_EQ(_width(right), 100);
    // The thin child lies between the two, but with no width and no spacing it does not move its
    // neighbour.
    EXPECT_EQ(_left(right), _left(fixed) + 30);
}

TEST(GroupLayout, SameSizeMakesEveryChildAsLargeAsTheLargest)
{
    Object *a = newProbe(10, 8), *b = newProbe(30, 8), *c = newProbe(20, 8);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameSize, TRUE,
        MUIA_Group_Child, a, MUIA_Group_Child, b, MUIA_Group_Child, c);
    // The widest probe asks for 30, so the group needs 3 * 30 and two gaps of 4, which is 98. The
    // window gives exactly that, so the widths come from the same-size rule and not from spare
    // room.
    Laid laid(group, 98, 8);
    EXPECT_EQ(_width(a), 30);
    EXPECT_EQ(_width(b), 30);
    EXPECT_EQ(_width(c), 30);
    EXPECT_EQ(_minwidth(group), 98);
}

TEST(GroupLayout, VerticalGroupsStackWithSpacingAndCentreNarrowChildren)
{
    Object *a = newProbe(20, 10), *b = space(100);
    // Without MUIA_Group_Horiz the children are stacked.
    Object *group = MUI_NewObject(
        MUIC_Group, MUIA_Group_VertSpacing, 6, MUIA_Group_Child, a, MUIA_Group_Child, b);
    Laid laid(group, 100, 60);
    // The probe is 20 wide in a group of 100, so (100 - 20) / 2 = 40 is left on each side. The
    // second child starts after the probe's 10 and the gap of 6, and takes the remaining 60 - 16 =
    // 44.
    EXPECT_EQ(boxOf(a), (std::vector<LONG> {4 + 40, 4, 20, 10}));
    EXPECT_EQ(boxOf(b), (std::vector<LONG> {4, 4 + 16, 100, 44}));
}

TEST(GroupLayout, PageGroupsShowOnlyTheActivePage)
{
    // No single page is largest both ways: the second is the widest with 40, the third the tallest
    // with 30. The group's minimum must combine the two to 40 x 30.
    Object *pages[3] = {newProbe(10, 10), newProbe(40, 20), newProbe(20, 30)};
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_Group_ActivePage, 1,
        MUIA_Group_Child, pages[0], MUIA_Group_Child, pages[1], MUIA_Group_Child, pages[2]);
    Laid laid(group, 40, 30);
    // The group needs room for its largest page.
    EXPECT_EQ(_minwidth(group), 40);
    EXPECT_EQ(_minheight(group), 30);
    EXPECT_FALSE(_isshown(pages[0]));
    EXPECT_TRUE(_isshown(pages[1]));
    EXPECT_FALSE(_isshown(pages[2]));
    // A page that is not active is not merely covered, it is never drawn.
    EXPECT_EQ(probe(pages[0])->draws, 0);
    // Next goes from page 1 to 2. Advance, from the last page, starts again at 0, and a number
    // past the end such as 9 is held at the last page, 2.
    SetAttrs(group, MUIA_Group_ActivePage, MUIV_Group_ActivePage_Next);
    EXPECT_EQ(xget(group, MUIA_Group_ActivePage), 2u);
    EXPECT_TRUE(_isshown(pages[2]));
    EXPECT_FALSE(_isshown(pages[1]));
    EXPECT_GT(probe(pages[2])->draws, 0);
    SetAttrs(group, MUIA_Group_ActivePage, MUIV_Group_ActivePage_Advance);
    EXPECT_EQ(xget(group, MUIA_Group_ActivePage), 0u);
    SetAttrs(group, MUIA_Group_ActivePage, 9);
    EXPECT_EQ(xget(group, MUIA_Group_ActivePage), 2u);
}

TEST(GroupLayout, TwoColumnsAlignLabelsAndGadgets)
{
    Object *label1 = newProbe(30, 10), *label2 = newProbe(50, 14);
    Object *field1 = space(100), *field2 = space(100);
    // Children fill the two columns row by row, so each label is followed by its field.
    Object *group
        = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Spacing, 2, MUIA_Group_Child,
            label1, MUIA_Group_Child, field1, MUIA_Group_Child, label2, MUIA_Group_Child, field2);
    Laid laid(group, 200, 40);
    // The label column is as wide as the widest label; the fields take the rest.
    EXPECT_EQ(_left(field1), 4 + 50 + 2);
    // The label column takes 50 and the gap 2, so 148 of the 200 are left for the field.
    EXPECT_EQ(_width(field1), 200 - 52);
    EXPECT_EQ(_left(field2), _left(field1));
    EXPECT_EQ(_left(label1), 4 + 10); // a narrower label is centred in its cell
    EXPECT_EQ(_top(field2), _top(field1) + _height(field1) + 2);
    // Each row needs the height of its tallest member. The fields ask for none, so the labels
    // decide: 10, a gap of 2, and 14.
    EXPECT_EQ(_minheight(group), 10 + 2 + 14);
}

// What the layout hook saw: the type of each call in order, and the size it was given for the
// layout. The hook reaches it through h_Data.
struct HookLog {
    std::vector<ULONG> types;
    LONG width = 0, height = 0;
};

// Answers the two questions a group puts to its hook: how large it must be, and where the children
// go. It places them on a diagonal, which none of the built-in layouts tested here would produce.
IPTR diagonalLayout(struct Hook *hook, APTR object, APTR message)
{
    HookLog *log = (HookLog *)hook->h_Data;
    struct MUI_LayoutMsg *lm = (struct MUI_LayoutMsg *)message;
    log->types.push_back(lm->lm_Type);
    switch (lm->lm_Type) {
    case MUILM_MINMAX:
        // In order: minimum width and height, maximum width and height, default width and height.
        // The group may grow without limit but not go below 60 x 60.
        lm->lm_MinMax = {60, 60, MUI_MAXMAX, MUI_MAXMAX, 60, 60};
        return 0;
    case MUILM_LAYOUT: {
        log->width = lm->lm_Layout.Width;
        log->height = lm->lm_Layout.Height;
        // NextObject moves this state on with each call and gives null after the last child, so it
        // has to start at the head of the list.
        APTR state = lm->lm_Children->mlh_Head;
        Object *child;
        LONG step = 0;
        while ((child = NextObject(&state)) != nullptr) {
            // Positions count from the group's own corner: 0, 20 and 40 for three children. The
            // third therefore ends up at 44 in the window, whose root starts at 4. A failed
            // placement ends the layout with FALSE.
            if (!MUI_Layout(child, step, step, 10, 10, 0))
                return FALSE;
            step += 20;
        }
        (void)object;
        return TRUE;
    }
    default:
        // MUILM_UNKNOWN is the reply MUI defines for message types that a hook does not handle.
        return (IPTR)(SIPTR)MUILM_UNKNOWN;
    }
}

TEST(GroupLayout, ALayoutHookSizesAndPlacesTheChildren)
{
    HookLog log;
    // The hook and its log are locals that the group refers to by address. They are declared
    // before laid, so they still exist while laid is being destroyed.
    struct Hook hook = {{nullptr, nullptr}, diagonalLayout, nullptr, &log};
    Object *a = newProbe(10, 10), *b = newProbe(10, 10), *c = newProbe(10, 10);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_LayoutHook, &hook, MUIA_Group_Child, a,
        MUIA_Group_Child, b, MUIA_Group_Child, c);
    // Larger than the hook's minimum of 60 x 60, so the test can tell the real size passed to the
    // layout from the minimum it asked for.
    Laid laid(group, 70, 80);
    // Opening the window asks for the sizes once and lays out once.
    EXPECT_EQ(log.types, (std::vector<ULONG> {MUILM_MINMAX, MUILM_LAYOUT}));
    EXPECT_EQ(_minwidth(group), 60);
    EXPECT_EQ(log.width, 70);
    EXPECT_EQ(log.height, 80);
    EXPECT_EQ(boxOf(a), (std::vector<LONG> {4, 4, 10, 10}));
    EXPECT_EQ(boxOf(c), (std::vector<LONG> {44, 44, 10, 10}));
}

TEST(GroupChanges, ChangesBracketedByInitAndExitRelayoutOnce)
{
    Object *first = newProbe(10, 10);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, first);
    Laid laid(group, 200, 20);
    // The window's opening made the first layout; the counts below build on this 1.
    ASSERT_EQ(probe(first)->layouts, 1);
    Object *second = newProbe(10, 10), *third = newProbe(10, 10);
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, OM_ADDMEMBER, second);
    DoMethod(group, OM_ADDMEMBER, third);
    EXPECT_EQ(probe(first)->layouts, 1); // nothing yet
    EXPECT_EQ(probe(second)->setups, 1); // a child joining a set-up group is set up at once
    // Two children were added, but the end of the bracket lays out only once: the first probe goes
    // from 1 to 2, and the new ones get their first layout.
    DoMethod(group, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(first)->layouts, 2);
    EXPECT_EQ(probe(third)->layouts, 1);
    EXPECT_TRUE(_isshown(third));
    // An ExitChange with nothing changed leaves the layout; the second form forces one.
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(first)->layouts, 2);
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, MUIM_Group_ExitChange2, MUIV_Group_ExitChange2_Relayout);
    EXPECT_EQ(probe(first)->layouts, 3);
    // Nested changes of two groups of one window relayout once, when the last ends.
    Object *outer = _parent(group);
    (void)outer;
    // Brackets nest. Two InitChange calls need two ExitChange calls, so the count stays at 3 after
    // the first and becomes 4 after the second.
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, MUIM_Group_InitChange);
    DoMethod(group, OM_REMMEMBER, second);
    DoMethod(group, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(first)->layouts, 3);
    DoMethod(group, MUIM_Group_ExitChange);
    EXPECT_EQ(probe(first)->layouts, 4);
    EXPECT_EQ(probe(second)->cleanups, 1);
    // A removed child has no parent and belongs to the caller again, who must dispose of it.
    EXPECT_EQ(_parent(second), nullptr);
    MUI_DisposeObject(second);
    // Without a change bracket an added child relayouts at once.
    Object *fourth = newProbe(10, 10);
    DoMethod(group, OM_ADDMEMBER, fourth);
    EXPECT_EQ(probe(first)->layouts, 5);
    EXPECT_EQ(probe(fourth)->layouts, 1);
}

// Sorting reorders the members in one step: nobody leaves, so nobody is cleaned up or set up
// again; the relayout places them in the new order. A list that does not name every child
// exactly once fails, and every child stays a member.
TEST(GroupChanges, SortReordersTheChildrenWithoutTakingThemOut)
{
    Object *a = newProbe(10, 10), *b = newProbe(10, 10), *c = newProbe(10, 10);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
        MUIA_Group_Child, a, MUIA_Group_Child, b, MUIA_Group_Child, c);
    Laid laid(group, 30, 10);
    // Builds the message as pointer-wide words: the method's ID, the objects in their new order,
    // and a 0 that ends the list. A vector is used because the number of objects varies from call
    // to call.
    auto sort = [&](std::vector<Object *> objects) {
        std::vector<IPTR> msg = {MUIM_Group_Sort};
        for (Object *obj : objects)
            msg.push_back((IPTR)obj);
        msg.push_back(0);
        return DoMethodA(group, (Msg)msg.data());
    };
    EXPECT_EQ(sort({c, a, b}), (IPTR)TRUE);
    EXPECT_EQ(childrenOf(group), (std::vector<Object *> {c, a, b}));
    // Three probes of 10 without spacing stand at 4, 14 and 24, so c is now first and b last.
    EXPECT_EQ(boxOf(c), (std::vector<LONG> {4, 4, 10, 10}));
    EXPECT_EQ(boxOf(b), (std::vector<LONG> {24, 4, 10, 10}));
    for (Object *obj : {a, b, c}) {
        EXPECT_EQ(probe(obj)->setups, 1);
        EXPECT_EQ(probe(obj)->cleanups, 0);
        // One layout from opening the window and one from the sort.
        EXPECT_EQ(probe(obj)->layouts, 2);
        EXPECT_TRUE(_isshown(obj));
    }
    // A child added after the sort is laid out and shown with the others, one taken out is not.
    Object *d = newProbe(10, 10);
    DoMethod(group, OM_ADDMEMBER, d);
    EXPECT_EQ(childrenOf(group), (std::vector<Object *> {c, a, b, d}));
    EXPECT_EQ(probe(d)->layouts, 1);
    EXPECT_TRUE(_isshown(d));
    DoMethod(group, OM_REMMEMBER, d);
    // Adding d made the third layout and removing it the fourth. d itself took part only in the
    // third.
    EXPECT_EQ(probe(a)->layouts, 4);
    EXPECT_EQ(probe(d)->layouts, 1);
    EXPECT_FALSE(_isshown(d));
    MUI_DisposeObject(d);
    Object *stranger = newProbe(10, 10);
    // The right number of objects, but one is no member and c is missing. The next list is too
    // short. Both must fail and leave the order c, a, b.
    EXPECT_EQ(sort({a, b, stranger}), (IPTR)FALSE);
    EXPECT_EQ(sort({a, b}), (IPTR)FALSE);
    EXPECT_EQ(childrenOf(group), (std::vector<Object *> {c, a, b})); // nothing changed
    // Three names again, all of them members, but a stands twice and c is missing, so counting
    // alone would not catch it.
    EXPECT_EQ(sort({a, a, b}), (IPTR)FALSE);
    std::vector<Object *> members = childrenOf(group);
    // After this failure only the membership is compared, not the order, so both lists are first
    // sorted by address.
    std::sort(members.begin(), members.end());
    std::vector<Object *> all = {a, b, c};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(members, all);
    // It never became a member, so it is not disposed of with the group.
    MUI_DisposeObject(stranger);
}

TEST(GroupChanges, HidingAChildGivesItsRoomToTheOthers)
{
    Object *a = space(100), *b = space(100);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0,
        MUIA_Group_Child, a, MUIA_Group_Child, b);
    Laid laid(group, 100, 10);
    EXPECT_EQ(_width(a), 50);
    // A hidden child stays a member but takes no part in the layout, so the other goes from 50 to
    // the full 100. Showing it again splits the width as before, each time at once and without a
    // bracket.
    SetAttrs(b, MUIA_ShowMe, FALSE);
    EXPECT_EQ(_width(a), 100);
    EXPECT_FALSE(_isshown(b));
    SetAttrs(b, MUIA_ShowMe, TRUE);
    EXPECT_EQ(_width(a), 50);
    EXPECT_TRUE(_isshown(b));
}

TEST(GroupForward, SetsReachTheChildrenUnlessForwardIsFalse)
{
    Object *a = newProbe(5, 5), *b = newProbe(5, 5);
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Group_Child, b);
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, a, MUIA_Group_Child, inner);
    // Counts how often a tag reached a probe, from the list of sets each probe keeps.
    auto seen = [](Object *obj, Tag tag) {
        const std::vector<Tag> &sets = *probe(obj)->sets;
        return (int)std::count(sets.begin(), sets.end(), tag);
    };
    SetAttrs(group, PROBE_Custom, 1);
    EXPECT_EQ(seen(a, PROBE_Custom), 1);
    EXPECT_EQ(seen(b, PROBE_Custom), 1); // through the inner group as well
    // Forward set to FALSE holds back the other tags of the same call, so both counts stay at 1.
    // It lasts for that call only: the next set passes MUIA_Disabled on without turning it on
    // again.
    SetAttrs(group, MUIA_Group_Forward, FALSE, PROBE_Custom, 2);
    EXPECT_EQ(seen(a, PROBE_Custom), 1);
    EXPECT_EQ(seen(b, PROBE_Custom), 1);
    // The group's own and descriptive attributes stay with it; the disabled state goes on.
    SetAttrs(group, MUIA_UserData, 5, MUIA_Group_ActivePage, 0, MUIA_Disabled, TRUE);
    EXPECT_EQ(seen(a, MUIA_UserData), 0);
    EXPECT_EQ(seen(a, MUIA_Group_ActivePage), 0);
    EXPECT_EQ(seen(a, MUIA_Disabled), 1);
    EXPECT_EQ(xget(b, MUIA_Disabled), (IPTR)TRUE);
    EXPECT_EQ(xget(a, MUIA_UserData), 0u);
    // No window took over the tree, so it is disposed of here, children included.
    MUI_DisposeObject(group);
}

TEST(GroupChildren, GetChildFindsByPositionAndNeighbour)
{
    Object *kids[3] = {newProbe(1, 1), newProbe(1, 1), newProbe(1, 1)};
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, kids[0], MUIA_Group_Child, kids[1],
        MUIA_Group_Child, kids[2]);
    // nr is either one of the special values or a position counted from 0; ref matters only for
    // the next and previous child.
    struct Case {
        LONG nr;
        Object *ref;
        Object *expected;
    };
    // Next after the last child, previous before the first and the position 3 in a group of three
    // all give null.
    const Case cases[] = {
        {MUIV_Family_GetChild_First, nullptr, kids[0]},
        {MUIV_Family_GetChild_Last, nullptr, kids[2]},
        {MUIV_Family_GetChild_Next, kids[0], kids[1]},
        {MUIV_Family_GetChild_Next, kids[2], nullptr},
        {MUIV_Family_GetChild_Previous, kids[1], kids[0]},
        {MUIV_Family_GetChild_Previous, kids[0], nullptr},
        {1, nullptr, kids[1]},
        {3, nullptr, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ((Object *)DoMethod(group, MUIM_Family_GetChild, c.nr, c.ref), c.expected) << c.nr;
    EXPECT_EQ(DoMethod(group, 0x8042C556, 0, nullptr), (IPTR)kids[0]); // the method's fixed ID
    // With the middle child gone, the last one moves up to position 1. Removing the same object
    // again fails, as it is no longer a member.
    EXPECT_TRUE(DoMethod(group, MUIM_Family_Remove, kids[1]));
    EXPECT_EQ((Object *)DoMethod(group, MUIM_Family_GetChild, 1, nullptr), kids[2]);
    EXPECT_FALSE(DoMethod(group, MUIM_Family_Remove, kids[1]));
    struct List *list = (struct List *)xget(group, MUIA_Group_ChildList);
    // Walks the real member list with NextObject, to see that it agrees with what GetChild
    // reported after the removal.
    APTR state = list->lh_Head;
    int count = 0;
    while (NextObject(&state))
        count++;
    EXPECT_EQ(count, 2);
    // The removed child is no longer part of the group and needs its own disposal; the other two
    // go with the group.
    MUI_DisposeObject(kids[1]);
    MUI_DisposeObject(group);
}

} // namespace
