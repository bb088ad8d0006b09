/*
 * Runs one thread that polls the listener, the stop pipe and the held connections together. Each
 * accepted connection is either kept and drained or handed to flood, which reads a request and
 * writes the reply before the loop goes on, so flooded clients are served one after another.
 * stop() writes a single byte that nobody reads: the pipe stays readable, which ends first a
 * running flood and then the serving loop.
 */
#include "tests/support/hostileserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Limits each single wait, not a whole request or reply: a client that keeps sending a little can
// take longer.
const int READ_TIMEOUT_MS = 10000;

// The request's head and its Content-Length body; false when the client goes first.
bool readRequest(int connection)
{
    std::string text;
    size_t end;
    char chunk[16384];
    for (;;) {
        end = text.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The match must start before the blank line, so a body that contains the same text
            // does not set the length. Without the field the length is 0 and the head alone
            // completes the request.
            const char *field = strcasestr(text.c_str(), "\r\nContent-Length:");
            size_t length = field && field < text.c_str() + end
                ? strtoul(field + strlen("\r\nContent-Length:"), nullptr, 10)
                : 0;
            if (text.size() >= end + 4 + length)
                return true;
            // Reached only while body bytes are still due. The size test holds when the head has
            // arrived with nothing after it; a client that has already begun its body gets no
            // interim reply.
            if (strcasestr(text.c_str(), "\r\nExpect: 100-continue") && text.size() == end + 4)
                (void)!send(connection, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
        }
        struct pollfd p = {connection, POLLIN, 0};
        if (poll(&p, 1, READ_TIMEOUT_MS) <= 0)
            return false;
        ssize_t n = recv(connection, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        text.append(chunk, (size_t)n);
    }
}

bool sendAll(int connection, const char *data, size_t size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return, where SIGPIPE would end the test process.
        ssize_t n = send(connection, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

} // namespace

HostileServer::HostileServer(Mode mode, std::string head, long long bodyBytes)
    : mode_(mode)
    , head_(std::move(head))
    , bodyBytes_(bodyBytes)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port was left 0, so bind picks a free one and getsockname reads it back. On failure
    // port_ stays 0, ok() is false and no thread starts.
    if (listener_ < 0 || bind(listener_, (struct sockaddr *)&address, sizeof(address)) != 0
        || listen(listener_, 16) != 0
        || getsockname(listener_, (struct sockaddr *)&address, &length) != 0
        || pipe(stopPipe_) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer()
{
    // The thread must be joined before the descriptors it polls are closed. After an earlier
    // stop() this call does nothing.
    stop();
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

void HostileServer::stop()
{
    if (thread_.joinable()) {
        (void)!write(stopPipe_[1], "x", 1);
        thread_.join();
    }
}

std::string HostileServer::base(const std::string &scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(port_);
}

void HostileServer::flood(int connection)
{
    if (!readRequest(connection) || !sendAll(connection, head_.data(), head_.size()))
        return;
    std::string filler(65536, 'x');
    long long left = bodyBytes_;
    while (bodyBytes_ < 0 || left > 0) {
        // With 100000 bytes to send, the first pass sends 65536 and the second the remaining
        // 34464. A negative bodyBytes_ takes a full block each time.
        size_t n = bodyBytes_ < 0 || left > (long long)filler.size() ? filler.size() : (size_t)left;
        // The stop pipe ends an endless body too.
        struct pollfd p[2] = {{connection, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(p, 2, READ_TIMEOUT_MS) <= 0 || p[1].revents
            || !sendAll(connection, filler.data(), n))
            return;
        left -= (long long)n;
    }
}

void HostileServer::serve()
{
    std::vector<int> held; // the silent server's connections, read and never answered
    for (;;) {
        std::vector<struct pollfd> p = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        for (int fd : held)
            p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        for (size_t i = 2; i < p.size(); i++) {
            if (!p[i].revents)
                continue;
            char chunk[16384];
            if (recv(p[i].fd, chunk, sizeof(chunk), 0) <= 0) {
                close(p[i].fd);
                // Entry i of p belongs to held[i - 2], so closed connections are only marked here
                // and dropped after the loop, which keeps the indexes matched.
                held[i - 2] = -1;
            }
        }
        std::vector<int> open;
        for (int fd : held) {
            if (fd >= 0)
                open.push_back(fd);
        }
        held.swap(open);
        if (!p[0].revents)
            continue;
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        connections_++;
        if (mode_ == Mode::Silent) {
            held.push_back(connection);
            continue;
        }
        flood(connection);
        close(connection);
    }
    for (int fd : held)
        close(fd);
}
