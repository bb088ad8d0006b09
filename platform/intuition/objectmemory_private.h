// Memory for the objects of the object system. Objects of one size class are cut from large
// blocks of their own, so that the thousands of tiles of a photo grid lie close together and a
// walk over a group's children touches few pages, whatever the program allocates between them
// (each tile's picture). A freed object's memory serves the next object of its size class;
// blocks are kept until the program ends. In sanitized builds every object is a plain
// allocation of its own, so that the sanitizers see each. Any task.
#pragma once

#include "platform/exec/exec.h"

// size zeroed bytes, aligned for any field type; NULL when memory is short.
APTR objectMemoryAlloc(ULONG size);
// Gives back what objectMemoryAlloc gave for the same size; NULL does nothing.
void objectMemoryFree(APTR memory, ULONG size);
