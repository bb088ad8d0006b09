// SortList, the list primitives, singly linked chains, the hashes and the text functions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagelib/imagelib.h"

namespace {

// Feeds the library's functions small tables of inputs and compares the results with known ones.
// The list tests build a Fixture, which threads the nodes inside its items into a list; after the
// call checkedIds walks that list and returns the ids for comparison. The casts from MinNode to
// Item in byKey and checkedIds work because node is the first member, so it must stay there.
// g_comparisons is shared: byKey adds to it, and the test that measures it zeroes it first.
struct Item {
    struct MinNode node;
    int key;
    int id;
};

int g_comparisons = 0;

LONG byKey(struct MinNode *a, struct MinNode *b)
{
    g_comparisons++;
    return ((Item *)a)->key - ((Item *)b)->key;
}

// Every link of the list, checked from both ends; returns the ids in order.
std::vector<int> checkedIds(struct MinList *list)
{
    std::vector<int> ids;
    // The list structure doubles as two overlapping nodes: read from its start, mlh_Head is a
    // successor field; read from mlh_Tail, mlh_TailPred is a predecessor field. In an empty list
    // the loop does not run and pred stays the header, which is what mlh_TailPred must hold.
    struct MinNode *header = (struct MinNode *)list;
    struct MinNode *tail = (struct MinNode *)&list->mlh_Tail;
    EXPECT_EQ(list->mlh_Tail, nullptr);
    struct MinNode *pred = header;
    for (struct MinNode *n = list->mlh_Head; n != tail; n = n->mln_Succ) {
        EXPECT_EQ(n->mln_Pred, pred);
        ids.push_back(((Item *)n)->id);
        pred = n;
        // A cycle in the links would otherwise keep the loop going for ever; the longest list here
        // has 257 nodes.
        if (ids.size() > 1000)
            break;
    }
    EXPECT_EQ(list->mlh_TailPred, pred);
    EXPECT_EQ(pred->mln_Succ, tail);
    return ids;
}

// Owns both the list and its nodes. The nodes are linked by their address inside the vector, so
// items gets its full size before the first AddTailNode and must not grow or be copied afterwards.
struct Fixture {
    struct MinList list;
    std::vector<Item> items;
    explicit Fixture(const std::vector<int> &keys)
        : items(keys.size())
    {
        InitList(&list);
        for (size_t i = 0; i < keys.size(); i++) {
            items[i].key = keys[i];
            items[i].id = (int)i + 1;
            AddTailNode(&list, &items[i].node);
        }
    }
};

TEST(SortList, SmallListsComeOutLinked)
{
    struct Case {
        std::vector<int> keys;
        std::vector<int> ids;
    } cases[] = {
        {{}, {}},
        {{5}, {1}},
        {{1, 2}, {1, 2}},
        {{2, 1}, {2, 1}},
        {{3, 1, 2}, {2, 3, 1}},
        {{1, 2, 3}, {1, 2, 3}},
        {{3, 2, 1}, {3, 2, 1}},
        {{2, 3, 1}, {3, 1, 2}},
    };
    // Ids are places in the input, counted from 1: for keys 3, 1, 2 the smallest key is at place
    // 2, then 3, then 1, hence ids 2, 3, 1.
    for (const Case &c : cases) {
        Fixture f(c.keys);
        SortList(&f.list, byKey);
        EXPECT_EQ(checkedIds(&f.list), c.ids);
    }
    SortList(nullptr, byKey);
}

TEST(SortList, EqualKeysComeOutReversed)
{
    for (int n = 2; n <= 9; n++) {
        SCOPED_TRACE(n);
        Fixture f(std::vector<int>((size_t)n, 7));
        std::vector<int> reversed;
        for (int i = n; i >= 1; i--)
            reversed.push_back(i);
        SortList(&f.list, byKey);
        EXPECT_EQ(checkedIds(&f.list), reversed);
        // Sorting again by the same key restores the order of the equal nodes.
        SortList(&f.list, byKey);
        std::vector<int> original(reversed.rbegin(), reversed.rend());
        EXPECT_EQ(checkedIds(&f.list), original);
    }
    // Equal keys among others: each group of equals ends reversed.
    Fixture mixed({2, 1, 2, 1, 2});
    SortList(&mixed.list, byKey);
    EXPECT_EQ(checkedIds(&mixed.list), (std::vector<int> {4, 2, 5, 3, 1}));
}

TEST(SortList, LongerListsSortWithMergeSortComparisons)
{
    unsigned seed = 99;
    for (int n : {4, 5, 16, 17, 100, 257}) {
        SCOPED_TRACE(n);
        std::vector<int> keys;
        for (int i = 0; i < n; i++) {
            // The fixed seed and unsigned wrap-around give the same keys in each run; the low
            // bits, which repeat quickly, are shifted out below.
            seed = seed * 1103515245u + 12345u;
            keys.push_back((int)((seed >> 16) % 1000));
        }
        Fixture f(keys);
        g_comparisons = 0;
        SortList(&f.list, byKey);
        std::vector<int> ids = checkedIds(&f.list);
        ASSERT_EQ(ids.size(), (size_t)n);
        std::vector<int> sortedKeys;
        for (int id : ids)
            sortedKeys.push_back(keys[(size_t)id - 1]);
        std::vector<int> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedKeys, expected);
        std::vector<int> seen = ids;
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < n; i++)
            ASSERT_EQ(seen[(size_t)i], i + 1);
        // Rounds the logarithm up: 17 keys give 5, so at most 85 comparisons are allowed, while 16
        // keys give 4 and 64.
        int log2 = 0;
        while ((1 << log2) < n)
            log2++;
        EXPECT_LE(g_comparisons, n * log2);
    }
}

