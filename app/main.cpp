// Program entry: checks that there is a screen to show windows on, then runs start-up, the
// input loop and shut-down (app/startup.h).
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/display/display.h"

namespace {

// Said in one line where the windows cannot be shown, rather than a requester nobody sees.
bool displayAvailable()
{
    if (DisplayOpen())
        return true;
    const char *x11 = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        fprintf(stderr,
            "korvanest: no display to show its windows on (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set)\n");
    else
        fprintf(stderr,
            "korvanest: the display cannot be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
            x11 ? x11 : "", wayland ? wayland : "");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (!displayAvailable())
        return 20;
    struct ProgramState state = {};
    LONG code = programStart(&state, argc, argv);
    if (code == 0) {
        programRun(&state);
        code = programEnd(&state);
    }
    DisplayClose();
    return (int)code;
}
