// The device key signs entries; a counter's certificate checks them and is checked against the
// branch authority.
#include "crypto/entry_signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include "backoffice/authority.h"
#include "crypto/base64.h"

namespace movani {
namespace {

std::string privatePem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string publicPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

struct Device {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free};
    std::shared_ptr<const EntrySigningKey> signing =
        EntrySigningKey::fromPem(privatePem(key.get()));
};

class EntrySigningTest : public testing::Test {
protected:
    backoffice::Authority authority = backoffice::Authority::create("Branch CA");
    Device device, other;
    backoffice::IssuedCertificate issued =
        authority.issue(publicPem(device.key.get()), "TILL1", "Mama");
    std::shared_ptr<const SignerCertificate> certificate =
        SignerCertificate::fromPem(issued.certPem);
};

TEST_F(EntrySigningTest, TheDeviceKeysSignatureChecksOutOnlyForItsOwnBytes) {
    ASSERT_TRUE(device.signing && certificate);
    EXPECT_EQ(certificate->fingerprint(), issued.fingerprint);
    const std::string text = R"({"id":"e-1","seq":1})";
    const std::string signature = device.signing->sign(text);
    EXPECT_TRUE(certificate->verify(text, signature));
    // ECDSA signatures differ each time; each still checks out.
    EXPECT_TRUE(certificate->verify(text, device.signing->sign(text)));
    EXPECT_FALSE(certificate->verify(R"({"id":"e-1","seq":2})", signature));
    EXPECT_FALSE(certificate->verify(text, other.signing->sign(text)));

    Bytes der = *base64Decode(signature);
    Bytes flipped = der;
    flipped[flipped.size() / 2] ^= 1;
    const struct {
        const char* what;
        std::string signature;
    } spoilt[] = {
        {"empty", ""},
        {"not Base64", "%%%"},
        {"one bit changed", base64Encode(flipped)},
        {"cut short", base64Encode(Bytes(der.begin(), der.end() - 1))},
        {"longer than any signature", base64Encode(Bytes(200, 0x30))},
        {"a signature with garbage after it", base64Encode([&] {
             Bytes longer = der;
             longer.push_back(0);
             return longer;
         }())},
    };
    for (const auto& one : spoilt)
        EXPECT_FALSE(certificate->verify(text, one.signature)) << one.what;
}

TEST_F(EntrySigningTest, OnlyP256KeysAndCertificatesAreRead) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ed(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> p384(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"), EVP_PKEY_free);
    EXPECT_EQ(EntrySigningKey::fromPem(privatePem(ed.get())), nullptr);
    EXPECT_EQ(EntrySigningKey::fromPem(privatePem(p384.get())), nullptr);
    EXPECT_EQ(EntrySigningKey::fromPem("not a key"), nullptr);
    EXPECT_EQ(SignerCertificate::fromPem(""), nullptr);
    EXPECT_EQ(SignerCertificate::fromPem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END "
                                         "CERTIFICATE-----\n"),
              nullptr);
    EXPECT_EQ(SignerCertificate::fromPem(issued.certPem + std::string(10'000, '\n')), nullptr);
    // The authority's own certificate holds a P-256 key too.
    EXPECT_NE(SignerCertificate::fromPem(authority.caCertPem()), nullptr);
}

TEST_F(EntrySigningTest, ACertificateIsTheAuthoritysOnlyWhenItSignedItAndOnlyWhileValid) {
    const Instant now = Clock::now();
    EXPECT_TRUE(certificate->issuedBy(authority.caCertPem(), now));
    // Same name, another key: the name alone proves nothing.
    backoffice::Authority lookalike = backoffice::Authority::create("Branch CA");
    EXPECT_FALSE(certificate->issuedBy(lookalike.caCertPem(), now));
    EXPECT_FALSE(certificate->issuedBy("", now));
    EXPECT_FALSE(certificate->issuedBy("not a certificate", now));
    EXPECT_FALSE(certificate->issuedBy(authority.caCertPem(), now - std::chrono::hours(24 * 2)));
    EXPECT_FALSE(
        certificate->issuedBy(authority.caCertPem(), now + std::chrono::hours(24 * 365 * 30)));
}

} // namespace
} // namespace movani
