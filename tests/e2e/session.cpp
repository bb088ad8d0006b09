/*
 * Runs the program under test and a local albumd as child processes, each with files in a
 * throwaway home folder, and lets tests look at both from outside. A UserHome comes first and must
 * outlive what runs in it: LocalAlbumd prepares its service folder there, and ProgramRun takes its
 * environment and log path from it. LocalAlbumd yields an AlbumService, whose address and
 * certificate are passed to the program and whose methods query the server over HTTPS or inject
 * faults. Processes go through spawn and waitFor, so exit codes and timeouts mean the same
 * throughout.
 */
#include "tests/e2e/session.h"

#include "tests/albumd/xmltree.h"
#include "tests/e2e/xdisplay.h"
#include "tests/support/albumd_server.h"
#include "tests/support/httpclient.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

const char *const kAlbumPaths = "/data/feed/api/user/default/albumid/";

std::string sourceDir()
{
    return KORVANEST_SOURCE_DIR;
}

std::string buildDir()
{
    return KORVANEST_BUILD_DIR;
}

std::string programPath()
{
    return KORVANEST_PROGRAM_PATH;
}

std::string albumdPath()
{
    return KORVANEST_ALBUMD_PATH;
}

std::string shotPath(const std::string &name)
{
    std::string dir = std::string(KORVANEST_SHOT_DIR);
    fs::create_directories(dir);
    return dir + "/" + name + ".png";
}

namespace {

// Each digit uses four random bits, so 32 digits carry 128 bits.
std::string randomHex(int digits)
{
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; i++)
        out.push_back(hex[device() & 15]);
    return out;
}

std::string firstLine(const std::string &path)
{
    std::string text = readHostFile(path);
    return text.substr(0, text.find('\n'));
}

// Starts argv with the environment, standard input from /dev/null, standard output and error
// into the file at log (appended) or the pipe end out. The child leads a process group of its
// own, so that it and what it starts can be ended together.
pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
    const std::string &log, int out = -1)
{
    // envp points into these strings, so they have to stay alive until execvpe has replaced the
    // process.
    std::vector<std::string> envText;
    for (const auto &kv : env)
        envText.push_back(kv.first + "=" + kv.second);
    pid_t pid = fork();
    // The parent leaves here, also with -1 when fork failed; endGroup and LocalAlbumd::kill take
    // such a pid as nothing to end.
    if (pid != 0)
        return pid;
    // The new group's number equals the child's pid, which is what lets endGroup address the whole
    // group as -pid.
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    int to = out >= 0 ? out : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // dup2 clears close-on-exec on the copy, so descriptor 1 survives the exec even though the
    // pipe was opened with O_CLOEXEC.
    dup2(to, 1);
    dup2(out >= 0 ? open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600) : to, 2);
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : envText)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // execvpe looks argv[0] up in the PATH of the calling process, not in the one passed in envp.
    execvpe(args[0], args.data(), envp.data());
    // Reached only when the exec failed; 127 is the shell's code for a command not found. _exit
    // keeps the child from running the test program's exit handlers.
    _exit(127);
}

// Returns the exit code, -2 when a signal ended the process or it can't be waited for, and -1 when
// time ran out. *ended is set in the first two cases and left alone on a timeout. Success also
// reaps the child, so the same pid must not be waited for again.
int waitFor(pid_t pid, int timeoutMs, bool *ended)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            *ended = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        if (done < 0 && errno != EINTR) {
            *ended = true;
            return -2;
        }
        // A timeout of 0 still asks at least once, which is what makes it usable as a "still
        // running?" test.
        if (nowMs() > deadline)
            return -1;
        pauseMs(20);
    }
}

// Asks the group to end and forces it after five seconds. Once the leader has been reaped nothing
// is sent, because the system may have given its number to another process.
void endGroup(pid_t pid, bool *ended)
{
    if (pid <= 0 || *ended)
        return;
    ::kill(-pid, SIGTERM);
    if (waitFor(pid, 5000, ended) == -1) {
        ::kill(-pid, SIGKILL);
        waitFor(pid, 5000, ended);
    }
}

