// Program icons from outside: whatever the PNG file holds, GetDiskObject answers an icon of a
// size within the limits whose picture matches it, or NULL, without fault.
#include <cstdlib>

#include "fuzz/targets/fuzzfile.h"
#include "platform/icon/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The icon of "name" is "name.png", in a scratch folder removed at the end.
    static const std::string name = fuzzFolderPath("icon") + "/korvanest";
    if (!writeFuzzFile(name + ".png", data, size))
        return 0;
    struct DiskObject *icon = GetDiskObject(name.c_str());
    if (!icon)
        return 0;
    if (icon->do_Width <= 0 || icon->do_Height <= 0 || icon->do_Width > ICON_MAX_SIZE
        || icon->do_Height > ICON_MAX_SIZE || !icon->do_Image
        || (LONG)icon->do_Image->bm_Width != icon->do_Width
        || (LONG)icon->do_Image->bm_Height != icon->do_Height)
        abort();
    FreeDiskObject(icon);
    return 0;
}
