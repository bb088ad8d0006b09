// The object system: class chains, instance data, method passing, public classes, the class
// counters that guard FreeClass, and the double-click test.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/intuition/intuition.h"

namespace {

// Builds a two-level class chain under the root class and checks how objects are made, asked,
// changed and disposed through it. A method enters at the object's own class, and each dispatcher
// either answers it or passes it up with DoSuperMethodA, noting the steps of interest in g_log so
// that their order can be compared. The Classes fixture makes the base class before the leaf and
// frees them in reverse, which succeeds only if the test has disposed its objects. The
// double-click test stands apart and works on a process-wide time limit.
enum : Tag { ATTR_BASE_VALUE = TAG_USER + 0x0101, ATTR_LEAF_VALUE = TAG_USER + 0x0102 };
enum : IPTR { METHOD_ECHO = 0x7701 };

// Global because the dispatchers are plain functions with no link to the fixture; SetUp empties it
// for each test.
std::vector<std::string> g_log;

struct BaseData {
    LONG value;
    // No dispatcher writes these, so they show whether the object's memory came zeroed.
    LONG untouched[8];
};
struct LeafData {
    LONG value;
    IPTR lastWords[4];
};

IPTR baseDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The object exists only once the superclasses have made it, so instance data is reached
        // through made and not through obj.
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            struct BaseData *data = (struct BaseData *)INST_DATA(cl, made);
            g_log.push_back("base new");
            // 5 is the default when the tag is missing.
            data->value = (LONG)GetTagData(ATTR_BASE_VALUE, 5, ((struct opSet *)msg)->ops_AttrList);
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        // Noted before the call up the chain, after which the object must not be touched.
        g_log.push_back("base dispose");
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        struct BaseData *data = (struct BaseData *)INST_DATA(cl, obj);
        struct TagItem *item = FindTagItem(ATTR_BASE_VALUE, ((struct opSet *)msg)->ops_AttrList);
        // Without the tag the value stays as it is; either way the message goes on, as classes
        // above may know other tags in the list.
        if (item)
            data->value = (LONG)item->ti_Data;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        struct opGet *get = (struct opGet *)msg;
        if (get->opg_AttrID == ATTR_BASE_VALUE) {
            *get->opg_Storage = (IPTR)((struct BaseData *)INST_DATA(cl, obj))->value;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case METHOD_ECHO:
        g_log.push_back("base echo");
        // Answers without calling the superclass, so the method ends here.
        return 11;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR leafDispatcher(struct IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The base class runs in full inside this call, which is why "base new" is logged before
        // "leaf new".
        Object *made = (Object *)DoSuperMethodA(cl, obj, msg);
        if (made) {
            g_log.push_back("leaf new");
            struct LeafData *data = (struct LeafData *)INST_DATA(cl, made);
            data->value = (LONG)GetTagData(ATTR_LEAF_VALUE, 0, ((struct opSet *)msg)->ops_AttrList);
        }
        return (IPTR)made;
    }
    case OM_DISPOSE:
        g_log.push_back("leaf dispose");
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        struct opGet *get = (struct opGet *)msg;
        if (get->opg_AttrID == ATTR_LEAF_VALUE) {
            *get->opg_Storage = (IPTR)((struct LeafData *)INST_DATA(cl, obj))->value;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case METHOD_ECHO: {
        struct LeafData *data = (struct LeafData *)INST_DATA(cl, obj);
        // A message is the method ID followed by its arguments, each one IPTR wide. Four words are
        // read, so an echo sent through this class needs at least three arguments.
        IPTR *words = (IPTR *)msg;
        for (int i = 0; i < 4; i++)
            data->lastWords[i] = words[i];
        g_log.push_back("leaf echo");
        // Adds 1 to the base's 11, so a result of 12 proves that both classes ran.
        return DoSuperMethodA(cl, obj, msg) + 1;
    }
    // OM_SET also comes this way, so the leaf value can be set only when the object is made.
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

class Classes : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        base = MakeClass("test.base", ROOTCLASS, nullptr, sizeof(struct BaseData), 0);
        ASSERT_NE(base, nullptr);
        base->cl_Dispatcher = baseDispatcher;
        // The leaf has no public name and gets its superclass by pointer, while the base names its
        // own.
        leaf = MakeClass(nullptr, nullptr, base, sizeof(struct LeafData), 0);
        ASSERT_NE(leaf, nullptr);
        leaf->cl_Dispatcher = leafDispatcher;
    }
    void TearDown() override
    {
        // The order matters: the base class cannot be freed while the leaf still hangs below it.
        EXPECT_TRUE(FreeClass(leaf));
        EXPECT_TRUE(FreeClass(base));
    }
    struct IClass *base = nullptr;
    struct IClass *leaf = nullptr;
};

TEST_F(Classes, ObjectsCarryZeroedInstanceDataOfEveryClassInTheChain)
{
    Object *obj = NewObject(leaf, nullptr, ATTR_LEAF_VALUE, 42);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OCLASS(obj), leaf);
    EXPECT_EQ(g_log, (std::vector<std::string> {"base new", "leaf new"}));
    struct BaseData *b = (struct BaseData *)INST_DATA(base, obj);
    struct LeafData *l = (struct LeafData *)INST_DATA(leaf, obj);
    // Each class has its own part of the object, and the leaf's begins no earlier than the end of
    // the base's.
    EXPECT_GE((UBYTE *)l, (UBYTE *)(b + 1));
    EXPECT_EQ((IPTR)l % 16, 0u);
    for (LONG word : b->untouched)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(b->value, 5);
    EXPECT_EQ(l->value, 42);
    EXPECT_EQ(leaf->cl_ObjectCount, 1u);
    g_log.clear();
    DisposeObject(obj);
    EXPECT_EQ(g_log, (std::vector<std::string> {"leaf dispose", "base dispose"}));
    EXPECT_EQ(leaf->cl_ObjectCount, 0u);
}

