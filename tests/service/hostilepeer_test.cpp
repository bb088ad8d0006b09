// The client against peers that misbehave: servers that never answer, replies without end,
// pictures that hold the multipart delimiter, creations answered without the new album's id,
// and a log-in endpoint that would carry the password in the clear.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "service/service.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/cannedserver.h"
#include "tests/support/hostileserver.h"
#include "tests/support/picturefiles.h"
#include "tests/support/tempdir.h"

namespace {

// ---- Requests as a table ---------------------------------------------------------------------

// Sets what one request needs on the context and runs it; base is the feed endpoint.
typedef BOOL (*RunRequest)(
    struct ServiceContext *context, const std::string &base, const std::string &picture);

// Fills in the id and links that a service reply would otherwise have brought, so update and
// upload can run without creating an album first. The links lead back to base, which keeps the
// requests at the peer under test. The caller frees the album.
struct Entity *newAlbum(const std::string &base)
{
    struct Entity *album = entityNewAlbum();
    album->name = strdup("Unnamed");
    album->albumId = strdup("5");
    album->published = strdup("2012-09-01");
    album->selfLink = strdup((base + "/data/entry/api/user/default/albumid/5").c_str());
    album->editLink = strdup((base + "/data/entry/api/user/default/albumid/5").c_str());
    return album;
}

// Ignores base: the log-in endpoint comes from the setting that runAgainst makes before it starts
// the request.
BOOL runLogin(struct ServiceContext *context, const std::string &, const std::string &)
{
    return serviceLogin(context, "user@example.com", "secret");
}

BOOL runFetch(struct ServiceContext *context, const std::string &, const std::string &)
{
    return serviceFetchAlbums(context);
}

BOOL runCreate(struct ServiceContext *context, const std::string &base, const std::string &)
{
    struct Entity *album = newAlbum(base);
    BOOL created = serviceCreateAlbum(context, album, SERVICE_ACCESS_PRIVATE);
    // The entity passed in stays the caller's, whether or not the creation succeeded.
    entityFree(album);
    return created;
}

BOOL runUpdate(struct ServiceContext *context, const std::string &base, const std::string &)
{
    struct Entity *album = newAlbum(base);
    BOOL updated = serviceUpdateAlbum(context, album, SERVICE_ACCESS_PUBLIC);
    entityFree(album);
    return updated;
}

// Both entities belong to this function and are freed after the call, which returns when the
// transfer has ended.
BOOL runUpload(struct ServiceContext *context, const std::string &base, const std::string &picture)
{
    struct Entity *album = newAlbum(base);
    struct Entity *photo = entityNewPhoto();
    photo->location = strdup(picture.c_str());
    BOOL sent = serviceUploadPhoto(context, album, photo, 1600, 85);
    entityFree(photo);
    entityFree(album);
    return sent;
}

struct Request {
    const char *name;
    RunRequest run;
    const char *errorFormat; // the start of its level-1 failure entry; NULL: it logs none
};

// The reply limit test picks rows 1 and 4 by index, so a new row belongs at the end.
const Request REQUESTS[] = {
    {"log-in", runLogin, "[LOG]:AuthenticateError:"},
    {"album feed", runFetch, nullptr},
    {"album creation", runCreate, "[LOG]:CreateAlbumError:"},
    {"album update", runUpdate, "[LOG]:UpdateAlbumError:"},
    {"photo upload", runUpload, "[LOG]:UploadPhotoError:"},
};

struct Outcome {
    bool finished = false; // within the wait
    BOOL result = FALSE;
    std::string log;
    size_t replyLength = 0; // of the reply the context kept
};

// Runs the request on a task of its own, which makes and releases its handle, with both
// endpoints at base; waits at most `seconds`, then stops the server so that a request still
// waiting ends too.
Outcome runAgainst(const Request &request, HostileServer &server, const std::string &base,
    const std::string &picture, int seconds)
{
    // Both settings last until this function returns, which is after the task has been joined, so
    // the request sees them throughout.
    Setting login("KORVANEST_LOGIN_URL", base.c_str());
    Setting feed("KORVANEST_FEED_URL", base.c_str());
    TestContext context;
    // With a token in place, the requests other than the log-in can be sent without logging in
    // first.
    context->authToken = strdup("TOKEN-1234");
    serviceSetDebugLevel(context.get(), 1);
    Outcome outcome;
    // Capturing starts before the task and ends after the join, so everything the request prints
    // is in the log.
    testing::internal::CaptureStdout();
    std::promise<BOOL> result;
    std::future<BOOL> done = result.get_future();
    std::thread task([&] {
        BOOL ok = request.run(context.get(), base, picture);
        // Done before the result is set, so finished also means that the handle was released in
        // time.
        serviceReleaseHandle(context.get());
        result.set_value(ok);
    });
    outcome.finished = done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    // Closing the server is what lets a stuck request return; without it the join below would wait
    // with it.
    if (!outcome.finished)
        server.stop();
    // The task works on this function's locals by reference, so it has to end before they are read
    // or destroyed.
    task.join();
    // This is the request's real result even when it came after the wait had run out; finished
    // alone tells whether it was in time.
    outcome.result = done.get();
    outcome.replyLength = context->response->length;
    outcome.log = testing::internal::GetCapturedStdout();
    return outcome;
}

class HostilePeerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void SetUp() override
    {
        picture_ = dir_.file("small.png");
        ASSERT_TRUE(makePicture(picture_, PictureKind::PngRGB, distinctColours(16, 12)));
    }
    void TearDown() override
    {
        // The limits are set without a context and so outlast a test. Putting them back keeps a
        // one-second limit from ending the slower transfers of later tests.
        serviceSetTimeLimits(SERVICE_CONNECT_SECONDS, SERVICE_STALL_SECONDS);
    }

