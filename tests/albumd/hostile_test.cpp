// albumd under hostile clients on 127.0.0.1: connections that drip their request a byte at a
// time, a stop while they hold every worker, and requests whose framing is in doubt.
#include "tests/albumd/helpers.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long millisSince(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

enum class Phase { Handshake, Head, Body };

// A client that opens a connection, sends the start of a request and then one byte every
// 200 ms, until albumd answers or closes, or `stop` is set. With `tls` the handshake is done
// first (or, in the Handshake phase, dripped itself).
class Dripper {
public:
    Dripper(int port, bool tls, Phase phase, const std::string &token)
    {
        // SSL_write has no MSG_NOSIGNAL: a connection albumd closed must not end the test.
        signal(SIGPIPE, SIG_IGN);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (phase == Phase::Handshake) {
            // A TLS record header announcing a ClientHello that never comes whole.
            start_ = std::string("\x16\x03\x01\x01\x00\x01\x00\x00\xfc\x03\x03", 11);
        } else if (phase == Phase::Head) {
            start_ = "POST /accounts/ClientLogin HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        } else {
            start_ = "POST /data/feed/api/user/default HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Authorization: GoogleLogin auth="
                + token
                + "\r\nGData-Version: 2\r\nContent-Type: application/atom+xml\r\n"
                  "Content-Length: 100000\r\n\r\n<entry";
        }
        tls_ = tls && phase != Phase::Handshake;
        thread_ = std::thread([this] { run(); });
    }
    ~Dripper()
    {
        stop_ = true;
        thread_.join();
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        close(fd_);
    }
    // True when albumd answered or closed the connection; then cutMs() says after how long.
    bool cut() const { return cutMs_ >= 0; }
    long cutMs() const { return cutMs_; }

private:
    bool send(const char *data, size_t n)
    {
        if (ssl_)
            return SSL_write(ssl_, data, static_cast<int>(n)) == static_cast<int>(n);
        return ::send(fd_, data, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
    // After the socket turned readable: true when albumd sent a reply or closed.
    bool answered()
    {
        char buffer[256];
        if (!ssl_)
            return true;
        int n = SSL_read(ssl_, buffer, sizeof buffer);
        return n > 0 || SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ;
    }
    void run()
    {
        auto begin = Clock::now();
        if (!connected_)
            return;
        if (tls_) {
            ctx_ = SSL_CTX_new(TLS_client_method());
            ssl_ = SSL_new(ctx_);
            SSL_set_fd(ssl_, fd_);
            if (SSL_connect(ssl_) != 1)
                return;
            // Session tickets arrive after the handshake: only a reply or the end counts.
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
        }
        bool ok = send(start_.data(), start_.size());
        while (ok && !stop_) {
            pollfd p {fd_, POLLIN, 0};
            if (poll(&p, 1, 200) != 0 && answered()) {
                cutMs_ = millisSince(begin);
                return;
            }
            ok = send("x", 1);
        }
        if (!ok && !stop_)
            cutMs_ = millisSince(begin);
    }

    int fd_ = -1;
    bool connected_ = false;
    bool tls_ = false;
    std::string start_;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    std::atomic<bool> stop_ {false};
    std::atomic<long> cutMs_ {-1};
    std::thread thread_;
};

AlbumdOptions shortLimits(const char *head, const char *request)
{
    AlbumdOptions options;
    options.extraArgs = {"--workers", "2", "--head-timeout", head, "--request-timeout", request};
    return options;
}

} // namespace

TEST(AlbumdHostile, DrippingConnectionsAreCutAndTheServiceStaysAvailable)
{
    // Two workers per port, and twice as many drippers as workers on the port tried.
    AlbumdServer server(shortLimits("1", "2"));
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    ASSERT_FALSE(token.empty());
    struct Case {
        const char *name;
        bool tls;
        Phase phase;
        long cutByMs; // every dripper is cut by then (two rounds of two workers, and slack)
    } cases[] = {
        {"a TLS handshake dripped", true, Phase::Handshake, 5000},
        {"a head dripped over HTTPS", true, Phase::Head, 5000},
        {"a head dripped over HTTP", false, Phase::Head, 5000},
        {"a body dripped over HTTP", false, Phase::Body, 7000},
    };
    for (const Case &c : cases) {
        int port = c.tls ? server.httpsPort() : server.httpPort();
        std::vector<std::unique_ptr<Dripper>> drippers;
        for (int i = 0; i < 4; i++)
            drippers.push_back(std::make_unique<Dripper>(port, c.tls, c.phase, token));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // A request behind them is served once the first have been cut, long before they would
        // have given up (they drip on for 12 s).
        auto start = Clock::now();
        if (c.tls) {
            EXPECT_FALSE(server.login().empty()) << c.name;
        } else {
            HttpRequest probe;
            probe.url = server.httpBase() + "/data/feed/api/user/default";
            probe.headers = AlbumdServer::feedHeaders(token);
            probe.timeoutMs = 12000;
            EXPECT_EQ(httpRequest(probe).status, 200) << c.name;
        }
        EXPECT_LT(millisSince(start), c.cutByMs) << c.name;
        while (millisSince(start) < c.cutByMs) {
            bool all = true;
            for (const auto &d : drippers)
                all = all && d->cut();
            if (all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const auto &d : drippers)
            EXPECT_TRUE(d->cut()) << c.name << ": a dripper still holds its connection";
    }
}

TEST(AlbumdHostile, TheStopComesPromptlyWhileDrippersHoldEveryWorker)
{
    // Limits far beyond the test: only the stop can end these connections.
    AlbumdServer server(shortLimits("60", "60"));
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    std::vector<std::unique_ptr<Dripper>> drippers;
    for (int i = 0; i < 3; i++) {
        drippers.push_back(std::make_unique<Dripper>(server.httpsPort(), true, Phase::Head, token));
        drippers.push_back(std::make_unique<Dripper>(server.httpPort(), false, Phase::Body, token));
    }
    drippers.push_back(
        std::make_unique<Dripper>(server.httpsPort(), true, Phase::Handshake, token));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (size_t i = 0; i < drippers.size(); i++)
        ASSERT_FALSE(drippers[i]->cut()) << i << " after " << drippers[i]->cutMs() << " ms";
    EXPECT_LT(server.stop(), 2000);
}

namespace {

// The status codes of the replies in what came back, in order.
std::vector<int> statuses(const std::string &replies)
{
    std::vector<int> out;
    for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos;
         at = replies.find("HTTP/1.1 ", at + 1)) {
        // A reply starts the text or follows the body before it.
        if (at == 0 || replies[at - 1] == '\n' || replies[at - 1] == '>')
            out.push_back(atoi(replies.c_str() + at + 9));
    }
    return out;
}

} // namespace

TEST(AlbumdHostile, TheFramingOfEveryRequestIsBeyondDoubt)
{
    AlbumdServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::string token = server.login();
    const std::string feed = "/data/feed/api/user/default";
    auto head = [&](const std::string &method, const std::string &extra) {
        return method + " " + feed
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: GoogleLogin auth=" + token
            + "\r\nGData-Version: 2\r\n" + extra;
    };
    // A creation with its Content-Length fields: 'L' the body's length, a digit that number.
    auto create = [&](const std::string &title, const std::string &lengths,
                      const std::string &extra = std::string()) {
        std::string entry = albumEntryXml(title, "private");
        std::string length = std::to_string(entry.size());
        std::string fields;
        for (size_t at = 0; at < lengths.size(); at++)
            fields += "Content-Length: "
                + (lengths[at] == 'L' ? length : std::string(1, lengths[at])) + "\r\n";
        return head("POST", "Content-Type: application/atom+xml\r\n" + extra + fields + "\r\n")
            + entry;
    };
    std::string entry = albumEntryXml("t", "private");
    std::string length = std::to_string(entry.size());
    const std::string close = "Connection: close\r\n\r\n";
    struct Case {
        const char *name;
        std::string request;
        std::vector<int> replies;
        size_t albumsAfter;
    } cases[] = {
        {"two lengths that differ", create("a", "L7"), {400}, 0},
        {"the same length twice", create("b", "LL", "Connection: close\r\n"), {201}, 1},
        {"a list of lengths that differ",
            head("POST",
                "Content-Type: application/atom+xml\r\nContent-Length: " + length + ", 3\r\n\r\n")
                + entry,
            {400}, 1},
        {"a length that is no number",
            head("POST", "Content-Type: application/atom+xml\r\nContent-Length: 1e3\r\n\r\n")
                + entry,
            {400}, 1},
        {"a length beside chunked",
            head("POST",
                "Content-Type: application/atom+xml\r\nTransfer-Encoding: chunked\r\n"
                "Content-Length: "
                    + length + "\r\n\r\n")
                + entry,
            {400}, 1},
        {"two pipelined GETs", head("GET", "\r\n") + head("GET", close), {200, 200}, 1},
        {"a pipelined creation and GET", create("c", "L") + head("GET", close), {201, 200}, 2},
        {"a GET with a body that looks like a request",
            head("GET", "Content-Length: 4\r\n\r\n") + "ABCD" + create("d", "L"), {200}, 2},
    };
    for (const Case &c : cases) {
        auto start = Clock::now();
        std::string replies = rawExchange(server.httpPort(), c.request, 4000);
        // Every one of these requests ends its connection, and albumd closes it at once.
        EXPECT_LT(millisSince(start), 2000) << c.name;
        EXPECT_EQ(statuses(replies), c.replies) << c.name << ":\n" << replies.substr(0, 300);
        auto albums = parseXml(getFeed(server, token, feed).body);
        ASSERT_TRUE(albums);
        EXPECT_EQ(albums->all("entry").size(), c.albumsAfter) << c.name;
    }
}
