/*
 * Turns a password into encrypted base64 text and back again. Sealing fills one buffer in the
 * order header, nonce, ciphertext, tag, and unsealing finds the parts by the same sizes, so the
 * two must change together. Both go through runCipher and take the key from sealKeyFetch, but only
 * sealing lets a missing key be made. The key is wiped from the stack once the cipher has run.
 */
#include "app/passwordseal.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <vector>

#include "app/sealkey.h"

namespace {

const UBYTE HEADER[] = {'K', 'V', 'P', 1};
const int HEADER_SIZE = sizeof(HEADER);
const int NONCE_SIZE = 12;
const int TAG_SIZE = 16;
// Far above any password a string gadget holds; a longer form is not ours.
const ULONG SEALED_LIMIT = 16384;

// Stricter than EVP_DecodeBlock, which skips surrounding white space and takes padding characters
// as zero bits. The test for length 0 also keeps the look at the last characters inside the text.
bool isBase64(CONST_STRPTR text, ULONG length)
{
    if (length == 0 || length % 4 != 0)
        return false;
    for (ULONG i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '+' || c == '/';
        // Padding only as the last one or two characters.
        bool padding = c == '=' && i >= length - 2 && (i == length - 1 || text[length - 1] == '=');
        if (!letter && !padding)
            return false;
    }
    return true;
}

// EVP_DecodeBlock counts padding as decoded bytes, so it is taken off afterwards: "QUI=" decodes
// to 3 bytes, less 1 for the padding, leaving "AB".
bool decodeBase64(CONST_STRPTR text, ULONG length, std::vector<UBYTE> &bytes)
{
    if (!isBase64(text, length))
        return false;
    bytes.resize(length / 4 * 3);
    int n = EVP_DecodeBlock(bytes.data(), (const unsigned char *)text, (int)length);
    if (n < 0)
        return false;
    size_t padding = (text[length - 1] == '=') + (text[length - 2] == '=');
    bytes.resize((size_t)n - padding);
    return true;
}

// GCM over the plaintext with the header as additional data; the tag is written (encrypt) or
// checked (decrypt). out has room for inLength bytes.
bool runCipher(bool encrypt, const UBYTE *key, const UBYTE *nonce, const UBYTE *in, int inLength,
    UBYTE *out, UBYTE *tag)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, last = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then key and
    // nonce. The update without an output buffer feeds the header to the tag. Decryption needs the
    // expected tag before the final call, which checks it; encryption can read the tag only after
    // that call.
    bool ok = ctx
        && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0)
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr)
        && EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nonce, -1)
        && EVP_CipherUpdate(ctx, nullptr, &n, HEADER, HEADER_SIZE)
        && EVP_CipherUpdate(ctx, out, &n, in, inLength)
        && (encrypt || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag))
        && EVP_CipherFinal_ex(ctx, out + n, &last)
        && (!encrypt || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tag));
    EVP_CIPHER_CTX_free(ctx);
    // Decryption writes to out before the tag is checked, so after false the caller must discard
    // what is there.
    return ok && n + last == inLength;
}

} // namespace

STRPTR passwordSeal(CONST_STRPTR password)
{
    if (!password)
        return nullptr;
    int length = (int)strlen(password);
    UBYTE key[SEAL_KEY_SIZE];
    if (!sealKeyFetch(key, TRUE))
        return nullptr;
    std::vector<UBYTE> sealed(HEADER_SIZE + NONCE_SIZE + length + TAG_SIZE);
    memcpy(sealed.data(), HEADER, HEADER_SIZE);
    UBYTE *nonce = sealed.data() + HEADER_SIZE;
    UBYTE *cipher = nonce + NONCE_SIZE;
    // GCM must not see a nonce twice under one key, so each call draws a new one; sealing the same
    // password again therefore gives different text.
    bool ok = RAND_bytes(nonce, NONCE_SIZE) == 1
        && runCipher(true, key, nonce, (const UBYTE *)password, length, cipher, cipher + length);
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok)
        return nullptr;
    // Base64 makes four characters of every three bytes, and ends in a NUL.
    STRPTR text = (STRPTR)malloc((sealed.size() + 2) / 3 * 4 + 1);
    if (text)
        EVP_EncodeBlock((unsigned char *)text, sealed.data(), (int)sealed.size());
    return text;
}

STRPTR passwordUnseal(CONST_STRPTR sealed, ULONG length)
{
    std::vector<UBYTE> bytes;
    // The limit comes first, so the later casts to int cannot overflow. The minimum of 32 bytes
    // keeps cipherLength from going negative; 40 decoded bytes leave 8 of password.
    if (!sealed || length > SEALED_LIMIT || !decodeBase64(sealed, length, bytes)
        || bytes.size() < (size_t)(HEADER_SIZE + NONCE_SIZE + TAG_SIZE)
        || memcmp(bytes.data(), HEADER, HEADER_SIZE) != 0)
        return nullptr;
    int cipherLength = (int)bytes.size() - HEADER_SIZE - NONCE_SIZE - TAG_SIZE;
    UBYTE *nonce = bytes.data() + HEADER_SIZE;
    UBYTE *cipher = nonce + NONCE_SIZE;
    STRPTR password = (STRPTR)calloc((size_t)cipherLength + 1, 1);
    UBYTE key[SEAL_KEY_SIZE];
    // FALSE because a newly made key could not open an existing form.
    bool ok = password && sealKeyFetch(key, FALSE)
        && runCipher(
            false, key, nonce, cipher, cipherLength, (UBYTE *)password, cipher + cipherLength);
    OPENSSL_cleanse(key, sizeof(key));
    // A password holds no NUL: one inside would cut it short without a word.
    if (ok && memchr(password, 0, (size_t)cipherLength) == nullptr)
        return password;
    if (password)
        OPENSSL_cleanse(password, (size_t)cipherLength);
    free(password);
    return nullptr;
}

void passwordFree(STRPTR password)
{
    if (!password)
        return;
    // strlen reaches the whole password, since passwordUnseal refuses one with a NUL inside.
    OPENSSL_cleanse(password, strlen(password));
    free(password);
}
