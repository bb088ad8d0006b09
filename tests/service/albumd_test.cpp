// The log-in and the album feed against albumd on 127.0.0.1, over HTTPS with a CA made for
// the test.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "service/service.h"
#include "tests/service/albumdfixture.h"
#include "tests/service/testcontext.h"
#include "tests/support/albumd_server.h"
#include "tests/support/httpclient.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the client's log-in and album feed against a server that the fixture starts anew for each
// test. The fixture writes the server's CA into the program's bundle and points both endpoint
// settings at it. A successful log-in leaves its token in the context, and the fetch sends that
// token and appends the albums it reads to the context's list. Log lines are captured from
// standard output and libcurl's trace from standard error. The connection handle belongs to the
// task that fetched with it, and that task has to release it before another can fetch.
const char *const USER = "user@example.com";
const char *const PASSWORD = "secret";

TEST_F(AlbumdTest, LogInWithTheRightPassword)
{
    TestContext context;
    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    ASSERT_NE(context->authToken, nullptr);
    EXPECT_GT(strlen(context->authToken), 0u);
    // The token is sent inside a header line, which a carriage return or line feed would end
    // early. A null result from strpbrk means neither is in it.
    EXPECT_EQ(strpbrk(context->authToken, "\r\n"), nullptr);
    EXPECT_EQ(context->curl, nullptr); // the log-in releases its handle
    // The token is the one the service accepts.
    HttpReply feed = httpGet(server_.httpsBase() + "/data/feed/api/user/default?kind=album",
        AlbumdServer::feedHeaders(context->authToken), server_.caFile());
    EXPECT_EQ(feed.status, 200);
}

TEST_F(AlbumdTest, LogInWithAWrongPasswordFails)
{
    TestContext context;
    serviceSetDebugLevel(context.get(), 1);
    testing::internal::CaptureStdout();
    BOOL ok = serviceLogin(context.get(), USER, "wrong");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->authToken, nullptr);
    EXPECT_EQ(context->curl, nullptr);
    // One log line carries both the HTTP status and the text of the reply.
    EXPECT_NE(
        log.find("[LOG]:AuthenticateError:HTTP 403 Error=BadAuthentication\n"), std::string::npos)
        << log;
}

TEST_F(AlbumdTest, APeerThatCannotBeVerifiedIsRefused)
{
    // Without the program's bundle the system store decides, and it does not know the test CA.
    AssignPath("PROGDIR", "/nonexistent-korvanest-progdir");
    TestContext context;
    serviceSetDebugLevel(context.get(), 1);
    testing::internal::CaptureStdout();
    // The log-in setting still points at the running server, so the refusal comes from checking
    // its certificate and not from a missing host.
    BOOL ok = serviceLogin(context.get(), USER, PASSWORD);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(context->authToken, nullptr);
    EXPECT_NE(log.find("[LOG]:AuthenticateError:"), std::string::npos);
    // A newline straight after the colon would mean an empty reason, so this check asks for some
    // text there.
    EXPECT_EQ(log.find("[LOG]:AuthenticateError:\n"), std::string::npos) << log;
}

TEST_F(AlbumdTest, TheAuthorityNamedBySettingIsTrustedBesideTheBundle)
{
    // A second service whose authority only the setting names; the first stays trusted through
    // the program's bundle, so the named one adds to what is trusted and replaces nothing.
    AlbumdServer other;
    ASSERT_TRUE(other.ok()) << other.error();
    // The two flags are the expected log-in results for the fixture's server and for the other
    // one. An unreadable file fails even the first, which the bundle alone would verify, so a bad
    // path is not passed over.
    struct Case {
        const char *name;
        std::string authority;
        bool first, second;
    } cases[] = {
        {"unset", "", true, false},
        {"named", other.caFile(), true, true},
        {"unreadable", "/nonexistent-korvanest-ca.pem", false, false},
    };
    for (const Case &c : cases) {
        Setting authority("KORVANEST_CA_FILE", c.authority.empty() ? nullptr : c.authority.c_str());
        for (bool second : {false, true}) {
            Setting url(
                "KORVANEST_LOGIN_URL", (second ? other.httpsBase() : server_.httpsBase()).c_str());
            // A new context for each log-in, so no token of an earlier round can colour the
            // result.
            TestContext context;
            // Comparing with FALSE turns the BOOL into a bool, so whatever nonzero value means
            // success equals true.
            EXPECT_EQ(
                serviceLogin(context.get(), USER, PASSWORD) != FALSE, second ? c.second : c.first)
                << c.name << (second ? ", the service of the named authority" : ", the bundle's");
        }
    }
}

