/*
 * A loopback listener and one worker thread play back a scripted HTTP server. The constructor
 * binds a port and starts serve(), which waits on the listener and a stop pipe and passes one
 * connection at a time to handle(). That reads a single request, records it, takes the oldest
 * queued reply and sends it. Recorded requests and replies are shared with the test's thread under
 * lock_, so a reply has to be queued before the request that needs it has fully arrived. The
 * destructor wakes the thread through the pipe and joins it before closing the descriptors.
 */
#include "tests/support/cannedserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Limits each wait for more bytes, not the whole request, so a client that keeps trickling data
// may take longer.
const int TIMEOUT_MS = 10000;

// Reads what is available into text; false at the end of the stream, on error or time-out.
bool readMore(int connection, std::string &text)
{
    struct pollfd p = {connection, POLLIN, 0};
    if (poll(&p, 1, TIMEOUT_MS) <= 0)
        return false;
    char chunk[16384];
    ssize_t n = recv(connection, chunk, sizeof(chunk), 0);
    if (n <= 0)
        return false;
    text.append(chunk, (size_t)n);
    return true;
}

void sendAll(int connection, const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a client that has hung up into an error return; a SIGPIPE would end
        // the whole test process.
        ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += (size_t)n;
    }
}

} // namespace

std::string CannedRequest::header(const std::string &name) const
{
    for (const std::string &line : headers) {
        size_t colon = line.find(':');
        // The colon must sit right where the name ends: "Content-Length: 5" has it at 14, so a
        // search for "Content" (7) does not match.
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
            size_t start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return std::string();
}

CannedServer::CannedServer()
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname() reads back. After any failure
    // port_ stays 0 and no thread starts, so ok() is false.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, (struct sockaddr *)&address, sizeof(address)) != 0
        || listen(listener_, 8) != 0
        || getsockname(listener_, (struct sockaddr *)&address, &length) != 0
        || pipe(stopPipe_) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

CannedServer::~CannedServer()
{
    if (thread_.joinable()) {
        (void)!write(stopPipe_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

std::string CannedServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void CannedServer::queue(const std::string &rawReply)
{
    std::lock_guard<std::mutex> hold(lock_);
    replies_.push_back(rawReply);
}

std::string CannedServer::reply(int status, const std::string &body, const std::string &contentType)
{
    return "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"
        + body;
}

std::vector<CannedRequest> CannedServer::requests() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void CannedServer::serve()
{
    for (;;) {
        struct pollfd p[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is looked at first, so a connection still waiting at shutdown is not
        // served.
        if (p[1].revents)
            return;
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        handle(connection);
        close(connection);
    }
}

bool CannedServer::handle(int connection)
{
    std::string text;
    size_t end;
    // A client that leaves before the blank line is not recorded and uses up no reply. Body bytes
    // read along with the headers are kept in rest.
    while ((end = text.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(connection, text))
            return false;
    }
    CannedRequest request;
    std::string head = text.substr(0, end);
    std::string rest = text.substr(end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t space = requestLine.find(' ');
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from 4.
    size_t space2 = requestLine.find(' ', space + 1);
    request.method = requestLine.substr(0, space);
    request.target = requestLine.substr(space + 1, space2 - space - 1);
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        request.headers.push_back(
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start));
    }
    size_t length = strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    // A client may hold its body back until this interim reply, so it must go out before the loop
    // below waits.
    if (strcasecmp(request.header("Expect").c_str(), "100-continue") == 0 && rest.size() < length)
        sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    while (rest.size() < length) {
        if (!readMore(connection, rest))
            break;
    }
    request.body = rest.substr(0, length);
    std::string answer;
    {
        // One lock covers both steps, keeping requests and replies in the same order; sending
        // happens outside it, so a slow client does not block queue() or requests().
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
        if (!replies_.empty()) {
            answer = replies_.front();
            replies_.erase(replies_.begin());
        }
    }
    if (answer.empty())
        answer = reply(500, "no canned reply left\n", "text/plain");
    sendAll(connection, answer);
    return true;
}
