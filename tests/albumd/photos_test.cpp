// Photo upload and the photo feed against albumd over 127.0.0.1, with bodies built byte for byte
// as the client builds them.
#include "tests/albumd/helpers.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace {

// The id goes into the path unescaped. The same path serves both ways: photoFeed() reads the feed
// from it, and the hand-written requests below post to it.
std::string albumFeedPath(const std::string &id)
{
    return "/data/feed/api/user/default/albumid/" + id;
}

// Starts each test with a running albumd, a valid token and an empty public album. GoogleTest
// builds a new fixture for every test, which is why the tests can expect exact counts of stored
// files and entries. The setup makes one login, so a test that restarts the server has to fetch a
// new token itself.
class AlbumdPhotos : public ::testing::Test {
protected:
    // The options have to arrive here because server is constructed before SetUp() runs. The
    // default argument lets TEST_F construct the fixture without arguments, while a derived
    // fixture can pass its own flags.
    explicit AlbumdPhotos(AlbumdOptions options = {})
        : server(options)
    { }
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // a server, a token or an album.
        ASSERT_TRUE(server.ok()) << server.error();
        token = server.login();
        ASSERT_FALSE(token.empty());
        album = createAlbum(server, token, "test2", "public");
        ASSERT_FALSE(album.empty());
    }
    // Uses EXPECT because the ASSERT macros return without a value and would not compile in a
    // function that returns a pointer. A wrong status therefore does not stop the caller, which
    // should test the pointer before using it.
    std::unique_ptr<XmlNode> photoFeed()
    {
        HttpReply reply = getFeed(server, token, albumFeedPath(album));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return parseXml(reply.body);
    }
    AlbumdServer server;
    std::string token;
    // The album's id, not its title "test2": it completes the feed path and is compared with
    // gphoto:id.
    std::string album;
};

} // namespace

