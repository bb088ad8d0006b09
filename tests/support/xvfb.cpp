/*
 * Forks Xvfb with the write end of a pipe as its -displayfd and reads the display number from the
 * other end. The child belongs to the object even when start fails later, and the destructor ends
 * and reaps it.
 */
#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uint64_t steadyMs()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool VirtualScreen::start(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The descriptor stays open across exec, so Xvfb can be given its number as text.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
            "-nolisten", "tcp", "-noreset", (char *)nullptr);
        _exit(127);
    }
    // With the parent's copy closed, read reports end of file as soon as the child dies, instead
    // of waiting out the deadline.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    char number[16] = {};
    size_t got = 0;
    uint64_t deadline = steadyMs() + 20000;
    // At most 15 bytes are read into the zeroed array, so strchr always finds a terminator. "99\n"
    // becomes ":99".
    while (got < sizeof(number) - 1 && !strchr(number, '\n') && steadyMs() < deadline) {
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        ssize_t n = read(fds[0], number + got, sizeof(number) - 1 - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fds[0]);
    if (!strchr(number, '\n'))
        return false;
    name_ = ":" + std::string(number, strcspn(number, "\n"));
    return true;
}

VirtualScreen::~VirtualScreen()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
