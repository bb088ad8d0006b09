// One user's session with the real program: a home folder of its own, the local album service
// set up by the run command's own code (scripts/localservice.sh), and the `korvanest` program
// started by the run command's starter (scripts/start.sh) on a given X display.
//
// What the program did is read back only from outside it: albumd's feeds over HTTPS, the files
// albumd stored, and the files the program keeps in its configuration folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// ---- What albumd holds -------------------------------------------------------------------------

struct ServiceAlbum {
    std::string id, title, summary, access;
};

struct ServicePhoto {
    std::string id, title;
    long width = 0, height = 0, size = 0;
    std::string exifTime; // exif:time as sent (ms since 1970), empty without one
};

// The local album service as one account sees it.
class AlbumService {
public:
    std::string base;   // "https://127.0.0.1:PORT"
    std::string caFile; // the authority the run command made
    std::string user, password;
    std::string dataDir;     // albumd's --data folder
    std::string adminSecret; // empty when albumd was started without its admin endpoint

    // Logs in again for every call (a restart of albumd forgets the tokens).
    std::string token() const;
    // The account's albums in creation order; empty on any failure (ok() says which).
    std::vector<ServiceAlbum> albums(bool *ok = nullptr) const;
    std::vector<ServicePhoto> photos(const std::string &albumId, bool *ok = nullptr) const;
    // Paths of the pictures albumd stored for the album, in upload order (by file name).
    std::vector<std::string> storedFiles(const std::string &albumId) const;
    // Files albumd left half-written (temporary uploads) anywhere under its data.
    std::vector<std::string> leftovers() const;

    // albumd's fault injection (admin endpoint); each for the next `count` requests whose path
    // starts with prefix. True when albumd took it.
    bool failNext(const std::string &prefix, int status, int count = 1) const;
    bool cutNext(const std::string &prefix, int count = 1) const;
    bool stallNext(const std::string &prefix, int ms, int count = 1) const;
    bool delayNext(const std::string &prefix, int ms, int count = 1) const;
    bool clearFaults() const;

private:
    bool addFault(const std::string &form) const;
};

// The prefix of every upload and photo feed request.
extern const char *const kAlbumPaths;

// ---- A home folder ----------------------------------------------------------------------------

// A user's home with its XDG folders, kept across several runs of the program in one test.
class UserHome {
public:
    UserHome();
    ~UserHome();
    UserHome(const UserHome &) = delete;
    UserHome &operator=(const UserHome &) = delete;
    const std::string &path() const { return path_; }
    std::string configDir() const;       // $XDG_CONFIG_HOME/korvanest
    std::string settingsFile() const;    // the program's MUI settings under ENVARC:
    std::string localServiceDir() const; // $XDG_DATA_HOME/korvanest/albumd
    // The environment a program started in this home gets (HOME, XDG_*, PATH, ...).
    std::map<std::string, std::string> environment() const;

private:
    std::string path_;
};

// ---- albumd, as the run command sets it up ------------------------------------------------

// albumd on 127.0.0.1 with the authority, certificate and account that localservice_prepare
// made in the home's local-service folder, and an admin secret of the test's own for faults.
// Stopped when this goes.
class LocalAlbumd {
public:
    explicit LocalAlbumd(const UserHome &home, std::vector<std::string> extraArgs = {});
    ~LocalAlbumd();
    LocalAlbumd(const LocalAlbumd &) = delete;
    LocalAlbumd &operator=(const LocalAlbumd &) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string &error() const { return error_; }
    const AlbumService &service() const { return service_; }
    int port() const { return port_; }
    // Ends albumd with the signal (SIGKILL: as if it crashed) and waits for it.
    void kill(int signal);
    // Starts it again on the same port and data; false when it did not come up.
    bool start();

private:
    std::string dir_;
    std::vector<std::string> extraArgs_;
    std::string error_;
    AlbumService service_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// ---- The program ------------------------------------------------------------------------------

// `korvanest` started through scripts/start.sh in a home. With a service given, the endpoints
// name it (KORVANEST_LOGIN_URL / KORVANEST_FEED_URL / KORVANEST_CA_FILE) and start.sh runs the
// program directly; without one, start.sh starts the local album service itself and prints the
// account, as for a newcomer.
class ProgramRun {
public:
    ProgramRun(const UserHome &home, const std::string &display, const AlbumService *service,
        const std::vector<std::string> &args = {},
        const std::map<std::string, std::string> &extraEnv = {});
    ~ProgramRun(); // ends what is still running (SIGTERM, then SIGKILL)
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    bool started() const { return pid_ > 0; }
    // Waits up to timeoutMs for the program (and start.sh) to end; its exit status, or -1 when
    // it did not end in time, -2 when it ended through a signal.
    int wait(int timeoutMs);
    bool running();
    // What start.sh and the program printed so far.
    std::string output() const;
    // The service start.sh started and printed (run-script mode), once it has printed it;
    // waits up to timeoutMs.
    bool printedService(AlbumService *out, int timeoutMs);
    // The pid of the korvanest process itself (start.sh's child or start.sh turned into it);
    // 0 when it is not (yet) running.
    pid_t programPid();
    // Resident memory of the program now and its peak so far, in kB; 0 when not running.
    long residentKb();
    long peakKb();
    // Every thread's stack of the running program (gdb), for the message of a test that found
    // it hanging; empty when gdb is missing.
    std::string stacks();
    // Sends a signal to the program itself.
    void signalProgram(int signal);

private:
    std::string log_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// ---- Files the program keeps --------------------------------------------------------------------

// The items and window boxes of a MUI settings file as written by the program ("KVMU"
// layout); ok is false for a missing or damaged file.
struct SettingsFile {
    bool ok = false;
    std::map<uint32_t, std::string> items;      // id -> data
    std::map<uint32_t, std::vector<int>> boxes; // window id -> left, top, width, height
    std::string raw;
    static SettingsFile read(const std::string &path);
    // The data of an item laid out as size word, text and NUL: the text; empty when absent.
    std::string text(uint32_t id) const;
};

// Where the build and the sources are.
std::string sourceDir();
std::string buildDir();
std::string programPath();
std::string albumdPath();
std::string shotPath(const std::string &name); // PNG path in the build folder
