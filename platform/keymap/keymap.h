// keymap: the local 8-bit character set of the default keymap, to and from UCS-4 codes.
//
// The set is named by the KORVANEST_CHARSET setting (an iconv name such as ISO-8859-2; default
// ISO-8859-1, also used when the name is unknown). The setting is read on every call, so a change
// takes effect at the next conversion. Any task.
#pragma once

#include <string>

#include "platform/exec/types.h"

struct KeyMap; // only the default keymap exists here; pass NULL

// The character that stands for a code the local set lacks.
enum : UBYTE { KEYMAP_MISSING_CHAR = '?' };

// The UCS-4 code of one local character; 0 gives 0, a byte the set leaves undefined gives
// U+FFFD.
ULONG CharToUCS4(UBYTE character, struct KeyMap *keymap);

// The local character of a UCS-4 code; 0 gives 0, a code the set lacks KEYMAP_MISSING_CHAR.
UBYTE UCS4ToChar(ULONG code, struct KeyMap *keymap);

// Local text as UTF-8 (a NUL byte stays one), and UTF-8 text up to its first NUL as local text
// (each byte that starts no valid sequence read as U+FFFD; a character the set lacks becomes
// KEYMAP_MISSING_CHAR). Both go through the default keymap. std::bad_alloc when memory runs out
// or the text is too long to decode. Any task.
std::string LocalToUTF8(const std::string &local);
std::string UTF8ToLocal(const std::string &utf8);
