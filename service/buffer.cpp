// The growable byte buffer that takes reply bodies and holds request bodies.
#include <cstdlib>
#include <cstring>

#include "service/service.h"

// Keeps bytes in one heap block, a byte larger than the capacity so that a NUL can follow them and
// data reads as a C string. A new or cleared buffer has no block and null data; bufferReserve sets
// one up in advance, and bufferAppend replaces it with a larger one when room runs out.
struct ByteBuffer *bufferNew(void)
{
    return (struct ByteBuffer *)calloc(1, sizeof(struct ByteBuffer));
}

void bufferFree(struct ByteBuffer *buffer)
{
    if (!buffer)
        return;
    free(buffer->data);
    free(buffer);
}

void bufferClear(struct ByteBuffer *buffer)
{
    if (!buffer)
        return;
    free(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
    buffer->capacity = 0;
}

// Discards the old contents even when it then fails, so it belongs before the first append.
BOOL bufferReserve(struct ByteBuffer *buffer, ULONG n)
{
    if (!buffer)
        return FALSE;
    bufferClear(buffer);
    if (n == 0xFFFFFFFFu) // no room left for the NUL behind the bytes
        return FALSE;
    char *data = (char *)malloc((size_t)n + 1);
    if (!data)
        return FALSE;
    data[0] = '\0';
    buffer->data = data;
    buffer->capacity = n;
    return TRUE;
}

LONG bufferAppend(struct ByteBuffer *buffer, const void *bytes, ULONG n)
{
    if (!buffer)
        return 0;
    if (n == 0 && !buffer->data)
        return 1;
    ULONG room = buffer->capacity - buffer->length;
    if (room < n) {
        // The capacity and its NUL byte must stay within 32 bits.
        ULONG most = 0xFFFFFFFEu - buffer->capacity;
        ULONG needed = n - room;
        if (needed > most)
            return 0;
        // Growing by at least the room held keeps a reply that arrives in small chunks from
        // being copied once per chunk.
        ULONG growth = needed;
        if (growth < BUFFER_GROWTH)
            growth = BUFFER_GROWTH;
        if (growth < buffer->capacity)
            growth = buffer->capacity;
        if (growth > most)
            growth = most;
        ULONG capacity = buffer->capacity + growth;
        char *data = (char *)malloc((size_t)capacity + 1);
        if (!data)
            return 0;
        if (buffer->length)
            memcpy(data, buffer->data, buffer->length);
        free(buffer->data);
        buffer->data = data;
        buffer->capacity = capacity;
    }
    if (n)
        memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += n;
    buffer->data[buffer->length] = '\0';
    return 1;
}

LONG bufferAppendString(struct ByteBuffer *buffer, CONST_STRPTR text)
{
    if (!text)
        return buffer ? 1 : 0;
    return bufferAppend(buffer, text, (ULONG)strlen(text));
}
