// The album cycle gadget on the real MUI layer, headless: its entries follow the list's node
// names, MUIA_Cycle_Active is read, set and notified on the group (-1 meaning the last node), and
// the cycle child is replaced without a sound when the list is set again.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/mui/testing.h"
#include "service/service.h"
#include "tests/platform/mui/muitest.h"
#include "tests/support/setting.h"
#include "views/listcycle.h"

namespace {

// An exec list of plain nodes whose names the test owns.
class NameList {
public:
    // NewList has to run before the first append, because AddTail links each node against the
    // header's own fields. With no names the list is left empty but valid.
    explicit NameList(const std::vector<std::string> &names = {})
    {
        NewList(&list);
        for (const std::string &name : names)
            append(name);
    }
    // Exec nodes point back into the header they hang on. A copied header would still lead to the
    // first list's nodes, and those nodes would know nothing of the copy, so copying is ruled out.
    NameList(const NameList &) = delete;
    NameList &operator=(const NameList &) = delete;

    void append(const std::string &name)
    {
        auto node = std::make_unique<Node>();
        texts.push_back(std::make_unique<std::string>(name));
        // The string sits behind a unique_ptr so that this pointer survives growth of the vector.
        // Short strings keep their characters inside the std::string object itself, and a plain
        // vector of strings would move them when it reallocates.
        node->ln_Name = (STRPTR)texts.back()->c_str();
        AddTail(&list, node.get());
        // Moving the unique_ptr does not move the node, so the links AddTail has just made stay
        // right.
        nodes.push_back(std::move(node));
    }

    struct List list;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<std::string>> texts;
};

class Listcycle : public ::testing::Test {
protected:
    // The class is made once for the whole suite, so a test that deletes it must make it again
    // before it ends.
    static void SetUpTestSuite() { ASSERT_TRUE(listcycleCreateClass()); }
    void SetUp() override { muiSetPopupDelay(60000); }
    // The delay outlives the test, so 300 is set here for whatever runs next in the same process.
    void TearDown() override { muiSetPopupDelay(300); }

