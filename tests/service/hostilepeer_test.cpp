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
#include "tests/service/testcontext.h"
#include "tests/support/hostileserver.h"
#include "tests/support/picturefiles.h"
#include "tests/support/tempdir.h"

namespace {

// ---- Requests as a table ---------------------------------------------------------------------

// Sets what one request needs on the context and runs it; base is the feed endpoint.
typedef BOOL (*RunRequest)(
    struct ServiceContext *context, const std::string &base, const std::string &picture);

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
};

// Runs the request on a task of its own, which makes and releases its handle, with both
// endpoints at base; waits at most `seconds`, then stops the server so that a request still
// waiting ends too.
Outcome runAgainst(const Request &request, HostileServer &server, const std::string &base,
    const std::string &picture, int seconds)
{
    Setting login("KORVANEST_LOGIN_URL", base.c_str());
    Setting feed("KORVANEST_FEED_URL", base.c_str());
    TestContext context;
    context->authToken = strdup("TOKEN-1234");
    serviceSetDebugLevel(context.get(), 1);
    Outcome outcome;
    testing::internal::CaptureStdout();
    std::promise<BOOL> result;
    std::future<BOOL> done = result.get_future();
    std::thread task([&] {
        BOOL ok = request.run(context.get(), base, picture);
        serviceReleaseHandle(context.get());
        result.set_value(ok);
    });
    outcome.finished = done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    if (!outcome.finished)
        server.stop();
    task.join();
    outcome.result = done.get();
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
    for (const Case &c : cases) {
        for (const Request &request : REQUESTS) {
            SCOPED_TRACE(std::string(c.what) + ", " + request.name);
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
            EXPECT_GE(server.connections(), 1);
            EXPECT_LT(seconds, 15);
            if (request.errorFormat) {
                size_t at = outcome.log.find(request.errorFormat);
                ASSERT_NE(at, std::string::npos) << outcome.log;
                // The entry names the cause, not an empty text.
                EXPECT_NE(outcome.log[at + strlen(request.errorFormat)], '\n') << outcome.log;
            }
        }
    }
}

} // namespace
