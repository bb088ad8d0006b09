// Keeps the app tests away from the desktop of whoever runs them: no session bus (so no real
// keyring is asked), and runtime folders of their own. A test program that links
// privatesession.cpp gets this at its start; a child started under a private bus for the
// Secret Service test (KORVANEST_TEST_KEYRING set) keeps the bus it was given.
#pragma once

// The variable that marks the child running under its own bus and keyring.
inline const char *const PRIVATE_KEYRING_MARK = "KORVANEST_TEST_KEYRING";
