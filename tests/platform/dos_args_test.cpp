// Argument templates and wildcard patterns.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

// Checks how a command line is split by an argument template and how names are matched against
// wildcard patterns. Two argument tests go through parse, which feeds a line to ReadArgs from
// memory and hands back strings and an error code; the other two call ReadArgs directly, to look
// at typed results and at the program's own arguments. The wildcard table goes through matches,
// which compiles a pattern before matching with it. This template has four plain items, so a word
// without a keyword fills the first free slot from the left.
const char *kTemplate = "DIRECTORY,STORAGEFILE,GROUP,ALBUM";

// Parses line against the template; returns FALSE when the parse fails. values gets the four
// results, "" for an unset one.
bool parse(const char *argTemplate, const std::string &line, std::vector<std::string> &values,
    LONG *error = nullptr)
{
    struct RDArgs *rd = (struct RDArgs *)AllocDosObject(DOS_RDARGS, nullptr);
    // The newline ends the command line for ReadArgs. The string must outlive the call, since
    // CS_Buffer points straight into it.
    std::string buffer = line + "\n";
    rd->RDA_Source.CS_Buffer = &buffer[0];
    rd->RDA_Source.CS_Length = (LONG)buffer.size();
    // Four slots are read back whatever the template holds. A shorter template such as FILE/A
    // leaves the others zero, and they come out as "".
    IPTR array[8] = {};
    bool ok = ReadArgs(argTemplate, array, rd) != nullptr;
    // The error code is fetched before the two cleanup calls, which might change it.
    if (error)
        *error = IoErr();
    // The strings are copied out before FreeArgs, because the results belong to the RDArgs and end
    // with it.
    values.clear();
    for (int i = 0; i < 4; i++)
        values.push_back(array[i] ? (const char *)array[i] : "");
    FreeArgs(rd);
    FreeDosObject(DOS_RDARGS, rd);
    return ok;
}

