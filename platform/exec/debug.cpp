// The system debug channel. Output goes nowhere unless KORVANEST_DEBUG names a file or "-";
// tests install a capture function to read it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/exec/exec.h"

namespace {
std::mutex g_debugLock;
DebugCaptureFunction g_capture = nullptr;
APTR g_captureData = nullptr;

// Runs with g_debugLock held by vkprintf. The file is opened and closed for each piece, so text
// already written is not lost in a buffer if the program crashes.
void writeToSink(const std::string &text)
{
    const char *target = getenv("KORVANEST_DEBUG");
    if (!target || !*target)
        return;
    if (strcmp(target, "-") == 0) {
        fputs(text.c_str(), stderr);
        return;
    }
    FILE *file = fopen(target, "a");
    if (!file)
        return;
    fputs(text.c_str(), file);
    fclose(file);
}
} // namespace

void vkprintf(const char *format, va_list args)
{
    va_list copy;
    // Measuring the length uses up an argument list, so it works on a copy and leaves args for the
    // real formatting.
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    std::string text((size_t)length, '\0');
    vsnprintf(&text[0], (size_t)length + 1, format, args);
    std::lock_guard<std::mutex> guard(g_debugLock);
    if (g_capture)
        g_capture(text.c_str(), g_captureData);
    writeToSink(text);
}

void kprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vkprintf(format, args);
    va_end(args);
}

void SetDebugCapture(DebugCaptureFunction function, APTR data)
{
    std::lock_guard<std::mutex> guard(g_debugLock);
    g_capture = function;
    g_captureData = data;
}
