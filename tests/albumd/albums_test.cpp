// Album creation, reading and update against albumd over 127.0.0.1, as the client does them.
#include "tests/albumd/helpers.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

const char *const kCreatePath = "/data/feed/api/user/default";
const char *const kFeedPath = "/data/feed/api/user/default?kind=album";

// The client's update: the entry as read, with title, summary and access replaced and the
// gd:etag attribute set to a fixed tag of its own, printed flat.
std::string changedEntry(const std::string &entry, const std::string &title,
    const std::string &summary, const std::string &access)
{
    // Swaps whatever stands between the first open and the next close, keeping both markers, and
    // hands s back unchanged when open does not occur. Once open is found, close has to follow it:
    // otherwise b is npos and s.substr(b) throws std::out_of_range.
    auto replace = [](std::string s, const std::string &open, const std::string &close,
                       const std::string &value) {
        size_t a = s.find(open);
        if (a == std::string::npos)
            return s;
        size_t b = s.find(close, a + open.size());
        return s.substr(0, a) + open + value + s.substr(b);
    };
    // The XML declaration goes with everything else before the root. The searches that follow are
    // plain text matches, so they depend on how albumd prints an entry: gd:etag in single quotes,
    // title and gphoto:access without attributes.
    std::string out = entry.substr(entry.find("<entry"));
    // The quotes are part of the tag's value and are written as entities, so a parser reads the
    // word with a double quote on either side.
    out = replace(out, "gd:etag='", "'", "&quot;Korvanst&quot;");
    out = replace(out, "<title>", "</title>", title);
    out = replace(out, "<gphoto:access>", "</gphoto:access>", access);
    // An empty summary is printed as one self-closed tag of 10 characters, which the last
    // replacement would not find; it is first opened into a start and an end tag.
    size_t empty = out.find("<summary/>");
    if (empty != std::string::npos)
        out.replace(empty, 10, "<summary></summary>");
    return replace(out, "<summary>", "</summary>", summary);
}

HttpReply putEntry(const std::string &url, const std::string &token, const std::string &body,
    const std::vector<std::string> &extra)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.body = body;
    request.headers = AlbumdServer::feedHeaders(token);
    request.headers.push_back("Content-Type: application/atom+xml");
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    return httpRequest(request);
}

size_t albumFolders(const AlbumdServer &server)
{
    size_t n = 0;
    std::error_code ec;
    // With an error code, a directory that cannot be opened gives an iterator already at its end.
    // A data directory without users, or a user without albums, therefore counts as 0 instead of
    // throwing.
    for (const auto &user : std::filesystem::directory_iterator(server.dataDir() + "/users", ec)) {
        for (const auto &album : std::filesystem::directory_iterator(user.path() / "albums", ec)) {
            (void)album;
            n++;
        }
    }
    return n;
}

// googletest builds a new fixture for each test, so each one gets its own server and login, and
// counts of albums start from nothing. A failed assertion in SetUp keeps the test body from
// running.
class AlbumdAlbums : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << server.error();
        token = server.login();
        ASSERT_FALSE(token.empty());
    }
    AlbumdServer server;
    std::string token;
};

} // namespace

