/*
 * Packs a text into a dataspace item that states its own size, and checks that size on the way
 * back. For "abc" the item is 4 + 3 + 1 = 8 bytes, and settingsItemFind reports length 3.
 */
#include "app/settingsitem.h"

#include <cstring>

#include "platform/exec/exec.h"
#include "platform/utility/bigendian.h"

namespace {
const ULONG ITEM_HEADER = 4; // the size word
}

BOOL settingsItemAdd(Object *dataspace, ULONG id, CONST_STRPTR data)
{
    ULONG length = data ? (ULONG)strlen(data) : 0;
    ULONG size = length + ITEM_HEADER + 1;
    UBYTE *item = (UBYTE *)AllocVec(size, MEMF_ANY | MEMF_CLEAR);
    if (!item)
        return FALSE;
    PutBigEndian32(item, size);
    if (length)
        memcpy(item + ITEM_HEADER, data, length);
    BOOL added = DoMethod(dataspace, MUIM_Dataspace_Add, item, size, id) ? TRUE : FALSE;
    FreeVec(item);
    return added;
}

CONST_STRPTR settingsItemFind(Object *dataspace, ULONG id, ULONG *length)
{
    const UBYTE *item = (const UBYTE *)DoMethod(dataspace, MUIM_Dataspace_Find, id);
    ULONG size = (ULONG)DoMethod(dataspace, MUIM_Dataspace_Size, id);
    // The minimum size is tested first, so that the size word and last byte are read only where
    // they exist.
    if (!item || size < ITEM_HEADER + 1 || GetBigEndian32(item) != size || item[size - 1] != 0)
        return nullptr;
    if (length)
        *length = size - ITEM_HEADER - 1;
    return (CONST_STRPTR)(item + ITEM_HEADER);
}
