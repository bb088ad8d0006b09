// keymap: the local character set of the default keymap, to and from UCS-4 codes.
//
// The local set is the one file names, typed text and the windows use. KORVANEST_CHARSET names
// an 8-bit set for it (an iconv name such as ISO-8859-2, or UTF-8); a name iconv does not know,
// or one that is not an 8-bit set, gives ISO-8859-1. Without the setting the set follows the
// user's locale (its LC_CTYPE codeset, read once) where that is an 8-bit set, and is UTF-8
// otherwise: with a UTF-8 locale, and with the C/POSIX locale of a bare shell, since Linux file
// names are UTF-8 whatever the locale. The setting is read on every call, so a change takes
// effect at the next conversion. Any task.
#pragma once

#include <string>

#include "platform/exec/types.h"

struct KeyMap; // only the default keymap exists here; pass NULL

// The character that stands for a code the local set lacks.
enum : UBYTE { KEYMAP_MISSING_CHAR = '?' };

// TRUE when the local set is UTF-8: then local text is UTF-8 bytes, one character may take
// several, and the single-byte calls below know only ASCII. Any task.
BOOL LocalCharsetIsUTF8(void);

// The UCS-4 code of one local character; 0 gives 0, a byte the set leaves undefined gives
// U+FFFD (with UTF-8, every byte above 0x7F).
ULONG CharToUCS4(UBYTE character, struct KeyMap *keymap);

// The local character of a UCS-4 code; 0 gives 0, a code the set lacks KEYMAP_MISSING_CHAR
// (with UTF-8, every code above 0x7F: it takes more than one byte).
UBYTE UCS4ToChar(ULONG code, struct KeyMap *keymap);

// Local text as UTF-8 (a NUL byte stays one), and UTF-8 text up to its first NUL as local text.
// With an 8-bit set: each byte of UTF-8 that starts no valid sequence is read as U+FFFD, and a
// character the set lacks becomes KEYMAP_MISSING_CHAR. With UTF-8: valid UTF-8 passes unchanged
// both ways; local text that is not valid UTF-8 (an old file name) keeps its bytes on the way
// in, while on the way out each byte that starts no valid sequence becomes U+FFFD, so the
// result is always valid UTF-8. std::bad_alloc when memory runs out or the text is too long to
// decode. Any task.
std::string LocalToUTF8(const std::string &local);
std::string UTF8ToLocal(const std::string &utf8);