TEST_F(AlbumdAlbums, CreationAnswersLikeTheRecordedOne)
{
    auto recorded = parseXml(fixtureBody("album-create.http"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(fixtureStatusLine("album-create.http"), "HTTP/1.1 201 Created");
    // The order matters below: the feed is expected to list the private album first and the public
    // one second.
    for (const char *access : {"private", "public"}) {
        HttpReply reply = postAlbum(server, token, albumEntryXml("Unnamed", access));
        ASSERT_EQ(reply.status, 201) << reply.body;
        EXPECT_EQ(reply.header("Content-Type"), "application/atom+xml; charset=UTF-8; type=entry");
        auto entry = parseXml(reply.body);
        ASSERT_TRUE(entry) << reply.body;
        EXPECT_EQ(entry->name, "entry");
        // The namespaces albumd declares are the recorded ones (it has no use for the geo ones).
        for (const auto &a : entry->attributes) {
            if (a.first.rfind("xmlns", 0) == 0) {
                // attr returns a null pointer for an absent attribute, so this has to stop the
                // test before the next line dereferences it.
                ASSERT_NE(recorded->attr(a.first), nullptr) << a.first;
                EXPECT_EQ(*recorded->attr(a.first), a.second);
            }
        }
        for (const std::string &name : childNames(*recorded)) {
            if (name != "georss:where") {
                EXPECT_TRUE(entry->child(name)) << "entry lacks " << name;
            }
        }
        ASSERT_NE(entry->attr("gd:etag"), nullptr);
        EXPECT_EQ(reply.header("ETag"), *entry->attr("gd:etag"));
        EXPECT_TRUE(hasShape(entry->childText("gphoto:id"), std::string(19, '#')));
        EXPECT_EQ(entry->childText("title"), "Unnamed");
        EXPECT_EQ(entry->childText("summary"), "");
        EXPECT_EQ(entry->childText("gphoto:access"), access);
        EXPECT_EQ(entry->childText("gphoto:numphotos"), "0");
        EXPECT_EQ(entry->childText("gphoto:numphotosremaining"), "1000");
        std::string self = entry->link("self");
        EXPECT_EQ(self.rfind(server.httpBase() + "/data/entry/api/user/", 0), 0u) << self;
        EXPECT_EQ(entry->link("edit"), self);
        EXPECT_EQ(reply.header("Location"), self);
        // The entry is there at its self link, and in the feed.
        HttpReply again = httpGet(self, AlbumdServer::feedHeaders(token));
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.body, reply.body);
        EXPECT_EQ(again.header("ETag"), reply.header("ETag"));
    }
    auto feed = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->all("entry").size(), 2u);
    EXPECT_EQ(feed->all("entry")[0]->childText("gphoto:access"), "private");
    EXPECT_EQ(feed->all("entry")[1]->childText("gphoto:access"), "public");
}

TEST_F(AlbumdAlbums, RefusedCreationsWriteNothing)
{
    std::string good = albumEntryXml("Unnamed", "public");
    std::string noKind = good;
    // In this entry the category is the last child, so cutting from its start up to the closing
    // entry tag leaves well-formed XML without a kind.
    noKind.erase(noKind.find("<category"), noKind.find("</entry>") - noKind.find("<category"));
    std::string photoKind = good;
    // The scheme ends in #kind, so the first #album found is the one in the term; both words take
    // 6 characters, which keeps the rest in place.
    photoKind.replace(photoKind.find("#album"), 6, "#photo");
    // The summary alone is 1048576 + 10 bytes, so the body is over the limit whatever the markup
    // around it adds.
    std::string big = albumEntryXml("Big", "public", std::string((1 << 20) + 10, 'x'));
    // Each case gives a body, added headers and the status expected. The Latin-1 title holds the
    // single byte E9, which is not valid UTF-8 although the entry declares that encoding. The
    // oversized body is sent both plainly and chunked, since the limit has to hold either way.
    struct Case {
        const char *name;
        std::string body;
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {"not XML", "Auth=1", {}, 400},
        {"unfinished XML", good.substr(0, good.size() / 2), {}, 400},
        {"an Atom feed", "<feed xmlns='http://www.w3.org/2005/Atom'/>", {}, 400},
        {"no kind", noKind, {}, 400},
        {"photo kind", photoKind, {}, 400},
        {"empty title", albumEntryXml("", "public"), {}, 400},
        {"unknown access", albumEntryXml("A", "everybody"), {}, 400},
        {"Latin-1 title", albumEntryXml("caf\xE9", "public"), {}, 400},
        {"form instead of entry", good, {"Content-Type: application/x-www-form-urlencoded"}, 400},
        {"more than 1 MiB", big, {}, 413},
        {"more than 1 MiB, chunked", big, {"Transfer-Encoding: chunked"}, 413},
    };
    for (const Case &c : cases) {
        HttpRequest request;
        request.method = "POST";
        request.url = server.httpBase() + kCreatePath;
        request.body = c.body;
        request.headers = AlbumdServer::feedHeaders(token);
        // A case that brings its own content type must list it first; the usual one is then left
        // out, so that the request does not carry two.
        bool ownType = !c.headers.empty() && c.headers[0].rfind("Content-Type:", 0) == 0;
        if (!ownType)
            request.headers.push_back("Content-Type: application/atom+xml");
        request.headers.insert(request.headers.end(), c.headers.begin(), c.headers.end());
        HttpReply reply = httpRequest(request);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.body.find("<entry"), std::string::npos) << c.name;
    }
    HttpReply noToken = httpPost(server.httpBase() + kCreatePath, good,
        {"GData-Version: 2", "Content-Type: application/atom+xml"});
    EXPECT_EQ(noToken.status, 401);
    EXPECT_EQ(albumFolders(server), 0u);
    auto feed = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->all("entry").empty());
    // A refused creation does not spoil the next one.
    EXPECT_FALSE(createAlbum(server, token, "Unnamed", "public").empty());
    EXPECT_EQ(albumFolders(server), 1u);
}

