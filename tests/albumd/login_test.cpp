// albumd's log-in, token checks and album feed, over 127.0.0.1 with a CA made for the test.
#include "tests/albumd/helpers.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// Starts a fresh albumd for each test, obtains a token from the log-in path and then reads or
// creates albums with it. The helpers below build log-in requests in both form encodings, and the
// feed tests parse replies into XML trees to check them by structure, partly against recorded
// replies. No state passes between tests, since each server brings its own accounts and data. The
// order within a test matters: the token comes first, then albums, then the feed that lists them.
// In this path "default" stands for the user the token belongs to.
const char *const kFeedPath = "/data/feed/api/user/default?kind=album";

// `base` picks the scheme, so the same form can be aimed at the HTTPS or the plain HTTP port. The
// test CA is set here, because without it the HTTPS handshake fails before albumd sees the form.
HttpReply loginForm(const AlbumdServer &server, const std::string &base,
    const std::vector<std::pair<std::string, std::string>> &fields)
{
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/accounts/ClientLogin";
    request.caFile = server.caFile();
    request.formFields = fields;
    return httpRequest(request);
}

// The body goes out as given, so the caller must percent-encode it, as in user%40example.com for
// the at sign.
HttpReply loginUrlEncoded(const AlbumdServer &server, const std::string &body)
{
    return httpPost(server.httpsBase() + "/accounts/ClientLogin", body,
        {"Content-Type: application/x-www-form-urlencoded"}, server.caFile());
}

std::vector<std::pair<std::string, std::string>> clientForm(
    const std::string &user, const std::string &password)
{
    // The fields and order of the client's log-in form.
    return {{"Email", user}, {"Passwd", password}, {"accountType", "GOOGLE"},
        {"source", "Google-cURL-Example"}, {"service", "lh2"}};
}

// Pairs of prefix and URI in a set, so two roots compare equal whatever the order of their
// declarations, but not when a prefix is bound to another URI.
std::set<std::pair<std::string, std::string>> namespaceDeclarations(const XmlNode &node)
{
    std::set<std::pair<std::string, std::string>> out;
    for (const auto &a : node.attributes) {
        // rfind with position 0 can match only at the start, which makes this a prefix test. It
        // takes the plain "xmlns" as well as names such as "xmlns:gd".
        if (a.first.rfind("xmlns", 0) == 0)
            out.insert(a);
    }
    return out;
}

} // namespace

TEST(AlbumdLogin, BothFormEncodingsGiveAFreshToken)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // Each '?' is one lower-case hex digit to hasShape, so a token is 64 digits long.
    std::string hex(64, '?');
    std::string shape = "SID=" + hex + "\nLSID=" + hex + "\nAuth=" + hex + "\n";
    HttpReply form
        = loginForm(server, server.httpsBase(), clientForm("user@example.com", "secret"));
    HttpReply encoded = loginUrlEncoded(
        server, "Email=user%40example.com&Passwd=secret&accountType=GOOGLE&source=x&service=lh2");
    std::set<std::string> tokens;
    for (const HttpReply *r : {&form, &encoded}) {
        EXPECT_EQ(r->error, "");
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->header("Content-Type"), "text/plain");
        // Must stop the test on failure: the next line cuts the token out at a fixed distance from
        // "Auth=" and relies on this shape.
        ASSERT_TRUE(hasShape(r->body, shape)) << r->body;
        tokens.insert(r->body.substr(r->body.find("Auth=") + 5, 64));
    }
    // The set drops duplicates, so a size of 2 means the two log-ins of one account got different
    // tokens.
    EXPECT_EQ(tokens.size(), 2u);
    // Both tokens are tried after both log-ins, so the second log-in must not have revoked the
    // first token.
    for (const std::string &token : tokens)
        EXPECT_EQ(getFeed(server, token, kFeedPath).status, 200);
}