TEST_F(AlbumdPhotos, AJpegUploadAsTheClientSendsIt)
{
    std::string picture = jpegWithExif(1600, 1200, "2011:07:28 18:22:01");
    // C4 85 is the UTF-8 form of one letter outside ASCII. The literals are split after it because
    // a hex escape swallows every hex digit that follows: unsplit, the "c" of "czki" would be read
    // as part of \x85. The first text must come back as the title, the second as the summary.
    std::string body = clientUploadBody("p\xC4\x85"
                                        "czki.jpg",
        "p\xC4\x85"
        "czki",
        "image/jpeg", picture);
    HttpReply reply = postPhoto(server, token, album, body);
    ASSERT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), "application/atom+xml; charset=UTF-8; type=entry");
    auto created = parseXml(reply.body);
    ASSERT_TRUE(created) << reply.body;
    // The reply names the new photo twice, in the Location header and in the entry's self link,
    // and the two must agree.
    EXPECT_EQ(reply.header("Location"), created->link("self"));

    // The photo feed, shaped like the recorded one.
    auto recorded = parseXml(fixtureBody("photo-feed-one-photo.http"));
    ASSERT_TRUE(recorded);
    auto feed = photoFeed();
    ASSERT_TRUE(feed);
    // Only namespace declarations are compared by value. rfind with position 0 can match only at
    // the start, so it is a prefix test. Other attributes of the recorded feed are passed over.
    for (const auto &a : recorded->attributes) {
        if (a.first.rfind("xmlns", 0) == 0) {
            // Fatal, because the next line dereferences the pointer, and a missing attribute has
            // to end the test rather than crash it.
            ASSERT_NE(feed->attr(a.first), nullptr) << a.first;
            EXPECT_EQ(*feed->attr(a.first), a.second);
        }
    }
    // Recorded elements that the feed need not have. The comparison runs one way: a recorded name
    // missing from albumd's feed fails, an additional one in albumd's feed does not.
    std::set<std::string> skipped = {"icon", "gphoto:allowPrints", "gphoto:allowDownloads"};
    for (const std::string &name : childNames(*recorded)) {
        if (!skipped.count(name)) {
            EXPECT_TRUE(feed->child(name)) << "feed lacks " << name;
        }
    }
    EXPECT_EQ(feed->childText("gphoto:id"), album);
    EXPECT_EQ(feed->childText("gphoto:numphotos"), "1");
    EXPECT_EQ(feed->childText("openSearch:totalResults"), "1");
    ASSERT_EQ(feed->all("entry").size(), 1u);
    const XmlNode *entry = feed->all("entry")[0];
    const XmlNode *recordedEntry = recorded->all("entry")[0];
    // What albumd keeps no record of (comments, licences, versions, search snippets) is left out.
    std::set<std::string> notKept = {"gphoto:imageVersion", "gphoto:commentingEnabled",
        "gphoto:commentCount", "gphoto:license", "gphoto:albumdesc", "gphoto:location",
        "gphoto:snippet", "gphoto:snippettype", "gphoto:truncated"};
    for (const std::string &name : childNames(*recordedEntry)) {
        if (!notKept.count(name)) {
            EXPECT_TRUE(entry->child(name)) << "entry lacks " << name;
        }
    }
    ASSERT_NE(entry->attr("gd:etag"), nullptr);
    EXPECT_EQ(
        *entry->child("category")->attr("term"), "http://schemas.google.com/photos/2007#photo");
    EXPECT_EQ(entry->childText("title"),
        "p\xC4\x85"
        "czki.jpg");
    EXPECT_EQ(entry->childText("summary"),
        "p\xC4\x85"
        "czki");
    EXPECT_EQ(entry->childText("gphoto:albumid"), album);
    EXPECT_EQ(entry->childText("gphoto:access"), "public");
    EXPECT_EQ(entry->childText("gphoto:width"), "1600");
    EXPECT_EQ(entry->childText("gphoto:height"), "1200");
    EXPECT_EQ(entry->childText("gphoto:size"), std::to_string(picture.size()));
    // Exif time in milliseconds since 1970, as the recorded feed has it for the same time.
    ASSERT_TRUE(entry->child("exif:tags"));
    // The camera's time is taken as UTC with no zone shift: 2011-07-28 is day 15183 since 1970,
    // and 15183 * 86400 + 66121 seconds for 18:22:01 gives 1311877321, times 1000.
    EXPECT_EQ(entry->child("exif:tags")->childText("exif:time"), "1311877321000");
    EXPECT_EQ(recordedEntry->child("exif:tags")->childText("exif:time"), "1311877321000");
    EXPECT_EQ(entry->childText("gphoto:timestamp"), "1311877321000");
    EXPECT_EQ(entry->childText("gphoto:id"), created->childText("gphoto:id"));

    // The bytes are kept as sent: on disk and at the content link.
    std::vector<std::string> files = server.storedPhotoFiles(album);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readHostFile(files[0]), picture);
    const XmlNode *content = entry->child("content");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content->attr("type"), "image/jpeg");
    // The link is fetched with the token first and then without it. The second must give 401
    // although the album is public.
    HttpReply media = httpGet(*content->attr("src"), AlbumdServer::feedHeaders(token));
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(media.body, picture);
    EXPECT_EQ(httpGet(*content->attr("src")).status, 401);

    // The album counts it, and its tag moved on.
    HttpReply albumEntry = getFeed(server, token, "/data/entry/api/user/default/albumid/" + album);
    auto a = parseXml(albumEntry.body);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->childText("gphoto:numphotos"), "1");
    // One photo stored and 999 left means that an album takes 1000 when no --photo-limit is given.
    EXPECT_EQ(a->childText("gphoto:numphotosremaining"), "999");
    EXPECT_EQ(a->childText("gphoto:bytesUsed"), std::to_string(picture.size()));
}

