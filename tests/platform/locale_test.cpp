// The locale's order and UTF-8 codec, and the keymap's character set.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/keymap/keymap.h"
#include "platform/locale/locale.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the UTF-8 conversions in both directions, the comparison that folds ASCII case, and the
// mapping between bytes and code points that the keymap makes. The two helpers wrap the converters
// in fixed buffers, so that tests can compare whole vectors and strings; both take the converter's
// return value as the number of units before the terminating zero. The keymap test steers the
// character set through an environment variable of the whole process, which it clears at its start
// and at its end.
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
    // A length of 3 stops the comparison before X and y, which would differ.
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
    // One replacement stands for each byte that cannot be decoded, not for a whole sequence: the
    // surrogate's three bytes give three, and after E2 82 the plain x still decodes as itself.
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
    // The capacity counts the terminator, so 3 places hold two codes and a zero.
    EXPECT_EQ(ConvertUTF8ToUCS4("abcdef", codes, 3), 2);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(ConvertUTF8ToUCS4("abc", codes, 0), 0);
    ULONG euro[] = {'a', 0x20AC, 0};
    char buffer[4];
    // The letter and the terminator leave two of the four bytes free, so the euro is left out
    // whole rather than cut.
    EXPECT_EQ(ConvertUCS4ToUTF8(euro, buffer, sizeof(buffer)), 1); // the euro needs 3 more
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(ConvertUCS4ToUTF8(euro, buffer, 0), 0);
}

TEST(Keymap, FollowsTheCharsetSetting)
{
    Setting latin1("KORVANEST_CHARSET", "ISO-8859-1");
    EXPECT_FALSE(LocalCharsetIsUTF8());
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xEAu);
    EXPECT_EQ(UCS4ToChar(0xEA, nullptr), 0xEA);
    EXPECT_EQ(UCS4ToChar(0x119, nullptr), '?');
    setenv("KORVANEST_CHARSET", "ISO-8859-2", 1);
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0x119u);
    EXPECT_EQ(UCS4ToChar(0x119, nullptr), 0xEA);
    EXPECT_EQ(UCS4ToChar(0x20AC, nullptr), '?');
    EXPECT_EQ(CharToUCS4(0, nullptr), 0u);
    EXPECT_EQ(UCS4ToChar(0, nullptr), 0);
    EXPECT_EQ(CharToUCS4('A', nullptr), (ULONG)'A');
    // One byte of UTF-8 holds only ASCII.
    for (const char *name : {"UTF-8", "utf8"}) {
        setenv("KORVANEST_CHARSET", name, 1);
        EXPECT_TRUE(LocalCharsetIsUTF8()) << name;
        EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xFFFDu) << name;
        EXPECT_EQ(UCS4ToChar(0x119, nullptr), '?') << name;
        EXPECT_EQ(UCS4ToChar('A', nullptr), 'A') << name;
        EXPECT_EQ(CharToUCS4(0, nullptr), 0u) << name;
    }
    // A set iconv does not know, and one that is not an 8-bit set, give Latin-1.
    for (const char *name : {"NO-SUCH-CHARSET", "EUC-JP", "UTF-16"}) {
        setenv("KORVANEST_CHARSET", name, 1);
        EXPECT_FALSE(LocalCharsetIsUTF8()) << name;
        EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xEAu) << name;
        EXPECT_EQ(UCS4ToChar(0xEA, nullptr), 0xEA) << name;
    }
    setenv("KORVANEST_CHARSET", "ISO-8859-1", 1);
    EXPECT_EQ(CharToUCS4(0xEA, nullptr), 0xEAu);
}

// Whole texts: the string gadget hands over its bytes with their length, so a NUL byte stays one
// on the way to UTF-8, while UTF-8 is read up to its first NUL.
TEST(Keymap, ConvertsWholeTexts)
{
    Setting latin1("KORVANEST_CHARSET", "ISO-8859-1");
    EXPECT_EQ(LocalToUTF8(std::string("a\xE9\0b", 4)), std::string("a\xC3\xA9\0b", 5));
    EXPECT_EQ(LocalToUTF8(""), "");
    EXPECT_EQ(UTF8ToLocal("a\xC3\xA9\xC4\x99\xFF"), "a\xE9??");
    EXPECT_EQ(UTF8ToLocal(std::string("a\0b", 3)), "a");
    EXPECT_EQ(UTF8ToLocal(""), "");
}

// Names in any language, as file names and titles carry them.
const char *const POLISH = "Zdj\xC4\x99"
                           "cie.jpg";
