// AllocVec and memory pools on the C heap. Pool blocks carry a small header that links them into
// their pool, so that DeletePool can free whatever is left.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/exec/exec.h"

namespace {

const size_t kVecHeader = 16; // keeps AllocVec blocks 16-byte aligned

// Sits directly in front of the memory the caller gets. raw keeps the address malloc returned,
// which may lie earlier because of alignment.
struct PoolBlock {
    PoolBlock *prev;
    PoolBlock *next;
    void *raw;
    size_t size;
};

// The head carries no memory of its own; it closes the ring, so linking and unlinking need no end
// cases.
struct Pool {
    std::mutex lock;
    PoolBlock head; // circular list of blocks
};

} // namespace

APTR AllocVec(ULONG size, ULONG flags)
{
    if (size == 0)
        return nullptr;
    void *raw = nullptr;
    if (posix_memalign(&raw, 16, kVecHeader + (size_t)size) != 0)
        return nullptr;
    *(size_t *)raw = size;
    void *memory = (char *)raw + kVecHeader;
    if (flags & MEMF_CLEAR)
        memset(memory, 0, size);
    return memory;
}

void FreeVec(APTR memory)
{
    // Only memory from AllocVec fits here: stepping back over the header must give the address
    // that was allocated.
    if (memory)
        free((char *)memory - kVecHeader);
}

APTR CreatePool(ULONG flags, ULONG puddleSize, ULONG threshSize)
{
    (void)flags;
    (void)puddleSize;
    (void)threshSize;
    Pool *pool = new Pool();
    pool->head.prev = pool->head.next = &pool->head;
    return pool;
}

void DeletePool(APTR poolHandle)
{
    Pool *pool = (Pool *)poolHandle;
    if (!pool)
        return;
    // The lock is not taken, so no other thread may still be using the pool. next is read first
    // because the header is freed along with its block.
    for (PoolBlock *b = pool->head.next; b != &pool->head;) {
        PoolBlock *next = b->next;
        free(b->raw);
        b = next;
    }
    delete pool;
}

APTR AllocPooledAligned(APTR poolHandle, ULONG size, ULONG align, ULONG offset)
{
    Pool *pool = (Pool *)poolHandle;
    if (!pool || size == 0)
        return nullptr;
    if (align < 16)
        align = 16;
    // Values below 16, 0 included, have become 16 by now; the rest must be a power of two up to
    // 4096.
    if ((align & (align - 1)) != 0 || align > 4096)
        return nullptr;
    // Rounding moves the result forward by at most align - 1 bytes, which the slack covers.
    size_t total = sizeof(PoolBlock) + (size_t)align * 2 + (size_t)size;
    void *raw = malloc(total);
    if (!raw)
        return nullptr;
    // The first address past the header where address + offset is aligned.
    uintptr_t start = (uintptr_t)raw + sizeof(PoolBlock);
    // With start 0x1020, align 64 and offset 16, the sum 0x1030 rounds up to 0x1040 and user
    // becomes 0x1030, so that user + 16 is aligned.
    uintptr_t user = ((start + offset + align - 1) & ~(uintptr_t)(align - 1)) - offset;
    if (user < start)
        user += align;
    PoolBlock *block = (PoolBlock *)(user - sizeof(PoolBlock));
    block->raw = raw;
    block->size = size;
    std::lock_guard<std::mutex> guard(pool->lock);
    block->next = pool->head.next;
    block->prev = &pool->head;
    pool->head.next->prev = block;
    pool->head.next = block;
    return (APTR)user;
}

APTR AllocPooled(APTR pool, ULONG size)
{
    return AllocPooledAligned(pool, size, 16, 0);
}

void FreePooled(APTR poolHandle, APTR memory, ULONG size)
{
    (void)size;
    Pool *pool = (Pool *)poolHandle;
    if (!pool || !memory)
        return;
    // The header is found from the address alone, without a search, so the pool must be the one
    // the block came from: its lock guards the neighbours changed below.
    PoolBlock *block = (PoolBlock *)((uintptr_t)memory - sizeof(PoolBlock));
    void *raw;
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        block->prev->next = block->next;
        block->next->prev = block->prev;
        raw = block->raw;
    }
    free(raw);
}

void CopyMem(CONST_APTR source, APTR dest, ULONG size)
{
    // Overlapping ranges are allowed. With size 0 neither pointer is touched.
    if (size)
        memmove(dest, source, size);
}
