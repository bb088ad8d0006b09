// Connections of albumd's two servers, served by a loop of our own instead of cpp-httplib's: one
// stream per connection, so that pipelined requests keep their bytes; a bound on the time a whole
// request head and body may take, not only on each read; and reads that end at once when the
// service stops. Internal to albumd_core.
#pragma once

#include <httplib.h>

#include <cstddef>

namespace albumd {

struct ConnectionLimits {
    int handshakeMs = 10000; // the TLS handshake
    int headMs = 10000;      // from a request's first byte to the end of its headers
    int requestMs = 120000;  // from a request's first byte to the end of its body
    int idleMs = 5000;       // waiting for the next request on a kept-alive connection
    int writeMs = 5000;      // each wait for room to send
    int stopFd = -1;         // becomes readable when the service stops
    size_t workers = 0;      // threads per server; 0: cpp-httplib's default
};

// The head of the request in hand has been read: from now on only the bound of the whole
// request applies to it. Called by the request's handlers, on the thread that serves it.
void requestHeadRead();

// A plain HTTP server whose connections the loop serves.
class PlainServer : public httplib::Server {
public:
    explicit PlainServer(const ConnectionLimits &limits);

private:
    bool process_and_close_socket(socket_t sock) override;
    const ConnectionLimits &limits_;
};

// An HTTPS server (certificate and key as httplib::SSLServer takes them) whose handshakes and
// connections the loop serves.
class TlsServer : public httplib::SSLServer {
public:
    TlsServer(const char *certFile, const char *keyFile, const ConnectionLimits &limits);

private:
    bool process_and_close_socket(socket_t sock) override;
    const ConnectionLimits &limits_;
};

} // namespace albumd
