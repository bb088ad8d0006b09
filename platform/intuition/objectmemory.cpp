// Objects by size class, cut from blocks of their own; see objectmemory_private.h.
#include "objectmemory_private.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const ULONG kSlotAlign = 64; // a cache line: an object's first fields share one
const ULONG kLargest = 4096; // larger objects are rare: a plain allocation each
const size_t kBlockBytes = 256 * 1024;

struct SizeClass {
    void *free = nullptr; // freed slots, each holding the next one's address
    char *next = nullptr; // the unused rest of the newest block
    char *end = nullptr;
};

std::mutex g_lock;
SizeClass g_classes[kLargest / kSlotAlign];

ULONG slotSize(ULONG size)
{
    return (size + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
}

bool plain(ULONG size)
{
#ifdef KORVANEST_SANITIZED
    (void)size;
    return true;
#else
    return size == 0 || size > kLargest;
#endif
}

void *takeSlot(ULONG slot)
{
    SizeClass &sizeClass = g_classes[slot / kSlotAlign - 1];
    std::lock_guard<std::mutex> guard(g_lock);
    if (void *memory = sizeClass.free) {
        sizeClass.free = *(void **)memory;
        return memory;
    }
    if (sizeClass.next + slot > sizeClass.end) {
        // The old block's unused rest (less than a slot) is left as it is.
        char *block = (char *)aligned_alloc(kSlotAlign, kBlockBytes);
        if (!block)
            return nullptr;
        sizeClass.next = block;
        sizeClass.end = block + kBlockBytes;
    }
    void *memory = sizeClass.next;
    sizeClass.next += slot;
    return memory;
}

} // namespace

APTR objectMemoryAlloc(ULONG size)
{
    if (plain(size))
        return AllocVec(size, MEMF_CLEAR);
    ULONG slot = slotSize(size);
    void *memory = takeSlot(slot);
    if (memory)
        memset(memory, 0, slot);
    return memory;
}

void objectMemoryFree(APTR memory, ULONG size)
{
    if (!memory)
        return;
    if (plain(size)) {
        FreeVec(memory);
        return;
    }
    SizeClass &sizeClass = g_classes[slotSize(size) / kSlotAlign - 1];
    std::lock_guard<std::mutex> guard(g_lock);
    *(void **)memory = sizeClass.free;
    sizeClass.free = memory;
}