// Percent-encodes a value for a form body, so that "a b&c" travels as "a%20b%26c" and can't start
// a new field. The loop variable is unsigned because isalnum must not get a negative value, and
// because bytes above 127 then print as two digits.
std::string formValue(const std::string &s)
{
    std::string out;
    char hex[4];
    for (unsigned char c : s) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            out.push_back((char)c);
        } else {
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Reads one number from /proc: "VmRSS:     1234 kB" gives 1234, since atol skips the blanks and
// stops at the unit. The colon must follow the name directly, so a longer name with the same start
// doesn't match. Returns 0 when there is no such process or field.
long procStatusKb(pid_t pid, const char *field)
{
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return atol(line.c_str() + n + 1);
    return 0;
}

} // namespace

// ---- AlbumService ------------------------------------------------------------------------------

std::string AlbumService::token() const
{
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/accounts/ClientLogin";
    request.caFile = caFile;
    request.formFields = {{"Email", user}, {"Passwd", password}, {"accountType", "GOOGLE"},
        {"source", "korvanest-e2e"}, {"service", "lh2"}};
    HttpReply reply = httpRequest(request);
    // The token runs from behind "Auth=" (5 characters) to the end of its line. An empty result
    // stands for a failed login, and getFeed tests for that.
    size_t at = reply.body.find("Auth=");
    if (reply.status != 200 || at == std::string::npos)
        return std::string();
    std::string t = reply.body.substr(at + 5);
    return t.substr(0, t.find('\n'));
}

namespace {

// Logs in anew for each feed, so a call costs two requests, and a fault set on the login address
// makes it return null as well.
std::unique_ptr<XmlNode> getFeed(const AlbumService &s, const std::string &path)
{
    std::string token = s.token();
    if (token.empty())
        return nullptr;
    HttpReply reply = httpGet(
        s.base + path, {"Authorization: GoogleLogin auth=" + token, "GData-Version: 2"}, s.caFile);
    if (reply.status != 200)
        return nullptr;
    return parseXml(reply.body);
}

} // namespace

// An empty list can mean no albums or a failed request; only *ok tells them apart. Callers that
// don't care may pass null.
std::vector<ServiceAlbum> AlbumService::albums(bool *ok) const
{
    std::vector<ServiceAlbum> out;
    auto feed = getFeed(*this, "/data/feed/api/user/default?kind=album");
    if (ok)
        *ok = feed != nullptr;
    if (!feed)
        return out;
    for (const XmlNode *entry : feed->all("entry")) {
        ServiceAlbum album;
        album.id = entry->childText("gphoto:id");
        album.title = entry->childText("title");
        album.summary = entry->childText("summary");
        album.access = entry->childText("gphoto:access");
        out.push_back(album);
    }
    return out;
}

std::vector<ServicePhoto> AlbumService::photos(const std::string &albumId, bool *ok) const
{
    std::vector<ServicePhoto> out;
    auto feed = getFeed(*this, kAlbumPaths + albumId);
    if (ok)
        *ok = feed != nullptr;
    if (!feed)
        return out;
    for (const XmlNode *entry : feed->all("entry")) {
        ServicePhoto photo;
        photo.id = entry->childText("gphoto:id");
        photo.title = entry->childText("title");
        // atol turns text that is no number into 0 instead of failing.
        photo.width = atol(entry->childText("gphoto:width").c_str());
        photo.height = atol(entry->childText("gphoto:height").c_str());
        photo.size = atol(entry->childText("gphoto:size").c_str());
        if (const XmlNode *tags = entry->child("exif:tags"))
            photo.exifTime = tags->childText("exif:time");
        out.push_back(photo);
    }
    return out;
}

std::vector<std::string> AlbumService::storedFiles(const std::string &albumId) const
{
    return albumdStoredPhotoFiles(dataDir, albumId);
}

// Lists files and folders under the data folder with ".tmp" anywhere in their names. The
// error_code forms are used because the server may remove entries during the walk; an error ends
// the list early instead of throwing.
std::vector<std::string> AlbumService::leftovers() const
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dataDir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->path().filename().string().find(".tmp") != std::string::npos)
            out.push_back(it->path().string());
    }
    return out;
}

