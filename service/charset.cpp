// Conversions between the service's UTF-8 and the local 8-bit character set.
#include <climits>
#include <cstdlib>
#include <cstring>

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
    size_t count = 0;
    ULONG *codes = decode(text ? text : "", &count);
    if (!codes)
        return nullptr;
    STRPTR local = (STRPTR)malloc(count + 1);
    if (local) {
        size_t n = 0;
        for (size_t i = 0; i < count; i++) {
            UBYTE c = UCS4ToChar(codes[i], nullptr);
            if (!c) // a code the keymap gives as 0 ends the text
                break;
            local[n++] = (char)c;
        }
        local[n] = '\0';
    }
    free(codes);
    return local;
}

STRPTR serviceLocalToUtf8(CONST_STRPTR text)
{
    if (!text)
        text = "";
    size_t length = strlen(text);
    if (length >= (size_t)LONG_MAX / 4)
        return nullptr;
    ULONG *codes = (ULONG *)malloc((length + 1) * sizeof(ULONG));
    STRPTR utf8 = (STRPTR)malloc(length * 4 + 1);
    if (codes && utf8) {
        for (size_t i = 0; i < length; i++)
            codes[i] = CharToUCS4((UBYTE)text[i], nullptr);
        codes[length] = 0;
        ConvertUCS4ToUTF8(codes, utf8, (LONG)(length * 4 + 1));
    } else {
        free(utf8);
        utf8 = nullptr;
    }
    free(codes);
    return utf8;
}

void serviceDecodeUtf8(CONST_STRPTR text)
{
    size_t count = 0;
    free(decode(text ? text : "", &count));
}
