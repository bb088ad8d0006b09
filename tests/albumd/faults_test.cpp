// The faults albumd injects for reliability tests, through the launcher's methods.
#include "tests/albumd/helpers.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Faults are matched by path prefix. This one covers requests on a single album and so leaves the
// album feed alone, while the shorter prefix up to default, used further down, covers both.
const char *const kUploads = "/data/feed/api/user/default/albumid/";
const char *const kAlbumFeed = "/data/feed/api/user/default?kind=album";

long millisSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start)
                                 .count());
}

// Each test starts with a server of its own, holding one empty album named Faults. Album counts
// below include it: 2 entries mean this one and one created by the test.
class AlbumdFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << server.error();
        token = server.login();
        album = createAlbum(server, token, "Faults", "private");
        ASSERT_FALSE(album.empty());
        picture = jpegWithExif(3000, 2000, "2010:03:07 10:00:00");
    }
    // Posts one picture the way the client does. padding adds that many bytes after the JPEG data,
    // to make the request outgrow the socket buffers; timeoutMs is the client's own limit for the
    // request.
    HttpReply upload(size_t padding = 0, long timeoutMs = 20000)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = server.httpBase() + kUploads + album;
        request.body
            = clientUploadBody("a.jpg", "", "image/jpeg", picture + std::string(padding, 'p'));
        request.headers = AlbumdServer::feedHeaders(token);
        request.headers.push_back("Content-Type: multipart/related; boundary=\"END_OF_PART\"");
        request.timeoutMs = timeoutMs;
        return httpRequest(request);
    }
    size_t stored() { return server.storedPhotoFiles(album).size(); }

    AlbumdServer server;
    std::string token;
    std::string album;
    std::string picture;
};

} // namespace

TEST_F(AlbumdFaults, StatusFaultsRefuseTheNextRequestsOnly)
{
    ASSERT_TRUE(server.failNext(kUploads, 503));
    HttpReply refused = upload();
    EXPECT_EQ(refused.error, "");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "Service unavailable");
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(upload().status, 201);

    // Two uses, and only on paths with the prefix: the album feed is not an upload.
    ASSERT_TRUE(server.failNext(kUploads, 500, 2));
    // The feed request does not use up one of the two faults, so the next two uploads still fail
    // and the third goes through.
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).status, 200);
    EXPECT_EQ(upload().status, 500);
    EXPECT_EQ(upload().status, 500);
    EXPECT_EQ(upload().status, 201);
    EXPECT_EQ(stored(), 2u);

    // A creation after a refused one works.
    ASSERT_TRUE(server.failNext("/data/feed/api/user/default", 500));
    EXPECT_EQ(postAlbum(server, token, albumEntryXml("Unnamed", "public")).status, 500);
    EXPECT_FALSE(createAlbum(server, token, "Unnamed", "public").empty());
    auto feed = parseXml(getFeed(server, token, kAlbumFeed).body);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->all("entry").size(), 2u);
}

TEST_F(AlbumdFaults, ACutUploadIsATransportFailureAndStoresNothing)
{
    // Taken after the album exists, so an equal count later shows that not even a partial upload
    // was left under the data directory.
    size_t before = filesBelow(server.dataDir());
    // Small enough to sit in the socket buffers whole, and large enough not to.
    for (size_t padding : {size_t(0), size_t(4u << 20)}) {
        // A fault is spent by one request, so it is armed again in each round.
        ASSERT_TRUE(server.cutNext(kUploads));
        HttpReply cut = upload(padding);
        EXPECT_NE(cut.error, "") << padding << " status " << cut.status;
        EXPECT_EQ(cut.body.find("<entry"), std::string::npos);
        EXPECT_EQ(stored(), 0u);
        EXPECT_EQ(filesBelow(server.dataDir()), before);
    }
    HttpReply next = upload();
    EXPECT_EQ(next.status, 201) << next.error;
    EXPECT_EQ(stored(), 1u);
}

TEST_F(AlbumdFaults, ACutReplyEndsHalfway)
{
    HttpReply whole = getFeed(server, token, kAlbumFeed);
    ASSERT_TRUE(server.cutNext("/data/feed/api/user/default"));
    HttpReply cut = getFeed(server, token, kAlbumFeed);
    EXPECT_NE(cut.error, "");
    // The status line arrives before the cut, so a 200 alone does not mean success; the client has
    // to look at error too. What did arrive is a true prefix of the whole reply.
    EXPECT_EQ(cut.status, 200);
    EXPECT_LT(cut.body.size(), whole.body.size());
    EXPECT_EQ(whole.body.substr(0, cut.body.size()), cut.body);
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).body, whole.body);
}

