// The remembered password's protected form and the two places of its key: the desktop's Secret
// Service (gnome-keyring on a private D-Bus session, in a child of this program), and the key file
// in the user's configuration folder (no session bus, or a keyring that keeps nothing).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/passwordseal.h"
#include "app/sealkey.h"
#include "platform/dos/dos.h"
#include "tests/app/privatesession.h"
#include "tests/support/process.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

const char *const PASSWORD = "Pw-7qX!zebra-91";

std::string unseal(const std::string &sealed)
{
    STRPTR password = passwordUnseal(sealed.data(), (ULONG)sealed.size());
    std::string text = password ? password : "<none>";
    passwordFree(password);
    return text;
}

std::string seal(const char *password)
{
    STRPTR sealed = passwordSeal(password);
    std::string text = sealed ? sealed : "";
    free(sealed);
    return text;
}

std::vector<UBYTE> fromBase64(const std::string &text)
{
    std::vector<UBYTE> bytes(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(bytes.data(), (const unsigned char *)text.data(), (int)text.size());
    size_t padding = (text.size() > 0 && text.back() == '=')
        + (text.size() > 1 && text[text.size() - 2] == '=');
    bytes.resize(n < 0 ? 0 : (size_t)n - padding);
    return bytes;
}

std::string toBase64(const std::vector<UBYTE> &bytes)
{
    std::vector<unsigned char> text((bytes.size() + 2) / 3 * 4 + 1);
    EVP_EncodeBlock(text.data(), bytes.data(), (int)bytes.size());
    return (const char *)text.data();
}

// Each test has a configuration folder of its own, where the key file is made.
class SealTest : public testing::Test {
protected:
    void SetUp() override { AssignPath("ENVARC", config_.path().c_str()); }
    std::string keyFile() const { return config_.file("password.key"); }

    TempDir config_;
};

TEST_F(SealTest, APasswordComesBackFromItsProtectedForm)
{
    const std::string passwords[] = {"a", PASSWORD, "p\xE4ssw\xF6rd \xC4", std::string(1000, 'x'),
        "with spaces and \"quotes\" and = signs"};
    for (const std::string &password : passwords) {
        std::string sealed = seal(password.c_str());
        ASSERT_FALSE(sealed.empty()) << password;
        if (password.size() > 3) { // a letter or two turn up in any base64 text
            EXPECT_EQ(sealed.find(password), std::string::npos) << "the password in the clear";
        }
        EXPECT_EQ(sealed.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos)
            << "the settings item keeps text";
        EXPECT_EQ(unseal(sealed), password);
    }
    // A new nonce every time: two forms of one password tell nothing about each other.
    EXPECT_NE(seal(PASSWORD), seal(PASSWORD));
}

TEST_F(SealTest, TheKeyFileIsMadeOncePrivateToTheUser)
{
    ASSERT_FALSE(seal(PASSWORD).empty());
    struct stat st;
    ASSERT_EQ(lstat(keyFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_size, (off_t)SEAL_KEY_SIZE);
    std::string key = readHostFile(keyFile());
    // The next seal uses the same key, and leaves nothing else in the folder.
    std::string sealed = seal(PASSWORD);
    EXPECT_EQ(readHostFile(keyFile()), key);
    EXPECT_EQ(unseal(sealed), PASSWORD);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(config_.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"password.key"});
}

// A form that was changed, cut or made by something else opens to nothing, without a message.
TEST_F(SealTest, ADamagedFormGivesNoPassword)
{
    std::string sealed = seal(PASSWORD);
    std::vector<UBYTE> bytes = fromBase64(sealed);
    ASSERT_EQ(toBase64(bytes), sealed);
    ASSERT_EQ(bytes.size(), 4 + 12 + strlen(PASSWORD) + 16);
    auto flipped = [&](size_t at) {
        std::vector<UBYTE> changed = bytes;
        changed[at] ^= 0x01;
        return toBase64(changed);
    };
    auto cut = [&](size_t keep) {
        return toBase64(std::vector<UBYTE>(bytes.begin(), bytes.begin() + (long)keep));
    };
    struct Case {
        const char *what;
        std::string form;
    } cases[] = {
        {"empty", ""},
        {"not base64", "!!!!" + sealed.substr(4)},
        {"a line break inside", sealed.substr(0, 8) + "\n" + sealed.substr(8)},
        {"one character short", sealed.substr(0, sealed.size() - 1)},
        {"four characters more", sealed + "AAAA"},
        {"the magic changed", flipped(0)},
        {"another version", flipped(3)},
        {"the nonce changed", flipped(4)},
        {"the ciphertext changed", flipped(16)},
        {"the tag changed", flipped(bytes.size() - 1)},
        {"the tag cut off", cut(bytes.size() - 16)},
        {"only the header", cut(4)},
        {"the plain password", PASSWORD},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unseal(c.form), "<none>") << c.what;
    EXPECT_EQ(unseal(sealed), PASSWORD) << "the form itself still opens";
}

TEST_F(SealTest, AFormOfAnotherKeyGivesNoPassword)
{
    std::string foreign;
    {
        TempDir other;
        AssignPath("ENVARC", other.path().c_str());
        foreign = seal(PASSWORD);
        ASSERT_EQ(unseal(foreign), PASSWORD);
    }
    AssignPath("ENVARC", config_.path().c_str());
    // Opening makes no key of its own...
    EXPECT_EQ(unseal(foreign), "<none>");
    EXPECT_NE(access(keyFile().c_str(), F_OK), 0);
    // ... and neither does a key of this folder open it.
    ASSERT_FALSE(seal("something else").empty());
    EXPECT_EQ(unseal(foreign), "<none>");
}

TEST_F(SealTest, ALostKeyGivesNoPasswordAndANewKeyIsMadeForTheNextSeal)
{
    std::string sealed = seal(PASSWORD);
    ASSERT_EQ(unlink(keyFile().c_str()), 0);
    EXPECT_EQ(unseal(sealed), "<none>");
    std::string again = seal(PASSWORD);
    EXPECT_EQ(unseal(again), PASSWORD);
    EXPECT_EQ(unseal(sealed), "<none>");
}

// A key file that someone else could have read or planted is not used, and not replaced.
TEST_F(SealTest, AKeyFileThatIsNotPrivateIsRefused)
{
    std::string sealed = seal(PASSWORD);
    std::string key = readHostFile(keyFile());
    TempDir elsewhere;
    struct Case {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"readable by the group", [&] { chmod(keyFile().c_str(), 0640); }},
        {"readable by everyone", [&] { chmod(keyFile().c_str(), 0644); }},
        {"writable by everyone", [&] { chmod(keyFile().c_str(), 0602); }},
        {"a link to a private file",
            [&] {
                std::string target = elsewhere.write("key", key);
                chmod(target.c_str(), 0600);
                unlink(keyFile().c_str());
                ASSERT_EQ(symlink(target.c_str(), keyFile().c_str()), 0);
            }},
        {"a key too short",
            [&] {
                unlink(keyFile().c_str());
                config_.write("password.key", key.substr(0, 16));
                chmod(keyFile().c_str(), 0600);
            }},
        {"a folder",
            [&] {
                unlink(keyFile().c_str());
                ASSERT_EQ(mkdir(keyFile().c_str(), 0700), 0);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(unseal(sealed), "<none>");
        EXPECT_EQ(seal(PASSWORD), "") << "no form under a key that is not private";
        // Put the good key back for the next case.
        std::string path = keyFile();
        rmdir(path.c_str());
        unlink(path.c_str());
        config_.write("password.key", key);
        chmod(path.c_str(), 0600);
        ASSERT_EQ(unseal(sealed), PASSWORD);
    }
}

// The key as this program keeps it in the Secret Service, written out here on its own so that a
// change of the schema shows.
const SecretSchema *keyringSchema()
{
    static const SecretSchema schema = {"org.korvanest.Korvanest.PasswordKey", SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

std::string keyringKey()
{
    GError *error = nullptr;
    gchar *hex = secret_password_lookup_sync(
        keyringSchema(), nullptr, &error, "purpose", "remembered-password", nullptr);
    std::string text = hex ? hex : "";
    secret_password_free(hex);
    if (error)
        g_error_free(error);
    return text;
}

const int KEYRING_MISSING = 77; // also the child's script's answer

// The part that runs in the child, on the private bus with the keyring unlocked.
void checkKeyringPlace(const std::string &keyFile)
{
    // Whether the keyring took part at all: a test entry of our own.
    static const SecretSchema probe = {"org.korvanest.Test.Probe", SECRET_SCHEMA_NONE,
        {{"n", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError *error = nullptr;
    if (!secret_password_store_sync(
            &probe, SECRET_COLLECTION_DEFAULT, "probe", "x", nullptr, &error, "n", "1", nullptr)) {
        fprintf(stderr, "the keyring does not answer: %s\n", error ? error->message : "?");
        exit(KEYRING_MISSING);
    }

    std::string sealed = seal(PASSWORD);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(unseal(sealed), PASSWORD);
    EXPECT_NE(access(keyFile.c_str(), F_OK), 0) << "the key went to a file despite the keyring";
    std::string key = keyringKey();
    EXPECT_EQ(key.size(), 2 * SEAL_KEY_SIZE);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(key.find(PASSWORD), std::string::npos);
    // The next seal keeps to that key.
    EXPECT_EQ(unseal(seal(PASSWORD)), PASSWORD);
    EXPECT_EQ(keyringKey(), key);

    // The keyring's entry gone: the key is lost.
    ASSERT_TRUE(secret_password_clear_sync(
        keyringSchema(), nullptr, nullptr, "purpose", "remembered-password", nullptr));
    EXPECT_EQ(unseal(sealed), "<none>");
    std::string again = seal(PASSWORD);
    EXPECT_EQ(unseal(again), PASSWORD);
    EXPECT_NE(keyringKey(), key);
    EXPECT_NE(access(keyFile.c_str(), F_OK), 0);
}

bool onPath(const char *tool)
{
    return runProcess({"sh", "-c", std::string("command -v ") + tool}) == 0;
}

// Runs the current test again in a child on a D-Bus session of its own, its home and XDG folders
// in home, and without a display (a keyring that wants a password would ask on it). With unlock,
// gnome-keyring is started first with its login keyring unlocked by an empty password; without,
// the bus starts it on demand, locked, when the child asks. Skips when that cannot be had.
void runOnPrivateBus(const TempDir &home, bool unlock)
{
    if (!onPath("dbus-run-session") || !onPath("gnome-keyring-daemon"))
        GTEST_SKIP() << "gnome-keyring or dbus-run-session is not installed";
    std::string runtime = home.path() + "/run";
    mkdir(runtime.c_str(), 0700);
    Setting homeSetting("HOME", home.path().c_str());
    Setting data("XDG_DATA_HOME", (home.path() + "/data").c_str());
    Setting config("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
    Setting run("XDG_RUNTIME_DIR", runtime.c_str());
    Setting display("DISPLAY", nullptr);
    Setting wayland("WAYLAND_DISPLAY", nullptr);
    Setting mark(PRIVATE_KEYRING_MARK, "1");
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter
        = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string script = std::string(unlock ? "echo | gnome-keyring-daemon --unlock "
                                              "--components=secrets >/dev/null 2>&1 || exit 77; "
                                            : "")
        + "exec \"$0\" \"$1\"";
    std::string output;
    int status = runProcess({"dbus-run-session", "--", "sh", "-c", script, exe, filter}, &output);
    if (status == KEYRING_MISSING)
        GTEST_SKIP() << "gnome-keyring did not start on the private bus";
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(SealKeyPlaces, TheKeyLivesInTheSecretServiceWhenTheSessionHasOne)
{
    TempDir home;
    if (!getenv(PRIVATE_KEYRING_MARK)) {
        runOnPrivateBus(home, true);
        return;
    }
    AssignPath("ENVARC", home.path().c_str());
    checkKeyringPlace(home.file("password.key"));
}

// A session whose keyring cannot keep anything (locked, with nobody to type its password): the
// key goes to the key file, and is found there again.
TEST(SealKeyPlaces, AKeyringThatKeepsNothingLeavesTheKeyToTheKeyFile)
{
    TempDir home;
    if (!getenv(PRIVATE_KEYRING_MARK)) {
        runOnPrivateBus(home, false);
        return;
    }
    AssignPath("ENVARC", home.path().c_str());
    ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    std::string sealed = seal(PASSWORD);
    ASSERT_FALSE(sealed.empty());
    struct stat st;
    ASSERT_EQ(lstat(home.file("password.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(keyringKey(), "");
    EXPECT_EQ(unseal(sealed), PASSWORD);
}

TEST(SealKeyPlaces, WithoutASessionBusTheKeyGoesToTheKeyFile)
{
    ASSERT_EQ(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    TempDir config;
    AssignPath("ENVARC", config.path().c_str());
    std::string sealed = seal(PASSWORD);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(access(config.file("password.key").c_str(), R_OK), 0);
    EXPECT_EQ(unseal(sealed), PASSWORD);
}

} // namespace
