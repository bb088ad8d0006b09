// The service's UTF-8 texts to and from the local 8-bit character set.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "service/service.h"
#include "tests/service/testcontext.h"

namespace {

std::string toLocal(const char *utf8)
{
    STRPTR local = serviceUtf8ToLocal(utf8);
    std::string out = local ? local : "(null)";
    free(local);
    return out;
}

std::string toUtf8(const char *local)
{
    STRPTR utf8 = serviceLocalToUtf8(local);
    std::string out = utf8 ? utf8 : "(null)";
    free(utf8);
    return out;
}

TEST(Charset, RoundTripsThroughTheLocalSet)
{
    struct Case {
        const char *charset;
        const char *utf8;
        const char *local;
    } cases[] = {
        {"ISO-8859-1", "plain ascii", "plain ascii"},
        {"ISO-8859-1",
            "gr\xc3\xbc\xc3\x9f"
            "e",
            "gr\xfc\xdf"
            "e"},
        {"ISO-8859-2", "\xc4\x99", "\xea"}, // e with ogonek, a Latin-2 letter
        {"ISO-8859-2", "Wn\xc4\x99trzak", "Wn\xeatrzak"},
        {"ISO-8859-15", "\xe2\x82\xac", "\xa4"}, // the euro sign
        {"WINDOWS-1250", "\xc5\x9b", "\x9c"},    // s with acute
    };
    for (const Case &c : cases) {
        Setting setting("KORVANEST_CHARSET", c.charset);
        EXPECT_EQ(toLocal(c.utf8), c.local) << c.utf8;
        EXPECT_EQ(toUtf8(c.local), c.utf8) << c.utf8;
    }
}

TEST(Charset, CharactersTheLocalSetLacksBecomeQuestionMarks)
{
    Setting setting("KORVANEST_CHARSET", "ISO-8859-1");
    EXPECT_EQ(toLocal("Wn\xc4\x99trzak"), "Wn?trzak");
    EXPECT_EQ(toLocal("\xe2\x82\xac 5"), "? 5");
    // Text that is not valid UTF-8 gives one replacement per bad byte, never a crash.
    EXPECT_EQ(toLocal("a\xff"
                      "b\xc3"),
        "a?b?");
    EXPECT_EQ(toLocal("\xe2\x82"), "??");
    EXPECT_EQ(toLocal(""), "");
    EXPECT_EQ(toLocal(nullptr), "");
    EXPECT_EQ(toUtf8(nullptr), "");
}

TEST(Charset, AnUnknownSetFallsBackToLatin1)
{
    Setting setting("KORVANEST_CHARSET", "NO-SUCH-CHARSET");
    EXPECT_EQ(toLocal("\xc3\xa9"), "\xe9");
    EXPECT_EQ(toUtf8("\xe9"), "\xc3\xa9");
}

TEST(Charset, UndefinedLocalBytesBecomeTheReplacementCharacter)
{
    // 0x81 has no character in Windows-1252.
    Setting setting("KORVANEST_CHARSET", "WINDOWS-1252");
    EXPECT_EQ(toUtf8("a\x81"), "a\xef\xbf\xbd");
}

// On a UTF-8 or C locale: names in any language reach the service and come back byte for byte,
// and a name that is not UTF-8 still gives a title that is.
TEST(Charset, UnderUTF8NamesPassUnchanged)
{
    Setting setting("KORVANEST_CHARSET", "UTF-8");
    for (const char *name : {"Zdj\xc4\x99"
                             "cie.jpg",
             "Gr\xc3\xbc\xc3\x9f"
             "e.jpg",
             "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1.jpg", "\xe5\x86\x99\xe7\x9c\x9f.jpg"}) {
        EXPECT_EQ(toUtf8(name), name);
        EXPECT_EQ(toLocal(name), name);
    }
    EXPECT_EQ(toUtf8("Zdj\xea"
                     "cie.jpg"),
        "Zdj\xef\xbf\xbd"
        "cie.jpg");
}

TEST(Charset, TheScratchDecoderTakesAnyText)
{
    serviceDecodeUtf8("Wn\xc4\x99trzak");
    serviceDecodeUtf8("\xff\xfe");
    serviceDecodeUtf8(nullptr);
}

} // namespace