// A disposed object's memory serves the next object of its size: that one starts zeroed too, and
// objects that live at once never share memory.
TEST_F(Classes, ObjectsMadeAfterOthersWereDisposedStartZeroed)
{
    std::vector<Object *> objects;
    for (int i = 0; i < 50; i++) {
        objects.push_back(NewObject(leaf, nullptr, ATTR_LEAF_VALUE, 42));
        ASSERT_NE(objects.back(), nullptr);
        struct BaseData *b = (struct BaseData *)INST_DATA(base, objects.back());
        // Dirties the memory, so that a reused block which was not cleared would show up below.
        for (LONG &word : b->untouched)
            word = -1;
    }
    for (Object *obj : objects)
        DisposeObject(obj);
    std::vector<Object *> again;
    // Ten more than were disposed, so the round cannot be served from the returned objects alone.
    for (int i = 0; i < 60; i++) {
        again.push_back(NewObject(leaf, nullptr, ATTR_LEAF_VALUE, 7));
        ASSERT_NE(again.back(), nullptr);
        struct BaseData *b = (struct BaseData *)INST_DATA(base, again.back());
        for (LONG word : b->untouched)
            EXPECT_EQ(word, 0);
        EXPECT_EQ(((struct LeafData *)INST_DATA(leaf, again.back()))->value, 7);
    }
    std::vector<Object *> sorted = again;
    std::sort(sorted.begin(), sorted.end());
    // In address order, neighbours must be at least both instance structures apart, or two live
    // objects would overlap.
    for (size_t i = 1; i < sorted.size(); i++)
        EXPECT_GE((UBYTE *)sorted[i] - (UBYTE *)sorted[i - 1],
            (ptrdiff_t)(sizeof(struct BaseData) + sizeof(struct LeafData)));
    for (Object *obj : again)
        DisposeObject(obj);
    EXPECT_EQ(leaf->cl_ObjectCount, 0u);
}

TEST_F(Classes, AttributesGoUpTheChainUntilAClassKnowsThem)
{
    Object *obj = NewObject(leaf, nullptr, ATTR_BASE_VALUE, 9, ATTR_LEAF_VALUE, 3);
    ASSERT_NE(obj, nullptr);
    IPTR value = 0;
    EXPECT_TRUE(GetAttr(ATTR_BASE_VALUE, obj, &value));
    EXPECT_EQ(value, 9u);
    // The leaf does not handle OM_SET, so this reaches the base through its default case.
    SetAttrs(obj, ATTR_BASE_VALUE, -4);
    EXPECT_TRUE(GetAttr(ATTR_BASE_VALUE, obj, &value));
    EXPECT_EQ((LONG)value, -4);
    EXPECT_TRUE(GetAttr(ATTR_LEAF_VALUE, obj, &value));
    EXPECT_EQ(value, 3u);
    // A marker value: a failed query must leave the storage alone.
    value = 77;
    EXPECT_FALSE(GetAttr(TAG_USER + 0x999, obj, &value)); // the root class knows nothing
    EXPECT_EQ(value, 77u);
    DisposeObject(obj);
}

