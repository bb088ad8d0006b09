// The accounts file: user names with a salted PBKDF2-HMAC-SHA256 hash of the password.
#include "albumd/albumd.h"
#include "albumd/files.h"

#include <cstdio>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>

namespace albumd {

namespace {

// Turns account lines into records and back, adds a user or replaces a password by rewriting the
// whole file, checks a log-in against a loaded list, and keeps a shared copy of that list fresh.
// Parsing and formatting use the same six fields, so a rewritten file can be loaded again. A
// successful check returns a pointer into the list it was given, so the caller must hold that list
// while using the result. The account book needs its load before its first refresh, because load
// sets the path.
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr const char *kScheme = "pbkdf2-sha256";

bool validUser(std::string_view user)
{
    if (user.empty() || user.size() > 254)
        return false;
    for (char c : user) {
        // Bytes above 0x7F fail whether char is signed (negative, so below the blank) or unsigned
        // (above '~'). A ':' would shift the fields of the line.
        if (c <= ' ' || c > '~' || c == ':')
            return false;
    }
    return true;
}

bool derive(
    std::string_view password, std::string_view salt, uint32_t iterations, std::string &hash)
{
    hash.assign(kHashBytes, '\0');
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
               reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()),
               static_cast<int>(iterations), EVP_sha256(), static_cast<int>(kHashBytes),
               reinterpret_cast<unsigned char *>(hash.data()))
        == 1;
}

} // namespace

bool parseAccountLine(std::string_view line, Account &account)
{
    account = Account();
    std::vector<std::string_view> f;
    size_t pos = 0;
    // Stops at seven pieces: one more than a good line has is enough for the count check to refuse
    // it, however many colons follow.
    while (f.size() < 7) {
        size_t end = line.find(':', pos);
        f.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    // The count is tested first, so the indexing after it stays in range.
    if (f.size() != 6 || !validUser(f[0]) || f[1].empty() || f[1].size() > 32 || f[2] != kScheme)
        return false;
    for (char c : f[1]) {
        if (c < '0' || c > '9')
            return false;
    }
    // Nine digits give at most 999999999, which fits uint32_t here and the int that derive passes
    // to OpenSSL.
    if (f[3].empty() || f[3].size() > 9)
        return false;
    uint32_t iterations = 0;
    for (char c : f[3]) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + static_cast<uint32_t>(c - '0');
    }
    if (iterations < 1000)
        return false;
    // The hash length must be exact, as verifyAccount compares kHashBytes bytes without looking at
    // the size. Decoding writes straight into the result, hence the reset on failure.
    if (!hexDecode(f[4], account.salt) || account.salt.size() < 8 || !hexDecode(f[5], account.hash)
        || account.hash.size() != kHashBytes) {
        account = Account();
        return false;
    }
    account.user.assign(f[0]);
    account.userId.assign(f[1]);
    account.iterations = iterations;
    return true;
}

std::string formatAccountLine(const Account &account)
{
    return account.user + ":" + account.userId + ":" + kScheme + ":"
        + std::to_string(account.iterations) + ":" + hexEncode(account.salt) + ":"
        + hexEncode(account.hash);
}

bool loadAccounts(const std::string &path, std::vector<Account> &accounts, std::string &error)
{
    accounts.clear();
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "cannot read the accounts file " + path;
        return false;
    }
    size_t number = 0;
    for (std::string_view line : splitLines(text)) {
        // Counted before the skip, so comments and empty lines are included in the number the
        // error names.
        number++;
        if (line.empty() || line.front() == '#')
            continue;
        Account account;
        if (!parseAccountLine(line, account)) {
            error = "broken line " + std::to_string(number) + " in the accounts file " + path;
            // All or nothing: accounts from the lines before the broken one are not handed out.
            accounts.clear();
            return false;
        }
        accounts.push_back(std::move(account));
    }
    return true;
}

