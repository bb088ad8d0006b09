// Files: handles over POSIX descriptors, with the system's lock rules (a new file is held
// exclusively while it is open).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_private.h"

namespace {
// Implements file handles, each a heap DosFile that holds a descriptor, the resolved path and the
// way that path is held. Open resolves the name, takes the path in the holder counts and then
// opens it; Close undoes all of this and ends the handle's life. In between, reads, writes, seeks
// and size changes work on the descriptor, whose single file position they share. DeleteFile holds
// its path just while it removes the object. OpenRegularHostFile stands apart: it takes a host
// path, reports through errno and does not consult the holder counts.
DosFile *fileOf(BPTR file)
{
    return (DosFile *)file;
}
} // namespace

BPTR Open(CONST_STRPTR name, LONG mode)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    // Following the last link makes a link and its target count as one path, so opening a file
    // under two names still collides.
    std::string path = dosResolvedPath(name, true);
    int flags;
    bool exclusive = false;
    switch (mode) {
    case MODE_OLDFILE:
        flags = O_RDWR;
        break;
    case MODE_NEWFILE:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        // Only a new file is held exclusively. The other two modes share the path, so several
        // handles may have one file open at once.
        exclusive = true;
        break;
    case MODE_READWRITE:
        flags = O_RDWR | O_CREAT;
        break;
    default:
        SetIoErr(ERROR_ACTION_NOT_KNOWN);
        return 0;
    }
    struct stat st;
    // Tested before the path is taken, so a folder gives 212 even while somebody holds a lock on
    // it.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    // The path must be taken before open, because O_TRUNC would otherwise empty a file that
    // another handle is using before the collision is noticed.
    if (!dosAcquire(path, exclusive)) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    // A file we may only read still opens in the old-file mode, for reading.
    if (fd < 0 && mode == MODE_OLDFILE && (errno == EACCES || errno == EROFS))
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first, as the release may change it. The release is needed because no
        // handle will exist to do it later, and the path would stay in use.
        int error = errno;
        dosRelease(path, exclusive);
        dosSetErrno(error);
        return 0;
    }
    // The handle keeps the path as resolved now. Resolving the name again at close could give
    // another path if a link had changed, and the wrong count would drop.
    DosFile *file = new DosFile {fd, path, exclusive};
    return (BPTR)file;
}