const char *const GERMAN = "Stra\xC3\x9F"
                           "e in M\xC3\xBC"
                           "nchen.jpg";
const char *const GREEK = "\xCE\x91\xCE\xBA\xCF\x81\xCF\x8C\xCF\x80\xCE\xBF\xCE\xBB\xCE\xB7.jpg";
const char *const JAPANESE = "\xE5\x86\x99\xE7\x9C\x9F\xF0\x9F\x93\xB7.jpg"; // with a camera

TEST(Keymap, UTF8PassesValidTextUnchanged)
{
    Setting utf8("KORVANEST_CHARSET", "UTF-8");
    for (const char *name : {POLISH, GERMAN, GREEK, JAPANESE, "plain.jpg", ""}) {
        EXPECT_EQ(LocalToUTF8(name), name);
        EXPECT_EQ(UTF8ToLocal(name), name);
    }
    EXPECT_EQ(
        LocalToUTF8(std::string("\xC4\x99\0\xC4\x99", 5)), std::string("\xC4\x99\0\xC4\x99", 5));
    EXPECT_EQ(UTF8ToLocal(std::string("\xC4\x99\0b", 4)), "\xC4\x99");
}

// A file name that is not valid UTF-8 (written under an old 8-bit locale) keeps its bytes for
// local use, and becomes valid UTF-8 with U+FFFD for each byte that starts no sequence.
TEST(Keymap, UTF8MendsInvalidBytesOnTheWayOut)
{
    Setting utf8("KORVANEST_CHARSET", "UTF-8");
    struct Case {
        const char *local;
        const char *utf8;
    } cases[] = {
        {"Zdj\xEA"
         "cie.jpg",
            "Zdj\xEF\xBF\xBD"
            "cie.jpg"},                                           // Latin-2 e with ogonek
        {"\xC4", "\xEF\xBF\xBD"},                                 // cut short at the end
        {"\xC4\x99\xFF\xC4\x99", "\xC4\x99\xEF\xBF\xBD\xC4\x99"}, // a bad byte between
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong slash
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LocalToUTF8(c.local), c.utf8) << c.local;
        EXPECT_EQ(UTF8ToLocal(c.local), c.local) << c.local;
    }
}

// Without the setting the set follows the locale of the process, read once at its first
// conversion; each case runs the probe in a process of its own. The 8-bit locales are made
// with localedef into a folder of the test's own.
TEST(Keymap, TheLocaleChoosesTheSetWithoutTheSetting)
{
    TempDir locales;
    struct Made {
        const char *input, *charmap, *name;
    } made[] = {
        {"pl_PL", "ISO-8859-2", "pl_PL.ISO-8859-2"},
        {"de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"},
        {"el_GR", "ISO-8859-7", "el_GR.ISO-8859-7"},
        {"ja_JP", "EUC-JP", "ja_JP.EUC-JP"},
    };
    for (const Made &m : made) {
        runProcess({"localedef", "-i", m.input, "-f", m.charmap, locales.file(m.name)});
        ASSERT_FALSE(readHostFile(locales.file(m.name) + "/LC_CTYPE").empty()) << m.name;
    }
    Setting unset("KORVANEST_CHARSET", nullptr);
    Setting path("LOCPATH", locales.path().c_str());
    Setting lang("LANG", nullptr);
    Setting ctype("LC_CTYPE", nullptr);
    struct Case {
        const char *locale;
        const char *local; // bytes of the local set
        const char *utf8;  // the same text in UTF-8
    } cases[] = {
        {"C", POLISH, POLISH},
        {"POSIX", JAPANESE, JAPANESE},
        {"C.UTF-8", GREEK, GREEK},
        {"xx_YY.ISO-8859-2", POLISH, POLISH}, // a locale that is not there
        {"ja_JP.EUC-JP", JAPANESE, JAPANESE}, // a multi-byte set
        {"pl_PL.ISO-8859-2",
            "Zdj\xEA"
            "cie.jpg",
            POLISH},
        {"de_DE.ISO-8859-1",
            "Stra\xDF"
            "e in M\xFC"
            "nchen.jpg",
            GERMAN},
        {"el_GR.ISO-8859-7", "\xC1\xEA\xF1\xFC\xF0\xEF\xEB\xE7.jpg", GREEK},
    };
    for (const Case &c : cases) {
        Setting all("LC_ALL", c.locale);
        std::string out;
        EXPECT_EQ(runProcess({KEYMAP_PROBE, c.local, c.utf8}, &out), 0) << c.locale;
        EXPECT_EQ(out, std::string(c.utf8) + "\n" + c.local + "\n") << c.locale;
    }
}

} // namespace