TEST_F(AlbumdFaults, AMalformedReplyIsHalfTheDocument)
{
    ASSERT_TRUE(server.malformNext("/data/feed/api/user/default"));
    HttpReply feed = getFeed(server, token, kAlbumFeed);
    EXPECT_EQ(feed.error, "");
    EXPECT_EQ(feed.status, 200);
    // The length header fits the shortened body, so unlike a cut reply this one is complete for
    // HTTP and only the XML parser can tell.
    EXPECT_EQ(feed.header("Content-Length"), std::to_string(feed.body.size()));
    EXPECT_FALSE(parseXml(feed.body));
    EXPECT_TRUE(parseXml(getFeed(server, token, kAlbumFeed).body));

    // The request itself is handled: the album is made, only its reply is broken.
    ASSERT_TRUE(server.malformNext("/data/feed/api/user/default"));
    HttpReply created = postAlbum(server, token, albumEntryXml("Broken reply", "public"));
    EXPECT_EQ(created.status, 201);
    EXPECT_FALSE(parseXml(created.body));
    auto albums = parseXml(getFeed(server, token, kAlbumFeed).body);
    ASSERT_TRUE(albums);
    EXPECT_EQ(albums->all("entry").size(), 2u);
}

TEST_F(AlbumdFaults, DelaysAndStalls)
{
    ASSERT_TRUE(server.delayNext("/data/feed/api/user/default", 400));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).status, 200);
    EXPECT_GE(millisSince(start), 400);

    // A stalled upload goes through once the pause is over.
    ASSERT_TRUE(server.stallNext(kUploads, 400));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(upload(1u << 20).status, 201);
    EXPECT_GE(millisSince(start), 400);
    EXPECT_EQ(stored(), 1u);

    // A stalled reply as well, whole in the end.
    HttpReply whole = getFeed(server, token, kAlbumFeed);
    ASSERT_TRUE(server.stallNext("/data/feed/api/user/default", 400));
    start = std::chrono::steady_clock::now();
    HttpReply stalled = getFeed(server, token, kAlbumFeed);
    EXPECT_GE(millisSince(start), 400);
    EXPECT_EQ(stalled.error, "");
    EXPECT_EQ(stalled.body, whole.body);
}

TEST_F(AlbumdFaults, AnUploadGivenUpDuringAStallStoresNothing)
{
    size_t before = filesBelow(server.dataDir());
    // Much more than the socket buffers hold, so the client cannot have sent it all.
    ASSERT_TRUE(server.stallNext(kUploads, 700));
    // The client gives up at about 200 ms, albumd's pause ends at about 700 ms, and the sleep
    // below lasts until about 1200 ms, which leaves some 500 ms for albumd to notice and clean up
    // before the counts.
    HttpReply gaveUp = upload(32u << 20, 200);
    EXPECT_NE(gaveUp.error, "");
    // albumd reads on after the pause and finds the connection gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(filesBelow(server.dataDir()), before);
    EXPECT_EQ(upload().status, 201);
}

TEST_F(AlbumdFaults, AStallDoesNotHoldUpTheStop)
{
    // The pause of 60 s is far longer than the 8 s allowed for the restart, and the client has
    // left after 300 ms. The restart can be that quick only if the stop breaks into the pause.
    ASSERT_TRUE(server.stallNext(kUploads, 60000));
    EXPECT_NE(upload(32u << 20, 300).error, "");
    auto start = std::chrono::steady_clock::now();
    server.restart();
    EXPECT_LT(millisSince(start), 8000);
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(stored(), 0u);
}

TEST_F(AlbumdFaults, TheAdminEndpointWantsItsSecret)
{
    std::string form = "kind=status&status=500&prefix=/";
    // No secret and a wrong one get the same 404, as if there were no such endpoint.
    for (const std::vector<std::string> &headers :
        {std::vector<std::string> {}, std::vector<std::string> {"X-Albumd-Admin: guess"}}) {
        HttpReply r = httpPost(server.httpBase() + "/admin/faults", form, headers);
        EXPECT_EQ(r.status, 404);
    }
    // The form asks for a fault on the prefix /, which covers every path, so this request would
    // show it.
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).status, 200)
        << "a fault was taken without the secret";
    EXPECT_EQ(httpGet(server.httpBase() + "/admin/faults").status, 405);
    // Values albumd refuses.
    EXPECT_FALSE(server.failNext("/", 200));
    EXPECT_FALSE(server.delayNext("data/feed", 10));
    EXPECT_FALSE(server.stallNext("/", 10, 0));
    // The admin endpoint itself is never faulted, so faults can always be cleared.
    ASSERT_TRUE(server.failNext("/", 500, 100));
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).status, 500);
    EXPECT_TRUE(server.clearFaults());
    EXPECT_EQ(getFeed(server, token, kAlbumFeed).status, 200);
}