bool addAccount(const std::string &path, const std::string &user, const std::string &password,
    std::string &error)
{
    if (!validUser(user)) {
        error = "a user name is 1 to 254 printable characters without ':' and blanks";
        return false;
    }
    if (password.empty()) {
        error = "the password is empty";
        return false;
    }
    std::vector<Account> accounts;
    std::string existing;
    // A broken line ends the call here, before the rewrite, so the file keeps its content.
    if (readWholeFile(path, existing) && !loadAccounts(path, accounts, error))
        return false;
    Account *account = nullptr;
    for (Account &a : accounts) {
        // With duplicate names the last one wins, as in verifyAccount, so the new password lands
        // on the record that log-ins use.
        if (a.user == user)
            account = &a;
    }
    if (!account) {
        Account fresh;
        fresh.user = user;
        for (int attempt = 0; attempt < 8 && fresh.userId.empty(); attempt++) {
            fresh.userId = randomDecimal(21);
            for (const Account &a : accounts) {
                // A clash empties the id, which makes the outer loop draw again, up to eight
                // times. Parsed ids are never empty, so the rest of this pass cannot match.
                if (a.userId == fresh.userId)
                    fresh.userId.clear();
            }
        }
        if (fresh.userId.empty()) {
            error = "no random numbers";
            return false;
        }
        accounts.push_back(std::move(fresh));
        // Taken after the push, which may move the elements.
        account = &accounts.back();
    }
    std::string saltHex = randomHex(kSaltBytes);
    if (saltHex.empty() || !hexDecode(saltHex, account->salt)) {
        error = "no random numbers";
        return false;
    }
    // An existing user moves to the current count too, since the hash is derived anew.
    account->iterations = kPbkdf2Iterations;
    if (!derive(password, account->salt, account->iterations, account->hash)) {
        error = "the key derivation failed";
        return false;
    }
    std::string text;
    // Only parsed accounts are written back; comments and empty lines of the old file are dropped.
    for (const Account &a : accounts)
        text += formatAccountLine(a) + "\n";
    if (!writeFileAtomically(path, text, 0600)) {
        error = "cannot write the accounts file " + path;
        return false;
    }
    return true;
}

const Account *verifyAccount(
    const std::vector<Account> &accounts, std::string_view user, std::string_view password)
{
    // Unknown users cost the same derivation as known ones.
    static const Account dummy = [] {
        Account a;
        a.iterations = kPbkdf2Iterations;
        a.salt.assign(kSaltBytes, 'x');
        a.hash.assign(kHashBytes, '\0');
        return a;
    }();
    const Account *found = nullptr;
    for (const Account &a : accounts) {
        if (a.user == user)
            found = &a;
    }
    const Account &subject = found ? *found : dummy;
    std::string hash;
    if (!derive(password, subject.salt, subject.iterations, hash))
        return nullptr;
    bool match = CRYPTO_memcmp(hash.data(), subject.hash.data(), kHashBytes) == 0;
    // The found test refuses an unknown user whatever the comparison with the dummy gave.
    return found && match ? found : nullptr;
}

// Reads path_ without locking, so callers hold mutex_. When stat fails, the output is left
// untouched.
bool AccountBook::stampOf(Stamp &out) const
{
    struct stat st { };
    if (stat(path_.c_str(), &st) != 0)
        return false;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.size = static_cast<uint64_t>(st.st_size);
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    out.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool AccountBook::load(const std::string &path, std::string &error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    auto accounts = std::make_shared<std::vector<Account>>();
    // The stamp first: a change made while the file is read is seen at the next look.
    stampOf(stamp_);
    // Parsed into a fresh list, so a failure leaves accounts_ as it was.
    if (!loadAccounts(path_, *accounts, error))
        return false;
    accounts_ = std::move(accounts);
    return true;
}

std::shared_ptr<const std::vector<Account>> AccountBook::current()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Stamp now;
    if (stampOf(now) && !(now == stamp_)) {
        // Stored before the outcome is known: a broken file is reported once and not parsed again
        // until it changes.
        stamp_ = now;
        auto accounts = std::make_shared<std::vector<Account>>();
        std::string error;
        if (loadAccounts(path_, *accounts, error)) {
            // Swaps the pointer only; callers still holding the former list keep it alive and
            // unchanged.
            accounts_ = std::move(accounts);
            fprintf(stderr, "albumd: read the accounts file %s again\n", path_.c_str());
        } else {
            fprintf(stderr, "albumd: %s; the accounts read before stay\n", error.c_str());
        }
    }
    // Null until a load or a reread has succeeded. A failed stat also ends here, with the list
    // read before.
    return accounts_;
}

} // namespace albumd
