// Request plumbing without a peer: headers, endpoints, the handle and its owner, the log.
#include <cstdlib>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "service/service.h"
#include "service/xmltree.h"
#include "tests/service/testcontext.h"

namespace {

// Checks the client's request plumbing with no server running: the tests call the service
// functions directly and compare the results, the context's fields or the captured standard output
// with literal text. Log entries and error messages go to standard output, so a capture has to be
// open before the call that prints. The handle tests share one context between threads but join
// each thread before they read what it wrote, so no lock is needed. Header lists, formatted texts
// and URLs that a test receives are freed by that test, while the token placed in a context is
// freed by the TestContext destructor.
std::vector<std::string> lines(struct curl_slist *list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.push_back(list->data);
    return out;
}

TEST(Headers, AuthorizationFirstThenContentTypeThenVersion)
{
    TestContext context;
    // The token has to come from the heap, because the TestContext destructor passes it to free.
    context->authToken = strdup("TOKEN123");
    struct curl_slist *two = serviceMakeHeaders(context.get(), nullptr);
    EXPECT_EQ(lines(two),
        (std::vector<std::string> {
            "Authorization: GoogleLogin auth=TOKEN123", "GData-Version: 2"}));
    // Both lists are alive at the same time here, so making the second must not disturb the first.
    struct curl_slist *three = serviceMakeHeaders(context.get(), "application/atom+xml");
    EXPECT_EQ(lines(three),
        (std::vector<std::string> {"Authorization: GoogleLogin auth=TOKEN123",
            "Content-Type: application/atom+xml", "GData-Version: 2"}));
    serviceFreeHeaders(context.get(), two);
    serviceFreeHeaders(context.get(), three);
}

TEST(Format, ReturnsTheWholeText)
{
    STRPTR text = serviceFormat("/albumid/%s/%d", "abc", 42);
    EXPECT_STREQ(text, "/albumid/abc/42");
    free(text);
    // Longer than 511 characters: not cut short (a cut token would silently fail every request).
    std::string token(600, 't');
    // The prefix has 32 characters and the token 600, so the full text is 632 characters long.
    text = serviceFormat("Authorization: GoogleLogin auth=%s", token.c_str());
    EXPECT_EQ(std::string(text), "Authorization: GoogleLogin auth=" + token);
    free(text);
}

TEST(Endpoints, DefaultToHttpsAndTakeTheSettings)
{
    // An unset and an empty setting both give the default. A trailing slash must not double the
    // one that starts the path, a bare host gets https, and an explicit http is kept.
    struct Case {
        const char *setting;
        const char *url;
    } cases[] = {
        {nullptr, "https://127.0.0.1:18443/accounts/ClientLogin"},
        {"", "https://127.0.0.1:18443/accounts/ClientLogin"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443/accounts/ClientLogin"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/accounts/ClientLogin"},
        {"localhost:9", "https://localhost:9/accounts/ClientLogin"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/accounts/ClientLogin"},
    };
    for (const Case &c : cases) {
        Setting setting("KORVANEST_LOGIN_URL", c.setting);
        STRPTR url = serviceEndpointUrl(SERVICE_LOGIN_ENDPOINT, "/accounts/ClientLogin");
        EXPECT_STREQ(url, c.url) << (c.setting ? c.setting : "(unset)");
        free(url);
    }
    // The feed endpoint reads its own variable. With that unset, the path and its query string
    // must follow the default host unchanged.
    Setting none("KORVANEST_FEED_URL", nullptr);
    STRPTR url
        = serviceEndpointUrl(SERVICE_FEED_ENDPOINT, "/data/feed/api/user/default?kind=album");
    EXPECT_STREQ(url, "https://127.0.0.1:18443/data/feed/api/user/default?kind=album");
    free(url);
}

TEST(Handle, OneHandlePerTaskAndOnlyItsOwnerMayUseIt)
{
    TestContext context;
    ASSERT_TRUE(serviceAcquireHandle(context.get()));
    CURL *first = context->curl;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(context->ownerTask, FindTask(nullptr));
    // A second acquire by the owner succeeds and keeps the same handle, which lets libcurl reuse
    // an open connection.
    ASSERT_TRUE(serviceAcquireHandle(context.get()));
    EXPECT_EQ(context->curl, first);

    // Both start as TRUE, so the FALSE expected below can come only from the calls in the thread.
    BOOL acquired = TRUE, released = TRUE;
    testing::internal::CaptureStdout();
    std::thread other([&] {
        acquired = serviceAcquireHandle(context.get());
        released = serviceReleaseHandle(context.get());
    });
    other.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(released);
    // One line comes from the refused acquire and one from the refused release.
    EXPECT_EQ(out,
        "Error: wrong task for network connection!\n"
        "Error: wrong task for network connection!\n");
    // The refused release must leave the owner's handle in place.
    EXPECT_EQ(context->curl, first);

    EXPECT_TRUE(serviceReleaseHandle(context.get()));
    EXPECT_EQ(context->curl, nullptr);
    // With no handle left, a release still succeeds, so cleanup code may repeat it.
    EXPECT_TRUE(serviceReleaseHandle(context.get()));

    // Once released, another task may make its own.
    std::thread next([&] {
        // Both flags hold FALSE from the first thread, so TRUE afterwards proves that these calls
        // succeeded.
        acquired = serviceAcquireHandle(context.get());
        released = serviceReleaseHandle(context.get());
    });
    next.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(released);
}

TEST(Handle, ARequestOnAnotherTasksHandleIsRefused)
{
    TestContext context;
    ASSERT_TRUE(serviceAcquireHandle(context.get()));
    BOOL fetched = TRUE;
    testing::internal::CaptureStdout();
    std::thread([&] { fetched = serviceFetchAlbums(context.get()); }).join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(out, "Error: wrong task for network connection!\n");
    // The refusal comes before any album is added to the list.
    EXPECT_EQ(context.albumCount(), 0);
}

TEST(Log, PrintsOnlyEnabledLevels)
{
    TestContext context;
    // An entry is printed when its level is not above the debug level: level 2 is silent at 1, and
    // level 1 is printed at 2.
    struct Case {
        LONG debugLevel, level;
        const char *out;
    } cases[] = {
        {0, 1, ""},
        {1, 1, "[LOG]:one 1\n"},
        {1, 2, ""},
        {2, 2, "[LOG]:one 1\n"},
        {2, 1, "[LOG]:one 1\n"},
    };
    for (const Case &c : cases) {
        serviceSetDebugLevel(context.get(), c.debugLevel);
        testing::internal::CaptureStdout();
        serviceLog(context.get(), c.level, "%s %d\n", "one", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out)
            << c.level << " at " << c.debugLevel;
    }
    testing::internal::CaptureStdout();
    // Without a context both calls must do nothing, neither print nor crash.
    serviceLog(nullptr, 0, "nothing\n");
    serviceSetDebugLevel(nullptr, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Log, EntriesAreCutAt65535Bytes)
{
    TestContext context;
    serviceSetDebugLevel(context.get(), 1);
    std::string big(70000, 'x');
    testing::internal::CaptureStdout();
    serviceLog(context.get(), 1, "%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // The limit covers the text alone: the prefix comes on top, and a cut entry gets no newline.
    EXPECT_EQ(out, "[LOG]:" + std::string(65535, 'x'));
}

TEST(Log, NeverShowsTheToken)
{
    TestContext context;
    context->authToken = strdup("SeCrEtToKeN");
    serviceSetDebugLevel(context.get(), 2);
    testing::internal::CaptureStdout();
    serviceLog(context.get(), 2, "result:<%s>\n", "Auth=SeCrEtToKeN and again SeCrEtToKeN");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SeCrEtToKeN"), std::string::npos) << out;
    // Both occurrences are masked, and the text around them, including the Auth= before the first,
    // stays readable.
    EXPECT_EQ(out, "[LOG]:result:<Auth=[hidden] and again [hidden]>\n");
}

TEST(Status, SetsCodeAndMessage)
{
    TestContext context;
    serviceSetStatus(context.get(), 2, "Failed to load file");
    EXPECT_EQ(context->statusCode, 2);
    EXPECT_STREQ(context->statusMessage, "Failed to load file");
    // A null message is valid and replaces the earlier text, so an old message cannot stand beside
    // a new code.
    serviceSetStatus(context.get(), 1, nullptr);
    EXPECT_EQ(context->statusCode, 1);
    EXPECT_EQ(context->statusMessage, nullptr);
}

TEST(PrintTree, IndentsChildrenFourColumnsPerLevel)
{
    const char xml[] = "<a x='1' y='two'><b>text</b><c><d/></c></a>";
    // The size leaves out the terminating zero byte, which is not part of the XML.
    struct XmlElement *root = xmlParse(xml, sizeof(xml) - 1);
    ASSERT_NE(root, nullptr);
    testing::internal::CaptureStdout();
    servicePrintTree(root);
    servicePrintTree(nullptr);
    // An element that holds only text stays on one line, an empty one is written as a start and an
    // end tag, and the null tree adds nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "<a x=\"1\" y=\"two\">\n"
        "    <b>text</b>\n"
        "    <c>\n"
        "        <d></d>\n"
        "    </c>\n"
        "</a>\n");
    xmlFree(root);
}

} // namespace
