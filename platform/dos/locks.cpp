// Locks and directory scans. A lock is a held path; the layer keeps a count of the shared and
// exclusive holders of each path so that the system's collision rules apply between locks and
// open files of this program.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_private.h"

namespace {

// Implements locks as held paths and runs directory scans on them. One table, guarded by a mutex,
// counts the holders of each path; Open and DeleteFile in the files module use it too through
// dosAcquire and dosRelease, so locks and open files collide with each other. Nothing here waits:
// a collision fails at once with 202. Examine must come before ExNext, as it stores the sorted
// entry names in the lock and sets the caller's FileInfoBlock to the first; ExNext then walks that
// list by the index kept in the block.
struct Holders {
    int shared = 0;
    int exclusive = 0;
};

std::mutex g_holderLock;
// Holds a record only for paths with at least one holder; the last release erases it.
std::map<std::string, Holders> g_holders;

DosLock *lockOf(BPTR lock)
{
    return (DosLock *)lock;
}

void fillFromStat(
    const std::string &name, const struct stat &st, bool root, struct FileInfoBlock *fib)
{
    // The scan position lives in the block that is about to be cleared, so it is carried across;
    // without this ExNext would return the first entry again and again.
    LONG key = fib->fib_DiskKey;
    memset(fib, 0, sizeof(*fib));
    fib->fib_DiskKey = key;
    // The cleared block supplies the closing NUL when a name fills all 255 bytes.
    strncpy(fib->fib_FileName, name.c_str(), sizeof(fib->fib_FileName) - 1);
    if (S_ISDIR(st.st_mode))
        fib->fib_DirEntryType = root ? ST_ROOT : ST_USERDIR;
    else
        fib->fib_DirEntryType = ST_FILE;
    fib->fib_EntryType = fib->fib_DirEntryType;
    fib->fib_Size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : (LONG)st.st_size;
    // Rounded up to blocks of 512 bytes: 0 bytes take 0 blocks, 512 take 1 and 513 take 2.
    fib->fib_NumBlocks = (LONG)((st.st_size + 511) / 512);
    // The system's protection bits are "deny" bits for read, write, execute and delete.
    LONG protection = 0;
    // Only the owner's permissions count, and a missing one sets its bit. Mode 0644 gives 2 (no
    // execute), mode 0444 gives 7, since a missing write permission denies both write and delete.
    if (!(st.st_mode & S_IRUSR))
        protection |= 8;
    if (!(st.st_mode & S_IWUSR))
        protection |= 4 | 1;
    if (!(st.st_mode & S_IXUSR))
        protection |= 2;
    fib->fib_Protection = protection;
    dosStampFromTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, &fib->fib_Date);
}

std::string lastComponent(const std::string &path)
{
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

BPTR makeLock(const std::string &path, bool exclusive)
{
    if (!dosAcquire(path, exclusive)) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    DosLock *lock = new DosLock {path, exclusive, {}};
    return (BPTR)lock;
}

} // namespace

bool dosAcquire(const std::string &path, bool exclusive)
{
    std::lock_guard<std::mutex> guard(g_holderLock);
    // Creates a record with zero counts for a new path. A refusal needs an existing holder, so it
    // never leaves an empty record behind.
    Holders &h = g_holders[path];
    // Any number of shared holders may coexist, but an exclusive one must be alone. Test and count
    // happen under one guard, so two tasks cannot both win.
    if (h.exclusive > 0 || (exclusive && h.shared > 0))
        return false;
    if (exclusive)
        h.exclusive++;
    else
        h.shared++;
    return true;
}

void dosRelease(const std::string &path, bool exclusive)
{
    std::lock_guard<std::mutex> guard(g_holderLock);
    auto it = g_holders.find(path);
    if (it == g_holders.end())
        return;
    // The caller must pass the mode it acquired with, as each mode has its own count.
    if (exclusive && it->second.exclusive > 0)
        it->second.exclusive--;
    else if (!exclusive && it->second.shared > 0)
        it->second.shared--;
    if (it->second.exclusive == 0 && it->second.shared == 0)
        g_holders.erase(it);
}

BPTR Lock(CONST_STRPTR name, LONG mode)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    std::string path = dosResolvedPath(name, true);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        dosSetErrno(errno);
        return 0;
    }
    // Any mode other than EXCLUSIVE_LOCK gives a shared lock.
    return makeLock(path, mode == EXCLUSIVE_LOCK);
}

