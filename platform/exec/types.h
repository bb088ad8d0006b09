// Basic system types. Widths follow the system's conventions: LONG and ULONG are 32 bits, and every
// word that may carry a pointer (tag values, method arguments, message words) is an IPTR.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t WORD;
typedef uint16_t UWORD;
typedef int8_t BYTE;
typedef uint8_t UBYTE;
typedef int64_t QUAD;
typedef uint64_t UQUAD;
typedef float FLOAT;
typedef double DOUBLE;
typedef int16_t BOOL;
typedef char *STRPTR;
typedef const char *CONST_STRPTR;
typedef void *APTR;
typedef const void *CONST_APTR;
typedef uintptr_t IPTR;
typedef intptr_t SIPTR;

// A handle to a dos object (lock or open file); 0 means none.
typedef IPTR BPTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
