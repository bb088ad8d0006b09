// Naming of thumbnail cache entries. The name is the MD5 of the file's URI, so the URI must be
// spelled exactly as the programs that fill the cache spell it, byte for byte.
#include <cstdlib>
#include <openssl/evp.h>

#include "thumbnails_private.h"

namespace {

// The bytes GLib leaves as they are in the path of a file URI: the unreserved marks of RFC 2396
// and the reserved characters that are allowed in a path.
bool keptInPath(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case '/':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string thumbnailFileUri(const std::string &hostPath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : hostPath) {
        if (keptInPath(c)) {
            uri += (char)c;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string thumbnailCacheName(const std::string &uri)
{
    static const char kHex[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(uri.data(), uri.size(), digest, &length, EVP_md5(), nullptr) || length != 16)
        return std::string();
    std::string name;
    for (unsigned int i = 0; i < length; i++) {
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 15];
    }
    return name + ".png";
}

std::string thumbnailCacheFolder()
{
    // A relative setting is to be ignored, as the XDG base directory rules say.
    const char *cache = getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails";
    const char *home = getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/thumbnails";
    return std::string();
}
