// clipboard: numbered units of one clip each. A clip is kept as a file in the user's own
// temporary folder (T:Clipboards/<unit>), so every task of every run of that user sees the same
// clips; unit 0 is the one the picture datatypes read.
#pragma once

#include "platform/exec/exec.h"

enum : ULONG { PRIMARY_CLIP = 0, CLIPBOARD_UNITS = 256 };

// Replaces the unit's clip with length bytes of data. A reader sees either the old clip or the
// whole new one. FALSE for a unit out of range or when the clip cannot be written. Any task.
BOOL WriteClip(ULONG unit, CONST_APTR data, ULONG length);

// A copy of the unit's clip in a new buffer (free with FreeVec) and its length through length;
// NULL when the unit is out of range or holds no clip, when the clip is empty, or when memory
// is short. Any task.
APTR ReadClip(ULONG unit, ULONG *length);

// Empties the unit; TRUE when it holds no clip afterwards. Any task.
BOOL ClearClip(ULONG unit);