TEST_F(AlbumdTest, FetchesTheAlbumsWithTheirLabels)
{
    TestContext context;
    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    createAlbum(context->authToken, "Holiday", "public");
    createAlbum(context->authToken, "Private things", "private");

    ASSERT_TRUE(serviceFetchAlbums(context.get()));
    EXPECT_NE(context->curl, nullptr); // the feed keeps the GUI task's handle
    EXPECT_EQ(context->ownerTask, FindTask(nullptr));
    // An ASSERT inside createAlbum ends only that helper, so this count is what guards the reads
    // of album 0 and 1 below.
    ASSERT_EQ(context.albumCount(), 2);
    struct Entity *holiday = context.album(0);
    EXPECT_STREQ(holiday->name, "Holiday");
    EXPECT_EQ(holiday->isPrivate, 0);
    ASSERT_NE(holiday->published, nullptr);
    // 4 + 1 + 2 + 1 + 2 characters, which gives a label such as "Holiday (2012-09-01)".
    EXPECT_EQ(strlen(holiday->published), 10u); // yyyy-mm-dd
    EXPECT_EQ(
        std::string(holiday->node.ln_Name), std::string("Holiday (") + holiday->published + ")");
    EXPECT_NE(holiday->selfLink, nullptr);
    EXPECT_NE(holiday->editLink, nullptr);
    EXPECT_GT(strlen(holiday->albumId), 0u);
    EXPECT_STREQ(context.album(1)->name, "Private things");
    EXPECT_EQ(context.album(1)->isPrivate, 1);

    // A second fetch appends again; the list is never emptied.
    ASSERT_TRUE(serviceFetchAlbums(context.get()));
    // 2 + 2 = 4: a caller that wants a fresh list has to empty it before fetching.
    EXPECT_EQ(context.albumCount(), 4);
}

TEST_F(AlbumdTest, TheFeedOverPlainHttpWhenTheSettingSaysSo)
{
    TestContext context;
    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    createAlbum(context->authToken, "Plain", "public");
    // Only the feed moves to plain HTTP; the log-in above went over HTTPS. TearDown unsets the
    // variable again.
    setenv("KORVANEST_FEED_URL", server_.httpBase().c_str(), 1);
    ASSERT_TRUE(serviceFetchAlbums(context.get()));
    ASSERT_EQ(context.albumCount(), 1);
    EXPECT_STREQ(context.album(0)->name, "Plain");
}

