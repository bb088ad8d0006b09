// Resource archives ("DATA" files of named members), whole-file loading that looks in them
// before the disk, buffered streams and lines over a member or a file, and the log of the file
// names the program asked for.
//
// Archive file (numbers 32-bit big-endian): "DATA", 4 bytes skipped, then 272-byte directory
// entries up to and including the first whose "more" word is 0:
//   0 more, 4 skipped, 8 name (256 bytes, NUL-terminated), 264 size, 268 offset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "imagelib/internal.h"
#include "platform/dos/dos.h"

enum { STREAM_MEMBER = 0, STREAM_FILE = 1 };

struct DataStream {
    LONG kind;
    struct DataArchive *archive;
    struct DataMember *member;
    FILE *file;           // STREAM_FILE
    ULONG memberPosition; // bytes of the member already loaded into the buffer
    UBYTE *buffer;        // STREAM_MEMBER
    ULONG bufferPosition;
    ULONG bufferCapacity;
    ULONG bufferFill;
};

namespace {

const size_t kEntrySize = 272;
const size_t kNameField = 256;
const ULONG kStreamBuffer = 32762;
const char kProgdirPrefix[] = "progdir:";
const size_t kProgdirLength = 8;

struct AccessedName {
    struct AccessedName *next;
    STRPTR name;
};

// Mounting, unmounting and the switches happen while no other task uses the module. The seek
// and read of a member (load or stream refill) and the log's appends run under this lock, so
// that tasks reading members of one archive cannot move its file under each other.
std::mutex g_archiveLock;
struct DataArchive *g_archives = nullptr;
struct AccessedName *g_accessedNames = nullptr;
LONG g_verbose = 0;
LONG g_recordNames = 0;

void lowerAscii(STRPTR text)
{
    for (; *text; text++) {
        if (*text >= 'A' && *text <= 'Z')
            *text = (char)(*text - 'A' + 'a');
    }
}

void freeArchive(struct DataArchive *archive)
{
    for (struct DataMember *m = archive->members; m;) {
        struct DataMember *next = m->next;
        free(m->name);
        free(m);
        m = next;
    }
    if (archive->file)
        fclose(archive->file);
    free(archive);
}

// Reads size bytes at offset of the archive file; false on a short read.
bool readAt(struct DataArchive *archive, UQUAD offset, void *buffer, size_t size, size_t *got)
{
    std::lock_guard<std::mutex> guard(g_archiveLock);
    *got = 0;
    if (fseek(archive->file, (long)offset, SEEK_SET) != 0)
        return false;
    *got = fread(buffer, 1, size, archive->file);
    return *got == size;
}

// Our C runtime does not know the system's assigns: host paths for the calls that use it.
FILE *openHost(CONST_STRPTR path, const char *mode)
{
    return fopen(HostPath(path).c_str(), mode);
}

} // namespace

struct DataArchive *MountDataArchive(CONST_STRPTR path)
{
    FILE *file = openHost(path, "r");
    if (!file)
        return nullptr;
    UBYTE header[8];
    if (fread(header, 1, 4, file) != 4 || memcmp(header, "DATA", 4) != 0
        || fread(header + 4, 1, 4, file) != 4) {
        fclose(file);
        return nullptr;
    }
    struct DataArchive *archive = (struct DataArchive *)calloc(1, sizeof(struct DataArchive));
    if (!archive) {
        fclose(file);
        return nullptr;
    }
    archive->file = file;
    struct stat st;
    archive->length = fstat(fileno(file), &st) == 0 ? (UQUAD)st.st_size : 0;
    struct DataMember **link = &archive->members;
    for (;;) {
        UBYTE entry[kEntrySize];
        struct DataMember *member = (struct DataMember *)calloc(1, sizeof(struct DataMember));
        if (!member || fread(entry, 1, kEntrySize, file) != kEntrySize) {
            free(member);
            freeArchive(archive);
            return nullptr;
        }
        const char *name = (const char *)entry + 8;
        member->name = strndup(name, strnlen(name, kNameField));
        if (!member->name) {
            free(member);
            freeArchive(archive);
            return nullptr;
        }
        lowerAscii(member->name);
        member->archive = archive;
        member->size = GetBigEndian32(entry + 264);
        member->offset = GetBigEndian32(entry + 268);
        *link = member;
        link = &member->next;
        if (GetBigEndian32(entry) == 0)
            break;
    }
    if (g_archives)
        AppendLink(g_archives, archive);
    else
        g_archives = archive;
    return archive;
}

