// Typed text as the codes of IDCMP_VANILLAKEY.
#include <cstring>
#include <string>
#include <vector>

#include "display_private.h"
#include "platform/locale/locale.h"

std::vector<UWORD> displayTypedCodes(const char *text)
{
    std::vector<UWORD> out;
    if (!text)
        return out;
    size_t length = strlen(text);
    std::vector<ULONG> codes(length + 1, 0);
    LONG count = ConvertUTF8ToUCS4(text, codes.data(), (LONG)codes.size());
    // Valid UTF-8 is exactly the text that its decoding encodes back to.
    std::vector<char> again(length * 3 + 1);
    ConvertUCS4ToUTF8(codes.data(), again.data(), (LONG)again.size());
    if (strcmp(again.data(), text) != 0) {
        for (const unsigned char *p = (const unsigned char *)text; *p; p++)
            out.push_back(*p);
        return out;
    }
    // A code is one word: characters beyond U+FFFF cannot be typed this way.
    for (LONG i = 0; i < count; i++)
        if (codes[i] <= 0xFFFF)
            out.push_back((UWORD)codes[i]);
    return out;
}