TEST_F(AlbumdPhotos, APngSentUnchangedIsStoredByteForByte)
{
    // A picture that itself ends in a line feed, as a PNG's last CRC byte may: the framing's
    // empty line must not eat it, nor add one.
    std::string picture = pngPicture(1024, 768) + "\x0A";
    HttpReply reply
        = postPhoto(server, token, album, clientUploadBody("a.png", "", "image/png", picture));
    ASSERT_EQ(reply.status, 201) << reply.body;
    std::vector<std::string> files = server.storedPhotoFiles(album);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readHostFile(files[0]), picture);
    auto feed = photoFeed();
    ASSERT_TRUE(feed);
    const XmlNode *entry = feed->all("entry")[0];
    EXPECT_EQ(entry->childText("gphoto:width"), "1024");
    EXPECT_EQ(*entry->child("content")->attr("type"), "image/png");
    // No Exif time: no exif:tags, and the time stamp is the upload's.
    EXPECT_FALSE(entry->child("exif:tags"));
    // The exact upload time can't be known here, so only its length and form are checked.
    // Milliseconds since 1970 have 13 digits for any present-day date.
    EXPECT_TRUE(hasShape(entry->childText("gphoto:timestamp"), std::string(13, '#')));

    // Photos come in upload order; the standard CR LF framing works too.
    std::string gif = gifPicture(800, 600);
    // Differs from the client's body in three ways: CR LF line ends, a single line break in front
    // of each delimiter instead of an empty line, and an unquoted boundary of one letter.
    std::string crlf = "--b\r\nContent-Type: application/atom+xml\r\n\r\n"
        + photoEntryXml("b.gif", "") + "\r\n--b\r\nContent-Type: image/gif\r\n\r\n" + gif
        + "\r\n--b--\r\n";
    ASSERT_EQ(postPhoto(server, token, album, crlf, "multipart/related; boundary=b").status, 201);
    // Assigning to feed destroys the tree parsed before, so entry, which was taken from that tree,
    // must not be used after this point.
    feed = photoFeed();
    ASSERT_EQ(feed->all("entry").size(), 2u);
    EXPECT_EQ(feed->all("entry")[0]->childText("title"), "a.png");
    EXPECT_EQ(feed->all("entry")[1]->childText("title"), "b.gif");
    // Index 1 is the second upload, so this also expects the file list to follow upload order.
    EXPECT_EQ(readHostFile(server.storedPhotoFiles(album)[1]), gif);
}

TEST_F(AlbumdPhotos, RefusedUploadsStoreNothing)
{
    std::string jpeg = jpegWithExif(64, 48, "2010:03:07 10:00:00");
    // The valid body from which several cases are derived. It is posted unchanged at the end of
    // the test, which shows that the refusals come from the changes and not from the body itself.
    std::string good = clientUploadBody("a.jpg", "", "image/jpeg", jpeg);
    std::string onePart = "--END_OF_PART\nContent-Type: application/atom+xml\n\n"
        + photoEntryXml("a.jpg", "") + "\n\n--END_OF_PART--\n";
    std::string albumKind = photoEntryXml("a.jpg", "");
    // Both texts are 6 characters long, so only the kind changes and the rest of the entry stays
    // valid. If "#photo" were not found, replace would throw std::out_of_range.
    albumKind.replace(albumKind.find("#photo"), 6, "#album");
    std::string wrongKind = "--END_OF_PART\nContent-Type: application/atom+xml\n\n" + albumKind
        + "\n\n--END_OF_PART\nContent-Type: image/jpeg\n\n" + jpeg + "\n\n--END_OF_PART--\n";
    // The same two parts as in a valid upload but with the picture first, so the order alone is
    // wrong.
    std::string swapped = "--END_OF_PART\nContent-Type: image/jpeg\n\n" + jpeg
        + "\n\n--END_OF_PART\nContent-Type: application/atom+xml\n\n" + photoEntryXml("a.jpg", "")
        + "\n\n--END_OF_PART--\n";
    const std::string related = "multipart/related; boundary=\"END_OF_PART\"";
    // An empty reply means that the text of the answer is not checked, only its status. The name
    // appears only in failure messages.
    struct Case {
        const char *name;
        std::string body;
        std::string type;
        long status;
        std::string reply;
    } cases[] = {
        {"cut before the closing delimiter", good.substr(0, good.size() - 20), related, 400, ""},
        {"no multipart", jpeg, "image/jpeg", 400, ""},
        {"no boundary", good, "multipart/related", 400, ""},
        {"other boundary", good, "multipart/related; boundary=OTHER", 400, ""},
        {"entry part only", onePart, related, 400, ""},
        {"parts swapped", swapped, related, 400, ""},
        {"album kind", wrongKind, related, 400, ""},
        {"no title", clientUploadBody("", "", "image/jpeg", jpeg), related, 400, ""},
        {"malformed entry", clientUploadBody("a<b", "", "image/jpeg", jpeg), related, 400, ""},
        {"not a picture", clientUploadBody("a.jpg", "", "image/jpeg", "GIF? no, text"), related,
            400, "Not an image."},
        {"a PNG labelled JPEG", clientUploadBody("a.png", "", "image/jpeg", pngHeader(8, 8)),
            related, 400, ""},
    };
    // All cases go to the same album, and it is checked for files and entries once after the loop,
    // so a photo stored by any one of them would show there.
    for (const Case &c : cases) {
        HttpReply reply = postPhoto(server, token, album, c.body, c.type);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        if (!c.reply.empty()) {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
    }
    // A valid body with one wrong thing around it: an unknown album gives 404, an unknown token
    // 401.
    EXPECT_EQ(postPhoto(server, token, "123", good).status, 404);
    EXPECT_EQ(postPhoto(server, "nonsense", album, good).status, 401);
    EXPECT_TRUE(server.storedPhotoFiles(album).empty());
    auto feed = photoFeed();
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->all("entry").empty());
    EXPECT_EQ(postPhoto(server, token, album, good).status, 201);
}

