/*
 * Runs a real albumd process for tests: it prepares a scratch directory, starts the server on it
 * and talks to it over HTTPS. Setup makes a throwaway CA, a server certificate, the accounts and
 * an admin secret once; a start then spawns the binary and learns its ports from the first line it
 * prints. A stop ends the process and clears those ports, while the directory and secret stay, so
 * a later start serves the same data. Login and fault injection are plain HTTP requests to the
 * running server, so they need a successful start first.
 */
#include "tests/support/albumd_server.h"

#include "tests/support/httpclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// Runs a program (looked up on PATH) with `input` on its standard input and its output
// discarded; returns its exit status, or -1 when it could not run.
int runTool(const std::vector<std::string> &argv, const std::string &input)
{
    // Close-on-exec keeps the child from inheriting the write end of its own standard input; with
    // a copy of it open, the tool would never see end of file. The dup2 action below clears the
    // flag on descriptor 0 only.
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end gone, a write to a tool that has already exited fails with EPIPE
    // instead of filling a pipe nobody reads.
    close(in[0]);
    if (rc != 0) {
        close(in[1]);
        return -1;
    }
    if (!input.empty()) {
        // A tool that ends without reading would raise SIGPIPE in the test: hold it back here
        // and drop it again; the tool's exit status tells what went wrong.
        sigset_t pipeSignal, old;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        // While blocked, the signal raised by a failed write stays pending. The zero timeout takes
        // it off without waiting, so restoring the old mask does not deliver it.
        if (write(in[1], input.data(), input.size()) < 0 && errno == EPIPE) {
            timespec now {0, 0};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // This is the tool's end of input and must come before the wait: a tool that reads to the end
    // would otherwise never exit, and waitpid would never return.
    close(in[1]);
    int status = 0;
    // A signal handled in the test can interrupt the wait, so it is repeated until the child is
    // reaped. A tool killed by a signal has no exit status and counts as -1.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each digit takes the low four bits of one random number, so 32 digits carry 128 bits.
std::string randomSecret()
{
    std::random_device device;
    std::string out;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; i++)
        out.push_back(digits[device() & 15]);
    return out;
}

} // namespace

// A failed setup skips the start and leaves its reason in error_.
AlbumdServer::AlbumdServer(const AlbumdOptions &options)
{
    if (setUp(options))
        start();
}

AlbumdServer::~AlbumdServer()
{
    stop();
}

// Prepares what every later start() reuses. The order matters: signing needs the CA's key and
// certificate, the server's request and the extension file, so it runs last of the three openssl
// calls. The first failure sets error_ and returns false.
bool AlbumdServer::setUp(const AlbumdOptions &options)
{
    // Kept as members because start() builds the command line afresh on every restart.
    extraArgs_ = options.extraArgs;
    plainHttp_ = options.plainHttp;
    const std::string d = dir_.path();
    // Shared by the CA and the server key. "-nodes" leaves the keys unencrypted, so neither
    // openssl nor the server has to ask for a passphrase.
    const std::vector<std::string> ec
        = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"openssl", "req", "-x509"};
    ca.insert(ca.end(), ec.begin(), ec.end());
    ca.insert(ca.end(),
        {"-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj",
            "/CN=Korvanest Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
            "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> csr = {"openssl", "req", "-new"};
    csr.insert(csr.end(), ec.begin(), ec.end());
    csr.insert(csr.end(),
        {"-keyout", d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
    dir_.write("server.ext",
        "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    std::vector<std::string> sign = {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA",
        d + "/ca.pem", "-CAkey", d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem",
        "-days", "2", "-extfile", d + "/server.ext"};
    if (runTool(ca, "") != 0 || runTool(csr, "") != 0 || runTool(sign, "") != 0) {
        error_ = "openssl could not make the test certificates";
        return false;
    }
    for (const auto &account : options.accounts) {
        // The password goes through standard input, so it does not show up in the process list as
        // an argument would.
        if (runTool({KORVANEST_ALBUMD_PATH, "--add-account", d + "/accounts", account.first},
                account.second + "\n")
            != 0) {
            error_ = "albumd --add-account failed for " + account.first;
            return false;
        }
    }
    // The server reads the secret from the file, while the copy in secret_ goes into the
    // X-Albumd-Admin header; both must stay the same across restarts.
    secret_ = randomSecret();
    std::string secretFile = dir_.write("admin-secret", secret_ + "\n");
    chmod(secretFile.c_str(), 0600);
    fs::create_directories(dataDir());
    return true;
}

// Spawns the server and returns true only once it has reported its ports, so httpsBase() is usable
// straight afterwards. On failure error_ says why and no child is left running.
bool AlbumdServer::start(int httpsPort, int httpPort)
{
    const std::string d = dir_.path();
    std::vector<std::string> argv = {KORVANEST_ALBUMD_PATH, "--data", dataDir(), "--https-port",
        std::to_string(httpsPort), "--cert", d + "/server.pem", "--key", d + "/server.key",
        "--accounts", d + "/accounts", "--admin-secret-file", d + "/admin-secret"};
    if (plainHttp_)
        argv.insert(argv.end(), {"--http-port", std::to_string(httpPort)});
    argv.insert(argv.end(), extraArgs_.begin(), extraArgs_.end());
    // These pointers refer to the strings inside argv, so argv must not change from here until the
    // spawn.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Only standard output is captured; standard error is inherited, so the server's messages
    // there appear with the test's own.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child must hold the only write end: if it dies early, read() then returns 0 at once
    // instead of the loop waiting out the deadline.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        error_ = "cannot start " + std::string(KORVANEST_ALBUMD_PATH);
        return false;
    }
    pid_ = pid;

    // The first line names the ports; a sanitizer build may take a while to get there.
    std::string line;
    // One deadline covers the whole line. Each poll gets only the time left, so output arriving in
    // small pieces cannot stretch the wait beyond 30 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p {out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // sscanf returns how many ports it filled in: "albumd https=40001 http=40002" gives 2, "albumd
    // https=40001" gives 1. The count must match the mode exactly, so an HTTP port reported
    // without plainHttp_ is refused too.
    int found = sscanf(line.c_str(), "albumd https=%d http=%d", &httpsPort_, &httpPort_);
    if (found != (plainHttp_ ? 2 : 1)) {
        error_ = "albumd did not report its ports: " + line;
        // Reaps the child and resets pid_ and any port already parsed.
        stop();
        return false;
    }
    return true;
}

// Asks the server to end, waits for it and returns the time taken in milliseconds. Without a
// running process it returns 0, so the destructor may call it after an explicit stop. An unclean
// end is recorded as a test failure, not returned.
long AlbumdServer::stop()
{
    if (pid_ <= 0)
        return 0;
    auto begin = std::chrono::steady_clock::now();
    kill(pid_, SIGTERM);
    int status = 0;
    bool stopped = false;
    // 1000 polls with 10 ms between them make up the 10 seconds named in the failure message.
    for (int i = 0; i < 1000 && !stopped; i++) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        stopped = done == pid_ || (done < 0 && errno != EINTR);
        if (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!stopped) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait may block; it also keeps the child from staying a
        // zombie.
        waitpid(pid_, &status, 0);
        ADD_FAILURE() << "albumd did not stop within 10 s of SIGTERM";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A sanitizer report inside albumd (a leak, a race, undefined behaviour) ends it with a
        // status of its own: that is a failure of the test that ran it.
        ADD_FAILURE() << "albumd ended with "
                      << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)));
    }
    pid_ = -1;
    httpsPort_ = httpPort_ = 0;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin)
                                 .count());
}

