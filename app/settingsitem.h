// The settings items of the program's windows, as they travel in a dataspace: a big-endian ULONG
// holding the item's total size (data length + 5), then the data and a terminating NUL.
// GUI task only (dataspaces are).
#pragma once

#include "platform/mui/mui.h"

// Adds an item holding data (NULL: empty data) under id, replacing one of that ID; built in a
// fresh zeroed block that is freed again. FALSE when memory is short (the dataspace unchanged).
BOOL settingsItemAdd(Object *dataspace, ULONG id, CONST_STRPTR data);

// The data of the item under id, valid until the item changes, with its length in *length when
// that is given. NULL when there is none, or when it breaks the layout (a size word that differs
// from the item's length, no NUL at its end): settings files come from outside.
CONST_STRPTR settingsItemFind(Object *dataspace, ULONG id, ULONG *length);
