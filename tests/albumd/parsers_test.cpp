// The parsers albumd runs on outside input: forms, header fields, multipart bodies, Atom
// entries, picture headers, request paths, account lines and fault forms.
#include "albumd/albumd.h"
#include "tests/albumd/helpers.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using namespace albumd;

// Calls albumd's parsing and formatting functions directly, without a server, mostly over tables
// of inputs with the expected outcome. The parsers return whether the input was accepted and fill
// an object passed by reference, in several cases together with an error text. Many tests use one
// such object for call after call, so a parser must replace what an earlier call left there. The
// account tests also go through a real file in a temporary folder, where adding comes before
// loading and loading before verifying.
TEST(AlbumdForm, UrlEncodedBodies)
{
    struct Case {
        // In the first row "a+b%2Bc" becomes "a b+c": a bare plus is a blank, and %2B is a plus.
        // In "a=&b&&c=1" the name without '=' gets an empty value and the empty piece between the
        // two '&' is skipped. A cut or non-hex escape refuses the whole body.
        const char *body;
        bool ok;
        // Repeated names are kept in their order. The value decoded from %00%ff is given with its
        // length, because a C string would end at the NUL.
        Fields fields;
    } cases[] = {
        {"Email=user%40example.com&Passwd=a+b%2Bc", true,
            {{"Email", "user@example.com"}, {"Passwd", "a b+c"}}},
        {"", true, {}},
        {"a=&b&&c=1", true, {{"a", ""}, {"b", ""}, {"c", "1"}}},
        {"a=%zz", false, {}},
        {"a=%4", false, {}},
        {"a=%", false, {}},
        {"x=1&x=2", true, {{"x", "1"}, {"x", "2"}}},
        {"p=%00%ff", true, {{"p", std::string("\0\xff", 2)}}},
    };
    for (const Case &c : cases) {
        Fields fields;
        EXPECT_EQ(parseUrlEncoded(c.body, fields), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(fields, c.fields) << c.body;
        }
    }
    // With a repeated name the first value wins. fieldValue minds case and returns null when
    // nothing matches; the NoCase form finds "x" for "X".
    Fields f = {{"x", "1"}, {"x", "2"}};
    ASSERT_NE(fieldValue(f, "x"), nullptr);
    EXPECT_EQ(*fieldValue(f, "x"), "1");
    EXPECT_EQ(fieldValue(f, "X"), nullptr);
    EXPECT_NE(fieldValueNoCase(f, "X"), nullptr);
}

TEST(AlbumdForm, MediaTypes)
{
    // Reused throughout. The third parse looks for a boundary again and would find END_OF_PART
    // first if old parameters stayed in the list.
    MediaType t;
    ASSERT_TRUE(parseMediaType("multipart/related; boundary=\"END_OF_PART\"", t));
    EXPECT_EQ(t.type, "multipart/related");
    ASSERT_NE(fieldValue(t.params, "boundary"), nullptr);
    EXPECT_EQ(*fieldValue(t.params, "boundary"), "END_OF_PART");

    // Type and parameter names are lowered, so "Charset" is found as "charset", but the value
    // keeps its case. The semicolon at the end is allowed.
    ASSERT_TRUE(parseMediaType("Application/Atom+XML;Charset=UTF-8;", t));
    EXPECT_EQ(t.type, "application/atom+xml");
    EXPECT_EQ(*fieldValue(t.params, "charset"), "UTF-8");

    // Inside quotes a backslash escapes the next character: the header text a\"b gives the value
    // a"b.
    ASSERT_TRUE(parseMediaType("multipart/form-data; boundary=\"a\\\"b\"", t));
    EXPECT_EQ(*fieldValue(t.params, "boundary"), "a\"b");

    // In turn: nothing at all, a missing half of the type, a parameter without '=', a quote left
    // open, text not set off by a semicolon, and a parameter without a name.
    for (const char *bad : {"", "text", "text/", "/plain", "text/plain; x", "text/plain; x=\"open",
             "text/plain junk", "text/plain; =v"})
        EXPECT_FALSE(parseMediaType(bad, t)) << bad;
}

