// Random values from OpenSSL's generator: tokens, salts, ids and entity tags.
#include "albumd/albumd.h"

#include <openssl/rand.h>

namespace albumd {

namespace {

bool randomBytes(unsigned char *out, size_t n)
{
    return n == 0 || RAND_bytes(out, static_cast<int>(n)) == 1;
}

} // namespace

std::string randomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    if (!randomBytes(reinterpret_cast<unsigned char *>(raw.data()), bytes))
        return std::string();
    return hexEncode(raw);
}

std::string randomDecimal(size_t digits)
{
    std::string out;
    while (out.size() < digits) {
        unsigned char c;
        if (!randomBytes(&c, 1))
            return std::string();
        // 250 is the largest multiple of ten below 256: rejecting the rest keeps digits uniform.
        if (c >= 250 || (out.empty() && c % 10 == 0))
            continue;
        out.push_back(static_cast<char>('0' + c % 10));
    }
    return out;
}

std::string randomEtag()
{
    static const char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned char raw[7];
    if (!randomBytes(raw, sizeof raw))
        return std::string();
    std::string out = "\"";
    for (unsigned char c : raw)
        out.push_back(alphabet[c & 63]);
    out += ".\"";
    return out;
}

} // namespace albumd