    TempDir dir_;
    std::string picture_;
};

// ---- Time limits -----------------------------------------------------------------------------

TEST_F(HostilePeerTest, EveryRequestGivesUpOnAPeerThatNeverAnswers)
{
    struct Case {
        const char *what;
        const char *scheme;
        LONG connectSeconds, stallSeconds;
    } cases[] = {
        // Over HTTPS the handshake never finishes: the connect limit ends it.
        {"handshake never finished", "https", 1, 120},
        // Over HTTP the request goes out and no reply comes: the stall limit ends it.
        {"reply never sent", "http", 120, 1},
    };
    // Each request runs against each kind of silence, ten runs in all. A row sets one limit to 1 s
    // and the other to 120 s, so within the 15 s wait only the limit under test can end the
    // request.
    for (const Case &c : cases) {
        for (const Request &request : REQUESTS) {
            SCOPED_TRACE(std::string(c.what) + ", " + request.name);
            // A new server for each run, since runAgainst may stop it and the connection count has
            // to start at zero.
            HostileServer server(HostileServer::Mode::Silent);
            ASSERT_TRUE(server.ok());
            serviceSetTimeLimits(c.connectSeconds, c.stallSeconds);
            auto start = std::chrono::steady_clock::now();
            Outcome outcome = runAgainst(request, server, server.base(c.scheme), picture_, 15);
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - start)
                               .count();
            EXPECT_TRUE(outcome.finished) << "still waiting after 15 s";
            EXPECT_FALSE(outcome.result);
            // Shows that the request did reach the peer, so the failure is not just a connection
            // that could not be made.
            EXPECT_GE(server.connections(), 1);
            EXPECT_LT(seconds, 15);
            if (request.errorFormat) {
                // The character right after the entry's prefix decides: a line break there would
                // mean that the message is empty.
                size_t at = outcome.log.find(request.errorFormat);
                ASSERT_NE(at, std::string::npos) << outcome.log;
                // The entry names the cause, not an empty text.
                EXPECT_NE(outcome.log[at + strlen(request.errorFormat)], '\n') << outcome.log;
            }
        }
    }
}

// ---- Replies without end ---------------------------------------------------------------------

