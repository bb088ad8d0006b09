// A virtual X server of a test's own, for the tests that drive the SDL display or the whole
// program.
#pragma once

#include <string>
#include <sys/types.h>

// Xvfb with one screen (1920 x 1080 x 24 unless asked) on a display number it picks itself
// (-displayfd); stopped when this goes.
class VirtualScreen {
public:
    VirtualScreen() = default;
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen &) = delete;
    VirtualScreen &operator=(const VirtualScreen &) = delete;
    // False when Xvfb is missing or did not come up within 20 s.
    bool start(int width = 1920, int height = 1080);
    const std::string &name() const { return name_; } // ":N"

private:
    pid_t pid_ = -1;
    std::string name_;
};