TEST_F(Classes, MethodWordsArePointerWideAndCoerceSkipsTheOwnClass)
{
    Object *obj = NewObject(leaf, nullptr);
    ASSERT_NE(obj, nullptr);
    int marker = 0;
    EXPECT_EQ(DoMethod(obj, METHOD_ECHO, &marker, -1, 0x80000000u), 12u);
    struct LeafData *l = (struct LeafData *)INST_DATA(leaf, obj);
    EXPECT_EQ(l->lastWords[0], (IPTR)METHOD_ECHO);
    EXPECT_EQ(l->lastWords[1], (IPTR)&marker);
    // Compared as a LONG because -1 is passed as an int and only its 32 bits count.
    EXPECT_EQ((LONG)(SIPTR)l->lastWords[2], -1);
    EXPECT_EQ(l->lastWords[3], (IPTR)0x80000000u);
    g_log.clear();
    // Starts at the base class instead of the object's own, so the leaf neither logs nor adds its
    // 1.
    EXPECT_EQ(CoerceMethod(base, obj, METHOD_ECHO), 11u);
    EXPECT_EQ(g_log, (std::vector<std::string> {"base echo"}));
    EXPECT_EQ(DoMethod(nullptr, METHOD_ECHO), 0u);
    DisposeObject(obj);
}

TEST_F(Classes, FreeClassRefusesWhileObjectsOrSubclassesLive)
{
    Object *obj = NewObject(leaf, nullptr);
    // A refused call must leave the class whole, since TearDown frees it again.
    EXPECT_FALSE(FreeClass(leaf));
    EXPECT_FALSE(FreeClass(base));
    DisposeObject(obj);
    // The base class still has the leaf class below it until TearDown frees that first.
    EXPECT_FALSE(FreeClass(base));
}

TEST_F(Classes, PublicClassesAreFoundByName)
{
    // A name given to MakeClass is not enough; the class is found only between AddClass and
    // RemoveClass.
    EXPECT_EQ(FindClass("test.base"), nullptr);
    AddClass(base);
    EXPECT_EQ(FindClass("test.base"), base);
    Object *obj = NewObject(nullptr, "test.base", ATTR_BASE_VALUE, 8);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OCLASS(obj), base);
    DisposeObject(obj);
    EXPECT_EQ(NewObject(nullptr, "no.such.class"), nullptr);
    RemoveClass(base);
    EXPECT_EQ(FindClass("test.base"), nullptr);
    EXPECT_NE(FindClass(ROOTCLASS), nullptr);
}

TEST_F(Classes, NextObjectWalksAListOfObjects)
{
    struct List list;
    NewList(&list);
    Object *objs[3];
    for (Object *&obj : objs) {
        obj = NewObject(leaf, nullptr);
        // The list node lies in the header in front of the object, and _OBJECT gets from the
        // object pointer to it.
        AddTail(&list, (struct Node *)_OBJECT(obj));
    }
    std::vector<Object *> seen;
    // The walk keeps its place in state, which starts at the first node and is moved on by each
    // call.
    APTR state = list.lh_Head;
    Object *obj;
    while ((obj = NextObject(&state)) != nullptr)
        seen.push_back(obj);
    EXPECT_EQ(seen, (std::vector<Object *> {objs[0], objs[1], objs[2]}));
    for (Object *o : objs) {
        // Unlinked first, because the node is part of the memory that DisposeObject gives up.
        Remove((struct Node *)_OBJECT(o));
        DisposeObject(o);
    }
}

TEST(DoubleClickTest, ComparesAgainstTheDoubleClickTime)
{
    SetDoubleClickTime(0, 500000);
    struct Case {
        ULONG s1, m1, s2, m2;
        bool expected;
    };
    // The limit counts as a double click. 10.9 s to 11.3 s is 400000 microseconds and passes; to
    // 11.5 s it is 600000 and fails.
    const Case cases[] = {
        {10, 0, 10, 499999, true}, {10, 0, 10, 500000, true}, {10, 0, 10, 500001, false},
        {10, 900000, 11, 300000, true}, // across a second boundary
        {10, 900000, 11, 500000, false},
        {11, 0, 10, 999999, false}, // the second click before the first
    };
    for (const Case &c : cases)
        EXPECT_EQ(DoubleClick(c.s1, c.m1, c.s2, c.m2) != 0, c.expected)
            << c.s1 << "." << c.m1 << " -> " << c.s2 << "." << c.m2;
    SetDoubleClickTime(1, 0);
    EXPECT_TRUE(DoubleClick(10, 0, 10, 900000));
    ULONG secs = 0, micros = 0;
    GetDoubleClickTime(&secs, &micros);
    EXPECT_EQ(secs, 1u);
    EXPECT_EQ(micros, 0u);
    // The limit outlives the test, so it is put back to the half second set at the start.
    SetDoubleClickTime(0, 500000);
}

} // namespace