TEST(AlbumdForm, GoogleLoginAuthorization)
{
    std::string token;
    EXPECT_TRUE(parseGoogleLoginAuth("GoogleLogin auth=abc123", token));
    EXPECT_EQ(token, "abc123");
    // Scheme and key ignore case, extra blanks are allowed between them and at the end, and the
    // quotes are not part of the token.
    EXPECT_TRUE(parseGoogleLoginAuth("googlelogin  AUTH=\"abc\" ", token));
    EXPECT_EQ(token, "abc");
    // An unquoted token ends at a blank and nothing may follow it, so "a b" is refused rather than
    // cut to "a".
    for (const char *bad :
        {"", "GoogleLogin", "GoogleLogin auth=", "Bearer abc", "GoogleLoginauth=abc",
            "GoogleLogin auth=a b", "GoogleLogin auth=\"abc", "GoogleLogin token=abc"})
        EXPECT_FALSE(parseGoogleLoginAuth(bad, token)) << bad;
}

TEST(AlbumdForm, IfMatchLists)
{
    // The first argument is the header's value, the second the current tag. A star accepts any
    // tag, and in a list one match is enough.
    EXPECT_TRUE(ifMatchAccepts("*", "\"abc.\""));
    EXPECT_TRUE(ifMatchAccepts("\"abc.\"", "\"abc.\""));
    EXPECT_TRUE(ifMatchAccepts("\"x\", \"abc.\"", "\"abc.\""));
    EXPECT_FALSE(ifMatchAccepts("\"abd.\"", "\"abc.\""));
    // A weak tag does not match a strong one even when the quoted text is equal, since If-Match
    // asks for strong comparison.
    EXPECT_FALSE(ifMatchAccepts("W/\"abc.\"", "\"abc.\""));
    EXPECT_FALSE(ifMatchAccepts("", "\"abc.\""));
    // The quotes belong to the tag, so the bare text does not match.
    EXPECT_FALSE(ifMatchAccepts("abc.", "\"abc.\""));
}

TEST(AlbumdMultipart, ClientFramingKeepsThePictureBytesExactly)
{
    // The client's body, byte for byte: LF line ends, an empty line before each delimiter. The
    // picture ends in a LF of its own, which must survive.
    std::string picture = std::string("\x89PNG\r\n\x1a\n\0\x01\n", 12);
    std::string body = "--END_OF_PART\nContent-Type: application/atom+xml\n\n<entry/>\n\n\n"
                       "--END_OF_PART\nContent-Type: image/png\n\n"
        + picture + "\n\n--END_OF_PART--\n";
    std::vector<MultipartPart> parts;
    std::string error;
    ASSERT_TRUE(parseMultipart(body, "END_OF_PART", parts, error)) << error;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].headers, (Fields {{"Content-Type", "application/atom+xml"}}));
    // Three LFs follow "<entry/>" in the body. The two directly before the delimiter, one ending
    // the line and one for the empty line, are framing, and the third is content.
    EXPECT_EQ(parts[0].content, "<entry/>\n");
    EXPECT_EQ(parts[1].headers, (Fields {{"Content-Type", "image/png"}}));
    // The picture holds CR, LF and NUL bytes. The comparison covers the full length, so a changed
    // line end or a cut at the NUL would show.
    EXPECT_EQ(parts[1].content, picture);
}

TEST(AlbumdMultipart, StandardFramingAndEdges)
{
    struct Case {
        const char *name;
        std::string body;
        bool ok;
        std::vector<std::string> contents;
    } cases[] = {
        {"CR LF, no empty line before delimiters",
            "--b\r\nA: 1\r\n\r\nfirst\r\n--b\r\nB: 2\r\n\r\nsecond\r\n--b--\r\n", true,
            {"first", "second"}},
        {"CR LF framing keeps the content's own line breaks",
            "--b\r\n\r\nx\n\r\n--b\r\n\r\ny\r\n\r\n--b--\r\n", true, {"x\n", "y\r\n"}},
        {"preamble and epilogue", "junk\r\n--b\r\n\r\nx\r\n--b--\r\nmore junk", true, {"x"}},
        {"blanks after the delimiter", "--b  \nA: 1\n\nx\n--b--", true, {"x"}},
        {"boundary text inside a line is content", "--b\n\nx--b\n--bz\n--b--", true,
            {"x--b\n--bz"}},
        {"empty content", "--b\nA: 1\n\n\n--b--\n", true, {""}},
        {"no closing delimiter (a cut upload)", "--b\nA: 1\n\nx\n--b\nB: 1\n\ny", false, {}},
        {"no header block end", "--b\nA: 1\n--b--\n", false, {}},
        {"header line without colon", "--b\nnonsense\n\nx\n--b--\n", false, {}},
        {"no parts", "--b--\n", false, {}},
        {"no delimiter at all", "just text", false, {}},
        {"empty body", "", false, {}},
    };
    for (const Case &c : cases) {
        std::vector<MultipartPart> parts;
        std::string error;
        EXPECT_EQ(parseMultipart(c.body, "b", parts, error), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_TRUE(parts.empty()) << c.name;
            continue;
        }
        std::vector<std::string> contents;
        for (const MultipartPart &p : parts)
            contents.emplace_back(p.content);
        EXPECT_EQ(contents, c.contents) << c.name;
    }
}

