// Hexadecimal text: tokens, salts, hashes and escapes.
#include "albumd/albumd.h"

namespace albumd {

std::string hexEncode(std::string_view raw)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    // The unsigned type matters: with a signed char, bytes from 0x80 up would shift to a negative
    // index. 0xAF becomes "af".
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Callers must test for -1 before combining digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts both cases: "4a6B" becomes "Jk". An odd length or a bad digit returns false with out
// empty.
bool hexDecode(std::string_view hex, std::string &out)
{
    out.clear();
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

} // namespace albumd
