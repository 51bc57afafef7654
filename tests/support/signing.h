// A back-office signing key for tests: Ed25519 over canonical bytes, as the real authority signs.
#pragma once

#include <string>

#include "core/json.h"

namespace movani::test {

class TestAuthority {
public:
    // The seed of RFC 8032's first test vector unless another 32-byte hex seed is given.
    explicit TestAuthority(
        std::string keyId = "k-test",
        std::string seedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

    const std::string& keyId() const { return _keyId; }
    // Standard Base64 of the 32-byte public key.
    const std::string& publicKey() const { return _publicKey; }
    // Standard Base64 of the signature over canonicalBytes(body).
    std::string sign(const Json& body) const;

    // {"alg","key_id","body","signature"} as the back office sends a pack.
    Json packEnvelope(const Json& body) const;
    // {"lease","key_id","signature"} as the back office sends a lease.
    Json leaseEnvelope(const Json& lease) const;

private:
    std::string _keyId;
    std::string _seedHex;
    std::string _publicKey;
};

} // namespace movani::test