    // The labels are the nodes' own strings, so the list must outlive the returned gadget or be
    // replaced first. The result may be null, and the caller disposes of it.
    static Object *newGadget(struct List *list)
    {
        return NewObject(listcycleGetClass(), nullptr, MUIA_Listcycle_List, list, TAG_DONE);
    }
};

// The group's children, as the group itself lists them.
std::vector<Object *> childrenOf(Object *group)
{
    std::vector<Object *> children;
    struct List *list = (struct List *)xget(group, MUIA_Group_ChildList);
    // The walk stops at the node without a successor, which is the list's end marker and no child,
    // so an empty list gives no pass at all. Each child's node lies inside its object structure,
    // and BASEOBJECT turns that address into the object pointer.
    for (struct Node *node = list->lh_Head; node->ln_Succ; node = node->ln_Succ)
        children.push_back(BASEOBJECT((struct _Object *)node));
    return children;
}

// Setting the list replaces the child, so tests fetch the cycle anew after each such set and do
// not keep an older pointer. A group without a child fails the check and gives null.
Object *cycleOf(Object *gadget)
{
    std::vector<Object *> children = childrenOf(gadget);
    EXPECT_EQ(children.size(), 1u);
    return children.empty() ? nullptr : children[0];
}

// Copies the labels up to the null that ends the array. No cycle and a cycle without entries both
// give an empty vector, so a test that must tell them apart reads the array itself.
std::vector<std::string> entriesOf(Object *gadget)
{
    std::vector<std::string> entries;
    Object *cycle = cycleOf(gadget);
    STRPTR *labels = cycle ? (STRPTR *)xget(cycle, MUIA_Cycle_Entries) : nullptr;
    for (; labels && *labels; labels++)
        entries.push_back(*labels);
    return entries;
}

LONG activeOf(Object *obj)
{
    // The cast to LONG brings back the sign, so an attribute holding -1 reads as -1 and not as a
    // huge unsigned number.
    return (LONG)xget(obj, MUIA_Cycle_Active);
}

void setActive(Object *obj, LONG value)
{
    // Going through SIPTR extends the sign, so that -1 fills the whole IPTR where that is wider
    // than a LONG.
    SetAttrs(obj, MUIA_Cycle_Active, (IPTR)(SIPTR)value);
}

TEST_F(Listcycle, TheClassIsAHorizontalGroupNamedListcycleClass)
{
    ASSERT_NE(listcycleGetMcc(), nullptr);
    EXPECT_EQ(listcycleGetClass(), listcycleGetMcc()->mcc_Class);
    EXPECT_EQ(listcycleGetMcc()->mcc_Super, MUI_GetClass(MUIC_Group));
    EXPECT_STREQ(listcycleGetClass()->cl_ID, "ListcycleClass");
    EXPECT_TRUE(listcycleCreateClass()); // a second call keeps the class

    NameList names({"One"});
    Object *gadget = NewObject(listcycleGetClass(), nullptr, MUIA_Listcycle_List, &names.list,
        MUIA_UserData, 42, TAG_DONE);
    ASSERT_NE(gadget, nullptr);
    EXPECT_TRUE(xget(gadget, MUIA_Group_Horiz));
    EXPECT_EQ(xget(gadget, MUIA_UserData), 42u); // the caller's tags reach the group
    EXPECT_STREQ(OCLASS(cycleOf(gadget))->cl_ID, MUIC_Cycle);
    DisposeObject(gadget);
}

TEST_F(Listcycle, ThreeNodesGiveTheirOwnNamesInListOrder)
{
    NameList names({"Summer (2026-07-01)", "Alps (2025-02-11)", "Zoo (2024-05-30)"});
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(entriesOf(gadget),
        (std::vector<std::string> {
            "Summer (2026-07-01)", "Alps (2025-02-11)", "Zoo (2024-05-30)"}));
    // The labels are the nodes' own strings, not copies.
    STRPTR *labels = (STRPTR *)xget(cycleOf(gadget), MUIA_Cycle_Entries);
    // These are pointer comparisons: a copy with the same text would fail here, though it passes
    // the check above.
    for (size_t i = 0; i < names.nodes.size(); i++)
        EXPECT_EQ(labels[i], names.nodes[i]->ln_Name);
    EXPECT_EQ(activeOf(gadget), 0);
    DisposeObject(gadget);
}

TEST_F(Listcycle, MinusOneChoosesTheLastNodeOfTheList)
{
    // The expected index is the number of nodes less one: three nodes give 2, one gives 0, none
    // gives -1.
    struct Case {
        std::vector<std::string> names;
        LONG expected;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, 2}, {{"Only"}, 0}, {{}, -1}, // an empty list: the value stays -1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.size());
        NameList names(c.names);
        Object *gadget = newGadget(&names.list);
        ASSERT_NE(gadget, nullptr);
        NotifyLog log(gadget, MUIA_Cycle_Active);
        setActive(gadget, -1);
        EXPECT_EQ(activeOf(gadget), c.expected);
        EXPECT_EQ(activeOf(cycleOf(gadget)), c.expected);
        // For the single name the index is 0 before and after, and a notification is still
        // expected, so a set of -1 must be heard even when it changes nothing.
        ASSERT_FALSE(log.values.empty());
        for (IPTR value : log.values)
            EXPECT_EQ((LONG)(SIPTR)value, c.expected); // listeners hear the index, not -1
        // Other values are passed on as they are, held within the entries by the cycle.
        setActive(gadget, 0);
        EXPECT_EQ(activeOf(gadget), 0);
        DisposeObject(gadget);
    }
}

TEST_F(Listcycle, SettingTheListAgainKeepsTheIndexQuietlyAndMinusOneThenTakesTheNewNode)
{
    NameList names({"A", "B", "C"});
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    // Index 1 is chosen because a rebuilt cycle falling back to 0 would then show. The log is made
    // afterwards and so does not hold this set.
    setActive(gadget, 1);
    NotifyLog groupLog(gadget, MUIA_Cycle_Active);

    names.append("D");
    // The list pointer is the same as before and only its contents have grown, so the group may
    // not skip the set as unchanged.
    SetAttrs(gadget, MUIA_Listcycle_List, &names.list);
    EXPECT_EQ(entriesOf(gadget), (std::vector<std::string> {"A", "B", "C", "D"}));
    EXPECT_EQ(activeOf(gadget), 1);
    EXPECT_TRUE(groupLog.values.empty());

    setActive(gadget, -1);
    EXPECT_EQ(activeOf(gadget), 3);
    ASSERT_FALSE(groupLog.values.empty());
    // Four nodes now, so -1 becomes 3. The old cycle's three entries would have given 2.
    for (IPTR value : groupLog.values)
        EXPECT_EQ(value, 3u);

    // A user's choice on the new cycle still reaches the group.
    groupLog.values.clear();
    // This sets the child, not the group, so it passes only if the replacement cycle was connected
    // again. The log must hold exactly one 2, with no echo from the group.
    setActive(cycleOf(gadget), 2);
    EXPECT_EQ(groupLog.values, (std::vector<IPTR> {2}));
    DisposeObject(gadget);
}