TEST(AlbumdMultipart, LimitsOnPartsAndBoundaries)
{
    std::string body;
    // Seventeen parts, each correctly framed and properly closed, so it is their number that gets
    // the body refused.
    for (int i = 0; i < 17; i++)
        body += "--b\n\nx\n";
    body += "--b--\n";
    std::vector<MultipartPart> parts;
    std::string error;
    EXPECT_FALSE(parseMultipart(body, "b", parts, error));
    // For an empty boundary this body would be well framed, with "--" as delimiter and "----" as
    // the closing one. The boundary itself must be refused.
    EXPECT_FALSE(parseMultipart("--\n\nx\n----\n", "", parts, error));
    EXPECT_FALSE(parseMultipart("x", std::string(71, 'b'), parts, error));
    EXPECT_FALSE(parseMultipart("x", "a\nb", parts, error));
}

TEST(AlbumdEntry, ClientEntriesWithAnyPrefixes)
{
    // As the client creates an album: its own prefixes and double quotes.
    std::string create = "<?xml version=\"1.0\" encoding=\"utf-8\"?><entry "
                         "xmlns=\"http://www.w3.org/2005/Atom\" "
                         "xmlns:media=\"http://search.yahoo.com/mrss/\" "
                         "xmlns:gphoto=\"http://schemas.google.com/photos/2007\">\n"
                         "    <title type=\"text\">Unnamed \xC3\xA9</title>\n"
                         "    <summary type=\"text\"/>\n"
                         "    <gphoto:access>private</gphoto:access>\n"
                         "    <category scheme=\"http://schemas.google.com/g/2005#kind\" "
                         "term=\"http://schemas.google.com/photos/2007#album\"/>\n</entry>";
    AtomEntry e;
    std::string error;
    ASSERT_TRUE(parseAtomEntry(create, e, error)) << error;
    EXPECT_TRUE(e.hasTitle);
    EXPECT_EQ(e.title, "Unnamed \xC3\xA9");
    // An empty summary element counts as present with an empty value. The flag keeps that apart
    // from an entry without one, which matters when an entry changes an existing album.
    EXPECT_TRUE(e.hasSummary);
    EXPECT_EQ(e.summary, "");
    EXPECT_TRUE(e.hasAccess);
    EXPECT_EQ(e.access, "private");
    EXPECT_FALSE(e.hasEtag);
    // The short name is matched against the category's term, which ends in "#album" here.
    EXPECT_TRUE(entryHasKind(e, "album"));
    EXPECT_FALSE(entryHasKind(e, "photo"));

    // Other prefixes for the same namespaces, an escaped gd:etag, nested elements ignored.
    std::string other = "<a:entry xmlns:a='http://www.w3.org/2005/Atom' "
                        "xmlns:p='http://schemas.google.com/photos/2007' "
                        "xmlns:g='http://schemas.google.com/g/2005' g:etag='&quot;AbC.&quot;'>"
                        "<a:title>T &amp; U</a:title><a:author><a:title>inner</a:title></a:author>"
                        "<p:access>public</p:access><access>not gphoto</access></a:entry>";
    // `e` still holds the first entry's summary and kind. Both must be gone afterwards, as the
    // checks on hasSummary and kinds show.
    ASSERT_TRUE(parseAtomEntry(other, e, error)) << error;
    // The title inside the author element comes later in the document and must not overwrite the
    // entry's own.
    EXPECT_EQ(e.title, "T & U");
    // The second access element has no prefix, and this document declares no default namespace, so
    // it is not the gphoto one.
    EXPECT_EQ(e.access, "public");
    EXPECT_TRUE(e.hasEtag);
    // The entity is decoded, so the tag has its real quotes and the form that ifMatchAccepts
    // compares.
    EXPECT_EQ(e.etag, "\"AbC.\"");
    EXPECT_FALSE(e.hasSummary);
    EXPECT_TRUE(e.kinds.empty());
}

