// String hashes (the "times 33 XOR byte" family), plain and with ISO-8859-1 case folding.
#include "imagelib/imagelib.h"

namespace {

// ISO-8859-1 lower-case letters (a-z, 0xDF-0xF6, 0xF8-0xFF) become the byte 32 below them.
ULONG foldByte(UBYTE b)
{
    if ((b >= 'a' && b <= 'z') || (b >= 0xDF && b <= 0xF6) || b >= 0xF8)
        return (ULONG)b - 32;
    return b;
}

} // namespace

ULONG HashString(CONST_STRPTR text)
{
    if (!text)
        return 0;
    ULONG h = 5381;
    for (const UBYTE *p = (const UBYTE *)text; *p; p++)
        h = (h * 33) ^ *p;
    return h;
}

ULONG HashStringNoCase(CONST_STRPTR text)
{
    if (!text)
        return 0;
    ULONG h = 5381;
    for (const UBYTE *p = (const UBYTE *)text; *p; p++)
        h = (h * 33) ^ foldByte(*p);
    return h;
}

ULONG HashStringNoCaseByte(CONST_STRPTR text, ULONG value)
{
    ULONG v = value & 0xFF;
    if (!text)
        return v;
    return (HashStringNoCase(text) * 1089) ^ v;
}
