/*
 * Encrypts text for storage and opens it again, under one 32-byte key that is read from the
 * protected store, or made there on first use, and then cached. seal and open both get the key
 * through _storageKey, then leave the cipher work to sealBytes and openBytes. They differ in
 * failure: seal throws a UserError, while open turns every problem into nothing.
 */
#include "crypto/vault.h"

#include <memory>
#include <stdexcept>

#include <QStringDecoder>
#include <openssl/evp.h>

#include "core/as_user_error.h"
#include "core/ids.h"

namespace movani {
namespace {

constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
}

// Stateless makes a sequence cut off at the end an error instead of holding it for a next call.
bool validUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode only returns a proxy; the conversion to QString does the work and sets the error
    // flag, so this variable must stay.
    QString decoded =
        decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

} // namespace

Bytes sealBytes(const Bytes& key, const Bytes& nonce, std::string_view plaintext) {
    if (key.size() != 32 || nonce.size() != kNonce) throw std::invalid_argument("bad key or nonce");
    auto ctx = newContext();
    // Five bytes of text give 33: nonce at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32. GCM
    // adds no padding. A nonce must not repeat under the same key, which is why seal draws a new
    // one each time.
    Bytes out(kNonce + plaintext.size() + kTag);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    int written = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                        nonce.data()) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &written,
                                 reinterpret_cast<const unsigned char*>(plaintext.data()),
                                 static_cast<int>(plaintext.size())) == 1;
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + written, &tail) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag,
                                   out.data() + kNonce + plaintext.size()) == 1;
    if (!ok) throw std::runtime_error("The data could not be sealed.");
    return out;
}

std::optional<std::string> openBytes(const Bytes& key, const Bytes& sealed) {
    // The minimum of 28 bytes also keeps the subtraction below from wrapping round.
    if (key.size() != 32 || sealed.size() < kNonce + kTag) return std::nullopt;
    const std::size_t length = sealed.size() - kNonce - kTag;
    auto ctx = newContext();
    std::string out(length, '\0');
    int written = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                        sealed.data()) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                                 sealed.data() + kNonce, static_cast<int>(length)) == 1;
    Bytes tag(sealed.end() - kTag, sealed.end());
    // The tag must be set before the final step, which compares it; until that returns 1, `out`
    // holds unverified text and must not leave this function.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1;
    int tail = 0;
    ok = ok && EVP_DecryptFinal_ex(
                   ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) == 1;
    if (!ok || !validUtf8(out)) return std::nullopt;
    return out;
}

QCoro::Task<Bytes> Vault::_storageKey() {
    // A copy: QCoro moves out of any lvalue handed to co_return, which would empty the cache.
    if (_key) co_return Bytes(*_key);
    // Held to the end of the coroutine, so the read, the making and the write of a key form one
    // turn.
    const auto turn = co_await _keyQueue.turn();
    if (_key) co_return Bytes(*_key); // made while this call waited for its turn
    std::optional<std::string> stored = co_await _secrets->read(SecretKeys::storageKey);
    if (stored) {
        auto decoded = base64Decode(*stored);
        // A damaged key throws instead of being replaced, so the stored value is not overwritten.
        if (!decoded || decoded->size() != 32) {
            throw std::runtime_error("The stored storage key is damaged.");
        }
        _key = *decoded;
        co_return std::move(*decoded);
    }
    Bytes fresh = secureRandomBytes(32);
    // Stored before it is cached: if the write fails, `_key` stays empty and nothing is sealed
    // under a key that would be lost on restart.
    co_await _secrets->write(SecretKeys::storageKey, base64Encode(fresh));
    _key = fresh;
    co_return fresh;
}

QCoro::Task<std::string> Vault::seal(std::string text) {
    QCoro::Task<Bytes> keying = _storageKey();
    Bytes key = co_await asUserError(std::move(keying), kSealFailed);
    try {
        co_return base64Encode(sealBytes(key, secureRandomBytes(kNonce), text));
    } catch (const std::exception& error) {
        throw UserError(kSealFailed, error.what());
    }
}

QCoro::Task<std::optional<std::string>> Vault::open(std::string sealed) {
    try {
        auto bytes = base64Decode(sealed);
        if (!bytes) co_return std::nullopt;
        // With no stored key this makes one, and the text then fails its tag check and gives
        // nothing.
        Bytes key = co_await _storageKey();
        co_return openBytes(key, *bytes);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace movani
