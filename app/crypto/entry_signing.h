// Signatures of log entries: each counter signs what it records with its device key (the P-256
// key its certificate holds), so a counter that passes entries on cannot make them up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace movani {

// A signature's Base64 text is never longer: an ECDSA P-256 DER signature is at most 72 bytes.
inline constexpr std::size_t kMaxSignatureText = 128;
// A counter certificate's PEM is about 700 characters; anything far beyond is not one.
inline constexpr std::size_t kMaxCertificatePem = 8 * 1024;

// The device's private key, read once and used for every entry. Safe to use from any thread.
class EntrySigningKey {
public:
    // None when the PEM is not a P-256 private key.
    static std::shared_ptr<const EntrySigningKey> fromPem(const std::string& privatePem);
    ~EntrySigningKey();
    EntrySigningKey(const EntrySigningKey&) = delete;
    EntrySigningKey& operator=(const EntrySigningKey&) = delete;

    // ECDSA with SHA-256 over `bytes`, as standard Base64 of the DER signature.
    std::string sign(std::string_view bytes) const;

private:
    explicit EntrySigningKey(EVP_PKEY* key) : _key(key) {}
    EVP_PKEY* _key;
};

// A counter's certificate as presented with its entries. Safe to use from any thread.
class SignerCertificate {
public:
    // None when the text is not one PEM certificate holding a P-256 key.
    static std::shared_ptr<const SignerCertificate> fromPem(const std::string& pem);
    ~SignerCertificate();
    SignerCertificate(const SignerCertificate&) = delete;
    SignerCertificate& operator=(const SignerCertificate&) = delete;

    // SHA-256 of the DER, 64 lower-case hex characters: the form the roster pack pins.
    const std::string& fingerprint() const { return _fingerprint; }
    const std::string& pem() const { return _pem; }
    // Signed by the authority of `caPem` (and naming it as issuer), and valid at `now`.
    bool issuedBy(const std::string& caPem, Instant now) const;
    // True only for a valid signature (see EntrySigningKey::sign) over `bytes`.
    bool verify(std::string_view bytes, std::string_view signature) const;

private:
    SignerCertificate() = default;
    struct Parts;
    std::unique_ptr<Parts> _parts;
    std::string _fingerprint;
    std::string _pem;
};

} // namespace movani