FILE *OpenRegularHostFile(const char *hostPath)
{
    if (!hostPath) {
        errno = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    int fd = open(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The error is worked out before close, which may change errno: a folder gives EISDIR, a
        // pipe, socket or device ENODEV.
        int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Reads of a regular file never wait anyway; blocking reads keep stdio's contract simple.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    // After a successful fdopen the stream owns the descriptor and fclose closes it; only on
    // failure is it still ours to close.
    if (!file)
        close(fd);
    return file;
}

BOOL Close(BPTR handle)
{
    DosFile *file = fileOf(handle);
    if (!file)
        return TRUE;
    // The path is released and the record freed even when close reports an error, so the handle is
    // dead after this call whatever it returns.
    bool ok = close(file->fd) == 0;
    dosRelease(file->path, file->exclusive);
    delete file;
    if (!ok)
        dosSetErrno(errno);
    return ok ? TRUE : FALSE;
}

LONG Read(BPTR handle, APTR buffer, LONG length)
{
    DosFile *file = fileOf(handle);
    if (!file || length < 0) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    LONG done = 0;
    // One read may bring less than was asked, for instance from a pipe, so the loop goes on until
    // the buffer is full or the end is reached. With length 100 and pieces of 60 and 40, the
    // second read starts at offset 60.
    while (done < length) {
        ssize_t n = read(file->fd, (char *)buffer + done, (size_t)(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            dosSetErrno(errno);
            return -1;
        }
        if (n == 0)
            break;
        done += (LONG)n;
    }
    return done;
}

LONG Write(BPTR handle, CONST_APTR buffer, LONG length)
{
    DosFile *file = fileOf(handle);
    if (!file || length < 0) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    LONG done = 0;
    // A short write is continued from where it stopped, so a return without an error means that
    // all bytes were accepted.
    while (done < length) {
        ssize_t n = write(file->fd, (const char *)buffer + done, (size_t)(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            dosSetErrno(errno);
            return -1;
        }
        done += (LONG)n;
    }
    return done;
}

LONG Seek(BPTR handle, LONG position, LONG mode)
{
    DosFile *file = fileOf(handle);
    if (!file) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_END ? SEEK_END : SEEK_CUR;
    // An unknown mode became SEEK_CUR in the line above, so it has to be refused here before the
    // position moves.
    if (mode != OFFSET_BEGINNING && mode != OFFSET_CURRENT && mode != OFFSET_END) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    // A move by 0 just reads the position, which is the value to return. From 10, a move of 5 with
    // OFFSET_CURRENT leaves the file at 15 and returns 10. A pipe fails here.
    off_t old = lseek(file->fd, 0, SEEK_CUR);
    if (old < 0 || lseek(file->fd, position, whence) < 0) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    return (LONG)old;
}

STRPTR FGets(BPTR handle, STRPTR buffer, ULONG length)
{
    DosFile *file = fileOf(handle);
    if (!file || !buffer || length < 1) {
        SetIoErr(ERROR_INVALID_LOCK);
        return nullptr;
    }
    // Cleared so that a caller who gets NULL can tell the end of the file (0) from an error.
    SetIoErr(0);
    // One byte is kept back for the closing NUL.
    ULONG want = length - 1;
    ULONG got = 0;
    off_t start = lseek(file->fd, 0, SEEK_CUR);
    if (start >= 0) {
        // A seekable file: read a whole piece, keep the line and step back behind it, so that
        // a line costs two calls instead of one per byte.
        ssize_t n;
        do
            n = read(file->fd, buffer, want);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            dosSetErrno(errno);
            return nullptr;
        }
        const char *newline = (const char *)memchr(buffer, '\n', (size_t)n);
        // The newline counts as part of the line. If "ab\ncd" is read at position 10, n is 5 and
        // got is 3, and the seek below puts the file at 13, where "cd" begins.
        got = newline ? (ULONG)(newline - buffer) + 1 : (ULONG)n;
        if (got < (ULONG)n && lseek(file->fd, start + (off_t)got, SEEK_SET) < 0) {
            SetIoErr(ERROR_SEEK_ERROR);
            return nullptr;
        }
    } else {
        // A pipe cannot step back: one byte at a time.
        while (got < want) {
            ssize_t n = read(file->fd, buffer + got, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                dosSetErrno(errno);
                return nullptr;
            }
            if (n == 0)
                break;
            if (buffer[got++] == '\n')
                break;
        }
    }
    buffer[got] = '\0';
    return got ? buffer : nullptr;
}

LONG SetFileSize(BPTR handle, LONG offset, LONG mode)
{
    DosFile *file = fileOf(handle);
    if (!file) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    off_t origin;
    if (mode == OFFSET_BEGINNING)
        origin = 0;
    else if (mode == OFFSET_CURRENT)
        origin = lseek(file->fd, 0, SEEK_CUR);
    else if (mode == OFFSET_END) {
        struct stat st;
        origin = fstat(file->fd, &st) == 0 ? st.st_size : -1;
    } else
        origin = -1;
    off_t size = origin + offset;
    // The new size is returned as a LONG, which sets the upper limit. For a file of 100 bytes,
    // OFFSET_END with -30 gives 70; with -101 the size would be negative and is refused.
    if (origin < 0 || size < 0 || size > 0x7FFFFFFF) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    if (ftruncate(file->fd, size) != 0) {
        dosSetErrno(errno);
        return -1;
    }
    return (LONG)size;
}

BOOL DeleteFile(CONST_STRPTR name)
{
    if (!name) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return FALSE;
    }
    // The last link is not followed, so deleting a link removes the link and leaves its target;
    // holders of the target do not stand in the way.
    std::string path = dosResolvedPath(name, false);
    if (!dosAcquire(path, true)) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return FALSE;
    }
    struct stat st;
    int rc;
    // lstat sees a link to a folder as a link, so it goes to unlink and not to rmdir.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        rc = rmdir(path.c_str());
    else
        rc = unlink(path.c_str());
    int error = errno;
    dosRelease(path, true);
    if (rc != 0) {
        if (error == EACCES || error == EPERM)
            SetIoErr(ERROR_DELETE_PROTECTED);
        else
            dosSetErrno(error);
        return FALSE;
    }
    return TRUE;
}