TEST(ReadArgs, ProgramTemplate)
{
    // A keyword takes its value wherever it stands, and the remaining words fill the free slots in
    // order: "album=Summer Photos" puts Summer in slot 3 and Photos in slot 0. Inside quotes, *"
    // yields a quote character, so "a*"b" becomes a"b. A leading dash has no special meaning,
    // which makes -debug after a b c d a fifth value for four slots.
    struct Case {
        const char *line;
        bool ok;
        std::vector<std::string> values;
    } cases[] = {
        {"", true, {"", "", "", ""}},
        {"Photos", true, {"Photos", "", "", ""}},
        {"Photos store.txt Family Summer", true, {"Photos", "store.txt", "Family", "Summer"}},
        {"STORAGEFILE store.txt", true, {"", "store.txt", "", ""}},
        {"album=Summer Photos", true, {"Photos", "", "", "Summer"}},
        {"GROUP Family pics", true, {"pics", "", "Family", ""}},
        {"\"My Photos\" \"a*\"b\"", true, {"My Photos", "a\"b", "", ""}},
        {"\"directory\"", true, {"directory", "", "", ""}}, // quoted: not a keyword
        {"-debug", true, {"-debug", "", "", ""}},
        {"-debug Photos", true, {"-debug", "Photos", "", ""}},
        {"a b c d -debug", false, {"", "", "", ""}},
        {"a b c d e", false, {"", "", "", ""}},
        {"GROUP", false, {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> values;
        EXPECT_EQ(parse(kTemplate, c.line, values), c.ok) << c.line;
        // A failed parse promises nothing about the array, so values are compared for successful
        // rows alone.
        if (c.ok) {
            EXPECT_EQ(values, c.values) << c.line;
        }
    }
}

// Provokes one error per template: five words for four slots, a missing /A item, a word that is no
// number for /N, and an empty item between two commas.
TEST(ReadArgs, ErrorCodes)
{
    std::vector<std::string> values;
    LONG error = 0;
    EXPECT_FALSE(parse(kTemplate, "a b c d e", values, &error));
    EXPECT_EQ(error, ERROR_TOO_MANY_ARGS);
    EXPECT_FALSE(parse("FILE/A", "", values, &error));
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_FALSE(parse("N=NUMBER/N", "N x", values, &error));
    EXPECT_EQ(error, ERROR_BAD_NUMBER);
    EXPECT_FALSE(parse("A,,B", "x", values, &error));
    EXPECT_EQ(error, ERROR_BAD_TEMPLATE);
}

TEST(ReadArgs, SwitchesNumbersKeywordsAndLists)
{
    struct RDArgs *rd = (struct RDArgs *)AllocDosObject(DOS_RDARGS, nullptr);
    char line[] = "one two QUIET SIZE=42 TO dest\n";
    rd->RDA_Source.CS_Buffer = line;
    rd->RDA_Source.CS_Length = (LONG)strlen(line);
    IPTR array[4] = {};
    ASSERT_NE(ReadArgs("FROM/M/A,TO/K/A,QUIET/S,SIZE/N", array, rd), nullptr);
    // The /M item holds a pointer to an array of strings ended by a null pointer, hence the check
    // of from[2].
    STRPTR *from = (STRPTR *)array[0];
    ASSERT_NE(from, nullptr);
    EXPECT_STREQ(from[0], "one");
    EXPECT_STREQ(from[1], "two");
    EXPECT_EQ(from[2], nullptr);
    EXPECT_STREQ((const char *)array[1], "dest");
    EXPECT_EQ(array[2], (IPTR)TRUE);
    // A /N item holds a pointer to a LONG, while the /S switch above stores its truth value in the
    // slot itself.
    EXPECT_EQ(*(LONG *)array[3], 42);
    FreeArgs(rd);
    FreeDosObject(DOS_RDARGS, rd);
}

TEST(ReadArgs, ProgramArgumentsKeepTheirSpaces)
{
    char prog[] = "korvanest", dir[] = "My Photos", group[] = "GROUP=Family";
    char *argv[] = {prog, dir, group, nullptr};
    // With a null RDArgs, ReadArgs takes the arguments stored here. "My Photos" is one argv
    // element, so its space must not split it into two values.
    SetProgramArguments(3, argv);
    IPTR array[4] = {};
    struct RDArgs *rd = ReadArgs(kTemplate, array, nullptr);
    ASSERT_NE(rd, nullptr);
    EXPECT_STREQ((const char *)array[0], "My Photos");
    EXPECT_STREQ((const char *)array[2], "Family");
    FreeArgs(rd);
}

// A pattern that does not parse counts as no match. The token buffer follows the 2 * length + 2
// rule, so "#?" gets 6 bytes.
bool matches(const char *pattern, const char *name)
{
    std::vector<char> tokens(2 * strlen(pattern) + 2);
    if (ParsePatternNoCase(pattern, tokens.data(), (LONG)tokens.size()) < 0)
        return false;
    return MatchPatternNoCase(tokens.data(), name);
}

TEST(Patterns, TheSystemWildcards)
{
    // # repeats what follows it zero or more times, ? is one character, % the empty string, ~ a
    // negation and ' makes the next character literal. So "a#b" matches "a" and "abbb", but not
    // "abc". In the last row the even runs of ~ cancel out, leaving "vv", which a longer run of v
    // cannot match.
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"#?", "", true},
        {"#?", "anything", true},
        {"#?.jpg", "photo.JPG", true},
        {"#?.jpg", "photo.jpeg", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"a#b", "a", true},
        {"a#b", "abbb", true},
        {"a#b", "abc", false},
        {"#(ab)", "ababab", true},
        {"(a|b)c", "bc", true},
        {"(a|b)c", "cc", false},
        {"#?.(jpg|png)", "x.png", true},
        {"~(#?.info)", "picture.info", false},
        {"~(#?.info)", "picture.jpg", true},
        {"~#?.info", "x.info", false},
        {"[a-c]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[~a-c]x", "dx", true},
        {"a%b", "ab", true},
        {"'#?", "#?", true},
        {"'#?", "xy", false},
        {"(a|%)b", "b", true},
        {"plain", "PLAIN", true},
        {"plain", "plainer", false},
        {"~~a", "a", true}, // a double negation is the pattern itself
        {"~~a", "b", false},
        {"~~~~~~~~v~~~~~~v", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matches(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

// The parse returns 1 for a pattern with wildcards, 0 for plain text and -1 for bad syntax or a
// buffer that is too small.
TEST(Patterns, ParseResultAndBufferSize)
{
    char buffer[64];
    EXPECT_EQ(ParsePatternNoCase("#?.jpg", buffer, sizeof(buffer)), 1);
    EXPECT_EQ(ParsePatternNoCase("name.jpg", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(ParsePatternNoCase("(a|b", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(ParsePatternNoCase("[a-", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(ParsePatternNoCase("abc", buffer, 7), -1); // needs 2 * 3 + 2
    EXPECT_EQ(ParsePatternNoCase("abc", buffer, 8), 0);
    EXPECT_FALSE(MatchPatternNoCase("not compiled", "x"));
}

} // namespace