TEST_F(AlbumdPhotos, ABodyOverTheLimitIsRefusedBeforeItIsRead)
{
    // Only the headers go out: albumd answers from the declared length and closes.
    std::string head = "POST " + albumFeedPath(album) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        + "Authorization: GoogleLogin auth=" + token
        + "\r\nGData-Version: 2\r\nContent-Type: multipart/related; boundary=\"END_OF_PART\"\r\n"
          "Content-Length: "
        + std::to_string((64u << 20) + 1) + "\r\n\r\n";
    std::string reply = rawExchange(server.httpPort(), head, 5000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413 ", 0), 0u) << reply;
    // The connection has to end here: the body was declared but not read, so on a kept connection
    // its bytes would be taken for the next request.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_TRUE(server.storedPhotoFiles(album).empty());
}

TEST_F(AlbumdPhotos, AClientThatDiesMidUploadLeavesNothing)
{
    // The padding follows the JPEG's end, where extra bytes are accepted, and makes the body big
    // enough to be cut off well inside the picture.
    std::string picture
        = jpegWithExif(3000, 2000, "2010:03:07 10:00:00") + std::string(300000, 'x');
    std::string body = clientUploadBody("big.jpg", "", "image/jpeg", picture);
    // Counted after SetUp() has made the album, so the album's own files are part of the baseline.
    // Counting everything below the data folder also catches a leftover temporary file that
    // storedPhotoFiles() might not list.
    size_t before = filesBelow(server.dataDir());
    // Dropped after half the body: libcurl aborts, and a raw connection hangs up.
    HttpRequest request;
    request.method = "POST";
    request.url = server.httpBase() + albumFeedPath(album);
    request.body = body;
    request.headers = AlbumdServer::feedHeaders(token);
    request.headers.push_back("Content-Type: multipart/related; boundary=\"END_OF_PART\"");
    // Half of the body is reached only after the entry part, so the connection breaks while the
    // picture is on its way.
    request.abortAfterBytes = static_cast<long>(body.size() / 2);
    EXPECT_NE(httpRequest(request).error, "");
    std::string head = "POST " + albumFeedPath(album) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        + "Authorization: GoogleLogin auth=" + token
        + "\r\nGData-Version: 2\r\nContent-Type: multipart/related; boundary=\"END_OF_PART\"\r\n"
          "Content-Length: "
        + std::to_string(body.size()) + "\r\n\r\n";
    // The headers declare the full length but the last 30 bytes are held back, so albumd is still
    // expecting data when the connection drops.
    rawExchange(server.httpPort(), head + body.substr(0, body.size() - 30), 0, true);
    // The next request is served after both connections are done with.
    auto feed = photoFeed();
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->all("entry").empty());
    EXPECT_EQ(filesBelow(server.dataDir()), before);
    // A whole body over HTTPS, big enough for libcurl to wait for "100 Continue".
    std::string large = picture + std::string(2u << 20, 'y');
    // The copy keeps the method, the token and the Content-Type. Everything that made the first
    // request fail or tied it to plain HTTP is replaced below.
    HttpRequest https = request;
    https.url = server.httpsBase() + albumFeedPath(album);
    https.caFile = server.caFile();
    https.body = clientUploadBody("big.jpg", "", "image/jpeg", large);
    // Undoes the copied limit, without which this upload would be aborted part way as well.
    https.abortAfterBytes = -1;
    HttpReply whole = httpRequest(https);
    EXPECT_EQ(whole.status, 201) << whole.error << whole.body;
    ASSERT_EQ(server.storedPhotoFiles(album).size(), 1u);
    EXPECT_EQ(readHostFile(server.storedPhotoFiles(album)[0]), large);
}