TEST_F(AlbumdAlbums, AnEntryWithoutAccessIsPrivate)
{
    std::string xml = albumEntryXml("A", "public");
    // 16 is the length of the closing access tag, so the element goes as a whole, both tags
    // included.
    xml.erase(xml.find("<gphoto:access>"),
        xml.find("</gphoto:access>") + 16 - xml.find("<gphoto:access>"));
    HttpReply reply = postAlbum(server, token, xml);
    ASSERT_EQ(reply.status, 201) << reply.body;
    auto entry = parseXml(reply.body);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->childText("gphoto:access"), "private");
}

TEST_F(AlbumdAlbums, UpdateAsTheClientSendsIt)
{
    std::string id = createAlbum(server, token, "Unnamed", "private");
    ASSERT_FALSE(id.empty());
    auto feed = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(feed);
    std::string self = feed->all("entry")[0]->link("self");
    std::string edit = feed->all("entry")[0]->link("edit");
    HttpReply read = httpGet(self, AlbumdServer::feedHeaders(token));
    ASSERT_EQ(read.status, 200);
    std::string oldTag = read.header("ETag");

    // Private to public, an empty description, a title with a letter outside ASCII; the entry
    // carries the client's own fixed tag, If-Match "*" comes last.
    std::string body = changedEntry(read.body,
        "Wakacje \xC5\xBB"
        "ar",
        "", "public");
    HttpReply put = putEntry(edit, token, body, {"If-Match: *"});
    ASSERT_EQ(put.status, 200) << put.body;
    auto entry = parseXml(put.body);
    ASSERT_TRUE(entry);
    // The literal is split because a hex escape runs on over all hex digits that follow: unsplit,
    // the a of "ar" would be taken into the escape before it.
    EXPECT_EQ(entry->childText("title"),
        "Wakacje \xC5\xBB"
        "ar");
    EXPECT_EQ(entry->childText("summary"), "");
    EXPECT_EQ(entry->childText("gphoto:access"), "public");
    EXPECT_EQ(entry->childText("rights"), "public");
    std::string newTag = put.header("ETag");
    EXPECT_NE(newTag, oldTag);
    EXPECT_EQ(*entry->attr("gd:etag"), newTag);
    EXPECT_EQ(entry->childText("published"), parseXml(read.body)->childText("published"));

    // The current tag works as well; the stale one is refused like the recorded reply.
    body = changedEntry(put.body, "Second", "with text", "private");
    // The entry still carries the fixed tag, which does not match the album, yet the update is
    // accepted: an If-Match header decides over the entry's gd:etag.
    HttpReply current = putEntry(edit, token, body, {"If-Match: " + newTag});
    ASSERT_EQ(current.status, 200) << current.body;
    HttpReply stale = putEntry(
        edit, token, changedEntry(put.body, "Third", "", "public"), {"If-Match: " + newTag});
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(fixtureStatusLine("precondition-failed.http"), "HTTP/1.1 412 Precondition Failed");
    EXPECT_EQ(stale.header("Content-Type"), "text/html; charset=UTF-8");
    // The message quotes the tag that was sent and the album's present version. That is 3 because
    // the album has been written three times: the creation and two accepted updates.
    EXPECT_EQ(stale.body, "Mismatch: etags = [" + newTag + "], version = [3]");
    EXPECT_TRUE(
        hasShape(fixtureBody("precondition-failed.http").substr(0, 19), "Mismatch: etags = ["));

    // No precondition at all: neither If-Match nor a gd:etag in the entry.
    std::string untagged = changedEntry(current.body, "Fourth", "", "public");
    // Removes the attribute with the blank before it. The 10 skips past the opening quote, so the
    // search finds the closing one, and the + 1 takes that quote along.
    untagged.erase(untagged.find(" gd:etag="),
        untagged.find("'", untagged.find(" gd:etag='") + 10) + 1 - untagged.find(" gd:etag="));
    HttpReply none = putEntry(edit, token, untagged, {});
    EXPECT_EQ(none.status, 403);
    EXPECT_EQ(none.body, "If-Match or If-None-Match header or entry etag attribute required");

    auto now = parseXml(httpGet(self, AlbumdServer::feedHeaders(token)).body);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->childText("title"), "Second");
    EXPECT_EQ(now->childText("summary"), "with text");
    EXPECT_EQ(now->childText("gphoto:access"), "private");
    EXPECT_EQ(*now->attr("gd:etag"), current.header("ETag"));

    // Without If-Match, the entry's own gd:etag is the precondition.
    HttpReply byEntry
        = putEntry(edit, token, changedEntry(current.body, "Fifth", "", "public"), {});
    EXPECT_EQ(byEntry.status, 412) << "the client's fixed tag is not the album's";
    // current.body is still the album's present state, since nothing was accepted after it, so its
    // untouched gd:etag matches. Only the title changes: 13 characters are the title tag (7) and
    // Second (6).
    std::string sameTag = current.body.substr(current.body.find("<entry"));
    sameTag.replace(sameTag.find("<title>Second"), 13, "<title>Fifth");
    byEntry = putEntry(edit, token, sameTag, {});
    EXPECT_EQ(byEntry.status, 200) << byEntry.body;
}