void UnmountDataArchive(struct DataArchive *archive)
{
    if (!archive)
        return;
    for (struct DataArchive **link = &g_archives; *link; link = &(*link)->next) {
        if (*link == archive) {
            *link = archive->next;
            break;
        }
    }
    freeArchive(archive);
}

void UnmountAllDataArchives(void)
{
    while (g_archives)
        UnmountDataArchive(g_archives);
}

struct DataMember *FindDataMember(CONST_STRPTR path)
{
    RecordAccessedName(path);
    if (!g_archives)
        return nullptr;
    STRPTR key = strdup(path);
    if (!key)
        return nullptr;
    lowerAscii(key);
    const char *wanted = key;
    if (strlen(key) > kProgdirLength && strncmp(key, kProgdirPrefix, kProgdirLength) == 0)
        wanted += kProgdirLength;
    struct DataMember *found = nullptr;
    for (struct DataArchive *a = g_archives; a && !found; a = a->next) {
        for (struct DataMember *m = a->members; m; m = m->next) {
            if (strcmp(m->name, wanted) == 0) {
                found = m;
                break;
            }
        }
    }
    free(key);
    return found;
}

APTR LoadFile(CONST_STRPTR path)
{
    struct DataMember *member = FindDataMember(path);
    if (member) {
        // A member that runs past the end of its archive is damaged: it is not handed out
        // half read, and its size is not allocated on the archive's word.
        if ((UQUAD)member->offset + member->size > member->archive->length)
            return nullptr;
        // One more byte than asked for, so that an empty member still gives a buffer.
        UBYTE *buffer = (UBYTE *)malloc((size_t)member->size + 1);
        if (!buffer) {
            printf("[DATA]: Failed to allocate memory for file:%s (%d)\n", member->name,
                (int)member->size);
            return nullptr;
        }
        size_t got;
        if (!readAt(member->archive, member->offset, buffer, member->size, &got)) {
            free(buffer);
            return nullptr;
        }
        return buffer;
    }
    BPTR file = Open(path, MODE_OLDFILE);
    UBYTE *buffer = nullptr;
    if (file) {
        LONG size = FileSize(path);
        buffer = (UBYTE *)malloc((size_t)size + 1);
        if (buffer && Read(file, buffer, size) != size) {
            // The file shrank or failed under us: no half-filled buffer reported as the file.
            free(buffer);
            buffer = nullptr;
        }
        Close(file);
    }
    if (!buffer && g_verbose)
        printf("[DATA]:LoadFile: Failed to find a file: %s\n", path);
    return buffer;
}

LONG FileSize(CONST_STRPTR path)
{
    struct DataMember *member = FindDataMember(path);
    if (member)
        return member->size > 0x7FFFFFFF ? 0x7FFFFFFF : (LONG)member->size;
    LONG size = -1;
    BPTR lock = Lock(path, SHARED_LOCK);
    if (lock) {
        struct FileInfoBlock fib;
        if (Examine(lock, &fib))
            size = fib.fib_Size;
        UnLock(lock);
    }
    if (size < 0) {
        if (g_verbose)
            printf("[DATA]:FileSize: Failed to find a file: %s\n", path);
        return 0;
    }
    return size;
}

