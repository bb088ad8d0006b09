// The application settings file: the items of a dataspace and the boxes of the windows, kept
// under the application's base name in ENV: and ENVARC: as "MUI/<base>.settings".
//
// Layout (every number a big-endian 32-bit value): the magic "KVMU", the version 1, then records
// of kind, id, length and length bytes of data: "ITEM" (a dataspace item), "WBOX" (length 16: a
// window's left, top, width and height, each a signed 32-bit value, the width and height 1 to
// 16384), and last "END " with id 0 and length 0. Nothing may follow. A file that breaks any
// rule is damaged and read as nothing.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "mui_private.h"

struct MuiSettings {
    std::vector<std::pair<ULONG, std::vector<UBYTE>>> items;
    std::vector<std::pair<ULONG, struct MuiWindowBox>> windows;
};

// Reads a settings file's bytes; false (and out cleared) for a damaged file. Any task.
bool muiParseSettings(const UBYTE *data, size_t size, MuiSettings *out);
// The bytes of a settings file. Any task.
std::vector<UBYTE> muiWriteSettings(const MuiSettings &settings);

// The items of a dataspace, in ID order. GUI task.
std::vector<std::pair<ULONG, std::vector<UBYTE>>> muiDataspaceItems(Object *dataspace);
