/*
 * Gives fuzz targets paths under /tmp that stay the same for the whole process, and writes each
 * input to them. Files and folders are kept in separate lists but share one lookup, which creates
 * an entry only when no listed path contains the name. One exit handler clears both lists.
 */
#include "fuzz/targets/fuzzfile.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Deques: the references handed out stay valid as paths are added.
std::deque<std::string> g_files;
std::deque<std::string> g_folders;

void removeAll()
{
    for (const std::string &path : g_files)
        unlink(path.c_str());
    std::error_code ignored;
    for (const std::string &folder : g_folders)
        std::filesystem::remove_all(folder, ignored);
}

// The scratch file or folder whose path holds name, made on first use.
const std::string &scratch(std::deque<std::string> &made, const char *name, bool folder)
{
    for (const std::string &path : made) {
        if (path.find(name) != std::string::npos)
            return path;
    }
    std::string pattern = std::string("/tmp/korvanest-fuzz-") + name + "-XXXXXX";
    // mkstemp and mkdtemp write the final name over the X's, so they need a writable,
    // NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (folder) {
        if (!mkdtemp(buffer.data()))
            buffer.assign(1, '\0');
    } else {
        int fd = mkstemp(buffer.data());
        if (fd >= 0)
            close(fd);
    }
    // Tested before the push, while both lists are still empty, so the handler is registered once.
    if (g_files.empty() && g_folders.empty())
        atexit(removeAll);
    made.push_back(buffer.data());
    return made.back();
}

} // namespace

const std::string &fuzzFilePath(const char *name)
{
    return scratch(g_files, name, false);
}

const std::string &fuzzFolderPath(const char *name)
{
    return scratch(g_folders, name, true);
}

bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write, and a failed flush
    // also counts.
    return fclose(file) == 0 && ok;
}
