// Resource archives from outside: mounting, then every member looked up by its name, loaded
// whole and read again as a stream of lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "imagelib/internal.h"

namespace {

std::string g_path;

void removeArchive()
{
    unlink(g_path.c_str());
}

// One file for the whole run, rewritten for each input: the archive reader takes a path.
const std::string &archivePath()
{
    if (g_path.empty()) {
        char name[] = "/tmp/korvanest-archive-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        g_path = name;
        atexit(removeArchive);
    }
    return g_path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = archivePath();
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);

    struct DataArchive *archive = MountDataArchive(path.c_str());
    if (!archive)
        return 0;
    for (struct DataMember *m = archive->members; m; m = m->next) {
        // Only names that find a member: anything else would be looked for on the disk.
        struct DataMember *found = FindDataMember(m->name);
        if (!found)
            continue;
        LONG length = FileSize(m->name);
        char *whole = (char *)LoadFile(m->name);
        // A stream delivers the same bytes as the whole load, in whatever pieces.
        struct DataStream *stream = OpenDataStream(m->name);
        if (stream) {
            std::string streamed;
            char piece[1000];
            LONG step = 1;
            while (LONG got = ReadDataStream(stream, piece, step)) {
                streamed.append(piece, (size_t)got);
                step = step * 7 % 997 + 1;
            }
            CloseDataStream(stream);
            if (whole
                && (streamed.size() != (size_t)length
                    || memcmp(streamed.data(), whole, streamed.size()) != 0))
                abort();
        }
        stream = OpenDataStream(m->name);
        if (stream) {
            char line[16];
            while (ReadDataLine(stream, line, sizeof(line)))
                ;
            CloseDataStream(stream);
        }
        free(whole);
    }
    UnmountDataArchive(archive);
    return 0;
}