TEST(AlbumdEntry, RefusedDocuments)
{
    // Several rows are well-formed XML and are refused for what they are: a root outside Atom, a
    // feed in place of an entry, or a document type, which is turned down before its entity could
    // matter.
    struct Case {
        const char *name;
        std::string xml;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Auth=123"},
        {"unclosed", "<entry xmlns='http://www.w3.org/2005/Atom'><title>x</title>"},
        {"root without the Atom namespace", "<entry><title>x</title></entry>"},
        {"an Atom feed", "<feed xmlns='http://www.w3.org/2005/Atom'/>"},
        {"Latin-1 bytes declared as UTF-8",
            "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom'>"
            "<title>caf\xE9</title></entry>"},
        {"document type declaration",
            "<!DOCTYPE entry [<!ENTITY x 'y'>]><entry xmlns='http://www.w3.org/2005/Atom'>"
            "<title>&x;</title></entry>"},
        {"undeclared prefix", "<entry xmlns='http://www.w3.org/2005/Atom'><q:x/></entry>"},
    };
    for (const Case &c : cases) {
        AtomEntry e;
        std::string error;
        EXPECT_FALSE(parseAtomEntry(c.xml, e, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // In the unclosed document the title is complete before the error appears. A refused entry
        // must still not show it.
        EXPECT_FALSE(e.hasTitle) << c.name;
    }
    // The 70 nested elements are all closed again below, so the document is well formed and is
    // refused for its depth.
    std::string deep = "<entry xmlns='http://www.w3.org/2005/Atom'>";
    for (int i = 0; i < 70; i++)
        deep += "<x>";
    for (int i = 0; i < 70; i++)
        deep += "</x>";
    deep += "</entry>";
    AtomEntry e;
    std::string error;
    EXPECT_FALSE(parseAtomEntry(deep, e, error));
}

TEST(AlbumdImage, JpegSizeAndExifTime)
{
    ImageInfo info;
    // The same picture with its Exif block in either byte order must give the same numbers.
    // 10:00:00 on 7 March 2010, taken as UTC, is 1267956000 seconds, here in milliseconds.
    for (bool bigEndian : {false, true}) {
        ASSERT_TRUE(
            readImageInfo(jpegWithExif(1600, 1200, "2010:03:07 10:00:00", bigEndian), info));
        EXPECT_EQ(info.mimeType, "image/jpeg");
        EXPECT_EQ(info.width, 1600u);
        EXPECT_EQ(info.height, 1200u);
        EXPECT_TRUE(info.hasExifTime);
        // The camera's time counted as UTC, as the client counts it.
        EXPECT_EQ(info.exifTimeMs, 1267956000000);
    }
    // A date of zeros counts as no date. The picture is still accepted, and hasExifTime, true from
    // the loop before, must be cleared.
    ASSERT_TRUE(readImageInfo(jpegWithExif(3000, 2000, "0000:00:00 00:00:00"), info));
    EXPECT_EQ(info.width, 3000u);
    EXPECT_FALSE(info.hasExifTime);
}

TEST(AlbumdImage, BrokenHeadersAreBounded)
{
    std::string good = jpegWithExif(640, 480, "2011:07:28 18:22:01");
    ImageInfo info;
    ASSERT_TRUE(readImageInfo(good, info));
    EXPECT_EQ(info.exifTimeMs, 1311877321000); // the time of the recorded photo feed
    // Every prefix of a valid header is read without reading past its end; those that stop
    // before the frame header are no picture.
    size_t sof = good.find("\xFF\xC0");
    for (size_t n = 0; n < good.size(); n++) {
        // The reader needs 13 bytes counted from the FF C0 marker to know the size. With the
        // marker at offset 100, a prefix of 112 bytes fails and one of 113 succeeds.
        bool ok = readImageInfo(good.substr(0, n), info);
        EXPECT_EQ(ok, n >= sof + 13) << n;
    }
    // An Exif offset pointing far outside leaves only the time out.
    std::string wild = good;
    // Finds the directory entry of DateTimeOriginal: tag 0x9003 and type 2, low byte first. The
    // length is given because the pattern ends in a NUL.
    size_t at = wild.find(std::string("\x03\x90\x02\x00", 4));
    ASSERT_NE(at, std::string::npos);
    // Tag, type and count take the first 8 bytes of the entry, and the offset of the text follows.
    // F0 FF in its low bytes moves it to at least 65520, far past the end of this small file.
    wild[at + 8] = '\xF0';
    wild[at + 9] = '\xFF';
    ASSERT_TRUE(readImageInfo(wild, info));
    EXPECT_FALSE(info.hasExifTime);

    // Bare signatures, a PNG of width 0 and a JPEG segment with length 1, though that length
    // counts its own two bytes. Strings with NUL bytes need an explicit size, and the message
    // prints the size because the bytes are not readable text.
    for (const std::string &bad : {std::string(), std::string("\xFF\xD8"), std::string("GIF89a"),
             std::string("\xFF\xD8\xFF\xC0\x00\x01", 6), std::string("\x89PNG\r\n\x1a\n", 8),
             pngHeader(0, 10), std::string("hello world, not a picture")})
        EXPECT_FALSE(readImageInfo(bad, info)) << bad.size();
}

TEST(AlbumdImage, PngAndGifSizes)
{
    ImageInfo info;
    ASSERT_TRUE(readImageInfo(pngHeader(1024, 768), info));
    EXPECT_EQ(info.mimeType, "image/png");
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 768u);
    EXPECT_FALSE(info.hasExifTime);
    // GIF stores its sizes low byte first: 20 03 is 0x0320, or 800, and 58 02 is 0x0258, or 600.
    ASSERT_TRUE(readImageInfo(std::string("GIF89a\x20\x03\x58\x02\x00", 11), info));
    EXPECT_EQ(info.mimeType, "image/gif");
    EXPECT_EQ(info.width, 800u);
    EXPECT_EQ(info.height, 600u);
}

TEST(AlbumdImage, ExifDateTimes)
{
    int64_t ms = 0;
    EXPECT_TRUE(parseExifDateTime("1970:01:01 00:00:00", ms));
    EXPECT_EQ(ms, 0);
    // 2000 is a leap year although it is divisible by 100, so 29 February exists.
    EXPECT_TRUE(parseExifDateTime("2000:02:29 23:59:59", ms));
    EXPECT_EQ(ms, 951868799000);
    // A day that does not exist is refused, not rolled over into the next month. The text must fit
    // the 19-character form exactly, so a missing time or a trailing Z fails too.
    for (const char *bad : {"2001:02:29 00:00:00", "2010:13:01 00:00:00", "2010:03:07 24:00:00",
             "2010:03:07", "2010-03-07 10:00:00", "2010:03:07 10:00:0x", "0000:00:00 00:00:00",
             "2010:03:07 10:00:00Z"})
        EXPECT_FALSE(parseExifDateTime(bad, ms)) << bad;
}

TEST(AlbumdRoute, Paths)
{
    // Ids are checked for form here, not for existence: "non-existing" is a good album id, while
    // "..", a percent escape or 33 characters are not. The word after /data/ counts too, since a
    // user has a feed but no entry and a photo an entry but no feed.
    struct Case {
        const char *path;
        RouteKind kind;
        // These stay empty for NotFound, even where the start of the path held a valid user or
        // album.
        const char *user, *album, *photo;
    } cases[] = {
        {"/accounts/ClientLogin", RouteKind::Login, "", "", ""},
        {"/data/feed/api/user/default", RouteKind::UserFeed, "default", "", ""},
        {"/data/feed/api/user/106136347770555028022", RouteKind::UserFeed, "106136347770555028022",
            "", ""},
        {"/data/entry/api/user/default/albumid/57", RouteKind::AlbumEntry, "default", "57", ""},
        {"/data/feed/api/user/default/albumid/57", RouteKind::AlbumFeed, "default", "57", ""},
        {"/data/entry/api/user/u/albumid/5/photoid/6", RouteKind::PhotoEntry, "u", "5", "6"},
        {"/data/media/api/user/u/albumid/5/photoid/6", RouteKind::PhotoMedia, "u", "5", "6"},
        {"/admin/faults", RouteKind::AdminFaults, "", "", ""},
        {"/admin/faults/clear", RouteKind::AdminClear, "", "", ""},
        {"/", RouteKind::NotFound, "", "", ""},
        {"/data/feed/api/user/default/", RouteKind::NotFound, "", "", ""},
        {"/data/entry/api/user/default", RouteKind::NotFound, "", "", ""},
        {"/data/feed/api/user/default/albumid/../x", RouteKind::NotFound, "", "", ""},
        {"/data/feed/api/user/default/albumid/a%2Fb", RouteKind::NotFound, "", "", ""},
        {"/data/media/api/user/u/albumid/5", RouteKind::NotFound, "", "", ""},
        {"/data/feed/api/user/u/albumid/5/photoid/6", RouteKind::NotFound, "", "", ""},
        {"/data/feed/api/user/default/albumid/non-existing", RouteKind::AlbumFeed, "default",
            "non-existing", ""},
        {"/data/feed/api/user/default/albumid/123456789012345678901234567890123",
            RouteKind::NotFound, "", "", ""},
        {"/accounts/ClientLogin/", RouteKind::NotFound, "", "", ""},
    };
    for (const Case &c : cases) {
        Route r = parseRoute(c.path);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.user, c.user) << c.path;
        EXPECT_EQ(r.albumId, c.album) << c.path;
        EXPECT_EQ(r.photoId, c.photo) << c.path;
    }
}

