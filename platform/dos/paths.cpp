// Path handling: assigns, host-path translation and the component functions.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos_private.h"
#include "platform/utility/utility.h"

namespace {

// Turns dos names such as "T:file" into host paths and splits or joins path components. HostPath
// replaces an assign by its folder, dosAbsolutePath makes the result absolute and tidy, and
// dosResolvedPath also resolves links, which gives the path that locks and open files are compared
// by. Assigns live in one table guarded by this mutex; the built-in ones are worked out when first
// asked for and then stored there. The mutex is not recursive, so the helpers that run under it
// read the table directly and must not call resolveAssign, HostPath or AssignPath.
std::mutex g_assignLock;
std::map<std::string, std::string> g_assigns; // upper-cased name -> host folder

std::string upper(const std::string &text)
{
    // The cast to UBYTE keeps bytes above 0x7F from turning negative where char is signed.
    std::string out = text;
    for (char &c : out)
        c = (char)ToUpper((UBYTE)c);
    return out;
}

// A variable that is set but empty counts as not set.
std::string envOr(const char *name, const std::string &fallback)
{
    const char *value = getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

std::string homeFolder()
{
    return envOr("HOME", "/tmp");
}

// A folder only this user may enter; an existing one is used only when it is ours, a real
// folder and closed to others, so another user cannot plant files or links in it.
bool ensurePrivateFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Any group or other bit triggers the chmod: 0755 & 077 is 055, so such a folder is narrowed
    // to 0700 first.
    if (st.st_mode & 077)
        return chmod(path.c_str(), 0700) == 0;
    return true;
}

// Creates each prefix in turn: "/a/b" makes "/a" and then "/a/b". The search starts one past pos,
// which skips the leading slash, and folders that already exist are accepted.
bool makeFolders(const std::string &path)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The environment setting wins over the folder of the running executable; "." is the answer when
// the link cannot be read.
std::string programFolder()
{
    std::string set = envOr("KORVANEST_PROGDIR", "");
    if (!set.empty())
        return set;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return ".";
    // readlink does not terminate its result, hence the byte held back in the size above.
    exe[n] = '\0';
    char *slash = strrchr(exe, '/');
    if (slash)
        *slash = '\0';
    return exe;
}

std::string findUserTempFolder()
{
    std::string base = envOr("TMPDIR", "/tmp");
    std::string path = base + "/korvanest-" + std::to_string((unsigned long)geteuid());
    if (ensurePrivateFolder(path))
        return path;
    // Someone else holds the usual name: take a fresh private folder for this run.
    std::string pattern = path + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        return buffer.data();
    return base;
}

// The user's private temporary folder, kept for the run. Called with the assign lock held.
std::string userTempFolder()
{
    static std::string cached;
    if (cached.empty())
        cached = findUserTempFolder();
    return cached;
}

const char RUN_PREFIX[] = "run-";

// Removes the files of a run's folder and the folder; its files are flat (T: holds no folders).
void removeRunFolder(const std::string &path)
{
    if (DIR *dir = opendir(path.c_str())) {
        while (struct dirent *e = readdir(dir)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlink((path + "/" + e->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

// Folders of earlier runs whose process is gone (a crash, a kill) are taken away.
void removeStaleRunFolders(const std::string &user)
{
    DIR *dir = opendir(user.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (struct dirent *e = readdir(dir)) {
        if (strncmp(e->d_name, RUN_PREFIX, sizeof(RUN_PREFIX) - 1) != 0)
            continue;
        char *end = nullptr;
        long pid = strtol(e->d_name + sizeof(RUN_PREFIX) - 1, &end, 10);
        if (pid > 0 && *end == '\0' && kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            stale.push_back(user + "/" + e->d_name);
    }
    closedir(dir);
    for (const std::string &path : stale)
        removeRunFolder(path);
}

std::string g_runFolder; // T: of this run, removed when the program ends
pid_t g_runPid = 0;      // its process: a forked child that exits leaves the folder alone

void removeOwnRunFolder()
{
    if (!g_runFolder.empty() && getpid() == g_runPid)
        removeRunFolder(g_runFolder);
}

// T: is a private folder of this run below the user's, so that two programs running at once
// never share a temporary file (the upload's prepared photo has one fixed name). Called with
// the assign lock held; the answer is kept, so one run has one T: folder.
std::string tempFolder()
{
    if (g_runFolder.empty()) {
        std::string user = userTempFolder();
        removeStaleRunFolders(user);
        std::string path = user + "/" + RUN_PREFIX + std::to_string((long)getpid());
        if (ensurePrivateFolder(path)) {
            g_runFolder = path;
            g_runPid = getpid();
            atexit(removeOwnRunFolder);
        } else
            return user;
    }
    return g_runFolder;
}

std::string configFolder()
{
    std::string path = envOr("XDG_CONFIG_HOME", homeFolder() + "/.config") + "/korvanest";
    makeFolders(path);
    chmod(path.c_str(), 0700);
    return path;
}

bool folderIsEmpty(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return true;
    bool empty = true;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// Copies folders and regular files; links and special files are left out because lstat does not
// follow them. Entries that cannot be read are passed over and the rest still copied. Copies get
// modes 0700 and 0600 whatever the source had.
void copyTree(const std::string &from, const std::string &to)
{
    DIR *dir = opendir(from.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string source = from + "/" + entry->d_name;
        std::string target = to + "/" + entry->d_name;
        struct stat st;
        if (lstat(source.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            mkdir(target.c_str(), 0700);
            copyTree(source, target);
        } else if (S_ISREG(st.st_mode)) {
            int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                continue;
            int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out >= 0) {
                char buffer[65536];
                ssize_t n;
                while ((n = read(in, buffer, sizeof(buffer))) > 0) {
                    if (write(out, buffer, (size_t)n) != n)
                        break;
                }
                close(out);
            }
            close(in);
        }
    }
    closedir(dir);
}

std::string runtimeFolder(const std::string &archive)
{
    std::string runtime = envOr("XDG_RUNTIME_DIR", "");
    std::string path = runtime.empty() ? userTempFolder() + "/env" : runtime + "/korvanest";
    if (!ensurePrivateFolder(path))
        return userTempFolder();
    // ENV: starts each session as a copy of ENVARC:.
    if (folderIsEmpty(path))
        copyTree(archive, path);
    return path;
}

// The folder of a built-in assign, made on first use. Called with the lock held.
bool builtInAssign(const std::string &name, std::string &folder)
{
    if (name == "PROGDIR")
        folder = programFolder();
    else if (name == "T")
        folder = tempFolder();
    else if (name == "ENVARC")
        folder = configFolder();
    else if (name == "ENV") {
        std::string archive;
        // An ENVARC set through AssignPath is the source of the copy; the default folder is used
        // only when the table has none.
        auto it = g_assigns.find("ENVARC");
        archive = it != g_assigns.end() ? it->second : configFolder();
        folder = runtimeFolder(archive);
    } else
        return false;
    // Stored so that the next lookup finds it in the table and the folder work is not repeated.
    g_assigns[name] = folder;
    return true;
}

// Splits "NAME:rest" when NAME is an assign; returns FALSE for other names.
bool resolveAssign(const std::string &path, std::string &folder, std::string &rest)
{
    size_t colon = path.find(':');
    // A slash before the colon means an ordinary path, as in "dir/a:b". Without a slash, find
    // gives npos, the largest value, and the test lets the name through.
    if (colon == std::string::npos || colon == 0 || path.find('/') < colon)
        return false;
    std::string name = upper(path.substr(0, colon));
    std::lock_guard<std::mutex> guard(g_assignLock);
    // The table is asked first, so an assign made with AssignPath replaces a built-in one of the
    // same name.
    auto it = g_assigns.find(name);
    if (it != g_assigns.end())
        folder = it->second;
    else if (!builtInAssign(name, folder))
        return false;
    rest = path.substr(colon + 1);
    return true;
}

// An assign counts only if it is known, so "foo:bar" with no such assign is a relative name. The
// lookup takes the assign lock and may create the folder of a built-in assign.
bool isAbsoluteComponent(const char *component)
{
    if (component[0] == '/')
        return true;
    std::string folder, rest;
    return resolveAssign(component, folder, rest);
}

} // namespace

// Names are stored in upper case without the colon, so "work:" and "WORK" are one assign, and a
// second call replaces the first. The folder is not checked for existence.
BOOL AssignPath(CONST_STRPTR name, CONST_STRPTR hostPath)
{
    if (!name || !*name || !hostPath)
        return FALSE;
    std::string key = upper(name);
    if (!key.empty() && key.back() == ':')
        key.pop_back();
    std::lock_guard<std::mutex> guard(g_assignLock);
    g_assigns[key] = hostPath;
    return TRUE;
}

// An unknown assign is not an error: the name is passed on unchanged as a host path. A null or
// empty name means the current folder.
std::string HostPath(CONST_STRPTR name)
{
    if (!name || !*name)
        return ".";
    std::string path = name;
    std::string folder, rest;
    if (!resolveAssign(path, folder, rest))
        return path;
    // What follows the colon is always below the assign's folder, so "T:/x" and "T:x" give the
    // same path.
    while (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (rest.empty())
        return folder;
    return folder + "/" + rest;
}

// "/a/./b//c/../d/" becomes "/a/b/d". A ".." at the root is dropped, and since links are not
// looked at here, "/link/../x" is "/x" wherever the link points.
std::string dosAbsolutePath(CONST_STRPTR name)
{
    std::string path = HostPath(name);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)))
            path = std::string(cwd) + "/" + path;
    }
    // Drop "." components and doubled or trailing slashes; ".." is resolved textually.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string dosResolvedPath(CONST_STRPTR name, bool followLast)
{
    std::string path = dosAbsolutePath(name);
    char resolved[PATH_MAX];
    if (followLast && realpath(path.c_str(), resolved))
        return resolved;
    // The object itself may not exist yet (a new file) or must not be followed (a link to
    // delete): resolve the folder it is in.
    size_t slash = path.rfind('/');
    // The parent is the root, or there is none, so there is no folder to resolve.
    if (slash == std::string::npos || slash == 0)
        return path;
    std::string folder = path.substr(0, slash);
    // If the folder is missing as well, the tidy but unresolved path is returned and the host call
    // that follows reports the error.
    if (!realpath(folder.c_str(), resolved))
        return path;
    std::string out = resolved;
    // A root folder would otherwise give two slashes, as in "//x".
    return (out == "/" ? "" : out) + path.substr(slash);
}

// Cuts after the last slash or colon, whichever is later: "vol:dir/file" gives "file". The result
// points into the argument, so it lives as long as that does.
STRPTR FilePart(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    const char *slash = strrchr(path, '/');
    const char *colon = strrchr(path, ':');
    const char *cut = slash > colon ? slash : colon;
    return (STRPTR)(cut ? cut + 1 : path);
}

// Points to where the directory part ends, so writing a zero there leaves the directory.
// "dir/file" gives the slash; "/file" gives "file", which keeps the root slash.
STRPTR PathPart(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    const char *file = FilePart(path);
    // "dir/file" ends the directory part at the slash; "vol:file" keeps the colon.
    if (file > path && file[-1] == '/' && file - 1 > path)
        return (STRPTR)(file - 1);
    return (STRPTR)file;
}

// The size is that of the whole dir buffer, closing zero included. When the result does not fit,
// dir is left as it was.
BOOL AddPart(STRPTR dir, CONST_STRPTR component, ULONG size)
{
    if (!dir || !component || size == 0)
        return FALSE;
    size_t dirLength = strlen(dir);
    size_t componentLength = strlen(component);
    // A component that is absolute or begins with an assign replaces dir instead of being joined.
    // An empty dir must be handled here too, because the code below looks at its last character.
    if (isAbsoluteComponent(component) || dirLength == 0) {
        if (componentLength + 1 > size) {
            SetIoErr(ERROR_LINE_TOO_LONG);
            return FALSE;
        }
        // memmove, as the component may lie inside the dir buffer.
        memmove(dir, component, componentLength + 1);
        return TRUE;
    }
    bool needSlash = dir[dirLength - 1] != '/' && dir[dirLength - 1] != ':';
    size_t total = dirLength + (needSlash ? 1 : 0) + componentLength;
    // "dir" and "file" need 3 + 1 + 4 characters and the zero, so size 9 fits and 8 does not.
    if (total + 1 > size) {
        SetIoErr(ERROR_LINE_TOO_LONG);
        return FALSE;
    }
    if (needSlash)
        dir[dirLength++] = '/';
    memcpy(dir + dirLength, component, componentLength + 1);
    return TRUE;
}
