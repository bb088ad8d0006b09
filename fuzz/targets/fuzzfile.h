// One scratch file per fuzz run, rewritten for each input: the readers under test take paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The scratch file's path, made on first use and removed at exit; name tells the runs apart.
const std::string &fuzzFilePath(const char *name);
// A scratch folder for runs that need files of their own names (name tells the folders apart),
// made on first use and removed with everything in it at exit.
const std::string &fuzzFolderPath(const char *name);
// Writes the input to the scratch file (or to path); false when it cannot.
bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size);