TEST_F(AlbumdTest, ARefusedOrFailedFeedIsAFailure)
{
    TestContext context;
    serviceSetDebugLevel(context.get(), 1);
    // Without a log-in the token is refused.
    testing::internal::CaptureStdout();
    BOOL ok = serviceFetchAlbums(context.get());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("[LOG]:AlbumsError:HTTP 401 Token invalid\n"), std::string::npos) << log;

    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    createAlbum(context->authToken, "Kept", "public");
    for (int status : {403, 500}) {
        ASSERT_TRUE(server_.failNext("/data/feed/api/user/default", status));
        testing::internal::CaptureStdout();
        ok = serviceFetchAlbums(context.get());
        log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << status;
        EXPECT_NE(
            log.find("[LOG]:AlbumsError:HTTP " + std::to_string(status) + " "), std::string::npos)
            << log;
    }
    // The service holds "Kept" by now, so a count of 0 shows that the refused fetches appended
    // nothing.
    EXPECT_EQ(context.albumCount(), 0);
    // A broken connection is a transport failure.
    ASSERT_TRUE(server_.cutNext("/data/feed/api/user/default"));
    EXPECT_FALSE(serviceFetchAlbums(context.get()));
    EXPECT_EQ(context.albumCount(), 0);
    // And the next request, on the same handle, works again.
    ASSERT_TRUE(serviceFetchAlbums(context.get()));
    EXPECT_EQ(context.albumCount(), 1);
}

TEST_F(AlbumdTest, NeitherTheLogNorTheTraceShowsASecret)
{
    TestContext context;
    serviceSetDebugLevel(context.get(), 2);
    const char *password = "secret";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Both results are kept and asserted after the captures are collected, because an ASSERT that
    // returned earlier would leave the output streams captured.
    BOOL loggedIn = serviceLogin(context.get(), USER, password);
    BOOL fetched = loggedIn && serviceFetchAlbums(context.get());
    std::string log = testing::internal::GetCapturedStdout();
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loggedIn);
    ASSERT_TRUE(fetched);
    std::string token = context->authToken;
    // An empty secret would be found in every text and a very short one could match by chance, so
    // the searches below need a token of some length.
    ASSERT_GE(token.size(), 8u);
    // The trace was on: it shows the requests, and the authorization line without its value.
    EXPECT_NE(trace.find("> POST /accounts/ClientLogin"), std::string::npos) << trace;
    EXPECT_NE(trace.find("> GET /data/feed/api/user/default?kind=album"), std::string::npos);
    EXPECT_NE(trace.find("Authorization: [hidden]"), std::string::npos);
    EXPECT_NE(log.find("[LOG]:albums:<"), std::string::npos);
    // "Passwd" is the name of the password's form field; its absence shows that the log-in's body
    // is not printed either.
    for (const std::string &secret : {token, std::string("Passwd"), std::string(password)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "log shows " << secret;
        EXPECT_EQ(trace.find(secret), std::string::npos) << "trace shows " << secret;
    }
    EXPECT_EQ(trace.find("GoogleLogin auth="), std::string::npos);
}

TEST_F(AlbumdTest, ASecondTaskIsRefusedTheFirstTasksHandle)
{
    TestContext context;
    ASSERT_TRUE(serviceLogin(context.get(), USER, PASSWORD));
    ASSERT_TRUE(serviceFetchAlbums(context.get()));
    CURL *handle = context->curl;
    ASSERT_NE(handle, nullptr);

    // Both start as TRUE, so the expectations of FALSE hold only if the thread really stored its
    // results.
    BOOL fetched = TRUE, released = TRUE;
    testing::internal::CaptureStdout();
    // The thread stands for a second task. It is joined before its results are read, and the main
    // thread leaves the context alone meanwhile.
    std::thread network([&] {
        fetched = serviceFetchAlbums(context.get());
        released = serviceReleaseHandle(context.get());
    });
    network.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(released);
    // One line comes from the fetch and one from the release, since both check the owner.
    EXPECT_EQ(out,
        "Error: wrong task for network connection!\n"
        "Error: wrong task for network connection!\n");
    EXPECT_EQ(context->curl, handle);

    // Once the GUI task lets go, the network process makes a handle of its own.
    ASSERT_TRUE(serviceReleaseHandle(context.get()));
    // The release happens inside this thread as well, because the handle made by its fetch belongs
    // to it and a release from another task is refused.
    std::thread next([&] {
        fetched = serviceFetchAlbums(context.get());
        released = serviceReleaseHandle(context.get());
    });
    next.join();
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(released);
}

} // namespace
