// Clipboard units as files in T:Clipboards.
#include "platform/clipboard/clipboard.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"

namespace {

// The units' folder, made on first use; empty when it cannot be had.
std::string clipFolder()
{
    std::string folder = HostPath("T:Clipboards");
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    return folder;
}

std::string clipFile(ULONG unit)
{
    std::string folder = clipFolder();
    return folder.empty() ? "" : folder + "/" + std::to_string((unsigned long)unit);
}

bool writeAll(int fd, const UBYTE *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= (size_t)n;
    }
    return true;
}

} // namespace

BOOL WriteClip(ULONG unit, CONST_APTR data, ULONG length)
{
    if (unit >= CLIPBOARD_UNITS || (!data && length > 0))
        return FALSE;
    std::string path = clipFile(unit);
    if (path.empty())
        return FALSE;
    // A new file renamed over the old one: readers never see half a clip.
    std::string scratch = path + ".new-XXXXXX";
    int fd = mkstemp(&scratch[0]);
    if (fd < 0)
        return FALSE;
    bool ok = writeAll(fd, (const UBYTE *)data, length);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(scratch.c_str(), path.c_str()) != 0) {
        unlink(scratch.c_str());
        return FALSE;
    }
    return TRUE;
}

APTR ReadClip(ULONG unit, ULONG *length)
{
    if (length)
        *length = 0;
    if (unit >= CLIPBOARD_UNITS)
        return nullptr;
    std::string path = clipFile(unit);
    FILE *file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
        fclose(file);
        return nullptr;
    }
    // The file is never written in place, so the size cannot change under the read.
    ULONG size = (ULONG)st.st_size;
    APTR buffer = AllocVec(size, MEMF_ANY);
    bool ok = buffer && fread(buffer, 1, size, file) == size;
    fclose(file);
    if (!ok) {
        FreeVec(buffer);
        return nullptr;
    }
    if (length)
        *length = size;
    return buffer;
}

BOOL ClearClip(ULONG unit)
{
    if (unit >= CLIPBOARD_UNITS)
        return FALSE;
    std::string path = clipFile(unit);
    return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}
