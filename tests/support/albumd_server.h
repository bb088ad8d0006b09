// AlbumdServer: starts the local web-album service albumd for one test and stops it again.
//
// What it sets up, in a folder of its own that goes away with it:
//   - a test CA and a server certificate for 127.0.0.1 and localhost signed by it, made with the
//     openssl command (caFile() is the CA's PEM, to give the client as its CA bundle);
//   - the accounts file, one account per AlbumdOptions::accounts pair, written through
//     "albumd --add-account" (only salted hashes are stored);
//   - the data folder (dataDir()), which outlives restart();
//   - the secret of albumd's admin endpoint, through which the fault methods below work.
// albumd is started with its HTTPS port 0, and its plain HTTP port 0 unless
// AlbumdOptions::plainHttp is off; it listens on 127.0.0.1 only, and the ports it picked are
// read from the first line of its output. The destructor stops it (SIGTERM, then waits).
//
// The service, as a client sees it (shaped after the recorded replies of the real one):
//   POST httpsBase()/accounts/ClientLogin   Email, Passwd, accountType, source, service as
//        multipart/form-data or urlencoded; 200 "SID=..\nLSID=..\nAuth=TOKEN\n" or 403
//        "Error=BadAuthentication\n". HTTPS only: over plain HTTP it answers 403 "HTTPS is
//        required\n". The token works only when service was "lh2".
//   Every other request needs "Authorization: GoogleLogin auth=TOKEN" (401 without it or with an
//   unknown token) and "GData-Version: 2" (400 without), and is served on both ports (HTTPS only
//   when plainHttp is off):
//   GET  /data/feed/api/user/default?kind=album        album feed, albums in creation order
//   POST /data/feed/api/user/default                   create (application/atom+xml entry with
//        the album kind category and a title; gphoto:access private when missing): 201 entry
//   GET  the album's self link                         the entry, with gd:etag
//   PUT  the album's edit link                         title, summary, gphoto:access of the entry
//        sent; If-Match "*" or the current tag (or, without If-Match, the entry's gd:etag):
//        200 with a new tag; a stale tag 412 "Mismatch: etags = [..], version = [..]"; neither
//        403
//   POST /data/feed/api/user/default/albumid/ID        multipart/related: an Atom entry part
//        (title = file name, photo kind category) and a JPEG, PNG or GIF part whose content type
//        matches it; 201 photo entry; 403 "Photo limit reached." once the album is full
//   GET  /data/feed/api/user/default/albumid/ID        photo feed: title, gphoto:size/width/
//        height/timestamp, exif:tags/exif:time (DateTimeOriginal in ms since 1970, as UTC)
//   The links in replies point back at the port and host name the request used. Unknown paths
//   and ids give 404, bodies over 1 MiB (64 MiB for uploads) 413, malformed XML or multipart 400.
//
// Safe to use from one thread at a time.
#pragma once

#include "tests/support/tempdir.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Host paths of the pictures albumd keeps under its data folder for an album, in upload order,
// exactly as received (temporary and record files left out).
std::vector<std::string> albumdStoredPhotoFiles(
    const std::string &dataDir, const std::string &albumId);

struct AlbumdOptions {
    // user name and password of each account
    std::vector<std::pair<std::string, std::string>> accounts = {{"user@example.com", "secret"}};
    // further switches for albumd, e.g. { "--photo-limit", "3" }
    std::vector<std::string> extraArgs;
    // albumd serves plain HTTP only when asked to; most tests talk to it that way.
    bool plainHttp = true;
};

class AlbumdServer {
public:
    explicit AlbumdServer(const AlbumdOptions &options = {});
    ~AlbumdServer();
    AlbumdServer(const AlbumdServer &) = delete;
    AlbumdServer &operator=(const AlbumdServer &) = delete;

    // Stops albumd (SIGTERM), waits up to 10 s for it to end (a test failure when it does not,
    // or when it ends with a failure of its own) and returns how long that took, in ms.
    long stop();

    // True while albumd runs and its ports are known. When false, error() says why.
    bool ok() const { return pid_ > 0; }
    const std::string &error() const { return error_; }
    int httpsPort() const { return httpsPort_; }
    int httpPort() const { return httpPort_; } // 0 without plain HTTP
    std::string httpsBase() const;             // "https://127.0.0.1:P"
    std::string httpBase() const;              // "http://127.0.0.1:P"
    std::string caFile() const;                // PEM of the test CA
    std::string dataDir() const;
    // Stops albumd and starts it again on the same data, certificate and accounts, on new ports.
    // Log-in tokens do not survive it.
    void restart();
    // As restart, on the ports it had, so that the links and endpoints a client holds still
    // reach it: as if the service had crashed and come back. ok() tells whether it did.
    void restartOnSamePorts();

    // Logs in over HTTPS and returns the Auth token, or empty when refused.
    std::string login(
        const std::string &user = "user@example.com", const std::string &password = "secret") const;
    // The header lines a feed request needs: Authorization with the token, GData-Version 2.
    static std::vector<std::string> feedHeaders(const std::string &token);
    // Host paths of the pictures stored in an album, in upload order, exactly as received.
    std::vector<std::string> storedPhotoFiles(const std::string &albumId) const;

    // Faults, each for the next `count` requests whose path starts with `pathPrefix` (for
    // example "/data/feed/api/user/default/albumid/" for uploads and photo feeds). They are
    // taken in the order added; each request suffers at most one. True when albumd took it.
    // Waits `ms` before handling the request.
    bool delayNext(const std::string &pathPrefix, int ms, int count = 1);
    // Answers `status` (400..599) without handling the request.
    bool failNext(const std::string &pathPrefix, int status, int count = 1);
    // Drops the connection halfway through the request body (nothing is stored) or, for a
    // request without a body, halfway through the reply body.
    bool cutNext(const std::string &pathPrefix, int count = 1);
    // Handles the request but sends only the first half of the reply body: malformed XML, with
    // the normal status and a Content-Length that fits, so the transfer itself succeeds.
    bool malformNext(const std::string &pathPrefix, int count = 1);
    // Pauses `ms` halfway through the request body (an upload that stalls), or the reply body.
    bool stallNext(const std::string &pathPrefix, int ms, int count = 1);
    // Removes every fault not yet used.
    bool clearFaults();

private:
    bool setUp(const AlbumdOptions &options);
    bool start(int httpsPort = 0, int httpPort = 0);
    bool addFault(const std::string &form);

    TempDir dir_;
    std::vector<std::string> extraArgs_;
    bool plainHttp_ = true;
    std::string error_;
    pid_t pid_ = -1;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    std::string secret_;
};
