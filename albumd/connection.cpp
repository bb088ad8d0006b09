// The connection loop of both servers. cpp-httplib reads each request through a stream of its
// own per request (so bytes of a pipelined request read ahead are lost) with a time-out per read
// only (so a client that sends a byte every few seconds holds a worker for ever) and finishes
// every connection before it stops. Here a connection keeps one buffered stream, every read
// waits only until the request's deadline or the stop, and cpp-httplib parses and routes as
// before through its process_request.
#include "albumd/connection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace albumd {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline passes or the service stops (when
// `watchStop`). True when ready.
bool waitFor(int fd, short events, Clock::time_point deadline, int stopFd, bool watchStop)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int n = poll(fds, watchStop && stopFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (watchStop && stopFd >= 0 && fds[1].revents))
            return false;
        return true;
    }
}

class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, SSL *ssl, const ConnectionLimits &limits)
        : fd_(fd)
        , ssl_(ssl)
        , limits_(limits)
    { }

    // Waits for the first byte of the next request, then starts its deadlines. False when the
    // connection closed, stayed idle too long or the service stops.
    bool nextRequest()
    {
        if (broken_)
            return false;
        if (begin_ == end_ && fill(Clock::now() + std::chrono::milliseconds(limits_.idleMs)) <= 0)
            return false;
        Clock::time_point now = Clock::now();
        headDeadline_ = now + std::chrono::milliseconds(limits_.headMs);
        requestDeadline_ = now + std::chrono::milliseconds(limits_.requestMs);
        headRead_ = false;
        return true;
    }
    void headRead() { headRead_ = true; }

    bool is_readable() const override
    {
        if (begin_ != end_ || (ssl_ && SSL_pending(ssl_) > 0))
            return true;
        return waitFor(fd_, POLLIN, deadline(), limits_.stopFd, true);
    }
    bool is_writable() const override
    {
        return waitFor(fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(limits_.writeMs),
            limits_.stopFd, false);
    }
    ssize_t read(char *ptr, size_t size) override
    {
        if (begin_ == end_) {
            ssize_t n = fill(deadline());
            if (n <= 0)
                return n;
        }
        size_t n = std::min(size, end_ - begin_);
        memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }
    using httplib::Stream::write;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        address(true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        address(false, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    Clock::time_point deadline() const
    {
        return headRead_ ? requestDeadline_ : std::min(headDeadline_, requestDeadline_);
    }
    ssize_t fill(Clock::time_point deadline);
    ssize_t receive(Clock::time_point deadline);
    void address(bool peer, std::string &ip, int &port) const;

    int fd_;
    SSL *ssl_;
    const ConnectionLimits &limits_;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;
    Clock::time_point headDeadline_ {}, requestDeadline_ {};
    bool headRead_ = false;
    // A read failed (a deadline, the stop, an error or the end): whatever cpp-httplib answers,
    // the connection ends with this request, so a late client cannot start its time again.
    bool broken_ = false;
};

// Reads what is there into the empty buffer: the count, 0 at the end of the connection, -1 on
// an error, at the deadline or at the stop.
ssize_t ConnectionStream::fill(Clock::time_point deadline)
{
    ssize_t n = receive(deadline);
    broken_ = broken_ || n <= 0;
    return n;
}

ssize_t ConnectionStream::receive(Clock::time_point deadline)
{
    begin_ = end_ = 0;
    for (;;) {
        short wait = POLLIN;
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_read(ssl_, buffer_, sizeof buffer_);
            if (n > 0) {
                end_ = static_cast<size_t>(n);
                return n;
            }
            int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error == SSL_ERROR_WANT_WRITE)
                wait = POLLOUT;
            else if (error != SSL_ERROR_WANT_READ)
                return -1;
        } else {
            ssize_t n = recv(fd_, buffer_, sizeof buffer_, 0);
            if (n >= 0) {
                end_ = static_cast<size_t>(n);
                return n;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
        }
        if (!waitFor(fd_, wait, deadline, limits_.stopFd, true))
            return -1;
    }
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    for (;;) {
        short wait = POLLOUT;
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1u << 20)));
            if (n > 0)
                return n;
            int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_READ)
                wait = POLLIN;
            else if (error != SSL_ERROR_WANT_WRITE)
                return -1;
        } else {
            ssize_t n = send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
        }
        // A reply already under way is finished, also while the service stops.
        if (!waitFor(fd_, wait, Clock::now() + std::chrono::milliseconds(limits_.writeMs),
                limits_.stopFd, false))
            return -1;
    }
}

