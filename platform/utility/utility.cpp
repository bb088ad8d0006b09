// Hooks and case-insensitive compares.
#include "platform/utility/utility.h"

// Calls hooks through their entry function, and compares strings by folding both sides to upper
// case one byte at a time; Stricmp is Strnicmp with a limit of 0x7FFFFFFF.
IPTR CallHookPkt(struct Hook *hook, APTR object, APTR message)
{
    if (!hook || !hook->h_Entry)
        return 0;
    return hook->h_Entry(hook, object, message);
}

UBYTE ToUpper(UBYTE c)
{
    return (c >= 'a' && c <= 'z') ? (UBYTE)(c - 32) : c;
}

UBYTE ToLower(UBYTE c)
{
    return (c >= 'A' && c <= 'Z') ? (UBYTE)(c + 32) : c;
}

LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG length)
{
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    for (LONG i = 0; i < length; i++) {
        UBYTE ca = ToUpper((UBYTE)a[i]);
        UBYTE cb = ToUpper((UBYTE)b[i]);
        if (ca != cb)
            return (LONG)ca - (LONG)cb;
        // Both bytes are equal here, so a zero means both strings end together.
        if (!ca)
            return 0;
    }
    return 0;
}

LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b)
{
    return Strnicmp(a, b, 0x7FFFFFFF);
}
