// The default keymap's character set: UTF-8, or an 8-bit set as two tables built with iconv
// whenever the set's name changes; and whole texts converted through them.
#include "platform/keymap/keymap.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/locale/locale.h"
#include "platform/utility/bigendian.h"

namespace {

// The 8-bit set that stands in for a name that gives none.
const char *const FALLBACK_CHARSET = "ISO-8859-1";

struct CharsetTables {
    std::string setting; // KORVANEST_CHARSET as the tables were built for, empty when unset
    bool utf8;           // the set is UTF-8; the tables are then unused
    ULONG toUcs4[256];
    std::unordered_map<ULONG, UBYTE> fromUcs4;
};

std::mutex g_lock;
CharsetTables *g_tables = nullptr;

// The name without case, '-' and '_', as iconv's names vary ("utf8", "UTF-8").
std::string bareName(const std::string &name)
{
    std::string bare;
    for (unsigned char c : name)
        if (c != '-' && c != '_')
            bare += (char)toupper(c);
    return bare;
}

bool namesUtf8(const std::string &name)
{
    return bareName(name) == "UTF8";
}

// Fills the tables through iconv; FALSE when iconv does not know the set or it is not an 8-bit
// set (a byte that waits for more, as a multi-byte set's lead bytes do).
bool buildTables(const char *charset, CharsetTables *tables)
{
    iconv_t cd = iconv_open("UCS-4BE", charset);
    if (cd == (iconv_t)-1)
        return false;
    tables->utf8 = false;
    tables->toUcs4[0] = 0;
    tables->fromUcs4.clear();
    bool eightBit = true;
    for (int c = 1; c < 256 && eightBit; c++) {
        char in = (char)c;
        unsigned char out[8];
        char *inPtr = &in;
        char *outPtr = (char *)out;
        size_t inLeft = 1, outLeft = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for each byte
        ULONG code = 0xFFFD;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != (size_t)-1) {
            if (inLeft == 0 && sizeof(out) - outLeft == 4)
                code = GetBigEndian32(out);
        } else if (errno == EINVAL) {
            eightBit = false;
        }
        tables->toUcs4[c] = code;
        // Where two bytes give one code, the lower byte stands for it.
        if (code != 0xFFFD && tables->fromUcs4.find(code) == tables->fromUcs4.end())
            tables->fromUcs4[code] = (UBYTE)c;
    }
    iconv_close(cd);
    return eightBit;
}

// The set the user's locale names, asked once. newlocale reads the same settings (LC_ALL,
// LC_CTYPE, LANG) as setlocale(LC_CTYPE, ""), but without changing the process's locale under
// the other tasks. The C locale's ASCII, an unknown locale and every multi-byte set give UTF-8.
const std::string &localeCharset()
{
    static const std::string charset = [] {
        std::string codeset;
        locale_t locale = newlocale(LC_CTYPE_MASK, "", (locale_t)0);
        if (locale) {
            codeset = nl_langinfo_l(CODESET, locale);
            freelocale(locale);
        }
        std::string bare = bareName(codeset);
        CharsetTables trial;
        if (bare.empty() || bare == "ANSIX3.41968" || bare == "ASCII" || bare == "USASCII"
            || namesUtf8(codeset) || !buildTables(codeset.c_str(), &trial))
            return std::string("UTF-8");
        return codeset;
    }();
    return charset;
}

// The tables for the current setting; called with g_lock held.
const CharsetTables &currentTables()
{
    const char *value = getenv("KORVANEST_CHARSET");
    std::string setting = value ? value : "";
    if (g_tables && g_tables->setting == setting)
        return *g_tables;
    if (!g_tables)
        g_tables = new CharsetTables;
    g_tables->setting = setting;
    const std::string &name = setting.empty() ? localeCharset() : setting;
    g_tables->utf8 = namesUtf8(name);
    if (!g_tables->utf8 && !buildTables(name.c_str(), g_tables))
        buildTables(FALLBACK_CHARSET, g_tables);
    return *g_tables;
}

bool isUtf8()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return currentTables().utf8;
}

// Each byte that starts no valid sequence as U+FFFD, the rest unchanged: the decoder and the
// encoder agree on every valid sequence.
std::string validUtf8(const char *text)
{
    size_t length = strlen(text);
    if (length >= (size_t)LONG_MAX / 4)
        throw std::bad_alloc();
    std::vector<ULONG> codes(length + 1, 0);
    ConvertUTF8ToUCS4(text, codes.data(), (LONG)codes.size());
    std::vector<char> bytes(length * 3 + 1);
    LONG n = ConvertUCS4ToUTF8(codes.data(), bytes.data(), (LONG)bytes.size());
    return std::string(bytes.data(), (size_t)n);
}

} // namespace

BOOL LocalCharsetIsUTF8(void)
{
    return isUtf8() ? TRUE : FALSE;
}

ULONG CharToUCS4(UBYTE character, struct KeyMap *keymap)
{
    (void)keymap;
    std::lock_guard<std::mutex> guard(g_lock);
    const CharsetTables &tables = currentTables();
    if (tables.utf8)
        return character < 0x80 ? (ULONG)character : (ULONG)UCS4_REPLACEMENT;
    return tables.toUcs4[character];
}

UBYTE UCS4ToChar(ULONG code, struct KeyMap *keymap)
{
    (void)keymap;
    if (code == 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    const CharsetTables &tables = currentTables();
    if (tables.utf8)
        return code < 0x80 ? (UBYTE)code : (UBYTE)KEYMAP_MISSING_CHAR;
    auto found = tables.fromUcs4.find(code);
    return found == tables.fromUcs4.end() ? (UBYTE)KEYMAP_MISSING_CHAR : found->second;
}

std::string LocalToUTF8(const std::string &local)
{
    if (isUtf8()) {
        // A NUL ends no text here: each piece between them is mended on its own.
        std::string out;
        for (size_t start = 0; start <= local.size();) {
            size_t end = local.find('\0', start);
            if (end == std::string::npos)
                end = local.size();
            out += validUtf8(local.substr(start, end - start).c_str());
            if (end < local.size())
                out += '\0';
            start = end + 1;
        }
        return out;
    }
    std::string out;
    for (unsigned char c : local) {
        ULONG codes[2] = {CharToUCS4(c, nullptr), 0};
        if (!codes[0]) {
            out += '\0';
            continue;
        }
        char buffer[8];
        ConvertUCS4ToUTF8(codes, buffer, sizeof(buffer));
        out += buffer;
    }
    return out;
}

std::string UTF8ToLocal(const std::string &utf8)
{
    if (isUtf8())
        return std::string(utf8.c_str()); // up to the first NUL, every byte as it is
    if (utf8.size() >= (size_t)LONG_MAX)
        throw std::bad_alloc();
    std::vector<ULONG> codes(utf8.size() + 1, 0);
    LONG count = ConvertUTF8ToUCS4(utf8.c_str(), codes.data(), (LONG)codes.size());
    std::string out;
    for (LONG i = 0; i < count; i++)
        out += (char)UCS4ToChar(codes[i], nullptr);
    return out;
}