TEST(AlbumdAccounts, LinesRoundTripAndBrokenLinesAreRefused)
{
    Account a;
    a.user = "user@example.com";
    a.userId = "106136347770555028022";
    a.iterations = 600000;
    // 16 bytes of salt and 32 of hash become 32 and 64 hex digits in the line, the lengths used
    // for the broken lines below.
    a.salt = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
    a.hash = std::string(32, '\xAB');
    std::string line = formatAccountLine(a);
    EXPECT_EQ(line.find("secret"), std::string::npos);
    Account back;
    ASSERT_TRUE(parseAccountLine(line, back));
    EXPECT_EQ(back.user, a.user);
    EXPECT_EQ(back.userId, a.userId);
    EXPECT_EQ(back.iterations, a.iterations);
    EXPECT_EQ(back.salt, a.salt);
    EXPECT_EQ(back.hash, a.hash);
    // Well-formed pieces, so most lines below break one rule each: a field too many, an unknown
    // scheme, an id that is no number, 999 iterations, a hash one byte short, a salt that is not
    // hex, a blank in the user name.
    std::string hash(64, 'a'), salt(32, '0');
    for (const std::string &bad : {std::string(), std::string("user"),
             "u:1:pbkdf2-sha256:600000:" + salt + ":" + hash + ":extra",
             "u:1:md5:600000:" + salt + ":" + hash, "u:x:pbkdf2-sha256:600000:" + salt + ":" + hash,
             "u:1:pbkdf2-sha256:999:" + salt + ":" + hash,
             "u:1:pbkdf2-sha256:600000:" + salt + ":" + hash.substr(2),
             "u:1:pbkdf2-sha256:600000:zz:" + hash,
             "u v:1:pbkdf2-sha256:600000:" + salt + ":" + hash})
        EXPECT_FALSE(parseAccountLine(bad, back)) << bad;
}

