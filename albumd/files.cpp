/*
 * Reads and replaces whole files through POSIX calls and reports failure by return value. A write
 * goes through a randomly named temporary file in the target's folder, which takes the target's
 * name only once its bytes are flushed. The target's folder must exist beforehand; makeFolders can
 * create it.
 */
#include "albumd/files.h"

#include "albumd/albumd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace albumd {

namespace {

// write() may take only part of the data, so the view shrinks by what was written until nothing is
// left. A call interrupted by a signal is repeated.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string &path, std::string_view data, mode_t mode)
{
    std::filesystem::path target(path);
    std::string suffix = randomHex(8);
    if (suffix.empty())
        return false;
    std::string folder = target.parent_path().string();
    // A bare file name has no parent path; "." keeps the temporary file from landing in the root
    // folder.
    if (folder.empty())
        folder = ".";
    // The temporary file sits in the same folder because rename() cannot cross file systems.
    std::string temp = folder + "/.tmp-" + suffix + "-" + target.filename().string();
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = writeAll(fd, data) && fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when writing failed.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself lives in the folder: flush it too, so it survives a crash.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a failed folder flush does not turn the result
    // into false.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool readWholeFile(const std::string &path, std::string &out)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // After a read error, out keeps the bytes read so far; only the return value tells that
        // they are incomplete.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

// The views point into text, which must outlive them. "a\n\nb\n" gives "a", "" and "b": empty
// lines count, but the final LF adds none.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

bool makeFolders(const std::string &path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories returns false for a folder that already exists, so success is judged by
    // the error code and a check of the path.
    return !ec && std::filesystem::is_directory(path, ec);
}

} // namespace albumd