TEST_F(HostilePeerTest, AReplyPastTheLimitFailsItsRequest)
{
    // A signed 64-bit copy, so that limit + 1 cannot overflow and a body size can be negative.
    const long long limit = SERVICE_REPLY_LIMIT;
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\n";
    struct Case {
        const char *what;
        std::string head;
        long long bodyBytes; // negative: without end
        BOOL result;
    } cases[] = {
        {"exactly the limit", plain + "Content-Length: " + std::to_string(limit) + "\r\n\r\n",
            limit, TRUE},
        {"one byte more, announced",
            plain + "Content-Length: " + std::to_string(limit + 1) + "\r\n\r\n", limit + 1, FALSE},
        {"one byte more, not announced", plain + "Connection: close\r\n\r\n", limit + 1, FALSE},
        {"a body without end", plain + "Connection: close\r\n\r\n", -1, FALSE},
    };
    // The limit itself is still allowed and one byte more is not. In the rows without a
    // Content-Length the size cannot be known beforehand, so the client has to count while the
    // body arrives. The endless body shows that it stops by itself instead of waiting for the end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server(HostileServer::Mode::Flood, c.head, c.bodyBytes);
        ASSERT_TRUE(server.ok());
        // The album feed keeps its reply, so what it held can be seen; the upload logs its
        // failure.
        for (const Request &request : {REQUESTS[1], REQUESTS[4]}) {
            SCOPED_TRACE(request.name);
            Outcome outcome = runAgainst(request, server, server.base(), picture_, 60);
            EXPECT_TRUE(outcome.finished);
            EXPECT_EQ(outcome.result, c.result);
            if (request.errorFormat && !c.result) {
                EXPECT_NE(outcome.log.find(request.errorFormat), std::string::npos) << outcome.log;
            }
            // The reply that is kept may not pass the limit, even when the peer sent more before
            // the transfer was ended.
            EXPECT_LE(outcome.replyLength, (size_t)limit);
        }
    }
}

// ---- Parts that hold the delimiter ----------------------------------------------------------

