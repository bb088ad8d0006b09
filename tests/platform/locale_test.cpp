// The locale's order and UTF-8 codec, and the keymap's character set.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/keymap/keymap.h"
#include "platform/locale/locale.h"

namespace {

std::vector<ULONG> decode(const char *utf8)
{
    ULONG codes[64];
    LONG n = ConvertUTF8ToUCS4(utf8, codes, 64);
    EXPECT_EQ(codes[n], 0u);
    return std::vector<ULONG>(codes, codes + n);
}

std::string encode(std::vector<ULONG> codes)
{
    codes.push_back(0);
    char buffer[256];
    LONG n = ConvertUCS4ToUTF8(codes.data(), buffer, sizeof(buffer));
    return std::string(buffer, (size_t)n);
}

TEST(Locale, StrnCmpFoldsAsciiLetters)
{
    struct Locale *locale = OpenLocale(nullptr);
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(StrnCmp(locale, "photo.JPG", "PHOTO.jpg", -1, SC_ASCII), 0);
    EXPECT_LT(StrnCmp(locale, "a.jpg", "B.jpg", -1, SC_ASCII), 0);
    EXPECT_GT(StrnCmp(locale, "b", "A", -1, SC_ASCII), 0);
    EXPECT_LT(StrnCmp(locale, "ab", "abc", -1, SC_ASCII), 0);
    EXPECT_EQ(StrnCmp(locale, "abcX", "ABCy", 3, SC_ASCII), 0);
    EXPECT_GT(StrnCmp(locale, "\xe9", "z", -1, SC_ASCII), 0); // bytes above ASCII sort last
    EXPECT_LT(StrnCmp(locale, nullptr, "a", -1, SC_ASCII), 0);
    EXPECT_EQ(StrnCmp(locale, nullptr, nullptr, -1, SC_ASCII), 0);
    CloseLocale(locale);
    CloseLocale(nullptr);
}

TEST(Locale, Utf8DecodesEveryLength)
{
    EXPECT_EQ(decode("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
        (std::vector<ULONG> {0x41, 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(encode({0x41, 0xE9, 0x20AC, 0x1F600}), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(Locale, Utf8RefusesMalformedSequences)
{
    const ULONG R = UCS4_REPLACEMENT;
    struct Case {
        const char *text;
        std::vector<ULONG> codes;
    } cases[] = {
        {"\xc0\xaf", {R, R}},               // overlong
        {"\xed\xa0\x80", {R, R, R}},        // a surrogate
        {"\xf4\x90\x80\x80", {R, R, R, R}}, // above U+10FFFF
        {"\xc3", {R}},                      // cut short by the end
        {"\xe2\x82x", {R, R, 'x'}},         // cut short by a plain byte
        {"\x80x", {R, 'x'}},                // a stray continuation byte
        {"\xff", {R}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.text), c.codes) << c.text;
    EXPECT_EQ(encode({0xD800, 0x110000}), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Locale, ConversionsStayInsideTheirAreas)
{
    ULONG codes[3];
    EXPECT_EQ(ConvertUTF8ToUCS4("abcdef", codes, 3), 2);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(ConvertUTF8ToUCS4("abc", codes, 0), 0);
    ULONG euro[] = {'a', 0x20AC, 0};
    char buffer[4];
    EXPECT_EQ(ConvertUCS4ToUTF8(euro, buffer, sizeof(buffer)), 1); // the euro needs 3 more
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(ConvertUCS4ToUTF8(euro, buffer, 0), 0);
}

TEST(Keymap, FollowsTheCharsetSetting)
{
    unsetenv("KORVANEST_CHARSET");
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xEAu); // Latin-1 by default
    EXPECT_EQ(UCS4ToChar(0xEA, nullptr), 0xEA);
    EXPECT_EQ(UCS4ToChar(0x119, nullptr), '?');
    setenv("KORVANEST_CHARSET", "ISO-8859-2", 1);
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0x119u);
    EXPECT_EQ(UCS4ToChar(0x119, nullptr), 0xEA);
    EXPECT_EQ(UCS4ToChar(0x20AC, nullptr), '?');
    EXPECT_EQ(CharToUCS4(0, nullptr), 0u);
    EXPECT_EQ(UCS4ToChar(0, nullptr), 0);
    EXPECT_EQ(CharToUCS4('A', nullptr), (ULONG)'A');
    unsetenv("KORVANEST_CHARSET");
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xEAu);
}

// Whole texts: the string gadget hands over its bytes with their length, so a NUL byte stays one
// on the way to UTF-8, while UTF-8 is read up to its first NUL.
TEST(Keymap, ConvertsWholeTexts)
{
    unsetenv("KORVANEST_CHARSET");
    EXPECT_EQ(LocalToUTF8(std::string("a\xE9\0b", 4)), std::string("a\xC3\xA9\0b", 5));
    EXPECT_EQ(LocalToUTF8(""), "");
    EXPECT_EQ(UTF8ToLocal("a\xC3\xA9\xC4\x99\xFF"), "a\xE9??");
    EXPECT_EQ(UTF8ToLocal(std::string("a\0b", 3)), "a");
    EXPECT_EQ(UTF8ToLocal(""), "");
}

} // namespace