// Posts one fault description to the server's admin address. Without an admin secret it returns
// false and sends nothing, as for a service that printedService found, since that sets no secret.
bool AlbumService::addFault(const std::string &form) const
{
    if (adminSecret.empty())
        return false;
    HttpReply reply = httpPost(base + "/admin/faults", form,
        {"X-Albumd-Admin: " + adminSecret, "Content-Type: application/x-www-form-urlencoded"},
        caFile);
    return reply.status == 200;
}

// For example, prefix "/data/feed" with status 503 and count 2 sends
// "kind=status&prefix=/data/feed&count=2&status=503".
bool AlbumService::failNext(const std::string &prefix, int status, int count) const
{
    return addFault("kind=status&prefix=" + formValue(prefix) + "&count=" + std::to_string(count)
        + "&status=" + std::to_string(status));
}

bool AlbumService::cutNext(const std::string &prefix, int count) const
{
    return addFault("kind=cut&prefix=" + formValue(prefix) + "&count=" + std::to_string(count));
}

bool AlbumService::stallNext(const std::string &prefix, int ms, int count) const
{
    return addFault("kind=stall&prefix=" + formValue(prefix) + "&count=" + std::to_string(count)
        + "&ms=" + std::to_string(ms));
}

bool AlbumService::delayNext(const std::string &prefix, int ms, int count) const
{
    return addFault("kind=delay&prefix=" + formValue(prefix) + "&count=" + std::to_string(count)
        + "&ms=" + std::to_string(ms));
}

bool AlbumService::clearFaults() const
{
    if (adminSecret.empty())
        return false;
    HttpReply reply = httpPost(base + "/admin/faults/clear", "",
        {"X-Albumd-Admin: " + adminSecret, "Content-Type: application/x-www-form-urlencoded"},
        caFile);
    return reply.status == 200;
}

// ---- UserHome ----------------------------------------------------------------------------------

UserHome::UserHome()
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/korvanest-e2e-XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made ? made : "";
    for (const char *sub : {"/.config", "/.local/share", "/.cache", "/run", "/tmp"})
        fs::create_directories(path_ + sub);
    // The XDG rules want the runtime folder open to its owner alone, whatever the umask gave it.
    chmod((path_ + "/run").c_str(), 0700);
}

// Setting KORVANEST_E2E_KEEP to any value, even an empty one, keeps the folder and its logs for a
// look afterwards. The error_code form keeps the destructor from throwing.
UserHome::~UserHome()
{
    std::error_code ec;
    if (!path_.empty() && !getenv("KORVANEST_E2E_KEEP"))
        fs::remove_all(path_, ec);
}

std::string UserHome::configDir() const
{
    return path_ + "/.config/korvanest";
}

std::string UserHome::settingsFile() const
{
    return configDir() + "/MUI/KORVANEST.settings";
}

std::string UserHome::localServiceDir() const
{
    return path_ + "/.local/share/korvanest/albumd";
}

// Starts from an empty map, so the settings of whoever runs the tests don't leak in; only PATH and
// USER are taken over, with fallbacks. A variable the program needs from outside has to be added
// here or through ProgramRun's extraEnv.
std::map<std::string, std::string> UserHome::environment() const
{
    std::map<std::string, std::string> env;
    env["HOME"] = path_;
    env["XDG_CONFIG_HOME"] = path_ + "/.config";
    env["XDG_DATA_HOME"] = path_ + "/.local/share";
    env["XDG_CACHE_HOME"] = path_ + "/.cache";
    env["XDG_RUNTIME_DIR"] = path_ + "/run";
    // The program's T: is one folder per user under TMPDIR, and every photo it rewrites goes
    // through the same file there: a second program of the same user (the other tests) would
    // swap photos with this one.
    env["TMPDIR"] = path_ + "/tmp";
    const char *path = getenv("PATH");
    env["PATH"] = path ? path : "/usr/bin:/bin";
    env["LANG"] = "C.UTF-8";
    env["USER"] = getenv("USER") ? getenv("USER") : "tester";
    return env;
}

// ---- LocalAlbumd -------------------------------------------------------------------------------