// Setup is not repeated, so certificates, accounts, secret and stored data carry over. Ask for the
// base URLs again afterwards, since the ports are read anew.
void AlbumdServer::restart()
{
    stop();
    start();
}

void AlbumdServer::restartOnSamePorts()
{
    // Copied first because stop() sets both members to 0.
    int httpsPort = httpsPort_, httpPort = httpPort_;
    stop();
    start(httpsPort, httpPort);
}

std::string AlbumdServer::httpsBase() const
{
    return "https://127.0.0.1:" + std::to_string(httpsPort_);
}

std::string AlbumdServer::httpBase() const
{
    return "http://127.0.0.1:" + std::to_string(httpPort_);
}

std::string AlbumdServer::caFile() const
{
    return dir_.file("ca.pem");
}

std::string AlbumdServer::dataDir() const
{
    return dir_.file("data");
}

// Returns the token for feedHeaders(), or an empty string when the login is refused or the reply
// holds no "Auth=".
std::string AlbumdServer::login(const std::string &user, const std::string &password) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = httpsBase() + "/accounts/ClientLogin";
    request.caFile = caFile();
    request.formFields = {{"Email", user}, {"Passwd", password}, {"accountType", "GOOGLE"},
        {"source", "korvanest-tests"}, {"service", "lh2"}};
    HttpReply reply = httpRequest(request);
    size_t at = reply.body.find("Auth=");
    if (reply.status != 200 || at == std::string::npos)
        return std::string();
    // Skips the five characters of "Auth=" and cuts at the line end: "Auth=abc\nX=1" gives "abc".
    // Without a newline, find() returns npos and the rest of the body is the token.
    std::string token = reply.body.substr(at + 5);
    return token.substr(0, token.find('\n'));
}