// The reply is the same for each cause, so a client cannot tell an unknown user from a wrong
// password.
TEST(AlbumdLogin, RefusedLogIns)
{
    AlbumdOptions options;
    // Added beside the default account, which the forms below still use.
    options.accounts.push_back({"other@example.com", "p\xC3\xA4ss word"});
    AlbumdServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> form; // empty: use `encoded`
        std::string encoded;
    } cases[] = {
        {"wrong password (form data)", clientForm("user@example.com", "Secret"), ""},
        {"another account's password", clientForm("user@example.com", "p\xC3\xA4ss word"), ""},
        {"unknown user", clientForm("nobody@example.com", "secret"), ""},
        {"wrong password (urlencoded)", {}, "Email=user%40example.com&Passwd=secre"},
        {"password missing", {}, "Email=user%40example.com&service=lh2"},
        {"user missing", {}, "Passwd=secret"},
        {"unknown account type", {}, "Email=user%40example.com&Passwd=secret&accountType=X"},
        {"empty body", {}, ""},
    };
    for (const Case &c : cases) {
        // An empty form selects the urlencoded request. The "empty body" row leaves both empty and
        // so posts a body of length zero.
        HttpReply r = c.form.empty() ? loginUrlEncoded(server, c.encoded)
                                     : loginForm(server, server.httpsBase(), c.form);
        EXPECT_EQ(r.status, 403) << c.name;
        EXPECT_EQ(r.body, "Error=BadAuthentication\n") << c.name;
        // A prefix comparison, so a charset parameter after the type is accepted here.
        EXPECT_EQ(r.header("Content-Type").rfind("text/plain", 0), 0u) << c.name;
    }
    // The second account's own password, with its non-ASCII letter, works.
    EXPECT_NE(server.login("other@example.com", "p\xC3\xA4ss word"), "");
}

TEST(AlbumdLogin, PlainHttpIsRefusedWithoutLookingAtThePassword)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // The credentials are the right ones, so the refusal can come only from the scheme.
    HttpReply r = loginForm(server, server.httpBase(), clientForm("user@example.com", "secret"));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "HTTPS is required\n");
    EXPECT_EQ(r.body.find("Auth="), std::string::npos);
    // The connection is not kept: the unread form cannot be taken for a next request.
    EXPECT_EQ(r.header("Connection"), "close");
}

TEST(AlbumdLogin, HttpsRefusesAClientThatDoesNotTrustTheCa)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    HttpRequest request;
    request.method = "POST";
    request.url = server.httpsBase() + "/accounts/ClientLogin";
    request.formFields = clientForm("user@example.com", "secret");
    // The system's store does not hold the test CA.
    HttpReply r = httpRequest(request);
    // An error text with status 0 and no body means the exchange failed before any HTTP reply, so
    // this is no refusal by albumd itself.
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    // The certificate names localhost too.
    request.url
        = "https://localhost:" + std::to_string(server.httpsPort()) + "/accounts/ClientLogin";
    request.caFile = server.caFile();
    // The form is unchanged from the failed attempt. With the CA file the certificate verifies,
    // and the host name localhost matches it.
    EXPECT_EQ(httpRequest(request).status, 200);
}

TEST(AlbumdLogin, EveryFeedRequestChecksTheToken)
{
    AlbumdOptions options;
    options.accounts.push_back({"other@example.com", "secret2"});
    AlbumdServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    ASSERT_NE(token, "");
    // The log-in for service "cl" succeeds and yields a well-formed token, yet the feed must
    // refuse it below: a token counts only for the service it was issued for.
    HttpRequest otherService;
    otherService.method = "POST";
    otherService.url = server.httpsBase() + "/accounts/ClientLogin";
    otherService.caFile = server.caFile();
    otherService.formFields
        = {{"Email", "user@example.com"}, {"Passwd", "secret"}, {"service", "cl"}};
    HttpReply calendar = httpRequest(otherService);
    ASSERT_EQ(calendar.status, 200);
    std::string calendarToken = calendar.body.substr(calendar.body.find("Auth=") + 5, 64);

    // Takes the headers as they are, so a case can leave one out or spoil it, which getFeed with
    // its token argument does not allow.
    auto feed = [&](const std::string &base, std::vector<std::string> headers) {
        return httpGet(base + kFeedPath, headers, server.caFile());
    };
    // 401 stands for a token that is missing, unknown or unfit. The request without GData-Version
    // carries a valid token and gets 400, so the two failures stay apart.
    struct Case {
        const char *name;
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {"no Authorization", {"GData-Version: 2"}, 401},
        {"unknown token", AlbumdServer::feedHeaders(std::string(64, 'a')), 401},
        {"token of the other scheme", {"Authorization: Bearer " + token, "GData-Version: 2"}, 401},
        {"token for another service", AlbumdServer::feedHeaders(calendarToken), 401},
        {"token cut short", AlbumdServer::feedHeaders(token.substr(0, 63)), 401},
        {"no GData-Version", {"Authorization: GoogleLogin auth=" + token}, 400},
        {"right token", AlbumdServer::feedHeaders(token), 200},
    };
    // The token was issued once, before this loop, and has to work on both ports.
    for (const std::string &base : {server.httpBase(), server.httpsBase()}) {
        for (const Case &c : cases) {
            HttpReply r = feed(base, c.headers);
            EXPECT_EQ(r.status, c.status) << c.name << " on " << base;
            if (c.status == 401) {
                // The trailing blank in the prefix demands that something follows the scheme name
                // in the challenge.
                EXPECT_EQ(r.header("WWW-Authenticate").rfind("GoogleLogin ", 0), 0u) << c.name;
            }
            // A refusal must not carry any part of the feed in its body.
            if (c.status != 200) {
                EXPECT_EQ(r.body.find("<feed"), std::string::npos) << c.name;
            }
        }
    }
    // A valid token opens its own user's feed only.
    std::string otherToken = server.login("other@example.com", "secret2");
    auto own = parseXml(getFeed(server, otherToken, kFeedPath).body);
    ASSERT_TRUE(own);
    // The feed requested as "default" reveals the user's real id, which then works in the path in
    // its place.
    std::string otherId = own->childText("gphoto:user");
    ASSERT_FALSE(otherId.empty());
    EXPECT_EQ(getFeed(server, otherToken, "/data/feed/api/user/" + otherId).status, 200);
    // 403 rather than 401: the token is valid, but the feed belongs to somebody else.
    EXPECT_EQ(getFeed(server, token, "/data/feed/api/user/" + otherId).status, 403);
}

