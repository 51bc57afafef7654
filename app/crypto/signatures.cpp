/*
 * Checks Ed25519 signatures over the canonical form of a JSON value. verifySigned moves the work
 * to a pool thread, verifySignedNow decodes the Base64 texts and serialises the body, and
 * ed25519Verify refuses bad lengths and small-order keys before OpenSSL sees them. Every failure
 * along the way comes out as false, so a caller cannot tell a malformed key from a wrong
 * signature.
 */
#include "crypto/signatures.h"

#include <memory>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <openssl/evp.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"

namespace movani {
namespace {

// The encodings of the eight points of small order, with the sign bit of x cleared: y = 0, 1,
// p - 1, the two order-8 values, and p and p + 1 written as themselves (not reduced). A key
// among them is no one's key: the all-zero key with the all-zero signature verifies every
// message under plain RFC 8032 verification, and others verify forged signatures as easily.
constexpr std::uint8_t kSmallOrder[][32] = {
    {0x00},
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

} // namespace

// A wrong length also gives false, so false alone does not mean the key is usable; ed25519Verify
// tests the length itself.
bool isSmallOrderKey(std::span<const std::uint8_t> publicKey) {
    if (publicKey.size() != 32) return false;
    for (const auto& point : kSmallOrder) {
        bool same = true;
        // The top bit of the last byte holds the sign of x and is masked off, so one table row
        // covers both signs: 0x01, thirty zero bytes and 0x80 matches the row {0x01}, whose
        // unwritten bytes are zero.
        for (std::size_t i = 0; i < 32 && same; ++i)
            same = (i == 31 ? publicKey[i] & 0x7f : publicKey[i]) == point[i];
        if (same) return true;
    }
    return false;
}

bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    if (publicKey.size() != 32 || signature.size() != 64 || isSmallOrderKey(publicKey))
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx) return false;
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest here, and takes the message only in one EVP_DigestVerify call.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means valid: a mismatch gives 0 and other errors may give a negative value, which
    // would count as true if converted to bool.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

bool verifySignedNow(const Json& body, const std::string& publicKey, const std::string& signature) {
    try {
        auto key = base64Decode(publicKey);
        auto sig = base64Decode(signature);
        if (!key || !sig) return false;
        return ed25519Verify(*key, canonicalBytes(body), *sig);
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> verifySigned(Json body, std::string publicKey, std::string signature) {
    // Copies of the closure share this one body, so handing it to the pool never duplicates a
    // large pack.
    auto shared = std::make_shared<const Json>(std::move(body));
    auto check = [shared, publicKey, signature] {
        return verifySignedNow(*shared, publicKey, signature);
    };
    QFuture<bool> future = QtConcurrent::run(std::move(check));
    co_return co_await std::move(future);
}

} // namespace movani
