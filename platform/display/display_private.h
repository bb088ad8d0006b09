// What the display modules share.
#pragma once

#include <vector>

#include "platform/display/display.h"

// Writes width x height ARGB words (stride words per row) as an RGBA PNG to a host path.
bool displayWritePNG(
    const ULONG *pixels, ULONG width, ULONG height, ULONG stride, const char *hostPath);

// The current time as IntuiMessage seconds and microseconds.
void displayTimestamp(ULONG *seconds, ULONG *micros);

// The codes of typed text as IDCMP_VANILLAKEY carries them: each character of UTF-8 text up to
// U+FFFF (those beyond are dropped), or, for text that is not valid UTF-8, one ISO-8859-1
// character per byte. Any task.
std::vector<UWORD> displayTypedCodes(const char *text);