TEST(AlbumdFeed, ShapedLikeTheRecordedAlbumFeed)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    ASSERT_FALSE(createAlbum(server, token, "test2", "public").empty());
    // The title is handed over with its ampersand already escaped. The parsed feed must give back
    // a plain "&" at the end of the test.
    ASSERT_FALSE(
        createAlbum(server, token, "Holiday \xC3\xA9t\xC3\xA9 &amp; more", "private").empty());

    // Parsed and checked first, so a damaged fixture is not mistaken for a fault in albumd's
    // reply.
    auto recorded = parseXml(fixtureBody("album-feed.http"));
    ASSERT_TRUE(recorded) << "the recorded feed does not parse";
    HttpReply reply = httpGet(
        server.httpsBase() + kFeedPath, AlbumdServer::feedHeaders(token), server.caFile());
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/atom+xml; charset=UTF-8; type=feed");
    EXPECT_EQ(reply.header("GData-Version"), "2.0");
    // Compares the raw bytes, since the parsed tree would no longer show the quotes of the
    // declaration or the line break after it.
    EXPECT_EQ(reply.body.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<feed ", 0), 0u);
    auto feed = parseXml(reply.body);
    ASSERT_TRUE(feed) << reply.body;

    EXPECT_EQ(feed->name, "feed");
    EXPECT_EQ(namespaceDeclarations(*feed), namespaceDeclarations(*recorded));
    // attr returns a pointer that is null for a missing attribute, so this has to stop the test
    // before the lines that dereference it.
    ASSERT_NE(feed->attr("gd:etag"), nullptr);
    // The feed carries a weak tag, beginning W/, while the entries below carry strong ones.
    EXPECT_EQ(feed->attr("gd:etag")->rfind("W/\"", 0), 0u);
    EXPECT_EQ(reply.header("ETag"), *feed->attr("gd:etag"));
    // Everything the recorded feed has, but the pictures of the user we have none of.
    std::set<std::string> feedChildren = childNames(*recorded);
    feedChildren.erase("icon");
    feedChildren.erase("gphoto:thumbnail");
    // Names alone are compared, so albumd may send further elements but may not leave one out.
    for (const std::string &name : feedChildren)
        EXPECT_TRUE(feed->child(name)) << "feed lacks " << name;
    EXPECT_EQ(feed->childText("openSearch:totalResults"), "2");

    std::vector<const XmlNode *> entries = feed->all("entry");
    ASSERT_EQ(entries.size(), 2u);
    // The first recorded entry is the model for both albums.
    std::set<std::string> entryChildren = childNames(*recorded->all("entry")[0]);
    for (const XmlNode *entry : entries) {
        for (const std::string &name : entryChildren)
            EXPECT_TRUE(entry->child(name)) << "entry lacks " << name;
        ASSERT_NE(entry->attr("gd:etag"), nullptr);
        // A quote, seven tag characters, a dot and a quote: "Ab3+x/Q." with its quotes fits.
        EXPECT_TRUE(hasShape(*entry->attr("gd:etag"), "\"*******.\"")) << *entry->attr("gd:etag");
        EXPECT_TRUE(hasShape(entry->childText("published"), "####-##-##T##:##:##.###Z"));
        const XmlNode *category = entry->child("category");
        ASSERT_TRUE(category);
        EXPECT_EQ(*category->attr("term"), "http://schemas.google.com/photos/2007#album");
        std::string id = entry->childText("gphoto:id");
        // The links name the user by the id the feed reports, not by "default", although the
        // request used "default".
        std::string self = server.httpsBase() + "/data/entry/api/user/"
            + feed->childText("gphoto:user") + "/albumid/" + id;
        EXPECT_EQ(entry->link("self"), self);
        EXPECT_EQ(entry->link("edit"), self);
        EXPECT_EQ(entry->childText("gphoto:numphotos"), "0");
    }
    // Albums in the order they were made, titles as UTF-8 text.
    EXPECT_EQ(entries[0]->childText("title"), "test2");
    EXPECT_EQ(entries[0]->childText("gphoto:access"), "public");
    EXPECT_EQ(entries[0]->childText("rights"), "public");
    EXPECT_EQ(entries[1]->childText("title"), "Holiday \xC3\xA9t\xC3\xA9 & more");
    EXPECT_EQ(entries[1]->childText("gphoto:access"), "private");

    // The plain HTTP port serves the same feed, with links to itself.
    auto plain = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->all("entry").size(), 2u);
    // The slash after the base closes the port number. Without it port 4000 would also match a
    // link to port 40001.
    EXPECT_EQ(plain->all("entry")[0]->link("self").rfind(server.httpBase() + "/", 0), 0u);
}