TEST(AlbumdFaults, FormsAndMatching)
{
    Fault f;
    std::string error;
    Fields form;
    ASSERT_TRUE(parseUrlEncoded("kind=status&status=503&prefix=/data/feed&count=2", form));
    ASSERT_TRUE(parseFault(form, f, error)) << error;
    EXPECT_EQ(f.kind, FaultKind::Status);
    EXPECT_EQ(f.status, 503);
    EXPECT_EQ(f.count, 2u);
    // Among them are a status that is no failure, a prefix without its leading slash, a count of
    // zero and a delay of more than two and a half hours.
    for (const char *bad : {"", "kind=explode", "kind=delay&ms=x", "kind=status&status=200",
             "kind=cut&prefix=data", "kind=cut&count=0", "kind=delay&ms=9999999"}) {
        // The form is reused and must be emptied by the parser. Otherwise the valid fault from
        // above would still be in it for the empty text.
        ASSERT_TRUE(parseUrlEncoded(bad, form));
        EXPECT_FALSE(parseFault(form, f, error)) << bad;
    }

    FaultTable table;
    Fault cut;
    cut.kind = FaultKind::Cut;
    cut.prefix = "/data/feed/api/user/default/albumid/";
    // Each match uses up one: the first album path leaves 1, the second 0, and the third finds
    // nothing.
    cut.count = 2;
    table.add(cut);
    Fault got;
    // The path stops short of the fault's prefix, so it does not match and costs none of the
    // count.
    EXPECT_FALSE(table.take("/data/feed/api/user/default", got));
    EXPECT_TRUE(table.take("/data/feed/api/user/default/albumid/1", got));
    EXPECT_EQ(got.kind, FaultKind::Cut);
    EXPECT_TRUE(table.take("/data/feed/api/user/default/albumid/2", got));
    EXPECT_FALSE(table.take("/data/feed/api/user/default/albumid/3", got));
}