LocalAlbumd::LocalAlbumd(const UserHome &home, std::vector<std::string> extraArgs)
    : dir_(home.localServiceDir())
    , extraArgs_(std::move(extraArgs))
{
    // The run command's own set-up: the authority, the certificate and the account.
    std::string script = sourceDir() + "/scripts/localservice.sh";
    std::map<std::string, std::string> env = home.environment();
    std::string log = home.path() + "/localservice-prepare.log";
    // bash -c takes the argument after the script text as $0, so "prepare" fills that place, and
    // the script, the service folder and the albumd path become $1 to $3.
    pid_t pid = spawn({"bash", "-c", ". \"$1\" && localservice_prepare \"$2\" \"$3\"", "prepare",
                          script, dir_, albumdPath()},
        env, log);
    bool ended = false;
    // Covers a failing script and a timeout alike; endGroup does something only after a timeout,
    // while ended is still false. The service isn't started then, and error_ holds the reason with
    // the log.
    if (waitFor(pid, 60000, &ended) != 0) {
        error_ = "localservice_prepare failed: " + readHostFile(log);
        endGroup(pid, &ended);
        return;
    }
    service_.caFile = dir_ + "/ca.pem";
    service_.dataDir = dir_ + "/data";
    service_.user = firstLine(dir_ + "/user");
    service_.password = firstLine(dir_ + "/password");
    // The secret file must be written before start(), which hands its path to albumd on the
    // command line.
    service_.adminSecret = randomHex(32);
    std::ofstream(dir_ + "/admin-secret") << service_.adminSecret << "\n";
    chmod((dir_ + "/admin-secret").c_str(), 0600);
    start();
}

LocalAlbumd::~LocalAlbumd()
{
    kill(SIGTERM);
}

// Starts albumd and waits up to 20 seconds for the line that names its port. Does nothing when it
// already runs, and can be called again after kill().
bool LocalAlbumd::start()
{
    if (pid_ > 0)
        return true;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    // port_ keeps the port of the last successful start, so after a kill() the service is asked
    // for at the same address and a program that is still running can reach it again.
    std::vector<std::string> argv = {albumdPath(), "--data", dir_ + "/data", "--https-port",
        std::to_string(port_), "--cert", dir_ + "/server.pem", "--key", dir_ + "/server.key",
        "--accounts", dir_ + "/accounts", "--admin-secret-file", dir_ + "/admin-secret"};
    argv.insert(argv.end(), extraArgs_.begin(), extraArgs_.end());
    pid_ = spawn(argv, {{"PATH", "/usr/bin:/bin"}}, dir_ + "/albumd-e2e.log", out[1]);
    // The parent must give up its copy of the write end: otherwise read() would never report the
    // end of the pipe when albumd dies early, and the loop would sit out the full 20 seconds.
    close(out[1]);
    std::string line;
    uint64_t deadline = nowMs() + 20000;
    // One read may bring only part of the line, so pieces are gathered until the newline. poll
    // wakes every 200 ms to look at the deadline again.
    while (line.find('\n') == std::string::npos && nowMs() < deadline) {
        pollfd p {out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, (size_t)n);
    }
    close(out[0]);
    int port = 0;
    // "albumd https=45123" yields port 45123. On anything else the process is killed, which also
    // resets pid_ so that start() can be tried again.
    if (sscanf(line.c_str(), "albumd https=%d", &port) != 1) {
        error_ = "albumd did not start: " + line + readHostFile(dir_ + "/albumd-e2e.log");
        kill(SIGKILL);
        return false;
    }
    port_ = port;
    service_.base = "https://127.0.0.1:" + std::to_string(port_);
    return true;
}

// Sends the signal to albumd itself, not to a group, and waits for the end; SIGKILL follows after
// ten seconds. So this can't be used for a signal that albumd is meant to survive. The leading ::
// is needed because the member hides the system call of the same name.
void LocalAlbumd::kill(int signal)
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    bool ended = false;
    if (waitFor(pid_, 10000, &ended) == -1) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, 5000, &ended);
    }
    pid_ = -1;
}

// ---- ProgramRun --------------------------------------------------------------------------------

