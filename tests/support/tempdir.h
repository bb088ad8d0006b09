// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string &name) const;
    // Writes a file below the folder (folders on the way are made) and returns its path.
    std::string write(const std::string &name, const std::string &contents) const;

private:
    std::string path_;
};

// The whole contents of a host file; empty when it cannot be read.
std::string readHostFile(const std::string &path);
