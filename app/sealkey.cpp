#include "app/sealkey.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"

namespace {

const char *const KEY_FILE = "ENVARC:password.key";
const char *const PURPOSE = "remembered-password";

const SecretSchema *keySchema()
{
    static const SecretSchema schema = {"org.korvanest.Korvanest.PasswordKey", SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Only a bus the session names itself is asked: without one GLib would try to launch a bus of
// its own, which is no desktop's keyring.
bool sessionHasBus()
{
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The Secret Service keeps texts, so the key travels as hex digits.
void toHex(const UBYTE *key, char *hex)
{
    static const char digits[] = "0123456789abcdef";
    for (ULONG i = 0; i < SEAL_KEY_SIZE; i++) {
        hex[2 * i] = digits[key[i] >> 4];
        hex[2 * i + 1] = digits[key[i] & 15];
    }
    hex[2 * SEAL_KEY_SIZE] = '\0';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool fromHex(const char *hex, UBYTE *key)
{
    if (strlen(hex) != 2 * SEAL_KEY_SIZE)
        return false;
    for (ULONG i = 0; i < SEAL_KEY_SIZE; i++) {
        int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i] = (UBYTE)(high << 4 | low);
    }
    return true;
}

enum class Place { FOUND, NONE, UNUSABLE };

// FOUND with the key; NONE when the service answered that it holds none; UNUSABLE when there is no
// service to ask or it failed.
Place serviceLookup(UBYTE *key)
{
    if (!sessionHasBus())
        return Place::UNUSABLE;
    GError *error = nullptr;
    gchar *hex
        = secret_password_lookup_sync(keySchema(), nullptr, &error, "purpose", PURPOSE, nullptr);
    if (error) {
        kprintf("[Login] the Secret Service cannot be asked for the key: %s\n", error->message);
        g_error_free(error);
        return Place::UNUSABLE;
    }
    if (!hex)
        return Place::NONE;
    bool ok = fromHex(hex, key);
    secret_password_free(hex);
    return ok ? Place::FOUND : Place::UNUSABLE;
}

bool serviceStore(const UBYTE *key)
{
    char hex[2 * SEAL_KEY_SIZE + 1];
    toHex(key, hex);
    GError *error = nullptr;
    gboolean stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
        "Korvanest: key of the remembered log-in password", hex, nullptr, &error, "purpose",
        PURPOSE, nullptr);
    OPENSSL_cleanse(hex, sizeof(hex));
    if (error) {
        kprintf("[Login] the Secret Service did not keep the key: %s\n", error->message);
        g_error_free(error);
    }
    return stored;
}

// Runs a read or write until all size bytes are through; false at an error or the file's end.
template <typename Transfer> bool transferAll(size_t size, Transfer transfer)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

bool readAll(int fd, UBYTE *bytes, size_t size)
{
    return transferAll(size, [&](size_t done) { return read(fd, bytes + done, size - done); });
}

bool writeAll(int fd, const UBYTE *bytes, size_t size)
{
    return transferAll(size, [&](size_t done) { return write(fd, bytes + done, size - done); });
}

// A key file is trusted only as a regular file (not a link) of this user's, private, of the key's
// size: anything else may have been read or planted by someone else.
Place fileRead(const std::string &path, UBYTE *key)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Place::NONE : Place::UNUSABLE;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & 077) == 0 && st.st_size == (off_t)SEAL_KEY_SIZE
        && readAll(fd, key, SEAL_KEY_SIZE);
    close(fd);
    if (!ok)
        kprintf("[Login] the key file %s is not a private file of this user's; not used\n",
            path.c_str());
    return ok ? Place::FOUND : Place::UNUSABLE;
}

// The key is written to a new private file beside the key file and linked into place, so that the
// key file never exists half written and an existing one is never replaced.
Place fileCreate(const std::string &path, UBYTE *key)
{
    UBYTE suffix[8];
    if (RAND_bytes(suffix, sizeof(suffix)) != 1)
        return Place::UNUSABLE;
    std::string temp = path + ".";
    for (UBYTE b : suffix)
        temp += "0123456789abcdef"[b & 15];
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Place::UNUSABLE;
    bool written = writeAll(fd, key, SEAL_KEY_SIZE) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    int linkError = errno;
    unlink(temp.c_str());
    if (linked)
        return Place::FOUND;
    // Another run made one meanwhile: that one is the key.
    return written && linkError == EEXIST ? fileRead(path, key) : Place::UNUSABLE;
}

} // namespace

BOOL sealKeyFetch(UBYTE key[SEAL_KEY_SIZE], BOOL create)
{
    Place service = serviceLookup(key);
    if (service == Place::FOUND)
        return TRUE;
    std::string path = HostPath(KEY_FILE);
    Place file = fileRead(path, key);
    if (file == Place::FOUND)
        return TRUE;
    bool made = false;
    if (create && RAND_bytes(key, SEAL_KEY_SIZE) == 1) {
        if (service == Place::NONE)
            made = serviceStore(key);
        if (!made && file == Place::NONE)
            made = fileCreate(path, key) == Place::FOUND;
    }
    if (!made)
        OPENSSL_cleanse(key, SEAL_KEY_SIZE);
    return made ? TRUE : FALSE;
}