TEST_F(AlbumdPhotos, PhotosSurviveARestart)
{
    std::string picture = jpegWithExif(640, 480, "2010:03:07 10:00:00");
    ASSERT_EQ(postPhoto(server, token, album, clientUploadBody("a.jpg", "x", "image/jpeg", picture))
                  .status,
        201);
    // Read before the restart, to have something to compare with. It is checked for null later,
    // together with the second feed.
    auto before = photoFeed();
    server.restart();
    ASSERT_TRUE(server.ok());
    // Replaces the token from SetUp(), because photoFeed() and the download below read the member.
    token = server.login();
    auto after = photoFeed();
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->all("entry").size(), 1u);
    const XmlNode *a = before->all("entry")[0], *b = after->all("entry")[0];
    for (const char *name :
        {"gphoto:id", "title", "summary", "gphoto:size", "gphoto:timestamp", "published"})
        EXPECT_EQ(b->childText(name), a->childText(name)) << name;
    // The tag must be the same after a restart, since a changed one would tell a client that an
    // untouched photo had been modified.
    EXPECT_EQ(*b->attr("gd:etag"), *a->attr("gd:etag"));
    HttpReply media = httpGet(*b->child("content")->attr("src"), AlbumdServer::feedHeaders(token));
    EXPECT_EQ(media.body, picture);
}

namespace {

// The same setup with room for two photos per album, so that filling one takes two uploads instead
// of a thousand.
class AlbumdPhotoLimit : public AlbumdPhotos {
protected:
    AlbumdPhotoLimit()
        : AlbumdPhotos(limitOptions())
    { }
    // Static because it runs while the base class is being initialised, before there is a complete
    // object to call it on.
    static AlbumdOptions limitOptions()
    {
        AlbumdOptions options;
        // The flag and its value are two separate arguments.
        options.extraArgs = {"--photo-limit", "2"};
        return options;
    }
};

} // namespace

TEST_F(AlbumdPhotoLimit, AFullAlbumRefusesWithPhotoLimitReached)
{
    std::string body
        = clientUploadBody("a.jpg", "", "image/jpeg", jpegWithExif(8, 8, "2010:03:07 10:00:00"));
    // The same body is sent every time: identical uploads are not merged, and each one uses up a
    // place in the album.
    EXPECT_EQ(postPhoto(server, token, album, body).status, 201);
    EXPECT_EQ(postPhoto(server, token, album, body).status, 201);
    HttpReply full = postPhoto(server, token, album, body);
    EXPECT_EQ(full.status, 403);
    EXPECT_EQ(full.body, "Photo limit reached.");
    EXPECT_EQ(server.storedPhotoFiles(album).size(), 2u);
    auto entry
        = parseXml(getFeed(server, token, "/data/entry/api/user/default/albumid/" + album).body);
    ASSERT_TRUE(entry);
    // Two stored out of two allowed leaves 0. The refused third upload must not push the number
    // below that.
    EXPECT_EQ(entry->childText("gphoto:numphotosremaining"), "0");
    // The limit is per album.
    std::string other = createAlbum(server, token, "other");
    EXPECT_EQ(postPhoto(server, token, other, body).status, 201);
}