void UnLock(BPTR handle)
{
    DosLock *lock = lockOf(handle);
    if (!lock)
        return;
    dosRelease(lock->path, lock->exclusive);
    delete lock;
}

BPTR DupLock(BPTR handle)
{
    DosLock *lock = lockOf(handle);
    if (!lock)
        return 0;
    if (lock->exclusive) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    return makeLock(lock->path, false);
}

BPTR CreateDir(CONST_STRPTR name)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    // The name is to be created, so a link already there is not followed; mkdir then fails with
    // EEXIST, which becomes 203.
    std::string path = dosResolvedPath(name, false);
    if (mkdir(path.c_str(), 0755) != 0) {
        dosSetErrno(errno);
        return 0;
    }
    return makeLock(path, true);
}

BOOL Examine(BPTR handle, struct FileInfoBlock *fib)
{
    DosLock *lock = lockOf(handle);
    if (!lock || !fib) {
        SetIoErr(ERROR_INVALID_LOCK);
        return FALSE;
    }
    struct stat st;
    if (stat(lock->path.c_str(), &st) != 0) {
        dosSetErrno(errno);
        return FALSE;
    }
    // Restarts the scan, and has to come before fillFromStat, which keeps whatever key it finds.
    fib->fib_DiskKey = 0;
    fillFromStat(lastComponent(lock->path), st, lock->path == "/", fib);
    // A new Examine replaces the list for every scan on this lock. For a plain file it stays
    // empty, so ExNext ends at once with 232.
    lock->entries.clear();
    if (S_ISDIR(st.st_mode)) {
        // A snapshot in name order: a scan sees each entry once, whatever changes meanwhile.
        DIR *dir = opendir(lock->path.c_str());
        if (dir) {
            while (struct dirent *entry = readdir(dir)) {
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                    lock->entries.push_back(entry->d_name);
            }
            closedir(dir);
        }
        std::sort(lock->entries.begin(), lock->entries.end());
    }
    return TRUE;
}

BOOL ExNext(BPTR handle, struct FileInfoBlock *fib)
{
    DosLock *lock = lockOf(handle);
    if (!lock || !fib) {
        SetIoErr(ERROR_INVALID_LOCK);
        return FALSE;
    }
    while (fib->fib_DiskKey >= 0 && (size_t)fib->fib_DiskKey < lock->entries.size()) {
        const std::string &name = lock->entries[(size_t)fib->fib_DiskKey];
        // Advanced before the stat, so that a skipped entry is not tried again forever.
        fib->fib_DiskKey++;
        // The root already ends in a slash, so adding another would give "//name".
        std::string full = lock->path == "/" ? "/" + name : lock->path + "/" + name;
        struct stat st;
        // An entry that went away since Examine, or a dangling link, is skipped.
        if (stat(full.c_str(), &st) != 0)
            continue;
        fillFromStat(name, st, false, fib);
        return TRUE;
    }
    SetIoErr(ERROR_NO_MORE_ENTRIES);
    return FALSE;
}

BOOL NameFromLock(BPTR handle, STRPTR buffer, LONG length)
{
    DosLock *lock = lockOf(handle);
    if (!lock || !buffer) {
        SetIoErr(ERROR_INVALID_LOCK);
        return FALSE;
    }
    // The 1 is for the NUL: "/tmp" needs a buffer of 5 bytes.
    if ((LONG)lock->path.size() + 1 > length) {
        SetIoErr(ERROR_LINE_TOO_LONG);
        return FALSE;
    }
    memcpy(buffer, lock->path.c_str(), lock->path.size() + 1);
    return TRUE;
}

APTR AllocDosObject(ULONG type, const struct TagItem *tags)
{
    (void)tags;
    switch (type) {
    case DOS_FIB:
        return AllocVec(sizeof(struct FileInfoBlock), MEMF_CLEAR);
    case DOS_RDARGS:
        return AllocVec(sizeof(struct RDArgs), MEMF_CLEAR);
    default:
        SetIoErr(ERROR_ACTION_NOT_KNOWN);
        return nullptr;
    }
}

void FreeDosObject(ULONG type, APTR object)
{
    // The parsed values are released first, while the record that leads to them still exists.
    if (type == DOS_RDARGS && object)
        FreeArgs((struct RDArgs *)object);
    FreeVec(object);
}