TEST_F(AlbumdAlbums, AnUpdateWithoutAccessKeepsIt)
{
    std::string id = createAlbum(server, token, "A", "public");
    std::string url = server.httpBase() + "/data/entry/api/user/default/albumid/" + id;
    HttpReply read = httpGet(url, AlbumdServer::feedHeaders(token));
    std::string body = changedEntry(read.body, "B", "", "public");
    // changedEntry leaves an access element in, so it is cut out here; albumd then has to keep the
    // stored value rather than fall back to private as it does for a new entry.
    body.erase(body.find("<gphoto:access>"),
        body.find("</gphoto:access>") + 16 - body.find("<gphoto:access>"));
    HttpReply put = putEntry(url, token, body, {"If-Match: *"});
    ASSERT_EQ(put.status, 200) << put.body;
    auto entry = parseXml(put.body);
    EXPECT_EQ(entry->childText("title"), "B");
    EXPECT_EQ(entry->childText("gphoto:access"), "public");
    // Unfinished XML, an empty title and an unknown access are refused for updates too, and
    // If-Match "*" rules out the precondition as the cause.
    for (const std::string &bad : {std::string("<entry"), changedEntry(read.body, "", "", "public"),
             changedEntry(read.body, "C", "", "friends")})
        EXPECT_EQ(putEntry(url, token, bad, {"If-Match: *"}).status, 400) << bad;
}

TEST_F(AlbumdAlbums, OnlyTheOwnerSeesAnAlbum)
{
    AlbumdOptions two;
    two.accounts.push_back({"other@example.com", "secret2"});
    AlbumdServer shared(two);
    ASSERT_TRUE(shared.ok()) << shared.error();
    std::string mine = shared.login();
    std::string theirs = shared.login("other@example.com", "secret2");
    std::string id = createAlbum(shared, mine, "Mine", "public");
    ASSERT_FALSE(id.empty());
    // default stands for the user the token belongs to, so the same path can be tried from both
    // accounts. That the album is public does not open it to the other one.
    std::string path = "/data/entry/api/user/default/albumid/" + id;
    EXPECT_EQ(getFeed(shared, mine, path).status, 200);
    HttpReply other = getFeed(shared, theirs, path);
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, "Invalid entity id: " + id);
    HttpReply put = putEntry(
        shared.httpBase() + path, theirs, albumEntryXml("Theirs", "public"), {"If-Match: *"});
    EXPECT_EQ(put.status, 404);
    auto feed = parseXml(getFeed(shared, theirs, kFeedPath).body);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->all("entry").empty());
}