TEST(AlbumdOutput, EscapingKeepsOnlyWhatXmlCarries)
{
    // Quotes can stay as they are in element text, while an attribute value needs both kinds
    // escaped.
    EXPECT_EQ(xmlEscapeText("a<b>&'\""), "a&lt;b&gt;&amp;'\"");
    EXPECT_EQ(xmlEscapeAttr("a'b\"c"), "a&apos;b&quot;c");
    // Control characters, broken and overlong UTF-8 and surrogates are dropped; the rest stays.
    EXPECT_EQ(
        xmlEscapeText(std::string("x\x01y\tz\xC3\xA9\xC0\x80\xED\xA0\x80\xF0\x9F\x98\x80", 16)),
        "xy\tz\xC3\xA9\xF0\x9F\x98\x80");
    // The last three digits, 447, are the milliseconds. They are written with three places even
    // when zero, as the next line shows.
    EXPECT_EQ(isoTime(1346509536447), "2012-09-01T14:25:36.447Z");
    EXPECT_EQ(isoTime(0), "1970-01-01T00:00:00.000Z");
}

TEST(AlbumdAccounts, AddingAndVerifying)
{
    TempDir dir;
    std::string file = dir.file("accounts");
    std::string error;
    ASSERT_TRUE(addAccount(file, "a@example.com", "first", error)) << error;
    ASSERT_TRUE(addAccount(file, "b@example.com", "other", error)) << error;
    std::vector<Account> accounts;
    ASSERT_TRUE(loadAccounts(file, accounts, error)) << error;
    ASSERT_EQ(accounts.size(), 2u);
    std::string idA = accounts[0].userId;
    EXPECT_NE(idA, accounts[1].userId);
    // Each account gets its own salt, so equal passwords would not give equal hashes.
    EXPECT_NE(accounts[0].salt, accounts[1].salt);
    EXPECT_EQ(accounts[0].iterations, kPbkdf2Iterations);
    // The result points into the vector passed in, so it is good only until that vector is loaded
    // again or changed.
    EXPECT_EQ(verifyAccount(accounts, "a@example.com", "first"), &accounts[0]);
    // "other" is the password of the second account and must not open the first.
    EXPECT_EQ(verifyAccount(accounts, "a@example.com", "other"), nullptr);
    EXPECT_EQ(verifyAccount(accounts, "nobody", "first"), nullptr);
    // A new password for a known user keeps its id and replaces the old one.
    ASSERT_TRUE(addAccount(file, "a@example.com", "second", error)) << error;
    ASSERT_TRUE(loadAccounts(file, accounts, error)) << error;
    // Still two: the line was replaced rather than added, and loading into a filled vector did not
    // append to it.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].userId, idA);
    EXPECT_EQ(verifyAccount(accounts, "a@example.com", "first"), nullptr);
    EXPECT_NE(verifyAccount(accounts, "a@example.com", "second"), nullptr);
    // A colon would split the account line into too many fields, and parseAccountLine refuses a
    // blank in the name.
    for (const char *user : {"", "with blank", "with:colon"})
        EXPECT_FALSE(addAccount(file, user, "x", error)) << user;
    EXPECT_FALSE(addAccount(file, "c@example.com", "", error));
    // A broken file is neither used nor overwritten.
    dir.write("broken", "not an account line\n");
    EXPECT_FALSE(loadAccounts(dir.file("broken"), accounts, error));
    // Adding has to read the file first and gives up when that fails, so lines it cannot
    // understand are not lost in a rewrite.
    EXPECT_FALSE(addAccount(dir.file("broken"), "c@example.com", "x", error));
    EXPECT_EQ(readHostFile(dir.file("broken")), "not an account line\n");
}