struct DataStream *OpenDataStream(CONST_STRPTR path)
{
    struct DataMember *member = FindDataMember(path);
    struct DataStream *stream = (struct DataStream *)calloc(1, sizeof(struct DataStream));
    if (!stream)
        return nullptr;
    if (member) {
        stream->buffer = (UBYTE *)calloc(1, kStreamBuffer);
        if (!stream->buffer) {
            free(stream);
            return nullptr;
        }
        stream->kind = STREAM_MEMBER;
        stream->archive = member->archive;
        stream->member = member;
        stream->bufferCapacity = kStreamBuffer;
        return stream;
    }
    stream->file = openHost(path, "r");
    if (!stream->file) {
        free(stream);
        return nullptr;
    }
    stream->kind = STREAM_FILE;
    return stream;
}

LONG ReadDataStream(struct DataStream *stream, APTR destination, LONG count)
{
    if (!stream || !destination || count <= 0)
        return 0;
    if (stream->kind == STREAM_FILE)
        return (LONG)fread(destination, 1, (size_t)count, stream->file);
    UBYTE *out = (UBYTE *)destination;
    ULONG wanted = (ULONG)count;
    ULONG total = 0;
    for (;;) {
        ULONG available = stream->bufferFill - stream->bufferPosition;
        if (wanted - total <= available) {
            memcpy(out + total, stream->buffer + stream->bufferPosition, wanted - total);
            stream->bufferPosition += wanted - total;
            return (LONG)wanted;
        }
        if (available) {
            memcpy(out + total, stream->buffer + stream->bufferPosition, available);
            stream->bufferPosition += available;
            total += available;
        }
        struct DataMember *member = stream->member;
        ULONG chunk = member->size - stream->memberPosition;
        if (chunk > stream->bufferCapacity)
            chunk = stream->bufferCapacity;
        if (chunk == 0)
            return (LONG)total;
        size_t got;
        readAt(stream->archive, (UQUAD)member->offset + stream->memberPosition, stream->buffer,
            chunk, &got);
        stream->bufferFill = (ULONG)got;
        stream->memberPosition += (ULONG)got;
        stream->bufferPosition = 0;
        if (got == 0)
            return (LONG)total;
    }
}

STRPTR ReadDataLine(struct DataStream *stream, STRPTR buffer, LONG size)
{
    if (!stream || !buffer || size <= 0)
        return nullptr;
    LONG stored = 0;
    while (stored < size - 1) {
        char c;
        if (ReadDataStream(stream, &c, 1) != 1)
            break;
        buffer[stored++] = c;
        if (c == '\n')
            break;
    }
    buffer[stored] = '\0';
    return stored ? buffer : nullptr;
}

void CloseDataStream(struct DataStream *stream)
{
    if (!stream)
        return;
    free(stream->buffer);
    if (stream->file)
        fclose(stream->file);
    free(stream);
}

void SetDataVerbose(LONG flag)
{
    g_verbose = flag;
}

void SetRecordAccessedNames(LONG flag)
{
    g_recordNames = flag;
}

void RecordAccessedName(CONST_STRPTR name)
{
    if (!name || !g_recordNames)
        return;
    std::lock_guard<std::mutex> guard(g_archiveLock);
    for (struct AccessedName *n = g_accessedNames; n; n = n->next) {
        if (strcmp(n->name, name) == 0)
            return;
    }
    struct AccessedName *entry = (struct AccessedName *)calloc(1, sizeof(struct AccessedName));
    if (!entry)
        return;
    entry->name = strdup(name);
    if (!entry->name) {
        free(entry);
        return;
    }
    if (g_accessedNames)
        AppendLink(g_accessedNames, entry);
    else
        g_accessedNames = entry;
}

void WriteAccessedNames(CONST_STRPTR path)
{
    FILE *file = openHost(path, "w");
    if (!file)
        return;
    std::lock_guard<std::mutex> guard(g_archiveLock);
    for (struct AccessedName *n = g_accessedNames; n; n = n->next)
        fprintf(file, "%s\n", n->name);
    fclose(file);
}
