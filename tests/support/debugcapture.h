// Collects what is written to the system debug channel while it is alive.
#pragma once

#include <mutex>
#include <string>

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    std::string text() const;
    void clear();

private:
    static void collect(const char *text, void *self);
    mutable std::mutex lock_;
    std::string text_;
};
