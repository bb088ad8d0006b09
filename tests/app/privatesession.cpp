/*
 * Registers a global googletest environment during static initialisation that, before the first
 * test, points the home and XDG folders at a temporary directory and drops the session bus
 * address, unless the private-keyring mark is set.
 */
#include "tests/app/privatesession.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/tempdir.h"

namespace {

TempDir *g_home;

class PrivateSession : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (getenv(PRIVATE_KEYRING_MARK))
            return;
        g_home = new TempDir();
        std::string home = g_home->path();
        std::string runtime = home + "/run";
        mkdir(runtime.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override
    {
        // Still null in the marked child, where the delete does nothing.
        delete g_home;
        g_home = nullptr;
    }
};

::testing::Environment *const g_privateSession
    = ::testing::AddGlobalTestEnvironment(new PrivateSession());

} // namespace
