#include "fuzz/targets/fuzzfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace {

// A deque: the references handed out stay valid as paths are added.
std::deque<std::string> g_paths;
std::deque<std::string> g_folders;

void removeFiles()
{
    for (const std::string &path : g_paths)
        unlink(path.c_str());
    for (const std::string &folder : g_folders) {
        if (DIR *dir = opendir(folder.c_str())) {
            while (struct dirent *entry = readdir(dir)) {
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                    unlink((folder + "/" + entry->d_name).c_str());
            }
            closedir(dir);
        }
        rmdir(folder.c_str());
    }
}

void removeAtExit()
{
    static bool registered = false;
    if (!registered)
        atexit(removeFiles);
    registered = true;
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
    removeAtExit();
    g_paths.push_back(buffer.data());
    return g_paths.back();
}

const std::string &fuzzFolderPath(const char *name)
{
    for (const std::string &folder : g_folders) {
        if (folder.find(name) != std::string::npos)
            return folder;
    }
    std::string pattern = std::string("/tmp/korvanest-fuzz-") + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        buffer.assign(1, '\0');
    removeAtExit();
    g_folders.push_back(buffer.data());
    return g_folders.back();
}

bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}
