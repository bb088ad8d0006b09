// Log-in tokens, kept as digests in memory.
#include "albumd/albumd.h"

#include <openssl/sha.h>

namespace albumd {

namespace {

// Enough for any test run; the oldest grants go first beyond it.
constexpr size_t kMaxGrants = 10000;

std::string digest(std::string_view token)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(token.data()), token.size(), out);
    // The key is the 32 raw digest bytes, which may include zeros, so the length is passed
    // explicitly.
    return std::string(reinterpret_cast<const char *>(out), sizeof out);
}

} // namespace

std::string TokenTable::issue(const std::string &userId, const std::string &service)
{
    // An empty token means no random bytes were available; nothing is stored and the caller must
    // check for it.
    std::string token = randomHex(32);
    if (token.empty())
        return token;
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes room by scanning for the lowest serial. Serials rise under the lock, so the lowest is
    // the oldest grant.
    if (grants_.size() >= kMaxGrants) {
        auto oldest = grants_.begin();
        for (auto it = grants_.begin(); it != grants_.end(); ++it) {
            if (it->second.serial < oldest->second.serial)
                oldest = it;
        }
        grants_.erase(oldest);
    }
    grants_[digest(token)] = Grant {userId, service, ++serial_};
    return token;
}

std::string TokenTable::lookup(std::string_view token, std::string_view service) const
{
    // Hashing needs no shared state, so it stays outside the lock. An unknown token and a wrong
    // service both give an empty string.
    std::string key = digest(token);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = grants_.find(key);
    if (it == grants_.end() || it->second.service != service)
        return std::string();
    return it->second.userId;
}

} // namespace albumd
