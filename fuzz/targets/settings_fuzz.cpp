// Application settings files: whatever the bytes, the reader answers without fault, and what it
// accepts survives being written and read again unchanged.
#include <cstdint>
#include <vector>

#include "platform/mui/settings.h"

namespace {
bool same(const MuiSettings &a, const MuiSettings &b)
{
    if (a.items != b.items || a.windows.size() != b.windows.size())
        return false;
    for (size_t i = 0; i < a.windows.size(); i++) {
        const MuiWindowBox &x = a.windows[i].second, &y = b.windows[i].second;
        if (a.windows[i].first != b.windows[i].first || x.left != y.left || x.top != y.top
            || x.width != y.width || x.height != y.height)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MuiSettings settings;
    if (!muiParseSettings(data, size, &settings))
        return 0;
    std::vector<UBYTE> again = muiWriteSettings(settings);
    MuiSettings reread;
    if (!muiParseSettings(again.data(), again.size(), &reread) || !same(settings, reread))
        __builtin_trap();
    return 0;
}
