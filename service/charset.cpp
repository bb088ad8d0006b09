// Conversions between the service's UTF-8 and the local 8-bit character set.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/keymap/keymap.h"
#include "platform/locale/locale.h"
#include "service/service.h"

namespace {

// The UCS-4 codes of UTF-8 text in a new array (0-terminated), or NULL.
ULONG *decode(CONST_STRPTR text, size_t *count)
{
    size_t length = strlen(text);
    if (length >= (size_t)LONG_MAX)
        return nullptr;
    ULONG *codes = (ULONG *)malloc((length + 1) * sizeof(ULONG));
    if (codes)
        *count = (size_t)ConvertUTF8ToUCS4(text, codes, (LONG)(length + 1));
    return codes;
}

} // namespace

STRPTR serviceUtf8ToLocal(CONST_STRPTR text)
{
    try {
        return strdup(UTF8ToLocal(text ? text : "").c_str());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

STRPTR serviceLocalToUtf8(CONST_STRPTR text)
{
    try {
        return strdup(LocalToUTF8(text ? text : "").c_str());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void serviceDecodeUtf8(CONST_STRPTR text)
{
    size_t count = 0;
    free(decode(text ? text : "", &count));
}
