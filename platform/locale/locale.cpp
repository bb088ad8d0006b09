// The default locale and the UTF-8 codec.
#include "platform/locale/locale.h"

#include <cstdlib>
#include <cstring>

#include "platform/utility/utility.h"

// Hands out small heap records that stand for a locale, compares names byte by byte with case
// folded, and converts between UTF-8 and zero-terminated code arrays. The comparison takes a
// locale but ignores it, so the record influences no result. Both converters put UCS4_REPLACEMENT
// in place of what they cannot represent, and they end their output with a zero even when it is
// cut short. No state is kept between calls.
struct Locale *OpenLocale(CONST_STRPTR name)
{
    (void)name;
    struct Locale *locale = (struct Locale *)calloc(1, sizeof(struct Locale));
    if (locale)
        locale->loc_LocaleName = (STRPTR) "default";
    return locale;
}

void CloseLocale(struct Locale *locale)
{
    free(locale);
}

LONG StrnCmp(struct Locale *locale, CONST_STRPTR a, CONST_STRPTR b, LONG length, ULONG type)
{
    (void)locale;
    (void)type; // SC_ASCII is the only order
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    // A negative length lifts the bound, so only a difference or the NUL ends the loop; length 0
    // compares nothing and gives 0.
    for (LONG i = 0; length < 0 || i < length; i++) {
        // Equal bytes are equal in any case; only differing ones need folding (sorts of names
        // that share a long start compare mostly these).
        if (a[i] == b[i]) {
            if (!a[i])
                break;
            continue;
        }
        // Folding unsigned bytes puts those from 0x80 up after ASCII: "a" against "B" compares
        // 0x41 with 0x42 and gives -1.
        UBYTE ca = ToUpper((UBYTE)a[i]);
        UBYTE cb = ToUpper((UBYTE)b[i]);
        if (ca != cb)
            return (LONG)ca - (LONG)cb;
        if (!ca)
            break;
    }
    return 0;
}

namespace {

// Decodes one character at text; sets *used to the bytes it took (at least 1).
ULONG decodeOne(const UBYTE *text, int *used)
{
    UBYTE lead = text[0];
    *used = 1;
    if (lead < 0x80)
        return lead;
    int extra;
    ULONG code, minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
        // The smallest code that needs this length; anything below it is an overlong form. C0 80
        // decodes to 0, under 0x80, and is refused.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return UCS4_REPLACEMENT;
    }
    // A NUL ends the text, so it never counts as a continuation byte.
    for (int i = 1; i <= extra; i++) {
        // Returning here leaves *used at 1, so the caller tries again at the very next byte: a
        // cut-off E2 82 gives two replacements.
        if ((text[i] & 0xC0) != 0x80)
            return UCS4_REPLACEMENT;
        // Six bits join per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (text[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return UCS4_REPLACEMENT;
    *used = extra + 1;
    return code;
}

} // namespace

LONG ConvertUTF8ToUCS4(CONST_STRPTR utf8, ULONG *codes, LONG maxCodes)
{
    if (maxCodes < 1 || !codes)
        return 0;
    LONG count = 0;
    const UBYTE *p = (const UBYTE *)(utf8 ? utf8 : "");
    // One place is held back for the closing 0, so maxCodes 1 writes only that.
    while (*p && count < maxCodes - 1) {
        int used;
        codes[count++] = decodeOne(p, &used);
        p += used;
    }
    codes[count] = 0;
    return count;
}

LONG ConvertUCS4ToUTF8(const ULONG *codes, STRPTR buffer, LONG size)
{
    if (size < 1 || !buffer)
        return 0;
    LONG length = 0;
    for (const ULONG *c = codes; c && *c; c++) {
        ULONG code = *c;
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = UCS4_REPLACEMENT;
        UBYTE bytes[4];
        int n;
        if (code < 0x80) {
            bytes[0] = (UBYTE)code;
            n = 1;
        } else if (code < 0x800) {
            bytes[0] = (UBYTE)(0xC0 | (code >> 6));
            bytes[1] = (UBYTE)(0x80 | (code & 0x3F));
            n = 2;
        } else if (code < 0x10000) {
            bytes[0] = (UBYTE)(0xE0 | (code >> 12));
            bytes[1] = (UBYTE)(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = (UBYTE)(0x80 | (code & 0x3F));
            n = 3;
        } else {
            bytes[0] = (UBYTE)(0xF0 | (code >> 18));
            bytes[1] = (UBYTE)(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = (UBYTE)(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = (UBYTE)(0x80 | (code & 0x3F));
            n = 4;
        }
        // Only whole characters are copied, and length never exceeds size - 1, which leaves room
        // for the NUL.
        if (length + n > size - 1)
            break;
        memcpy(buffer + length, bytes, (size_t)n);
        length += n;
    }
    buffer[length] = '\0';
    return length;
}