TEST_F(AlbumdAlbums, IfNoneMatchIsAPreconditionOfItsOwn)
{
    std::string id = createAlbum(server, token, "A", "public");
    std::string url = server.httpBase() + "/data/entry/api/user/default/albumid/" + id;
    struct Case {
        const char *name;
        // "CURRENT" stands for the album's tag at the time of the request.
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {"If-None-Match * beside a valid If-Match", {"If-Match: CURRENT", "If-None-Match: *"}, 412},
        {"If-None-Match * beside If-Match *", {"If-Match: *", "If-None-Match: *"}, 412},
        {"If-None-Match * alone", {"If-None-Match: *"}, 412},
        {"If-None-Match naming the current tag", {"If-None-Match: CURRENT"}, 412},
        {"If-None-Match naming the current tag weakly", {"If-None-Match: W/CURRENT"}, 412},
        {"If-None-Match naming another tag", {"If-Match: CURRENT", "If-None-Match: \"other00.\""},
            200},
        {"If-None-Match alone, naming another tag", {"If-None-Match: \"other00.\""}, 200},
    };
    for (const Case &c : cases) {
        HttpReply read = httpGet(url, AlbumdServer::feedHeaders(token));
        ASSERT_EQ(read.status, 200);
        std::string tag = read.header("ETag");
        std::vector<std::string> headers;
        for (std::string h : c.headers) {
            size_t at = h.find("CURRENT");
            if (at != std::string::npos)
                h.replace(at, 7, tag);
            headers.push_back(h);
        }
        HttpReply put
            = putEntry(url, token, changedEntry(read.body, c.name, "", "public"), headers);
        EXPECT_EQ(put.status, c.status) << c.name << ": " << put.body;
        auto now = parseXml(httpGet(url, AlbumdServer::feedHeaders(token)).body);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->childText("title") == c.name, c.status == 200) << c.name;
    }
}

TEST(AlbumdBounds, TitlesDescriptionsAndAlbumsAreBounded)
{
    AlbumdOptions options;
    options.extraArgs = {"--album-limit", "3"};
    AlbumdServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    std::string album = createAlbum(server, token, "photos go here");
    ASSERT_FALSE(album.empty());
    std::string url = server.httpBase() + "/data/entry/api/user/default/albumid/" + album;
    std::string read = httpGet(url, AlbumdServer::feedHeaders(token)).body;
    auto repeat = [](const std::string &s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++)
            out += s;
        return out;
    };
    const std::string a2 = "\xC4\x85"; // one character in two bytes
    enum Kind { Create, Update, Upload };
    struct Case {
        const char *name;
        Kind kind;
        std::string title;
        std::string summary;
        long status;
        std::string reply;
    } cases[] = {
        {"a title of 255 characters", Update, std::string(255, 't'), "", 200, ""},
        {"a title of 255 two-byte characters", Update, repeat(a2, 255), "", 200, ""},
        {"a title of 256 characters", Update, std::string(256, 't'), "", 400,
            "Title is too long (at most 255 characters)."},
        {"a description of 1000 characters", Update, "t", repeat(a2, 1000), 200, ""},
        {"a description of 1001 characters", Update, "t", std::string(1001, 'd'), 400,
            "Description is too long (at most 1000 characters)."},
        {"a new album's title of 256 characters", Create, std::string(256, 't'), "", 400,
            "Title is too long (at most 255 characters)."},
        {"a new album's description of 1001 characters", Create, "t", std::string(1001, 'd'), 400,
            "Description is too long (at most 1000 characters)."},
        {"a photo's title of 256 characters", Upload, std::string(256, 't'), "", 400,
            "Title is too long (at most 255 characters)."},
        {"a photo's description of 1001 characters", Upload, "t", std::string(1001, 'd'), 400,
            "Description is too long (at most 1000 characters)."},
        {"a photo's title of 255 characters", Upload, std::string(255, 't'), "", 201, ""},
    };
    for (const Case &c : cases) {
        HttpReply reply;
        if (c.kind == Update) {
            reply = putEntry(
                url, token, changedEntry(read, c.title, c.summary, "private"), {"If-Match: *"});
        } else if (c.kind == Create) {
            reply = postAlbum(server, token, albumEntryXml(c.title, "private", c.summary));
        } else {
            reply = postPhoto(server, token, album,
                clientUploadBody(
                    c.title, c.summary, "image/jpeg", jpegWithExif(8, 8, "2010:03:07 10:00:00")));
        }
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.substr(0, 200);
        if (!c.reply.empty()) {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
    }
    auto entry = parseXml(httpGet(url, AlbumdServer::feedHeaders(token)).body);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->childText("summary"), repeat(a2, 1000));
    EXPECT_EQ(entry->childText("gphoto:numphotos"), "1");

    // Three albums per account here: the fourth is refused, and nothing of it is kept.
    EXPECT_FALSE(createAlbum(server, token, "second").empty());
    EXPECT_FALSE(createAlbum(server, token, "third").empty());
    HttpReply fourth = postAlbum(server, token, albumEntryXml("fourth", "private"));
    EXPECT_EQ(fourth.status, 403);
    EXPECT_EQ(fourth.body, "Album limit reached.");
    auto feed = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->all("entry").size(), 3u);
    EXPECT_EQ(albumFolders(server), 3u);
}