TEST_F(Listcycle, TheListAndMinusOneInOneSetTakeTheNewListsLastNode)
{
    NameList first({"A", "B"});
    NameList second({"A", "B", "C", "D", "E"});
    Object *gadget = newGadget(&first.list);
    ASSERT_NE(gadget, nullptr);
    // Both attributes arrive in one call, and -1 must be worked out against the new list: five
    // nodes give 4, while the first list would give 1.
    SetAttrs(gadget, MUIA_Listcycle_List, &second.list, MUIA_Cycle_Active, (IPTR)(SIPTR)-1);
    EXPECT_EQ(entriesOf(gadget).size(), 5u);
    EXPECT_EQ(activeOf(gadget), 4);
    DisposeObject(gadget);
}

TEST_F(Listcycle, AShorterListKeepsTheIndexWithinItsEntries)
{
    NameList longer({"A", "B", "C", "D"});
    NameList shorter({"X", "Y"});
    Object *gadget = newGadget(&longer.list);
    ASSERT_NE(gadget, nullptr);
    setActive(gadget, 3);
    NotifyLog log(gadget, MUIA_Cycle_Active);
    SetAttrs(gadget, MUIA_Listcycle_List, &shorter.list);
    EXPECT_EQ(entriesOf(gadget), (std::vector<std::string> {"X", "Y"}));
    // Index 3 does not exist among two entries, so it is held at the last one, 1. The index really
    // changes here, yet listeners hear nothing, as with any new list.
    EXPECT_EQ(activeOf(gadget), 1);
    EXPECT_TRUE(log.values.empty());
    DisposeObject(gadget);
}

TEST_F(Listcycle, WithoutAListTheGroupIsEmptyAndReadsZero)
{
    Object *gadget = NewObject(listcycleGetClass(), nullptr, TAG_DONE);
    ASSERT_NE(gadget, nullptr);
    EXPECT_TRUE(childrenOf(gadget).empty());
    EXPECT_EQ(activeOf(gadget), 0);
    // Without a list there is no cycle to hold a value, so -1 and 2 both leave 0. This differs
    // from an empty list, where the cycle exists and -1 stays -1.
    setActive(gadget, -1);
    EXPECT_EQ(activeOf(gadget), 0);
    setActive(gadget, 2);
    EXPECT_EQ(activeOf(gadget), 0);

    // A list given later brings the cycle; taking it away again empties the group.
    NameList names({"A", "B"});
    SetAttrs(gadget, MUIA_Listcycle_List, &names.list);
    EXPECT_EQ(entriesOf(gadget), (std::vector<std::string> {"A", "B"}));
    EXPECT_EQ(activeOf(gadget), 0);
    setActive(gadget, 1);
    // The index is 1 at this point. It goes with the cycle, and the group reads 0 again.
    SetAttrs(gadget, MUIA_Listcycle_List, nullptr);
    EXPECT_TRUE(childrenOf(gadget).empty());
    EXPECT_EQ(activeOf(gadget), 0);
    DisposeObject(gadget);
}

TEST_F(Listcycle, AnEmptyListGivesACycleWithoutEntries)
{
    NameList names;
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    Object *cycle = cycleOf(gadget);
    ASSERT_NE(cycle, nullptr);
    // The array itself must exist and hold just its closing null, so this is read directly and not
    // through entriesOf.
    STRPTR *labels = (STRPTR *)xget(cycle, MUIA_Cycle_Entries);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels[0], nullptr);
    EXPECT_EQ(activeOf(gadget), 0);

    // The first album arrives: it is chosen.
    names.append("New (2026-12-21)");
    SetAttrs(gadget, MUIA_Listcycle_List, &names.list);
    EXPECT_EQ(entriesOf(gadget), (std::vector<std::string> {"New (2026-12-21)"}));
    EXPECT_EQ(activeOf(gadget), 0);
    DisposeObject(gadget);
}

TEST_F(Listcycle, ChoosingInTheGadgetSetsTheGroup)
{
    NameList names({"A", "B", "C"});
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    MuiApp ui(gadget);
    NotifyLog log(gadget, MUIA_Cycle_Active);
    Object *cycle = cycleOf(gadget);
    // A plain click steps forward, from 0 to 1. The two shifted clicks step back, from 1 to 0 and
    // then round the start to 2, the last of three, and the group reports each step once.
    ui.click(cycle);
    EXPECT_EQ(activeOf(gadget), 1);
    EXPECT_EQ(log.values, (std::vector<IPTR> {1}));
    ui.click(cycle, IEQUALIFIER_LSHIFT);
    ui.click(cycle, IEQUALIFIER_LSHIFT);
    EXPECT_EQ(activeOf(gadget), 2);
    EXPECT_EQ(log.values, (std::vector<IPTR> {1, 0, 2}));
}

