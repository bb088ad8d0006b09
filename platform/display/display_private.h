// What the display modules share.
#pragma once

#include "platform/display/display.h"

// Writes width x height ARGB words (stride words per row) as an RGBA PNG to a host path.
bool displayWritePNG(
    const ULONG *pixels, ULONG width, ULONG height, ULONG stride, const char *hostPath);

// The current time as IntuiMessage seconds and microseconds.
void displayTimestamp(ULONG *seconds, ULONG *micros);