ProgramRun::ProgramRun(const UserHome &home, const std::string &display,
    const AlbumService *service, const std::vector<std::string> &args,
    const std::map<std::string, std::string> &extraEnv)
{
    std::map<std::string, std::string> env = home.environment();
    env["DISPLAY"] = display;
    env["KORVANEST_DISPLAY"] = "sdl";
    if (service) {
        env["KORVANEST_LOGIN_URL"] = service->base;
        env["KORVANEST_FEED_URL"] = service->base;
        env["KORVANEST_CA_FILE"] = service->caFile;
    } else {
        env["KORVANEST_ALBUMD_PORT"] = "0";
    }
    // Applied last, so a test can override anything set above, including the service addresses.
    for (const auto &kv : extraEnv)
        env[kv.first] = kv.second;
    // spawn appends to its log, so runs that share a home need a file each, or output() would mix
    // them.
    static int runs = 0;
    log_ = home.path() + "/program-" + std::to_string(++runs) + ".log";
    std::vector<std::string> argv = {"bash", sourceDir() + "/scripts/start.sh", buildDir()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, env, log_);
}

// The whole group is ended because the program may be a child of the start script, and ending bash
// alone could leave it running.
ProgramRun::~ProgramRun()
{
    endGroup(pid_, &ended_);
}

// A child can be reaped only once, so the first result is kept and returned by later calls. -1
// means still running, and -2 that a signal ended it.
int ProgramRun::wait(int timeoutMs)
{
    if (ended_)
        return status_;
    int status = waitFor(pid_, timeoutMs, &ended_);
    if (ended_)
        status_ = status;
    return status;
}

bool ProgramRun::running()
{
    return wait(0) == -1;
}

std::string ProgramRun::output() const
{
    return readHostFile(log_);
}

// Reads the whole log afresh each round and starts with an empty service, so nothing from an
// earlier round is carried over. *out is written only when address, user, password and certificate
// path were all found. If the program ends, the wait stops at once instead of at the deadline.
bool ProgramRun::printedService(AlbumService *out, int timeoutMs)
{
    uint64_t deadline = nowMs() + (uint64_t)timeoutMs;
    for (;;) {
        std::istringstream text(output());
        std::string line;
        AlbumService s;
        while (std::getline(text, line)) {
            // Gives the word behind a label: blanks are skipped and the next blank ends it. With
            // nothing behind the label the result is empty, and the search goes on.
            auto after = [&](const char *label) {
                size_t at = line.find(label);
                if (at == std::string::npos)
                    return std::string();
                std::string v = line.substr(at + strlen(label));
                v.erase(0, v.find_first_not_of(' '));
                return v.substr(0, v.find(' '));
            };
            if (line.rfind("Local album service: ", 0) == 0)
                s.base = after("Local album service:");
            else if (line.find("user name:") != std::string::npos)
                s.user = after("user name:");
            else if (line.find("password:") != std::string::npos) {
                s.password = after("password:");
                size_t kept = line.find("(kept in ");
                if (kept != std::string::npos) {
                    // 9 is the length of "(kept in ". From "(kept in /h/albumd/password)" come the
                    // folder "/h/albumd" and the certificate "/h/albumd/ca.pem", the same layout
                    // LocalAlbumd uses.
                    std::string file = line.substr(kept + 9);
                    file = file.substr(0, file.find(')'));
                    std::string dir = file.substr(0, file.rfind('/'));
                    s.caFile = dir + "/ca.pem";
                    s.dataDir = dir + "/data";
                }
            }
        }
        if (!s.base.empty() && !s.user.empty() && !s.password.empty() && !s.caFile.empty()) {
            *out = s;
            return true;
        }
        if (nowMs() > deadline || !running())
            return false;
        pauseMs(50);
    }
}

