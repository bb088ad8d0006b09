// Numbers stored most significant byte first, as file formats and our own records keep them.
// The caller has checked that the bytes are there. Any task.
#pragma once

#include "platform/exec/types.h"

inline ULONG GetBigEndian16(const UBYTE *bytes)
{
    return ((ULONG)bytes[0] << 8) | bytes[1];
}

inline ULONG GetBigEndian32(const UBYTE *bytes)
{
    return ((ULONG)bytes[0] << 24) | ((ULONG)bytes[1] << 16) | ((ULONG)bytes[2] << 8) | bytes[3];
}

inline void PutBigEndian32(UBYTE *bytes, ULONG value)
{
    bytes[0] = (UBYTE)(value >> 24);
    bytes[1] = (UBYTE)(value >> 16);
    bytes[2] = (UBYTE)(value >> 8);
    bytes[3] = (UBYTE)value;
}