TEST_F(Listcycle, TheListIsReplacedWhileTheWindowIsOpen)
{
    NameList names({"A", "B"});
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    MuiApp ui(gadget);
    // The window is settled first so that the cycle being replaced is one already laid out and
    // shown.
    ui.settle();
    NameList longer({"A", "B", "A much longer album title (2026-12-21)"});
    SetAttrs(gadget, MUIA_Listcycle_List, &longer.list, MUIA_Cycle_Active, (IPTR)(SIPTR)-1);
    ui.settle();
    Object *cycle = cycleOf(gadget);
    ASSERT_NE(cycle, nullptr);
    EXPECT_TRUE(_isshown(cycle));
    EXPECT_GT(_width(cycle), 0);
    EXPECT_EQ(activeOf(gadget), 2);
    // The new cycle takes input like the first one did.
    ui.click(cycle);
    // The last of three entries was active, so one click forward wraps to 0.
    EXPECT_EQ(activeOf(gadget), 0);
}

TEST_F(Listcycle, AlbumEntitiesShowTheirLabels)
{
    struct MinList albums;
    NewList((struct List *)&albums);
    const char *const titles[][2] = {{"Summer", "2026-07-01"}, {"Winter", "2025-12-24"}};
    for (const auto &title : titles) {
        struct Entity *album = entityNewAlbum();
        ASSERT_NE(album, nullptr);
        album->name = strdup(title[0]);
        album->published = strdup(title[1]);
        // The label is made from the name and the publishing date, so both are set before it.
        album->node.ln_Name = serviceAlbumLabel(album);
        AddTail((struct List *)&albums, &album->node);
    }
    Object *gadget = newGadget((struct List *)&albums);
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(entriesOf(gadget),
        (std::vector<std::string> {"Summer (2026-07-01)", "Winter (2025-12-24)"}));
    setActive(gadget, -1);
    EXPECT_EQ(activeOf(gadget), 1);
    // The gadget goes first, because its labels point into the entities freed below.
    DisposeObject(gadget);
    while (struct Node *node = RemHead((struct List *)&albums))
        entityFree((struct Entity *)node);
}

// Album titles in any language, from the service's feed to the gadget's entries byte for byte,
// on a UTF-8 or C locale.
TEST_F(Listcycle, AlbumTitlesInAnyLanguageComeFromTheFeedUnchanged)
{
    Setting charset("KORVANEST_CHARSET", "UTF-8");
    // The literals are split after some escapes because \x takes every hex digit that follows:
    // without the break the c of "cia" and the e after the sharp s would become part of the
    // escape.
    const std::vector<std::string> titles = {
        "Zdj\xc4\x99"
        "cia",
        "Gr\xc3\xbc\xc3\x9f"
        "e",
        "\xce\x94\xce\xb5\xce\xbb\xcf\x86\xce\xbf\xce\xaf",
        "\xe5\x86\x99\xe7\x9c\x9f",
    };
    std::string feed = "<feed xmlns='http://www.w3.org/2005/Atom'>";
    for (const std::string &title : titles)
        feed += "<entry><title>" + title
            + "</title><published>2026-01-02T03:04:05.000Z</published>"
              "</entry>";
    feed += "</feed>";
    struct ServiceContext context = {};
    // A zeroed list header is not an empty exec list, so it is initialised before the parser adds
    // albums to it.
    NewList((struct List *)&context.albums);
    context.response = bufferNew();
    ASSERT_TRUE(bufferAppendString(context.response, feed.c_str()));
    // The result 1 means success and is no count, since the feed holds four albums.
    EXPECT_EQ(serviceParseAlbumFeed(&context), 1);
    Object *gadget = newGadget((struct List *)&context.albums);
    ASSERT_NE(gadget, nullptr);
    std::vector<std::string> labels;
    // The feed gives a full timestamp and the label keeps only its date, so
    // 2026-01-02T03:04:05.000Z ends as (2026-01-02).
    for (const std::string &title : titles)
        labels.push_back(title + " (2026-01-02)");
    EXPECT_EQ(entriesOf(gadget), labels);
    DisposeObject(gadget);
    while (struct Node *node = RemHead((struct List *)&context.albums))
        entityFree((struct Entity *)node);
    bufferFree(context.response);
}

TEST_F(Listcycle, TheClassStaysWhileGadgetsLive)
{
    NameList names({"A"});
    Object *gadget = newGadget(&names.list);
    ASSERT_NE(gadget, nullptr);
    // A refused deletion must leave the class whole, so the getter still answers while the gadget
    // lives.
    EXPECT_FALSE(listcycleDeleteClass());
    EXPECT_NE(listcycleGetClass(), nullptr);
    DisposeObject(gadget);
    EXPECT_TRUE(listcycleDeleteClass());
    EXPECT_EQ(listcycleGetClass(), nullptr);
    EXPECT_EQ(listcycleGetMcc(), nullptr);
    EXPECT_TRUE(listcycleDeleteClass()); // nothing left to delete
    ASSERT_TRUE(listcycleCreateClass()); // for the tests that follow
}

} // namespace
