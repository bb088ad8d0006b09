// The protected form of the remembered password, as the log-in window keeps it in its settings
// item: the password encrypted and authenticated with AES-256-GCM under the key of sealkey.h,
// written as base64 text. The decoded bytes are a header ("KVP" and the version byte 1, which the
// tag also covers), the 12-byte random nonce, the ciphertext and the 16-byte tag.
//
// GUI task (the key may be fetched over D-Bus).
#pragma once

#include "platform/exec/types.h"

// The protected form of password as a new heap text (free()); a key is made and kept when there
// is none yet. NULL when no key can be had or the cipher fails.
STRPTR passwordSeal(CONST_STRPTR password);

// The password inside the protected form of length bytes (it need not end in NUL) as a new heap
// text, to be freed with passwordFree. NULL, without a message, when the form is damaged, of
// another version, sealed under another key (another user's or machine's), or its key is lost.
STRPTR passwordUnseal(CONST_STRPTR sealed, ULONG length);

// Wipes and frees a password from passwordUnseal; NULL is allowed.
void passwordFree(STRPTR password);