std::vector<std::string> AlbumdServer::feedHeaders(const std::string &token)
{
    return {"Authorization: GoogleLogin auth=" + token, "GData-Version: 2"};
}

// Looks for the album under every user, because the caller gives only its id. The paths are
// sorted, as directory order is unspecified and tests need a stable result.
std::vector<std::string> albumdStoredPhotoFiles(
    const std::string &dataDir, const std::string &albumId)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &user : fs::directory_iterator(dataDir + "/users", ec)) {
        fs::path photos = user.path() / "albums" / albumId / "photos";
        // With the error code, opening a missing directory gives an empty range instead of
        // throwing, so users without this album are passed over.
        for (const auto &file : fs::directory_iterator(photos, ec)) {
            std::string name = file.path().filename().string();
            if (name.rfind(".tmp-", 0) == 0 || file.path().extension() == ".meta")
                continue;
            files.push_back(file.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> AlbumdServer::storedPhotoFiles(const std::string &albumId) const
{
    return albumdStoredPhotoFiles(dataDir(), albumId);
}

// Posts one fault description with the admin secret; true means the server answered 200.
bool AlbumdServer::addFault(const std::string &form)
{
    HttpReply reply = httpPost(httpsBase() + "/admin/faults", form,
        {"X-Albumd-Admin: " + secret_, "Content-Type: application/x-www-form-urlencoded"},
        caFile());
    return reply.status == 200;
}

namespace {

// Path prefixes are sent as they are; escape what a form value cannot carry.
std::string formValue(const std::string &s)
{
    std::string out;
    // Room for the percent sign, two hex digits and the terminating zero. The loop takes bytes as
    // unsigned char, so 0xC3 becomes "%C3" and does not sign-extend into a longer number.
    char hex[4];
    for (unsigned char c : s) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Builds the fields shared by all fault kinds: "delay", "/a b" and 2 give
// "kind=delay&prefix=/a%20b&count=2". Callers append their own field, such as "&ms=500", which
// needs no escaping as it is a number.
std::string faultForm(const char *kind, const std::string &prefix, int count)
{
    return std::string("kind=") + kind + "&prefix=" + formValue(prefix)
        + "&count=" + std::to_string(count);
}

} // namespace

bool AlbumdServer::delayNext(const std::string &pathPrefix, int ms, int count)
{
    return addFault(faultForm("delay", pathPrefix, count) + "&ms=" + std::to_string(ms));
}

bool AlbumdServer::failNext(const std::string &pathPrefix, int status, int count)
{
    return addFault(faultForm("status", pathPrefix, count) + "&status=" + std::to_string(status));
}

bool AlbumdServer::cutNext(const std::string &pathPrefix, int count)
{
    return addFault(faultForm("cut", pathPrefix, count));
}

bool AlbumdServer::malformNext(const std::string &pathPrefix, int count)
{
    return addFault(faultForm("malformed", pathPrefix, count));
}

bool AlbumdServer::stallNext(const std::string &pathPrefix, int ms, int count)
{
    return addFault(faultForm("stall", pathPrefix, count) + "&ms=" + std::to_string(ms));
}

// Sends an empty form, since the path alone carries the request; the secret is needed here as in
// addFault().
bool AlbumdServer::clearFaults()
{
    HttpReply reply = httpPost(httpsBase() + "/admin/faults/clear", "",
        {"X-Albumd-Admin: " + secret_, "Content-Type: application/x-www-form-urlencoded"},
        caFile());
    return reply.status == 200;
}