TEST(ListPrimitives, InsertAndRemoveKeepTheLinks)
{
    Fixture f({});
    EXPECT_EQ(RemoveHeadNode(&f.list), nullptr);
    EXPECT_EQ(RemoveTailNode(&f.list), nullptr);
    Item a = {{}, 0, 1}, b = {{}, 0, 2}, c = {{}, 0, 3}, d = {{}, 0, 4};
    EXPECT_EQ(AddTailNode(&f.list, &b.node), &f.list);
    // A null predecessor puts the node at the head.
    EXPECT_EQ(InsertNode(&f.list, &a.node, nullptr), &f.list);
    EXPECT_EQ(InsertNodeAfter(&b.node, &d.node), &b.node);
    InsertNode(&f.list, &c.node, &b.node);
    EXPECT_EQ(checkedIds(&f.list), (std::vector<int> {1, 2, 3, 4}));
    // The header stands for the node before the first one.
    Item e = {{}, 0, 5};
    InsertNodeAfter((struct MinNode *)&f.list, &e.node);
    EXPECT_EQ(checkedIds(&f.list), (std::vector<int> {5, 1, 2, 3, 4}));
    EXPECT_EQ(RemoveNode(&b.node), &b.node);
    EXPECT_EQ(RemoveHeadNode(&f.list), &e.node);
    EXPECT_EQ(RemoveTailNode(&f.list), &d.node);
    EXPECT_EQ(checkedIds(&f.list), (std::vector<int> {1, 3}));
    RemoveNode(&a.node);
    RemoveNode(&c.node);
    EXPECT_TRUE(IsMinListEmpty(&f.list));
    EXPECT_EQ(checkedIds(&f.list), std::vector<int> {});
}

// next has to stay the first member: the chain functions are handed bare addresses and know
// nothing of this local type.
struct Link {
    struct Link *next;
    int value;
};

TEST(Chains, LastNthAppend)
{
    Link c = {nullptr, 3}, b = {&c, 2}, a = {&b, 1};
    EXPECT_EQ(LastLink(nullptr), nullptr);
    EXPECT_EQ(LastLink(&a), &c);
    EXPECT_EQ(LastLink(&c), &c);
    EXPECT_EQ(NthLink(&a, 0), &a);
    EXPECT_EQ(NthLink(&a, -4), &a);
    EXPECT_EQ(NthLink(&a, 2), &c);
    EXPECT_EQ(NthLink(&a, 3), nullptr);
    EXPECT_EQ(NthLink(nullptr, 0), nullptr);
    Link d = {nullptr, 4};
    AppendLink(nullptr, &d);
    EXPECT_EQ(d.next, nullptr);
    AppendLink(&a, &d);
    EXPECT_EQ(c.next, &d);
    EXPECT_EQ(LastLink(&a), &d);
}

