/*
 * Signs bytes with the device's private key, and checks such signatures against a signer's
 * certificate. Both sides use ECDSA on P-256 over SHA-256, with the DER signature carried as
 * Base64. Each fromPem returns null for a key or certificate it cannot use, so an existing object
 * always holds a P-256 key. issuedBy and verify are separate questions: a good signature says
 * nothing about who issued the certificate, so a caller that needs both must ask both.
 */
#include "crypto/entry_signing.h"

#include <chrono>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "crypto/base64.h"

namespace movani {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The BIO reads the string's own memory without copying it, so the text must outlive the BIO.
Bio memoryOf(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
}

Certificate readCertificate(const std::string& pem) {
    // The bound is checked before any parsing. Every failure here comes back as an empty pointer.
    if (pem.empty() || pem.size() > kMaxCertificatePem) return Certificate(nullptr, X509_free);
    Bio bio = memoryOf(pem);
    if (!bio) return Certificate(nullptr, X509_free);
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

bool isP256(EVP_PKEY* key) {
    // A failed parse arrives as a null key, and the callers rely on false for it.
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    char curve[64] = {};
    std::size_t length = 0;
    return EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) == 1 &&
           std::string_view(curve, length) == "prime256v1";
}

} // namespace

std::shared_ptr<const EntrySigningKey> EntrySigningKey::fromPem(const std::string& privatePem) {
    Bio bio = memoryOf(privatePem);
    if (!bio) return nullptr;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!isP256(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    // The new object takes over the key, and its destructor frees it.
    return std::shared_ptr<const EntrySigningKey>(new EntrySigningKey(key));
}

EntrySigningKey::~EntrySigningKey() {
    EVP_PKEY_free(_key);
}

std::string EntrySigningKey::sign(std::string_view bytes) const {
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // A P-256 signature in DER takes at most 72 bytes. length goes in as the room available and
    // comes back as the bytes used.
    unsigned char out[80];
    std::size_t length = sizeof out;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, _key) != 1 ||
        EVP_DigestSign(context.get(), out, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        throw std::runtime_error("The device key could not sign an entry.");
    }
    // ECDSA signatures normally differ each time, even for the same bytes, so they are to be
    // checked with verify and not compared as text.
    return base64Encode(std::span<const std::uint8_t>(out, length));
}

struct SignerCertificate::Parts {
    Certificate certificate{nullptr, X509_free};
    // Owned by the certificate.
    EVP_PKEY* key = nullptr;
};

std::shared_ptr<const SignerCertificate> SignerCertificate::fromPem(const std::string& pem) {
    Certificate certificate = readCertificate(pem);
    if (!certificate) return nullptr;
    // Borrowed from the certificate: it must not be freed here and is valid only while the
    // certificate lives.
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    if (!isP256(key)) return nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1) return nullptr;
    static const char* hex = "0123456789abcdef";
    std::shared_ptr<SignerCertificate> out(new SignerCertificate());
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xA7 becomes "a7", and the 32 bytes of SHA-256 become 64 characters.
        out->_fingerprint.push_back(hex[digest[i] >> 4]);
        out->_fingerprint.push_back(hex[digest[i] & 15]);
    }
    out->_pem = pem;
    out->_parts = std::make_unique<Parts>();
    out->_parts->key = key;
    // Moving the owner leaves the X509 where it is, so the key pointer set above stays valid.
    out->_parts->certificate = std::move(certificate);
    return out;
}

// Defined here because Parts is complete only in this file, and deleting it needs the full type.
SignerCertificate::~SignerCertificate() = default;

bool SignerCertificate::issuedBy(const std::string& caPem, Instant now) const {
    Certificate authority = readCertificate(caPem);
    if (!authority) return false;
    X509* own = _parts->certificate.get();
    // Names are plain text that anyone can write, so a match only picks the candidate; the
    // signature check below proves the issue.
    if (X509_NAME_cmp(X509_get_issuer_name(own), X509_get_subject_name(authority.get())) != 0)
        return false;
    EVP_PKEY* authorityKey = X509_get0_pubkey(authority.get());
    if (authorityKey == nullptr || X509_verify(own, authorityKey) != 1) return false;
    time_t at = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
    // X509_cmp_time gives -1 for a time at or before `at`, 1 for a later one and 0 on error. The
    // first second therefore counts as valid, the last does not, and an unreadable date fails
    // either test.
    return X509_cmp_time(X509_get0_notBefore(own), &at) < 0 &&
           X509_cmp_time(X509_get0_notAfter(own), &at) > 0;
}

bool SignerCertificate::verify(std::string_view bytes, std::string_view signature) const {
    if (signature.empty() || signature.size() > kMaxSignatureText) return false;
    std::optional<Bytes> der = base64Decode(signature);
    if (!der) return false;
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // OpenSSL answers 1 for a match, and 0 or a negative number otherwise, so only == 1 may count
    // as success.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, _parts->key) == 1 &&
           EVP_DigestVerify(context.get(), der->data(), der->size(),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) == 1;
}

} // namespace movani