// pid_ is the bash that was started: it has either become the program through exec or is its
// parent. So its own name is tried first, then its direct children; a grandchild would not be
// found. Returns 0 when there is none.
pid_t ProgramRun::programPid()
{
    if (pid_ <= 0 || ended_)
        return 0;
    auto comm = [](pid_t pid) {
        std::string c = readHostFile("/proc/" + std::to_string(pid) + "/comm");
        return c.substr(0, c.find('\n'));
    };
    if (comm(pid_) == "korvanest")
        return pid_;
    DIR *proc = opendir("/proc");
    pid_t found = 0;
    while (struct dirent *e = proc ? readdir(proc) : nullptr) {
        // Names in /proc that aren't numbers, such as "self", turn into 0 and are skipped.
        pid_t pid = (pid_t)atol(e->d_name);
        if (pid <= 0)
            continue;
        std::string stat = readHostFile("/proc/" + std::to_string(pid) + "/stat");
        // The process name stands in parentheses and may itself hold blanks or a ')', so reading
        // starts behind the last one: "4242 (a (b) c) S 4200" gives state S and parent 4200.
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        int ppid = 0;
        char state;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid_
            && comm(pid) == "korvanest") {
            found = pid;
            break;
        }
    }
    if (proc)
        closedir(proc);
    return found;
}

long ProgramRun::residentKb()
{
    return procStatusKb(programPid(), "VmRSS");
}

// VmHWM is the highest resident size since the process began, whereas VmRSS is the present one;
// both methods give 0 when the program isn't running.
long ProgramRun::peakKb()
{
    return procStatusKb(programPid(), "VmHWM");
}

// gdb stops the program while it prints up to 30 frames per thread, and lets it go on when it
// detaches, so timings taken around this call are distorted.
std::string ProgramRun::stacks()
{
    pid_t pid = programPid();
    std::string out;
    if (pid > 0)
        runProcess(
            {"gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt 30"}, &out);
    return out;
}

void ProgramRun::signalProgram(int signal)
{
    // The test for 0 matters: kill with pid 0 would signal the test's own process group.
    if (pid_t pid = programPid())
        ::kill(pid, signal);
}

// ---- SettingsFile ------------------------------------------------------------------------------

namespace {

// The caller makes sure that four bytes are there. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended; 00 00 01 2C gives 300.
uint32_t be32(const std::string &s, size_t at)
{
    return ((uint32_t)(unsigned char)s[at] << 24) | ((uint32_t)(unsigned char)s[at + 1] << 16)
        | ((uint32_t)(unsigned char)s[at + 2] << 8) | (uint32_t)(unsigned char)s[at + 3];
}

} // namespace

// Walks the file after its 8-byte header: each chunk has a four-letter kind, an id and a length,
// 12 bytes together, then that many bytes of data without padding. An id that comes twice keeps
// the last data.
SettingsFile SettingsFile::read(const std::string &path)
{
    SettingsFile out;
    out.raw = readHostFile(path);
    const std::string &s = out.raw;
    if (s.size() < 8 || s.compare(0, 4, "KVMU") != 0)
        return out;
    size_t at = 8;
    while (at + 12 <= s.size()) {
        std::string kind = s.substr(at, 4);
        uint32_t id = be32(s, at + 4), length = be32(s, at + 8);
        at += 12;
        if (kind == "END ")
            break;
        // A length that reaches past the end stops the reading with ok not set to true; the items
        // read up to there and raw stay filled for a look.
        if (at + length > s.size())
            return out;
        std::string data = s.substr(at, length);
        if (kind == "ITEM") {
            out.items[id] = data;
        } else if (kind == "WBOX" && length == 16) {
            std::vector<int> box; // left, top, width, height as signed big-endian LONGs
            // The cast to a signed type allows positions left of or above the origin: FF FF FF F6
            // gives -10.
            for (int i = 0; i < 4; i++)
                box.push_back((int32_t)be32(data, (size_t)i * 4));
            out.boxes[id] = box;
        }
        at += length;
    }
    out.ok = true;
    return out;
}

// Skips the first four bytes of the item and takes the rest up to a zero byte, or all of it when
// there is none. An unknown id and an item with nothing behind those four bytes both give an empty
// string.
std::string SettingsFile::text(uint32_t id) const
{
    auto it = items.find(id);
    if (it == items.end() || it->second.size() < 5)
        return std::string();
    std::string t = it->second.substr(4);
    return t.substr(0, t.find('\0'));
}
