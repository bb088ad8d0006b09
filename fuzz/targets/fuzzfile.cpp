#include "fuzz/targets/fuzzfile.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <unistd.h>
#include <vector>

namespace {

// A deque: the references handed out stay valid as paths are added.
std::deque<std::string> g_paths;

void removeFiles()
{
    for (const std::string &path : g_paths)
        unlink(path.c_str());
}

} // namespace

const std::string &fuzzFilePath(const char *name)
{
    for (const std::string &path : g_paths) {
        if (path.find(name) != std::string::npos)
            return path;
    }
    std::string pattern = std::string("/tmp/korvanest-fuzz-") + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd >= 0)
        close(fd);
    if (g_paths.empty())
        atexit(removeFiles);
    g_paths.push_back(buffer.data());
    return g_paths.back();
}

bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}