TEST(Hashes, KnownValues)
{
    EXPECT_EQ(HashString(""), 5381u);
    EXPECT_EQ(HashStringNoCase(""), 5381u);
    // Each byte multiplies the hash by 33 and is then XORed in, starting from 5381: 'a' gives
    // 0x2B5C4, 'b' 0x596E26 and 'c' 0x0B873285.
    EXPECT_EQ(HashString("abc"), 0x0B873285u);
    EXPECT_EQ(HashString("ABC"), 0x0B87B6A5u);
    EXPECT_EQ(HashStringNoCase("abc"), 0x0B87B6A5u);
    EXPECT_EQ(HashStringNoCase("aBc"), HashString("ABC"));
    EXPECT_EQ(HashString(nullptr), 0u);
    EXPECT_EQ(HashStringNoCase(nullptr), 0u);
    // The extra byte goes in after two more multiplications by 33, which is where 1089 comes from,
    // and just its low eight bits count. A null string hashes to 0, so 0x34 is left.
    EXPECT_EQ(HashStringNoCaseByte(nullptr, 0x1234), 0x34u);
    EXPECT_EQ(HashStringNoCaseByte("", 0), 0x00596A45u);
    EXPECT_EQ(HashStringNoCaseByte("abc", 0x1FF), (0x0B87B6A5u * 1089u) ^ 0xFFu);
}

TEST(Hashes, Latin1Folding)
{
    // Lower-case letters of ISO 8859-1 fold 32 down; the rest stays.
    struct Case {
        UBYTE in, folded;
    } cases[] = {
        {'a', 'A'},
        {'z', 'Z'},
        {'A', 'A'},
        {'{', '{'},
        {'`', '`'},
        {0xDF, 0xBF},
        {0xE0, 0xC0},
        {0xF6, 0xD6},
        {0xF7, 0xF7},
        {0xF8, 0xD8},
        {0xFF, 0xDF},
        {0xDE, 0xDE},
        {0xB5, 0xB5},
    };
    for (const Case &c : cases) {
        char in[2] = {(char)c.in, 0}, folded[2] = {(char)c.folded, 0};
        EXPECT_EQ(HashStringNoCase(in), HashString(folded)) << (int)c.in;
    }
}

TEST(Text, AllocPrintfFormatsWholeText)
{
    // 3.25 is exact in binary, so one decimal is a tie that goes to the even digit, 3.2; width 5
    // with zero padding makes it 003.2.
    STRPTR text = AllocPrintf("%s-%d-%05.1f", "photo", 42, 3.25);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "photo-42-003.2");
    free(text);
    std::string longWord(5000, 'x');
    text = AllocPrintf("[%s]", longWord.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "[" + longWord + "]");
    free(text);
    text = AllocPrintf("%s", "");
    EXPECT_STREQ(text, "");
    free(text);
}

TEST(Text, JoinPath)
{
    // A slash is put in unless the directory is empty or already ends in a colon or slash.
    struct Case {
        const char *dir, *name, *joined;
    } cases[] = {
        {"Work:Photos", "a.jpg", "Work:Photos/a.jpg"},
        {"Work:", "a.jpg", "Work:a.jpg"},
        {"Photos/", "a.jpg", "Photos/a.jpg"},
        {"", "a.jpg", "a.jpg"},
        {"/home/me", "a.jpg", "/home/me/a.jpg"},
    };
    for (const Case &c : cases) {
        STRPTR joined = JoinPath(c.dir, c.name);
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, c.joined);
        free(joined);
    }
    EXPECT_EQ(JoinPath(nullptr, "a"), nullptr);
    EXPECT_EQ(JoinPath("a", nullptr), nullptr);
}

TEST(Text, ShortenString)
{
    // size counts the terminating zero: with 8, seven characters fit whole, and a longer text
    // keeps four in front of the three dots.
    struct Case {
        const char *src;
        LONG size;
        const char *out;
    } cases[] = {
        {"abcdefghij", 8, "abcd..."},
        {"abc", 8, "abc"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefgh", 8, "abcd..."},
        {"abcd", 4, "..."},
        {"", 4, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        // The filler makes a write past size visible; size is at most 8 and the buffer has 16
        // bytes, so buf[c.size] can be read.
        memset(buf, '#', sizeof(buf));
        EXPECT_EQ(ShortenString(c.src, buf, c.size), buf);
        EXPECT_STREQ(buf, c.out) << c.src << " " << c.size;
        EXPECT_EQ(buf[c.size], '#'); // nothing past the buffer
    }
}

} // namespace
