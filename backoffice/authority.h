// The back office's own trust: the Ed25519 key that signs packs and leases, the certificate
// authority that issues each counter its TLS certificate, and the small hashing helpers around
// them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "backoffice/times.h"
#include "core/json.h"

namespace movani::backoffice {

// What a certificate issued to a counter is known by.
struct IssuedCertificate {
    std::string certPem;
    std::string serial;      // in certSerialForm (data/roster_pack.h), as packs list it
    std::string fingerprint; // SHA-256 of the DER, lowercase hexadecimal
    std::string notBefore;   // ISO-8601 UTC
    std::string notAfter;
};

class Authority {
public:
    // A new signing key and a new self-signed CA, valid from the Clock's now.
    static Authority create(const std::string& caName);
    // Back from what `stored()` gave; throws std::runtime_error when it does not load.
    static Authority load(const Json& stored);
    // {"signing_key_pem", "ca_key_pem", "ca_cert_pem"}: everything needed to come back after a
    // restart.
    Json stored() const;

    const std::string& keyId() const { return _keyId; }
    // Standard Base64 of the raw 32-byte Ed25519 public key.
    const std::string& publicKey() const { return _publicKey; }
    const std::string& caCertPem() const { return _caCertPem; }

    // Standard Base64 of the Ed25519 signature over canonicalBytes(value).
    std::string sign(const Json& value) const;

    // A certificate for the counter's public key (PEM, P-256), subject CN = `commonName`. Throws
    // std::invalid_argument when the PEM is not a P-256 public key.
    IssuedCertificate issue(const std::string& publicKeyPem, const std::string& commonName,
                            const std::string& organisation) const;

private:
    Authority() = default;
    void _derive();

    std::string _signingKeyPem;
    std::string _caKeyPem;
    std::string _caCertPem;
    std::string _keyId;
    std::string _publicKey;
};

// `count` random bytes from the CSPRNG as lowercase hexadecimal.
std::string randomHex(std::size_t count);
std::string sha256Hex(const std::string& data);

// A new Argon2id PIN verifier object in the form the counter checks ({"alg","v","m","t","p",
// "len","salt","hash"}). Demo-grade cost: the counter takes all parameters from the object.
Json makePinVerifier(const std::string& pin, std::uint32_t memoryKib = 8192,
                     std::uint32_t passes = 1);

// Staff passwords are kept as Argon2id encoded strings.
std::string hashPassword(const std::string& password);
bool passwordMatches(const std::string& password, const std::string& encoded);

// The RFC 6238 code (HMAC-SHA1, 30-second steps, 6 digits) of a Base32 secret at `when`; empty
// for a secret that is not Base32.
std::string totpCode(const std::string& base32Secret, std::time_t when);
// The 30-second step whose code `code` is: the step of `when` or the one before or after it;
// nothing when it is none of them.
std::optional<std::int64_t> totpStep(const std::string& base32Secret, const std::string& code,
                                     std::time_t when);

} // namespace movani::backoffice
