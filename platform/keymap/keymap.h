// keymap: the local 8-bit character set of the default keymap, to and from UCS-4 codes.
//
// The set is named by the KORVANEST_CHARSET setting (an iconv name such as ISO-8859-2; default
// ISO-8859-1, also used when the name is unknown). The setting is read on every call, so a change
// takes effect at the next conversion. Any task.
#pragma once

#include "platform/exec/types.h"

struct KeyMap; // only the default keymap exists here; pass NULL

// The character that stands for a code the local set lacks.
enum : UBYTE { KEYMAP_MISSING_CHAR = '?' };

// The UCS-4 code of one local character; 0 gives 0, a byte the set leaves undefined gives
// U+FFFD.
ULONG CharToUCS4(UBYTE character, struct KeyMap *keymap);

// The local character of a UCS-4 code; 0 gives 0, a code the set lacks KEYMAP_MISSING_CHAR.
UBYTE UCS4ToChar(ULONG code, struct KeyMap *keymap);
