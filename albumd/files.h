// File helpers of albumd: whole-file reads and atomic writes.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace albumd {

// Writes `data` to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so readers see the old file or the whole new one. False (nothing changed) on any failure.
bool writeFileAtomically(const std::string &path, std::string_view data, mode_t mode = 0644);
// The whole file into `out`; false when it cannot be read.
bool readWholeFile(const std::string &path, std::string &out);
// The lines of a text, without their LFs (a last line without one counts too).
std::vector<std::string_view> splitLines(std::string_view text);
// Makes the folder and the folders on its way; false on failure.
bool makeFolders(const std::string &path);

} // namespace albumd
