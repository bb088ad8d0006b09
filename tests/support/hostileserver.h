// HostileServer: a plain TCP server on 127.0.0.1 that misbehaves on purpose, for tests of how
// the client bears a peer that stalls or floods it.
//   Silent: takes every connection and reads all it is sent, and never answers: a request over
//           HTTP waits for a reply that never comes; over HTTPS its handshake never finishes.
//   Flood:  reads each request (head and Content-Length body), answers it with the given head
//           and then `bodyBytes` bytes of 'x' (endlessly when bodyBytes is negative, until the
//           client goes), and closes the connection.
// Connections are served on a thread of the server's own; the accessors may be called from any
// thread.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class HostileServer {
public:
    enum class Mode { Silent, Flood };

    explicit HostileServer(Mode mode, std::string head = std::string(), long long bodyBytes = 0);
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    bool ok() const { return port_ > 0; }
    std::string base(const std::string &scheme = "http") const; // "scheme://127.0.0.1:P"
    int connections() const { return connections_; }            // taken so far
    // Closes every connection and stops serving, so that a client still waiting gets an error.
    void stop();

private:
    void serve();
    void flood(int connection);

    Mode mode_;
    std::string head_;
    long long bodyBytes_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<int> connections_ {0};
    std::thread thread_;
};