TEST(AlbumdFeed, UnknownPathsAndIdsAreNotFound)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    // "non-existing" is well formed as an album id, so the route matches and it is the lookup of
    // the album that fails.
    HttpReply missing = getFeed(server, token, "/data/feed/api/user/default/albumid/non-existing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(fixtureStatusLine("not-found.http"), "HTTP/1.1 404 Not Found");
    // The recorded body is cut to the length of the reply, so it may go on after the message. The
    // next line fixes the full text.
    EXPECT_EQ(missing.body, fixtureBody("not-found.http").substr(0, missing.body.size()));
    EXPECT_EQ(missing.body, "Invalid entity id: non-existing");
    EXPECT_EQ(missing.header("Content-Type"), "text/html; charset=UTF-8");
    // The trailing slash in the second path is enough to make it unknown. /admin/faults does exist
    // but does not take GET, hence 405 instead of 404.
    for (const char *path :
        {"/", "/data/feed/api/user/default/", "/data/feed/api/user", "/accounts/ClientLogin/x",
            "/data/entry/api/user/default/albumid/1/photoid/2", "/admin/faults"}) {
        EXPECT_EQ(
            getFeed(server, token, path).status, path == std::string("/admin/faults") ? 405 : 404)
            << path;
    }
    // Without a token an unknown path is still unknown, a known one needs the token first.
    EXPECT_EQ(httpGet(server.httpBase() + "/nothing/here").status, 404);
    EXPECT_EQ(httpGet(server.httpBase() + "/data/feed/api/user/default/albumid/1").status, 401);
}

TEST(AlbumdFeed, AlbumsSurviveARestartButTokensDoNot)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    std::string id = createAlbum(server, token, "Kept", "public");
    ASSERT_FALSE(id.empty());
    // Taken before the restart, to be compared with what albumd reads back from its data folder.
    auto before = parseXml(getFeed(server, token, kFeedPath).body);
    ASSERT_TRUE(before);
    int oldPort = server.httpPort();

    // The ports may change here, so later requests must take their address from `server` again.
    server.restart();
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_NE(server.httpPort(), 0);
    (void)oldPort;
    EXPECT_EQ(getFeed(server, token, kFeedPath).status, 401);
    std::string fresh = server.login();
    auto after = parseXml(getFeed(server, fresh, kFeedPath).body);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->all("entry").size(), 1u);
    // Both pointers lead into the trees `before` and `after`, which have to stay alive while they
    // are used.
    const XmlNode *a = before->all("entry")[0], *b = after->all("entry")[0];
    EXPECT_EQ(b->childText("gphoto:id"), id);
    EXPECT_EQ(b->childText("title"), "Kept");
    // Tag and publishing time must have been stored. Values made anew at start-up would differ and
    // spoil the tags clients remember.
    EXPECT_EQ(*b->attr("gd:etag"), *a->attr("gd:etag"));
    EXPECT_EQ(b->childText("published"), a->childText("published"));
}

