/*
 * Signs JSON bodies with an Ed25519 key made from a hex seed and wraps them in the envelopes a
 * test feeds to the code under test. The private key is rebuilt from the seed for each signature;
 * the public key is worked out once, in the constructor.
 */
#include "support/signing.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"

namespace movani::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key privateKey(const std::string& seedHex) {
    Bytes seed;
    // Two hex digits make one byte: "9d61" gives 0x9d, 0x61. A last odd digit is ignored.
    for (std::size_t i = 0; i + 1 < seedHex.size(); i += 2) {
        seed.push_back(static_cast<std::uint8_t>(std::stoi(seedHex.substr(i, 2), nullptr, 16)));
    }
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()),
            EVP_PKEY_free);
    if (!key) throw std::runtime_error("bad test seed");
    return key;
}

} // namespace

TestAuthority::TestAuthority(std::string keyId, std::string seedHex)
    : _keyId(std::move(keyId)), _seedHex(std::move(seedHex)) {
    Key key = privateKey(_seedHex);
    Bytes raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
    _publicKey = base64Encode(raw);
}

std::string TestAuthority::sign(const Json& body) const {
    Key key = privateKey(_seedHex);
    // The signature covers canonicalBytes(body) alone, so the key id and algorithm name in an
    // envelope are not signed.
    Bytes message = canonicalBytes(body);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL takes the whole
    // message in one call.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1) {
        throw std::runtime_error("test signing failed");
    }
    return base64Encode(signature);
}

Json TestAuthority::packEnvelope(const Json& body) const {
    Json envelope = Json::object();
    envelope["alg"] = "Ed25519";
    envelope["key_id"] = _keyId;
    envelope["body"] = body;
    envelope["signature"] = sign(body);
    return envelope;
}

Json TestAuthority::leaseEnvelope(const Json& lease) const {
    Json envelope = Json::object();
    envelope["lease"] = lease;
    envelope["key_id"] = _keyId;
    envelope["signature"] = sign(lease);
    return envelope;
}

} // namespace movani::test
