// Tag lists, hooks and compares.
#include <gtest/gtest.h>

#include "platform/utility/utility.h"

namespace {

// Checks tag list walking and lookup, the packing of variadic tags, hook calls and case-blind
// compares. The tags used here lie above TAG_USER, which keeps them apart from control tags such
// as TAG_SKIP and TAG_MORE.
enum : Tag { T_A = TAG_USER + 1, T_B, T_C };

TEST(Tags, WalkFollowsMoreIgnoreAndSkip)
{
    struct TagItem tail[] = {{T_C, 3}, {TAG_DONE, 0}};
    // TAG_SKIP with 1 passes over the item after it, here T_B with 98. TAG_MORE leaves for the
    // tail and does not return, so T_A with 97 is never reached.
    struct TagItem list[] = {{T_A, 1}, {TAG_IGNORE, 99}, {TAG_SKIP, 1}, {T_B, 98}, {T_B, 2},
        {TAG_MORE, (IPTR)tail}, {T_A, 97}};
    struct TagItem *state = list;
    std::vector<std::pair<Tag, IPTR>> seen;
    while (struct TagItem *item = NextTagItem(&state))
        seen.push_back({item->ti_Tag, item->ti_Data});
    std::vector<std::pair<Tag, IPTR>> expected = {{T_A, 1}, {T_B, 2}, {T_C, 3}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetTagData(T_C, 0, list), 3u);
    EXPECT_EQ(GetTagData(T_B, 0, list), 2u);
    EXPECT_EQ(GetTagData(TAG_USER + 50, 7, list), 7u);
    EXPECT_EQ(FindTagItem(T_A, list), &list[0]);
    EXPECT_EQ(FindTagItem(T_A, nullptr), nullptr);
}

template <typename... Args> IPTR secondWord(Args... args)
{
    KORVANEST_TAG_ARRAY(words, args)
    return words[1];
}

TEST(Tags, VariadicWordsArePointerWide)
{
    EXPECT_EQ((LONG)secondWord(T_A, -1, TAG_DONE), -1);
    static int x;
    EXPECT_EQ(secondWord(T_A, &x), (IPTR)&x);
}

// Adds all three inputs, so one that is lost or swapped for another changes the sum: 100 + 20 + 5
// is 125.
IPTR addHook(struct Hook *hook, APTR object, APTR message)
{
    return (IPTR)hook->h_Data + (IPTR)object + *(IPTR *)message;
}

TEST(Hooks, CallHookPktPassesAllThree)
{
    struct Hook hook = {};
    hook.h_Entry = addHook;
    hook.h_Data = (APTR)100;
    IPTR message = 5;
    EXPECT_EQ(CallHookPkt(&hook, (APTR)20, &message), 125u);
    EXPECT_EQ(CallHookPkt(nullptr, nullptr, nullptr), 0u);
}

TEST(Compare, StricmpFoldsAsciiLetters)
{
    EXPECT_EQ(Stricmp("Family", "FAMILY"), 0);
    EXPECT_LT(Stricmp("abc", "ABD"), 0);
    EXPECT_GT(Stricmp("b", "A"), 0);
    EXPECT_LT(Stricmp("ab", "abc"), 0);
    EXPECT_EQ(Strnicmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(Stricmp("\xe9", "\xc9"), 0); // only ASCII is folded
    EXPECT_LT(Stricmp(nullptr, "a"), 0);
}

} // namespace
