// The default keymap's character set, as two tables built with iconv whenever the set's name
// changes, and whole texts converted through them.
#include "platform/keymap/keymap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/locale/locale.h"
#include "platform/utility/bigendian.h"

namespace {

const char *const DEFAULT_CHARSET = "ISO-8859-1";

struct CharsetTables {
    std::string name; // the setting the tables were built for
    ULONG toUcs4[256];
    std::unordered_map<ULONG, UBYTE> fromUcs4;
};

std::mutex g_lock;
CharsetTables *g_tables = nullptr;

// Fills the tables through iconv; FALSE when iconv does not know the set.
bool buildTables(const char *charset, CharsetTables *tables)
{
    iconv_t cd = iconv_open("UCS-4BE", charset);
    if (cd == (iconv_t)-1)
        return false;
    tables->toUcs4[0] = 0;
    tables->fromUcs4.clear();
    for (int c = 1; c < 256; c++) {
        char in = (char)c;
        unsigned char out[8];
        char *inPtr = &in;
        char *outPtr = (char *)out;
        size_t inLeft = 1, outLeft = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh shift state for each byte
        ULONG code = 0xFFFD;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != (size_t)-1 && inLeft == 0
            && sizeof(out) - outLeft == 4)
            code = GetBigEndian32(out);
        tables->toUcs4[c] = code;
        // Where two bytes give one code, the lower byte stands for it.
        if (code != 0xFFFD && tables->fromUcs4.find(code) == tables->fromUcs4.end())
            tables->fromUcs4[code] = (UBYTE)c;
    }
    iconv_close(cd);
    return true;
}

// The tables for the current setting; called with g_lock held.
const CharsetTables &currentTables()
{
    const char *setting = getenv("KORVANEST_CHARSET");
    std::string name = setting && *setting ? setting : DEFAULT_CHARSET;
    if (g_tables && g_tables->name == name)
        return *g_tables;
    if (!g_tables)
        g_tables = new CharsetTables;
    g_tables->name = name;
    if (!buildTables(name.c_str(), g_tables))
        buildTables(DEFAULT_CHARSET, g_tables);
    return *g_tables;
}

} // namespace

ULONG CharToUCS4(UBYTE character, struct KeyMap *keymap)
{
    (void)keymap;
    std::lock_guard<std::mutex> guard(g_lock);
    return currentTables().toUcs4[character];
}

UBYTE UCS4ToChar(ULONG code, struct KeyMap *keymap)
{
    (void)keymap;
    if (code == 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    const CharsetTables &tables = currentTables();
    auto found = tables.fromUcs4.find(code);
    return found == tables.fromUcs4.end() ? (UBYTE)KEYMAP_MISSING_CHAR : found->second;
}

std::string LocalToUTF8(const std::string &local)
{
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
    if (utf8.size() >= (size_t)LONG_MAX)
        throw std::bad_alloc();
    std::vector<ULONG> codes(utf8.size() + 1, 0);
    LONG count = ConvertUTF8ToUCS4(utf8.c_str(), codes.data(), (LONG)codes.size());
    std::string out;
    for (LONG i = 0; i < count; i++)
        out += (char)UCS4ToChar(codes[i], nullptr);
    return out;
}