void ConnectionStream::address(bool peer, std::string &ip, int &port) const
{
    sockaddr_storage addr {};
    socklen_t length = sizeof addr;
    auto *sa = reinterpret_cast<sockaddr *>(&addr);
    ip.clear();
    port = 0;
    if ((peer ? getpeername(fd_, sa, &length) : getsockname(fd_, sa, &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

thread_local ConnectionStream *tConnection = nullptr;

using RequestFunction = std::function<bool(httplib::Stream &, bool, bool &)>;

// Serves the requests of one connection, at most `maxRequests`, the last with Connection: close.
void serveRequests(ConnectionStream &stream, size_t maxRequests, const RequestFunction &process)
{
    for (size_t left = maxRequests; left > 0 && stream.nextRequest(); left--) {
        bool closed = false;
        tConnection = &stream;
        bool ok = process(stream, left == 1, closed);
        tConnection = nullptr;
        if (!ok || closed)
            break;
    }
}

void closeSocket(int fd)
{
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// Every wait of the loop is a poll; the socket itself never blocks.
bool makeNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A reply goes out in more than one write (its head, then its body): without this the body of a
// small reply waits for the client's delayed acknowledgement of the head, some 40 ms a request.
void sendWithoutDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

httplib::TaskQueue *newPool(size_t workers)
{
    return new httplib::ThreadPool(workers ? workers : CPPHTTPLIB_THREAD_POOL_COUNT);
}

} // namespace

void requestHeadRead()
{
    if (tConnection)
        tConnection->headRead();
}

PlainServer::PlainServer(const ConnectionLimits &limits)
    : limits_(limits)
{
    new_task_queue = [&limits] { return newPool(limits.workers); };
}

bool PlainServer::process_and_close_socket(socket_t sock)
{
    sendWithoutDelay(sock);
    if (makeNonBlocking(sock)) {
        ConnectionStream stream(sock, nullptr, limits_);
        serveRequests(
            stream, keep_alive_max_count_, [this](httplib::Stream &s, bool close, bool &closed) {
                return process_request(s, close, closed, nullptr);
            });
    }
    closeSocket(sock);
    return true;
}

TlsServer::TlsServer(const char *certFile, const char *keyFile, const ConnectionLimits &limits)
    : httplib::SSLServer(certFile, keyFile)
    , limits_(limits)
{
    new_task_queue = [&limits] { return newPool(limits.workers); };
}

bool TlsServer::process_and_close_socket(socket_t sock)
{
    sendWithoutDelay(sock);
    SSL *ssl = makeNonBlocking(sock) ? SSL_new(ssl_context()) : nullptr;
    if (ssl && SSL_set_fd(ssl, sock) == 1) {
        // The handshake has a deadline of its own: a client that never finishes it holds the
        // worker no longer than that.
        auto deadline = Clock::now() + std::chrono::milliseconds(limits_.handshakeMs);
        bool done = false;
        for (;;) {
            ERR_clear_error();
            int n = SSL_accept(ssl);
            if (n == 1) {
                done = true;
                break;
            }
            int error = SSL_get_error(ssl, n);
            short wait = error == SSL_ERROR_WANT_READ ? POLLIN
                : error == SSL_ERROR_WANT_WRITE       ? POLLOUT
                                                      : 0;
            if (!wait || !waitFor(sock, wait, deadline, limits_.stopFd, true))
                break;
        }
        if (done) {
            ConnectionStream stream(sock, ssl, limits_);
            serveRequests(stream, keep_alive_max_count_,
                [this](httplib::Stream &s, bool close, bool &closed) {
                    return process_request(s, close, closed, nullptr);
                });
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    closeSocket(sock);
    return true;
}

} // namespace albumd
