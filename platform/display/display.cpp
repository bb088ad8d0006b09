// Picks and opens the display backend.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/display/display.h"
#include "platform/exec/exec.h"

namespace {
// Guards the three variables below. It is also held while a backend opens or closes, so those
// functions must not call back into DisplayOpen, DisplayClose or DisplayCurrent.
std::mutex g_displayLock;
std::string g_forced;
const struct DisplayBackend *g_open = nullptr;
int g_users = 0;

const struct DisplayBackend *byName(const std::string &name)
{
    if (name == g_headlessDisplay.name)
        return &g_headlessDisplay;
    if (name == g_sdlDisplay.name)
        return &g_sdlDisplay;
    return nullptr;
}
} // namespace

void DisplayUseBackend(CONST_STRPTR name)
{
    std::lock_guard<std::mutex> guard(g_displayLock);
    g_forced = name ? name : "";
}

const struct DisplayBackend *DisplayOpen(void)
{
    std::lock_guard<std::mutex> guard(g_displayLock);
    if (g_open) {
        g_users++;
        return g_open;
    }
    std::string name = g_forced;
    if (name.empty()) {
        const char *setting = getenv("KORVANEST_DISPLAY");
        // A setting that is present but empty counts as unset.
        name = setting && *setting ? setting : "sdl";
    }
    const struct DisplayBackend *backend = byName(name);
    if (!backend) {
        kprintf("[display] unknown display \"%s\"\n", name.c_str());
        return nullptr;
    }
    // The globals change only after a successful open, so a failed start leaves nothing open and
    // the next DisplayOpen tries again.
    if (!backend->open()) {
        kprintf("[display] the %s display cannot start\n", backend->name);
        return nullptr;
    }
    g_open = backend;
    g_users = 1;
    return g_open;
}

void DisplayClose(void)
{
    std::lock_guard<std::mutex> guard(g_displayLock);
    // With nothing open the count is not touched. After two opens the first close takes it from 2
    // to 1 and returns; the second reaches 0 and closes the backend.
    if (!g_open || --g_users > 0)
        return;
    g_open->close();
    g_open = nullptr;
}

const struct DisplayBackend *DisplayCurrent(void)
{
    std::lock_guard<std::mutex> guard(g_displayLock);
    return g_open;
}
