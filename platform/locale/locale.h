// locale: the default locale for ordering names, and UTF-8 to and from UCS-4 codes.
// Every call may be made from any task.
#pragma once

#include "platform/exec/types.h"

struct Locale {
    STRPTR loc_LocaleName; // "default" for the default locale
};

// The locale of that name; NULL (or any name) gives the default one, the only locale this layer
// knows. NULL only when memory runs out. Any task.
struct Locale *OpenLocale(CONST_STRPTR name);
void CloseLocale(struct Locale *locale); // NULL is allowed

enum : ULONG {
    SC_ASCII = 0 // order of the character codes with ASCII letters folded
};

// Compares at most length characters of a and b (length -1: the whole strings) in the given
// order; <0, 0 or >0 like strcmp. NULL texts sort first. Any task.
LONG StrnCmp(struct Locale *locale, CONST_STRPTR a, CONST_STRPTR b, LONG length, ULONG type);

// The code that stands for a sequence that is not valid UTF-8, or a code that has no encoding.
enum : ULONG { UCS4_REPLACEMENT = 0xFFFD };

// Decodes NUL-terminated UTF-8 text into UCS-4 codes: at most maxCodes - 1 codes, then a 0.
// Each byte that does not start a valid, shortest-form sequence gives UCS4_REPLACEMENT.
// Returns the number of codes written before the 0 (0 when maxCodes is below 1).
LONG ConvertUTF8ToUCS4(CONST_STRPTR utf8, ULONG *codes, LONG maxCodes);

// Encodes 0-terminated UCS-4 codes as UTF-8 into a buffer of size bytes, always NUL-terminated
// when size is at least 1; stops before a character that would not fit. Surrogates and codes
// above U+10FFFF are written as UCS4_REPLACEMENT. Returns the bytes written before the NUL.
// A buffer of 4 bytes per code plus one always suffices.
LONG ConvertUCS4ToUTF8(const ULONG *codes, STRPTR buffer, LONG size);
