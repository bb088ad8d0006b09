// The guarded memory pool: every block carries a header with a magic word and its size, so that
// a foreign pointer or a second free is reported instead of corrupting the pool.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imagelib/internal.h"

namespace {

const ULONG kPuddleSize = 0x100000;
const ULONG kThreshold = 0x10000;
const ULONG kHeaderSize = sizeof(struct MemoryHeader);

static_assert(sizeof(struct MemoryHeader) == 16, "the header keeps blocks 16-byte aligned");

// One lock around every pool operation, header writes and checks included. The GUI task, the
// network process and the loader subtasks allocate and free at the same time. Nothing else is
// locked while it is held (the bad-free report is written after it is released).
std::mutex g_poolLock;
APTR g_pool = nullptr;

// The guard reads the words in front of any pointer it is handed, which for a foreign or an
// already freed block are not ours: the sanitizer must not stop the check it exists to make.
__attribute__((no_sanitize("address", "thread"))) void readHeader(
    const struct MemoryHeader *header, ULONG *magic, ULONG *size)
{
    *magic = header->magic;
    *size = header->size;
}

} // namespace

void InitMemoryPool(void)
{
    {
        std::lock_guard<std::mutex> guard(g_poolLock);
        if (g_pool)
            return;
        g_pool = CreatePool(MEMF_ANY, kPuddleSize, kThreshold);
    }
    atexit(DeleteMemoryPool);
}

void DeleteMemoryPool(void)
{
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (!g_pool)
        return;
    DeletePool(g_pool);
    g_pool = nullptr;
}

APTR AllocMemory(ULONG size)
{
    if (size == 0 || size > 0xFFFFFFFFu - kHeaderSize)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (!g_pool)
        return nullptr;
    struct MemoryHeader *header
        = (struct MemoryHeader *)AllocPooledAligned(g_pool, size + kHeaderSize, 16, 0);
    if (!header)
        return nullptr;
    header->magic = MEMORY_MAGIC_USED;
    header->size = size;
    return (UBYTE *)header + kHeaderSize;
}

APTR AllocMemoryClear(ULONG count, ULONG size)
{
    UQUAD total = (UQUAD)count * size;
    if (total == 0 || total > 0xFFFFFFFFu)
        return nullptr;
    APTR block = AllocMemory((ULONG)total);
    if (block)
        memset(block, 0, (size_t)total);
    return block;
}

void FreeMemory(APTR block)
{
    if (!block)
        return;
    struct MemoryHeader *header = (struct MemoryHeader *)((UBYTE *)block - kHeaderSize);
    ULONG magic, size;
    {
        std::lock_guard<std::mutex> guard(g_poolLock);
        if (!g_pool)
            return;
        readHeader(header, &magic, &size);
        if (magic == MEMORY_MAGIC_USED) {
            header->magic = MEMORY_MAGIC_FREED;
            FreePooled(g_pool, header, size + kHeaderSize);
            return;
        }
    }
    // The address is printed whole: on this system pointers are wider than the 32-bit word.
    kprintf("[Memory]: Invalid memory header! ptr = 0x%lx size = %d head = 0x%x\n",
        (unsigned long)(IPTR)block, (int)size, (unsigned)magic);
    DumpTaskState(FindTask(nullptr));
}

void CopyMemory(APTR dst, CONST_APTR src, LONG length)
{
    if (length > 0)
        memcpy(dst, src, (size_t)length);
}
