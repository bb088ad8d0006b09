// File utilities over dos: whole files, copying with a same-file check, recursive delete,
// directory tests and names, and human-readable sizes. Copying a list with the user's answers is
// copyfilelist.cpp's, so that these need no GUI.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"

namespace {

const LONG kCopyChunk = 65536;
const LONG kFullNameLength = 1024;

// Closes both files, removes the unfinished destination and frees the buffer of a failed copy.
LONG abandonCopy(BPTR from, BPTR to, CONST_STRPTR destination, APTR buffer)
{
    Close(from);
    Close(to);
    DeleteFile(destination);
    free(buffer);
    return 0;
}

// dos reports a link by what it points at.
bool isSymbolicLink(CONST_STRPTR path)
{
    struct stat st;
    return lstat(HostPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One file can have several full names (hard links); copying it onto itself would empty it.
bool sameObject(CONST_STRPTR pathA, CONST_STRPTR pathB)
{
    struct stat a, b;
    return stat(HostPath(pathA).c_str(), &a) == 0 && stat(HostPath(pathB).c_str(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

APTR LoadFileData(CONST_STRPTR path)
{
    return LoadFile(path);
}

void FreeFileData(APTR data)
{
    free(data);
}

LONG GetFileSize(CONST_STRPTR path)
{
    return FileSize(path);
}

APTR LoadFileDataSized(CONST_STRPTR path, LONG *size)
{
    *size = GetFileSize(path);
    if (*size <= 0)
        return nullptr;
    APTR data = LoadFileData(path);
    if (data && GetFileSize(path) != *size) {
        FreeFileData(data);
        return nullptr;
    }
    return data;
}

void WriteFileData(CONST_STRPTR path, CONST_APTR data, LONG length)
{
    // Our C runtime does not know the system's assigns.
    FILE *file = fopen(HostPath(path).c_str(), "w");
    if (!file) {
        printf("Could not open file for writing!\n");
        return;
    }
    if (length > 0)
        fwrite(data, 1, (size_t)length, file);
    fclose(file);
}

LONG CopyFile(CONST_STRPTR source, CONST_STRPTR destination)
{
    if (!source || !destination)
        return 0;
    if (SameFile(source, destination))
        return 1;
    APTR buffer = malloc(kCopyChunk);
    if (!buffer)
        return 0;
    BPTR from = Open(source, MODE_OLDFILE);
    if (!from) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        free(buffer);
        return 0;
    }
    BPTR to = Open(destination, MODE_NEWFILE);
    if (!to) {
        Close(from);
        free(buffer);
        return 0;
    }
    LONG size = FileSize(source);
    if (SetFileSize(to, size, OFFSET_BEGINNING) != size)
        return abandonCopy(from, to, destination, buffer);
    Seek(to, 0, OFFSET_BEGINNING);
    while (size != 0) {
        LONG chunk = size < kCopyChunk ? size : kCopyChunk;
        LONG got = Read(from, buffer, chunk);
        if (got != chunk || Write(to, buffer, got) != got)
            return abandonCopy(from, to, destination, buffer);
        size -= chunk;
    }
    // Sizes read from dos stop at 2 GiB here: a source longer than its reported size would be
    // cut short, so it fails the copy instead of passing for a whole one.
    char probe;
    if (Read(from, &probe, 1) != 0)
        return abandonCopy(from, to, destination, buffer);
    Close(from);
    Close(to);
    free(buffer);
    return 1;
}

LONG SameFile(CONST_STRPTR pathA, CONST_STRPTR pathB)
{
    BPTR a = Lock(pathA, SHARED_LOCK);
    BPTR b = Lock(pathB, SHARED_LOCK);
    LONG same = 0;
    if (a && b) {
        char nameA[kFullNameLength], nameB[kFullNameLength];
        if (NameFromLock(a, nameA, sizeof(nameA)) && NameFromLock(b, nameB, sizeof(nameB)))
            same = strcmp(nameA, nameB) == 0 || sameObject(nameA, nameB) ? 1 : 0;
    }
    UnLock(a);
    UnLock(b);
    return same;
}

LONG DeleteDirectoryTree(CONST_STRPTR path, LONG recursive)
{
    BPTR lock = Lock(path, SHARED_LOCK);
    if (!lock)
        return 0;
    struct FileInfoBlock fib;
    if (Examine(lock, &fib) && fib.fib_DirEntryType > 0) {
        while (ExNext(lock, &fib)) {
            size_t size = strlen(path) + strlen(fib.fib_FileName) + 2;
            STRPTR entry = (STRPTR)calloc(1, size);
            if (!entry) {
                printf("Not enough memory for path(%d bytes)\n", (int)size);
                continue;
            }
            strcpy(entry, path);
            AddPart(entry, fib.fib_FileName, (ULONG)size);
            // A link to a directory is removed, never followed: what it points at lies outside
            // the tree.
            if (recursive && fib.fib_DirEntryType > 0 && !isSymbolicLink(entry))
                DeleteDirectoryTree(entry, recursive);
            else
                DeleteFile(entry);
            free(entry);
        }
    }
    UnLock(lock);
    return DeleteFile(path) ? 1 : 0;
}

LONG IsDirectory(CONST_STRPTR path)
{
    BPTR lock = Lock(path, SHARED_LOCK);
    if (!lock)
        return 0;
    struct FileInfoBlock fib;
    LONG result = Examine(lock, &fib) && fib.fib_DirEntryType > 0 ? 1 : 0;
    UnLock(lock);
    return result;
}

STRPTR ExpandDirectory(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    // No requester asking for a volume to be inserted while the name is looked up.
    struct Process *self = (struct Process *)FindTask(nullptr);
    APTR oldWindow = self->pr_WindowPtr;
    self->pr_WindowPtr = (APTR)-1;

    STRPTR result = nullptr;
    if (IsDirectory(path)) {
        result = strdup(path);
    } else {
        size_t length = (size_t)(FilePart(path) - path);
        // Full names here are host paths, much longer than a volume name: room for one at least.
        size_t capacity = length + 33;
        if (capacity < (size_t)kFullNameLength)
            capacity = kFullNameLength;
        STRPTR buffer = (STRPTR)calloc(1, capacity);
        if (buffer) {
            memcpy(buffer, path, length);
            BPTR lock = Lock(buffer, SHARED_LOCK);
            if (lock && NameFromLock(lock, buffer, (LONG)capacity))
                result = strdup(buffer);
            UnLock(lock);
        }
        free(buffer);
        if (!result)
            result = strndup(path, length);
    }

    self->pr_WindowPtr = oldWindow;
    return result;
}

STRPTR FormatFileSize(STRPTR buffer, LONG bufferSize, UQUAD size)
{
    if (!buffer || bufferSize <= 0)
        return buffer;
    size_t room = (size_t)bufferSize;
    const UQUAD kilo = 1ull << 10, mega = 1ull << 20, giga = 1ull << 30, tera = 1ull << 40;
    // The tenth is truncated, never rounded: 1048575 bytes read 1023.9 KB.
    if (size < 10 * kilo)
        snprintf(buffer, room, "%u bytes", (unsigned)size);
    else if (size < mega)
        snprintf(buffer, room, "%u.%u KB", (unsigned)(size >> 10),
            (unsigned)(((size & (kilo - 1)) * 10) >> 10));
    else if (size < giga)
        snprintf(buffer, room, "%u.%u MB", (unsigned)(size >> 20),
            (unsigned)(((size & (mega - 1)) * 10) >> 20));
    else if (size < tera)
        snprintf(buffer, room, "%u.%u GB", (unsigned)(size >> 30),
            (unsigned)(((size & (giga - 1)) * 10) >> 30));
    else
        snprintf(buffer, room, "%u.%u TB", (unsigned)(size >> 40),
            (unsigned)(((size & (tera - 1)) * 10) >> 40));
    return buffer;
}
