// CannedServer: a tiny plain-HTTP server on 127.0.0.1 for client tests that must see the exact
// request bytes (header order, bodies) or need a reply albumd never gives. It answers each
// request with the next queued reply, as given, then closes the connection; without one left it
// answers 500. An "Expect: 100-continue" request gets its interim reply first. Requests are
// served one at a time on a thread of the server's own; the accessors may be called from any
// thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CannedRequest {
    std::string method;
    std::string target;               // as on the request line: "/path?query"
    std::vector<std::string> headers; // the header lines in the order sent, without CR LF
    std::string body;
    // The value of the first header `name` (without case), or empty.
    std::string header(const std::string &name) const;
};

class CannedServer {
public:
    CannedServer();
    ~CannedServer();
    CannedServer(const CannedServer &) = delete;
    CannedServer &operator=(const CannedServer &) = delete;

    bool ok() const { return port_ > 0; }
    std::string base() const; // "http://127.0.0.1:P"

    // Queues a whole reply (status line, headers, blank line, body) for the next request.
    void queue(const std::string &rawReply);
    // A reply with the status, a Content-Type and Content-Length, and body.
    static std::string reply(int status, const std::string &body,
        const std::string &contentType = "application/atom+xml; charset=UTF-8");

    // The requests received so far, in order.
    std::vector<CannedRequest> requests() const;

private:
    void serve();
    bool handle(int connection);

    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> replies_;
    std::vector<CannedRequest> requests_;
};
