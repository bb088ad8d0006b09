// The key that protects the remembered password. It lives in the desktop's Secret Service
// (through libsecret, under this program's own schema) when the session has a bus that offers
// one, as the desktop's other programs keep their secrets; otherwise in the key file
// ENVARC:password.key, which must be a regular file of the user's own that nobody else may read
// or write. The key never leaves these places but into the caller's buffer.
//
// GUI task (the Secret Service is asked synchronously over D-Bus, so a call may take a moment).
#pragma once

#include "platform/exec/types.h"

enum : ULONG { SEAL_KEY_SIZE = 32 };

// Puts the key into key: the Secret Service's when it holds one, else the key file's. With create
// TRUE and no key in either place, a new random key is made and kept: in the Secret Service when
// it answers, else in a new key file (mode 0600). FALSE, and key cleared, when there is no key
// (a lost one included), the key file is not private or not the user's, or a new key cannot be
// kept.
BOOL sealKeyFetch(UBYTE key[SEAL_KEY_SIZE], BOOL create);