TEST_F(AlbumdPhotos, AClientWaitingForContinueLearnsOfARefusalFirst)
{
    std::string body
        = clientUploadBody("a.jpg", "", "image/jpeg", jpegWithExif(8, 8, "2010:03:07 10:00:00"));
    // auth is either empty or a complete header line with its own CR LF, since it is pasted
    // between two other headers. Content-Length gives the real size of the body, though the body
    // itself is not sent.
    auto head = [&](const std::string &auth) {
        return "POST " + albumFeedPath(album) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth
            + "GData-Version: 2\r\nContent-Type: multipart/related; boundary=\"END_OF_PART\"\r\n"
              "Expect: 100-continue\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n";
    };
    // Refused from the headers alone: the final answer comes instead of "100 Continue", and the
    // body is never asked for.
    std::string refused = rawExchange(server.httpPort(), head(""), 3000);
    EXPECT_EQ(refused.rfind("HTTP/1.1 401 ", 0), 0u) << refused;
    EXPECT_NE(refused.find("WWW-Authenticate: GoogleLogin"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Connection: close"), std::string::npos) << refused;
    // Admitted: "100 Continue" first (the body then follows as the client sends it).
    std::string admitted = rawExchange(
        server.httpPort(), head("Authorization: GoogleLogin auth=" + token + "\r\n"), 500);
    EXPECT_EQ(admitted.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << admitted;
    // Being admitted stores nothing by itself: the body never followed, so the album stays empty.
    EXPECT_TRUE(server.storedPhotoFiles(album).empty());
}

TEST_F(AlbumdPhotos, EveryFramingKeepsThePictureBytesExactly)
{
    // The boundary comes from the Content-Type: a client may pick another than END_OF_PART when
    // a part holds that text, as this PNG's comment does.
    std::string plain = pngPicture(16, 16);
    // The comment holds a line that looks just like a delimiter. A parser that searched for
    // END_OF_PART, whatever the Content-Type says, would cut the picture there.
    std::string tricky = pngPicture(16, 16, "\n--END_OF_PART\nContent-Type: image/png\n\n");
    struct Framing {
        const char *name;
        const char *eol; // of every line
        bool emptyLine;  // an empty line in front of each delimiter, as our client writes
    } framings[] = {{"the client's", "\n", true}, {"RFC 2046", "\r\n", false}};
    // value and delimiter differ only by quotes. The last boundary needs them because it contains
    // a space and characters such as ':' and '=' that a bare parameter value can't hold.
    struct Boundary {
        const char *value;     // as the Content-Type carries it
        const char *delimiter; // as the body carries it
        const std::string *picture;
    } boundaries[] = {{"\"END_OF_PART\"", "END_OF_PART", &plain},
        {"END_OF_PART_7f3a", "END_OF_PART_7f3a", &tricky},
        {"\"x-9 Z'()+,./:=?\"", "x-9 Z'()+,./:=?", &tricky}};
    // Endings that look like the framing's own line breaks. The parser has to remove exactly the
    // framing's and leave the picture's.
    const char *endings[] = {"", "\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
    // Counts across all loops, as the 2 * 3 * 6 = 36 pictures go into one album.
    size_t stored = 0;
    for (const Framing &f : framings) {
        for (const Boundary &b : boundaries) {
            for (const char *ending : endings) {
                std::string picture = *b.picture + ending;
                // The gap is what the parser has to strip. With the client's framing and a picture
                // ending in "\n", three line feeds stand before the delimiter: the first belongs
                // to the picture, the other two are the gap.
                std::string eol = f.eol, gap = f.emptyLine ? eol + eol : eol;
                std::string dash = std::string("--") + b.delimiter;
                std::string body = dash + eol + "Content-Type: application/atom+xml" + eol + eol
                    + photoEntryXml("a.png", "") + gap + dash + eol + "Content-Type: image/png"
                    + eol + eol + picture + gap + dash + "--" + eol;
                std::string name = std::string(f.name) + " framing, boundary " + b.value
                    + ", picture ending in \"" + ending + "\"";
                // Writes line breaks as words to keep failure messages on one line, so an ending
                // of "\r\n" reads "CRLF". The loop ends because the replacements contain neither
                // character.
                for (size_t at; (at = name.find_first_of("\r\n")) != std::string::npos;)
                    name.replace(at, 1, name[at] == '\r' ? "CR" : "LF");
                HttpReply reply = postPhoto(server, token, album, body,
                    std::string("multipart/related; boundary=") + b.value);
                ASSERT_EQ(reply.status, 201) << name << ": " << reply.body;
                std::vector<std::string> files = server.storedPhotoFiles(album);
                // Fatal, because after a wrong count the files and the following uploads would no
                // longer match up. The last file in the list is then the one just sent.
                ASSERT_EQ(files.size(), ++stored) << name;
                EXPECT_EQ(readHostFile(files.back()), picture) << name;
            }
        }
    }
}

TEST_F(AlbumdPhotos, APictureThatDoesNotDecodeWholeIsRefused)
{
    std::string jpeg = jpegWithExif(256, 256, "2010:03:07 10:00:00");
    std::string png = pngPicture(256, 256);
    std::string gif = gifPicture(256, 256);
    // FF DA is the JPEG marker that starts the scan, so offsets from here on fall into the
    // compressed pixels and leave the headers whole.
    size_t scan = jpeg.find("\xFF\xDA");
    // Finds the chunk's type, and its data starts 4 bytes later. Thus idat + 30 is byte 26 of the
    // compressed data, and cutting at idat + 40 keeps 36 bytes of it.
    size_t idat = png.find("IDAT");
    ASSERT_NE(scan, std::string::npos);
    ASSERT_NE(idat, std::string::npos);
    // Both helpers take the string by value, so the whole picture stays intact for the other
    // cases.
    auto zeroedFrom = [](std::string s, size_t at) {
        std::fill(s.begin() + static_cast<long>(at), s.end(), '\0');
        return s;
    };
    auto flipped = [](std::string s, size_t at) {
        // XOR with a value other than zero changes any byte, so the chunk's checksum can no longer
        // match.
        s[at] = static_cast<char>(s[at] ^ 0x55);
        return s;
    };
    // Each format has a whole picture as control beside the damaged ones. The cut sizes follow the
    // formats: a JPEG's end marker is 2 bytes, a PNG's end chunk is 12 (length, type and checksum,
    // 4 each), and a GIF's signature and screen descriptor are 6 + 7 = 13, with ";" as the trailer
    // byte.
    struct Case {
        const char *name;
        const char *type;
        std::string picture;
        long status;
    } cases[] = {
        {"a whole JPEG", "image/jpeg", jpeg, 201},
        {"a JPEG with bytes after its end", "image/jpeg", jpeg + "trailing", 201},
        {"a JPEG whose scan turns to zeros after 200 bytes", "image/jpeg",
            zeroedFrom(jpeg, scan + 200), 400},
        {"a JPEG cut in its scan", "image/jpeg", jpeg.substr(0, scan + 200), 400},
        {"a JPEG cut before its end marker", "image/jpeg", jpeg.substr(0, jpeg.size() - 2), 400},
        {"a whole PNG", "image/png", png, 201},
        {"a PNG without pixel data", "image/png", pngHeader(256, 256), 400},
        {"a PNG cut in its pixel data", "image/png", png.substr(0, idat + 40), 400},
        {"a PNG with a broken byte in its pixel data", "image/png", flipped(png, idat + 30), 400},
        {"a PNG without its end chunk", "image/png", png.substr(0, png.size() - 12), 400},
        {"a whole GIF", "image/gif", gif, 201},
        {"a GIF cut in its pixel data", "image/gif", gif.substr(0, gif.size() / 2), 400},
        {"a GIF without pixel data", "image/gif", gif.substr(0, 13) + ";", 400},
    };
    size_t stored = 0;
    for (const Case &c : cases) {
        HttpReply reply
            = postPhoto(server, token, album, clientUploadBody("a", "", c.type, c.picture));
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        if (c.status == 400) {
            // A different text from "Not an image.", which is the answer to data that is no
            // picture at all.
            EXPECT_EQ(reply.body, "Image data is incomplete or corrupt.") << c.name;
        } else {
            stored++;
        }
        // Checked after every case, so a refused picture that left a file behind is reported under
        // its own name.
        EXPECT_EQ(server.storedPhotoFiles(album).size(), stored) << c.name;
    }
}

TEST_F(AlbumdPhotos, BrokenPhotoRecordsAreSetAsideAndTheRestIsServed)
{
    // The order matters: files[i] below is taken to be the picture of titles[i], and only the
    // first is left undamaged.
    std::vector<std::string> titles = {"whole.jpg", "truncated.jpg", "missing.jpg", "record.jpg"};
    for (const std::string &title : titles) {
        std::string body = clientUploadBody(
            title, "", "image/jpeg", jpegWithExif(64, 48, "2010:03:07 10:00:00"));
        ASSERT_EQ(postPhoto(server, token, album, body).status, 201) << title;
    }
    // The paths are kept from before the restart, because afterwards the list holds only the whole
    // photo.
    std::vector<std::string> files = server.storedPhotoFiles(album);
    ASSERT_EQ(files.size(), 4u);
    std::string whole = readHostFile(files[0]);
    // What a crash or a hand in the data folder can leave behind.
    std::filesystem::resize_file(files[1], 100);
    std::filesystem::remove(files[2]);
    // A photo's record lies beside its picture under the same name, with .meta as the extension.
    std::string record = files[3].substr(0, files[3].rfind('.')) + ".meta";
    // The temporary stream is closed at the end of the statement, so the new content is in the
    // file before the server restarts.
    std::ofstream(record, std::ios::trunc) << "id=nonsense\n";

    testing::internal::CaptureStderr();
    server.restart();
    // Fetched before the first assertion, since a fatal failure in between would leave stderr
    // captured. Capturing around the restart shows that broken records are reported as the server
    // starts.
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(server.ok()) << server.error();
    token = server.login();
    auto feed = photoFeed();
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->all("entry").size(), 1u);
    EXPECT_EQ(feed->all("entry")[0]->childText("title"), "whole.jpg");
    EXPECT_EQ(feed->childText("gphoto:numphotos"), "1");
    EXPECT_EQ(server.storedPhotoFiles(album), std::vector<std::string> {files[0]});
    EXPECT_EQ(readHostFile(files[0]), whole);
    // Each broken record, with whatever is left of its picture, lies below set-aside, and the
    // log names it.
    std::string data = server.dataDir();
    for (size_t i = 1; i < 4; i++) {
        std::string meta = files[i].substr(0, files[i].rfind('.')) + ".meta";
        // The path below the data folder is kept: with data "/d", the record "/d/x/3.meta" moves
        // to "/d/set-aside/x/3.meta". The remainder begins with its own slash.
        std::string aside = data + "/set-aside" + meta.substr(data.size());
        EXPECT_TRUE(std::filesystem::exists(aside)) << aside;
        EXPECT_NE(log.find("albumd: set aside the broken photo record " + meta), std::string::npos)
            << log;
    }
    std::string truncated = data + "/set-aside" + files[1].substr(data.size());
    // Still 100 bytes long, so the damaged picture was moved as it was, neither repaired nor
    // deleted.
    EXPECT_EQ(std::filesystem::file_size(truncated), 100u);
    // The album takes photos again.
    std::string body
        = clientUploadBody("new.jpg", "", "image/jpeg", jpegWithExif(8, 8, "2010:03:07 10:00:00"));
    EXPECT_EQ(postPhoto(server, token, album, body).status, 201);
}
