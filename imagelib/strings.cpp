// String and path helpers. Results are new strings on the C runtime heap.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imagelib/imagelib.h"
#include "platform/dos/dos.h"
#include "platform/keymap/keymap.h"
#include "platform/utility/utility.h"

namespace {

// The runtime's stccpy: at most size - 1 characters, always terminated.
void copyBounded(STRPTR dst, CONST_STRPTR src, size_t size)
{
    // Zero leaves no room even for the terminator, and size - 1 would wrap round to a huge
    // unsigned bound.
    if (size == 0)
        return;
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Token buffers of short patterns stay on the stack.
const size_t kStackPatternBuffer = 512;

} // namespace

STRPTR VAllocPrintf(CONST_STRPTR format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return nullptr;
    STRPTR text = (STRPTR)malloc((size_t)length + 1);
    if (text)
        vsnprintf(text, (size_t)length + 1, format, args);
    return text;
}

STRPTR AllocPrintf(CONST_STRPTR format, ...)
{
    va_list args;
    va_start(args, format);
    STRPTR text = VAllocPrintf(format, args);
    va_end(args);
    return text;
}

STRPTR JoinPath(CONST_STRPTR dir, CONST_STRPTR name)
{
    if (!dir || !name)
        return nullptr;
    // The 2 covers a separator that AddPart may insert and the terminator: "a/b" and "c" need 3 +
    // 1 + 2 = 6 bytes for "a/b/c".
    size_t size = strlen(dir) + strlen(name) + 2;
    STRPTR path = (STRPTR)malloc(size);
    if (!path)
        return nullptr;
    memcpy(path, dir, strlen(dir) + 1);
    AddPart(path, name, (ULONG)size);
    return path;
}

// size counts the terminator: with size 8, "abcdefghij" becomes "abcd...", four characters kept
// plus the dots and the zero byte.
STRPTR ShortenString(CONST_STRPTR src, STRPTR buf, LONG size)
{
    if (size <= 0)
        return buf;
    if (strlen(src) < (size_t)size || size < 4) {
        copyBounded(buf, src, (size_t)size);
        return buf;
    }
    memcpy(buf, src, (size_t)size - 4);
    memcpy(buf + size - 4, "...", 4);
    return buf;
}

// The result points into path rather than at a new string, so it must not be freed and is valid
// only as long as path.
STRPTR GetFilePart(CONST_STRPTR path)
{
    return path ? FilePart(path) : nullptr;
}

LONG HasSuffix(CONST_STRPTR name, CONST_STRPTR suffix)
{
    if (!name || !suffix)
        return 0;
    size_t nameLength = strlen(name), suffixLength = strlen(suffix);
    // Keeps the unsigned subtraction below from wrapping to an offset outside name.
    if (suffixLength > nameLength)
        return 0;
    return Stricmp(name + nameLength - suffixLength, suffix) == 0 ? 1 : 0;
}

STRPTR ReplaceExtension(CONST_STRPTR name, CONST_STRPTR extension)
{
    if (!name || !extension)
        return nullptr;
    const char *dot = strrchr(name, '.');
    if (!dot)
        return strdup(name);
    size_t stem = (size_t)(dot - name);
    STRPTR result = (STRPTR)calloc(stem + 1 + strlen(extension) + 1, 1);
    if (!result)
        return nullptr;
    memcpy(result, name, stem);
    result[stem] = '.';
    strcpy(result + stem + 1, extension);
    return result;
}

// Everything from the last match onwards is dropped, including text behind it: "a_b_c" with "_"
// and "x" gives "a_bx".
STRPTR ReplaceFromLast(CONST_STRPTR text, CONST_STRPTR pattern, CONST_STRPTR replacement)
{
    if (!text || !pattern || !replacement)
        return nullptr;
    const char *last = nullptr;
    // An empty pattern matches even at the terminator, from where p + 1 would search beyond the
    // string.
    if (*pattern) {
        for (const char *p = strstr(text, pattern); p; p = strstr(p + 1, pattern))
            last = p;
    }
    if (!last)
        return strdup(text);
    size_t keep = (size_t)(last - text);
    size_t extra = strlen(replacement);
    STRPTR result = (STRPTR)malloc(keep + extra + 1);
    if (!result)
        return nullptr;
    memcpy(result, text, keep);
    memcpy(result + keep, replacement, extra + 1);
    return result;
}

STRPTR ReplaceString(STRPTR oldString, CONST_STRPTR newString)
{
    // The old string goes first, so newString must not point into it.
    free(oldString);
    return newString ? strdup(newString) : nullptr;
}

STRPTR CopyString(CONST_STRPTR text)
{
    return text ? strdup(text) : nullptr;
}

void StripLineEnd(STRPTR text)
{
    if (!text)
        return;
    size_t length = strlen(text);
    if (length >= 2) {
        if (text[length - 2] == '\r' && text[length - 1] == '\n')
            text[length - 2] = text[length - 1] = '\0';
        else if (text[length - 1] == '\n')
            text[length - 1] = '\0';
    }
    // Backslashes become slashes throughout the remaining text, not just at its end.
    for (char *p = text; *p; p++) {
        if (*p == '\\')
            *p = '/';
    }
}

LONG MatchWildcard(CONST_STRPTR name, CONST_STRPTR pattern)
{
    if (!name || !pattern)
        return 0;
    // ParsePatternNoCase needs twice the pattern's length plus 2; 255 characters give 512 and
    // still fit the stack buffer.
    size_t size = 2 * strlen(pattern) + 2;
    char stackBuffer[kStackPatternBuffer];
    char *tokens = stackBuffer;
    if (size > kStackPatternBuffer) {
        tokens = (char *)malloc(size);
        if (!tokens)
            return 0;
    }
    LONG result = 0;
    // A pattern that cannot be parsed counts as no match.
    if (ParsePatternNoCase(pattern, tokens, (LONG)size) != -1)
        result = MatchPatternNoCase(tokens, name) ? 1 : 0;
    if (tokens != stackBuffer)
        free(tokens);
    return result;
}

STRPTR LocalText(CONST_STRPTR utf8, STRPTR buffer, LONG size)
{
    if (size <= 0)
        return buffer;
    try {
        copyBounded(buffer, UTF8ToLocal(utf8).c_str(), (size_t)size);
    } catch (const std::bad_alloc &) {
        copyBounded(buffer, utf8, (size_t)size);
    }
    return buffer;
}