uint32_t pngCrc(const std::string &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // The bytes have to be unsigned: a signed char of 0x80 or more would be extended with ones and
    // spoil the upper 24 bits of crc.
    for (unsigned char c : bytes) {
        crc ^= c;
        // The term 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied just for a set bit, without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first, so 13 becomes the bytes 0, 0, 0, 13.
std::string bigEndian(uint32_t value)
{
    return std::string {(char)(value >> 24), (char)(value >> 16), (char)(value >> 8), (char)value};
}

// The PNG with a text chunk holding text put in before its end chunk (the last 12 bytes).
std::string withTextChunk(const std::string &png, const std::string &text)
{
    // A tEXt chunk holds a keyword, a NUL and the text. The NUL is added as a char, because inside
    // a string literal it would end the text there.
    std::string typeAndData = "tEXt" + std::string("Comment") + '\0' + text;
    // The length field counts the data without the four type bytes, while the CRC covers both. For
    // the text "plain" the string is 4 + 7 + 1 + 5 = 17 bytes long and the length written is 13.
    std::string chunk = bigEndian((uint32_t)(typeAndData.size() - 4)) + typeAndData
        + bigEndian(pngCrc(typeAndData));
    // The end chunk has no data, just length, type and CRC of four bytes each, and PNG requires it
    // to stay last.
    return png.substr(0, png.size() - 12) + chunk + png.substr(png.size() - 12);
}

class DelimiterTest : public AlbumdTest {
protected:
    static void SetUpTestSuite() { InitImageLibrary(0, nullptr); }
    void SetUp() override
    {
        AlbumdTest::SetUp();
        ASSERT_TRUE(serviceLogin(context_.get(), "user@example.com", "secret"));
        struct Entity *album = entityNewAlbum();
        album->name = strdup("Photos");
        ASSERT_TRUE(serviceCreateAlbum(context_.get(), album, SERVICE_ACCESS_PUBLIC));
        entityFree(album);
        // The created album is the last one in the context's list, a separate entity from the one
        // freed above. album_ is borrowed from that list.
        album_ = context_.album(context_.albumCount() - 1);
        // T: is the Amiga's assign for temporary files; here it leads to the test's own directory.
        AssignPath("T", dir_.path().c_str());
    }

    TestContext context_;
    TempDir dir_;
    struct Entity *album_ = nullptr;
};

// Uploads pictures and descriptions that contain what looks like a part boundary, then compares
// what the server stored with the files on disk. If the client kept the usual boundary, the server
// would split the body inside the picture or the entry.
TEST_F(DelimiterTest, APartHoldingTheDelimiterIsStoredWhole)
{
    const std::string line = "\n--END_OF_PART\nContent-Type: image/jpeg\n\n";
    struct Case {
        const char *what;
        std::string pictureText; // in a text chunk of the PNG
        std::string comment;     // the photo's description, in the entry part
    } cases[] = {
        {"the picture holds it", line, "A drawing"},
        {"the picture holds the closing delimiter", "\n--END_OF_PART--\n", ""},
        {"the entry holds it", "plain", "Notes" + line + "more notes"},
        {"both hold it", line + "\n--END_OF_PART--\n", "Notes" + line},
    };
    std::string png = dir_.file("plain.png");
    ASSERT_TRUE(makePicture(png, PictureKind::PngRGB, distinctColours(16, 12)));
    std::string plain = readHostFile(png);
    std::vector<std::string> sent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The running number gives each picture its own file, and the text chunk changes the file
        // but not the image, so it remains a valid PNG.
        std::string path = dir_.write(
            "photo" + std::to_string(sent.size()) + ".png", withTextChunk(plain, c.pictureText));
        sent.push_back(readHostFile(path));
        struct Entity *photo = entityNewPhoto();
        photo->location = strdup(path.c_str());
        if (!c.comment.empty())
            photo->comment = strdup(c.comment.c_str());
        EXPECT_TRUE(serviceUploadPhoto(context_.get(), album_, photo, 1600, 85));
        entityFree(photo);
    }
    std::vector<std::string> files = server_.storedPhotoFiles(album_->albumId);
    // Checked before the loop, which uses the same index for the stored files, the sent ones and
    // the rows. Stored files are therefore expected in upload order.
    ASSERT_EQ(files.size(), sent.size());
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(readHostFile(files[i]), sent[i]) << cases[i].what;
    // The descriptions arrived whole as well.
    HttpReply feed
        = httpGet(server_.httpsBase() + "/data/feed/api/user/default/albumid/" + album_->albumId,
            AlbumdServer::feedHeaders(context_->authToken), server_.caFile());
    EXPECT_NE(feed.body.find("<summary>Notes\n--END_OF_PART\nContent-Type: image/jpeg\n\nmore "
                             "notes</summary>"),
        std::string::npos)
        << feed.body;
}

// The body as sent: every delimiter line names the boundary of the header, and nowhere else does
// the delimiter occur.
TEST_F(HostilePeerTest, TheOtherBoundaryIsNamedInTheHeaderAndFramesBothParts)
{
    CannedServer server;
    ASSERT_TRUE(server.ok());
    server.queue(CannedServer::reply(201, "<entry/>"));
    // A picture containing the usual delimiter forces the client to pick another boundary, which
    // the canned server then shows exactly as sent.
    std::string picture
        = dir_.write("held.png", withTextChunk(readHostFile(picture_), "\n--END_OF_PART\n"));
    Setting feed("KORVANEST_FEED_URL", server.base().c_str());
    TestContext context;
    context->authToken = strdup("TOKEN-1234");
    EXPECT_TRUE(runUpload(context.get(), server.base(), picture));
    std::vector<CannedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string type = requests[0].header("Content-Type");
    const std::string prefix = "multipart/related; boundary=\"END_OF_PART_";
    ASSERT_EQ(type.compare(0, prefix.size(), prefix), 0) << type;
    ASSERT_EQ(type.back(), '"');
    // The last 12 characters of prefix are "END_OF_PART_", so the boundary starts there and ends
    // before the closing quote. If the header ended in 7 and a quote, type would be two longer
    // than prefix, and the length 2 + 11 = 13 would give "END_OF_PART_7".
    std::string boundary = type.substr(prefix.size() - 12, type.size() - prefix.size() + 11);
    const std::string &body = requests[0].body;
    std::string delimiter = "--" + boundary;
    // The body starts with the delimiter itself, with no blank line ahead of it.
    EXPECT_EQ(body.compare(0, delimiter.size() + 1, delimiter + "\n"), 0) << body;
    std::string head = "\n\n" + delimiter + "\nContent-Type: image/png\n\n";
    size_t at = body.find(head);
    ASSERT_NE(at, std::string::npos);
    // Compares everything up to the end of the body, so neither a changed picture nor extra bytes
    // after the closing delimiter would pass.
    EXPECT_EQ(body.substr(at + head.size()), readHostFile(picture) + "\n\n" + delimiter + "--\n");
    int count = 0;
    for (size_t p = body.find(delimiter); p != std::string::npos; p = body.find(delimiter, p + 1))
        count++;
    // One delimiter opens the entry, one opens the picture, and the closing one contains the same
    // text followed by two dashes. The delimiter held in the picture lacks the boundary's ending
    // and is not counted.
    EXPECT_EQ(count, 3);
}

// ---- Creations answered without the album ---------------------------------------------------

// The text with the first occurrence of what replaced (it must be there).
std::string replaced(std::string text, const std::string &what, const std::string &with = "")
{
    size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

TEST(CreationReplyTest, ACreatedAlbumWithoutIdOrEditLinkIsAFailure)
{
    const std::string entry = fixtureBody("album-create.http");
    ASSERT_FALSE(entry.empty());
    // Has to match the recorded entry character for character, spaces and quotes included, or
    // replaced() cannot find it.
    const std::string editLink
        = "<link rel='edit' type='application/atom+xml' "
          "href='https://photos.example.com/data/entry/api/user/106136347770555028022/albumid/"
          "5783214424453412737'/>";
    struct Case {
        const char *what;
        std::string reply;
        BOOL created;
    } cases[] = {
        {"the whole entry", entry, TRUE},
        {"no id", replaced(entry, "<gphoto:id>5783214424453412737</gphoto:id>"), FALSE},
        {"an empty id",
            replaced(entry, "<gphoto:id>5783214424453412737</gphoto:id>", "<gphoto:id/>"), FALSE},
        {"no edit link", replaced(entry, editLink), FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CannedServer server;
        ASSERT_TRUE(server.ok());
        // Each row is answered with 201, so a failure can come only from the content of the entry
        // and not from the status.
        server.queue(CannedServer::reply(201, c.reply));
        Setting feed("KORVANEST_FEED_URL", server.base().c_str());
        TestContext context;
        context->authToken = strdup("TOKEN-1234");
        serviceSetDebugLevel(context.get(), 1);
        struct Entity *album = entityNewAlbum();
        album->name = strdup("Unnamed");
        testing::internal::CaptureStdout();
        EXPECT_EQ(serviceCreateAlbum(context.get(), album, SERVICE_ACCESS_PRIVATE), c.created);
        std::string log = testing::internal::GetCapturedStdout();
        entityFree(album);
        // An unusable reply must not lead to a second attempt, which could create another album on
        // the service.
        EXPECT_EQ(server.requests().size(), 1u);
        // Only a usable album is added: the caller takes the list's last for the one made.
        EXPECT_EQ(context.albumCount(), c.created ? 1 : 0);
        if (!c.created) {
            // The checked text stops before the missing item is named, so it fits both the id and
            // the edit link.
            EXPECT_NE(
                log.find("[LOG]:CreateAlbumError:the created album has no "), std::string::npos)
                << log;
        }
    }
}

// ---- The password in the clear ---------------------------------------------------------------

TEST(PlainLoginTest, APlainHttpLogInGoesOnlyToALoopbackAddress)
{
    const std::string reply = fixtureBody("login-success.http");
    ASSERT_FALSE(reply.empty());
    struct Case {
        const char *scheme, *host;
        BOOL sent; // the form goes out (and the canned log-in succeeds)
    } cases[] = {
        {"http", "127.0.0.1", TRUE},
        {"http", "localhost", TRUE},
        {"http", "[::ffff:127.0.0.1]", TRUE},
        // Not a loopback address, though this machine answers it on its loopback interface.
        {"http", "0.0.0.0", FALSE},
        {"HTTP", "0.0.0.0", FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + "://" + c.host);
        CannedServer server;
        ASSERT_TRUE(server.ok());
        // A good reply is queued for the refused rows as well, so if the form did go out, the
        // log-in would succeed and the test would fail.
        server.queue(CannedServer::reply(200, reply, "text/plain"));
        std::string port = server.base().substr(server.base().rfind(':'));
        std::string url = std::string(c.scheme) + "://" + c.host + port;
        Setting login("KORVANEST_LOGIN_URL", url.c_str());
        TestContext context;
        testing::internal::CaptureStdout();
        BOOL loggedIn = serviceLogin(context.get(), "user@example.com", "secret");
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(loggedIn, c.sent);
        // No request at all may arrive in the refused rows, since the first one would already
        // carry the password.
        EXPECT_EQ(server.requests().size(), c.sent ? 1u : 0u);
        // The refusal is logged whatever the debug level, and says why.
        std::string refusal = "[LOG]:AuthenticateError:plain HTTP would carry the password in the "
                              "clear; log-in refused (use https://)\n";
        // Compares two truth values, so it fails both when a refusal is not logged and when an
        // accepted log-in logs one.
        EXPECT_EQ(log.find(refusal) != std::string::npos, !c.sent) << log;
        // The password has to stay out of the log on both paths, after a log-in as well as after a
        // refusal.
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    }
}

} // namespace