TEST(AlbumdAccounts, TheFileHoldsNoPassword)
{
    AlbumdOptions options;
    // Assigning the list replaces the default account, so this is the one account in the file.
    options.accounts = {{"user@example.com", "correct horse battery"}};
    AlbumdServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    std::string accounts = server.dataDir() + "/../accounts";
    std::string text = readHostFile(accounts);
    // Proves that the right file was read. The two searches below would also succeed on an empty
    // text.
    ASSERT_NE(text.find("user@example.com:"), std::string::npos);
    EXPECT_EQ(text.find("correct"), std::string::npos);
    EXPECT_EQ(text.find("horse"), std::string::npos);
    struct stat st { };
    ASSERT_EQ(stat(accounts.c_str(), &st), 0);
    // The mask removes the file type bits. What is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The log-in still works, so what the file holds is enough to verify the password.
    EXPECT_NE(server.login("user@example.com", "correct horse battery"), "");
}

namespace {

// Runs "albumd ARGS" with standard input from `inputFd` (or /dev/null) and standard output and
// error to `outputFd` (or /dev/null); its exit status, or -1.
int runAlbumd(const std::vector<std::string> &args, int inputFd = -1, int outputFd = -1)
{
    std::vector<std::string> argv = {KORVANEST_ALBUMD_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> raw;
    for (const std::string &a : argv)
        raw.push_back(const_cast<char *>(a.c_str()));
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {1, 2}) {
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputFd, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AlbumdAccounts, AccountsAddedWhileItRunsCountAtOnce)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::string accounts = server.dataDir() + "/../accounts";
    TempDir dir;
    std::string passwordFile = dir.write("password", "new secret\n");
    chmod(passwordFile.c_str(), 0600);
    struct Case {
        const char *name;
        std::string user;
        std::string passwordFile;
        int status;
        std::string goodPassword; // logs in afterwards; empty: nothing to try
        std::string badPassword;  // refused afterwards
    } cases[] = {
        {"a new account", "new@example.com", passwordFile, 0, "new secret", "secret"},
        {"a new password for an account", "user@example.com", passwordFile, 0, "new secret",
            "secret"},
        {"a password file that is not there", "third@example.com", dir.file("missing"), 1, "",
            "new secret"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runAlbumd({"--add-account", accounts, c.user, "--password-file", c.passwordFile}),
            c.status)
            << c.name;
        if (!c.goodPassword.empty()) {
            EXPECT_NE(server.login(c.user, c.goodPassword), "") << c.name;
        }
        EXPECT_EQ(server.login(c.user, c.badPassword), "") << c.name;
    }
    EXPECT_EQ(readHostFile(accounts).find("new secret"), std::string::npos);
}

TEST(AlbumdAccounts, AddAccountReadsThePasswordOnATerminalWithoutEcho)
{
    TempDir dir;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const std::string password = "terminal secret";
    std::string accounts = dir.file("accounts");
    int status = 0;
    std::thread run([&] {
        status = runAlbumd({"--add-account", accounts, "tty@example.com"}, slave, slave);
    });
    std::string shown;
    bool typed = false;
    auto type = [&] {
        typed = write(master, (password + "\n").data(), password.size() + 1)
            == static_cast<ssize_t>(password.size() + 1);
    };
    for (;;) {
        pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) {
            // No prompt: type anyway, so that albumd ends and the test can tell.
            if (typed)
                break;
            type();
            continue;
        }
        char buffer[256];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, static_cast<size_t>(n));
        // Typed once albumd asks, as a person would; the terminal echoes it unless albumd
        // turned echo off.
        if (!typed && shown.find("Password: ") != std::string::npos) {
            type();
        } else if (typed && shown.back() == '\n') {
            break;
        }
    }
    run.join();
    close(slave);
    close(master);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("Password: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("terminal"), std::string::npos) << shown;
    std::string text = readHostFile(accounts);
    EXPECT_NE(text.find("tty@example.com:"), std::string::npos);
    EXPECT_EQ(text.find("terminal"), std::string::npos);
}

TEST(AlbumdPlainHttp, ServedOnlyWhenAskedFor)
{
    AlbumdOptions options;
    options.plainHttp = false;
    AlbumdServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_EQ(server.httpPort(), 0);
    // Everything works over HTTPS, faults included.
    std::string token = server.login();
    ASSERT_FALSE(token.empty());
    HttpReply feed = httpGet(
        server.httpsBase() + kFeedPath, AlbumdServer::feedHeaders(token), server.caFile());
    EXPECT_EQ(feed.status, 200);
    ASSERT_TRUE(server.failNext("/data/feed/", 503));
    EXPECT_EQ(
        httpGet(server.httpsBase() + kFeedPath, AlbumdServer::feedHeaders(token), server.caFile())
            .status,
        503);
}
