// utility: tag lists, hooks and case-insensitive string compares.
#pragma once

#include "platform/exec/lists.h"
#include "platform/utility/tagitem.h"

// A callback with the system's three-argument shape: the hook itself, an object and a message.
struct Hook;
typedef IPTR (*HookFunction)(struct Hook *hook, APTR object, APTR message);

struct Hook {
    struct MinNode h_MinNode;
    HookFunction h_Entry;
    HookFunction h_SubEntry; // free for the hook's owner
    APTR h_Data;             // free for the hook's owner
};

// Calls hook->h_Entry(hook, object, message) and returns its result; 0 for a NULL hook or entry.
IPTR CallHookPkt(struct Hook *hook, APTR object, APTR message);

// Compares two strings with ASCII letters folded; <0, 0 or >0 like strcmp. NULL sorts first.
LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b);

// As Stricmp over at most length characters.
LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG length);

// ASCII case conversion of one character; other bytes are returned unchanged.
UBYTE ToUpper(UBYTE c);
UBYTE ToLower(UBYTE c);
