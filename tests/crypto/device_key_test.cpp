#include "crypto/device_key.h"

#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/errors.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::vector<std::size_t> base64LineLengths(const std::string& pemText) {
    std::vector<std::size_t> lengths;
    std::istringstream lines(pemText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("-----", 0) != 0) lengths.push_back(line.size());
    }
    return lengths;
}

Bytes der(const std::string& pemText) {
    std::string body;
    std::istringstream lines(pemText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("-----", 0) != 0) body += line;
    }
    return *base64Decode(body);
}

Key readPem(const std::string& text, bool isPrivate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    return Key(key, EVP_PKEY_free);
}

TEST(DeviceKeyTest, AProtectedStoreThatFailsIsASentence) {
    PluginRegistrar none; // no plug-in answers
    DeviceSecretStore store = createPlatformSecretStore(none);
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0) runTask(createDeviceKey(store));
            if (call == 1) runTask(devicePrivatePem(store));
            ADD_FAILURE() << call << ": no error";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), kSecretStoreFailed);
            EXPECT_EQ(error.detail(),
                      "No plug-in answers on the channel \"movani/secure_storage\".");
        }
    }
}

TEST(DeviceKeyTest, OpenSslReadsBothHalvesAndPairsThemThroughACertificate) {
    PluginRegistrar plugins;
    auto secrets = test::registerMemorySecrets(plugins);
    DeviceSecretStore store = createPlatformSecretStore(plugins);
    DeviceKey made = runTask(createDeviceKey(store));
    const std::string privatePem = secrets->values.at("device_private_pem");
    EXPECT_EQ(runTask(devicePrivatePem(store)), privatePem);
    EXPECT_EQ(made.note, "The device key is kept in this computer's protected store.");

    EXPECT_EQ(made.publicPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    EXPECT_TRUE(made.publicPem.ends_with("\n-----END PUBLIC KEY-----\n"));
    EXPECT_EQ(privatePem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    EXPECT_TRUE(privatePem.ends_with("\n-----END PRIVATE KEY-----\n"));
    EXPECT_EQ(base64LineLengths(made.publicPem), (std::vector<std::size_t>{64, 60}));
    EXPECT_EQ(base64LineLengths(privatePem), (std::vector<std::size_t>{64, 64, 56}));
    EXPECT_EQ(der(made.publicPem).size(), 91u);
    EXPECT_EQ(der(privatePem).size(), 138u);

    Key publicKey = readPem(made.publicPem, false);
    Key privateKey = readPem(privatePem, true);
    ASSERT_TRUE(publicKey && privateKey);
    EXPECT_EQ(EVP_PKEY_eq(publicKey.get(), privateKey.get()), 1);

    // OpenSSL's own encodings of the same key are byte for byte ours.
    unsigned char* encoded = nullptr;
    int length = i2d_PUBKEY(privateKey.get(), &encoded);
    EXPECT_EQ(Bytes(encoded, encoded + length), der(made.publicPem));
    OPENSSL_free(encoded);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        EVP_PKEY2PKCS8(privateKey.get()), PKCS8_PRIV_KEY_INFO_free);
    encoded = nullptr;
    length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &encoded);
    EXPECT_EQ(Bytes(encoded, encoded + length), der(privatePem));
    OPENSSL_free(encoded);

    // A certificate for the public half, signed by some authority, pairs with the private half.
    Key authority(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), publicKey.get());
    ASSERT_GT(X509_sign(cert.get(), authority.get(), EVP_sha256()), 0);
    EXPECT_EQ(X509_check_private_key(cert.get(), privateKey.get()), 1);

    // Each creation replaces the stored key.
    runTask(createDeviceKey(store));
    EXPECT_NE(secrets->values.at("device_private_pem"), privatePem);
}

TEST(DeviceKeyTest, TemplatesAndTheirChecks) {
    Bytes point(65, 0xAB);
    point[0] = 4;
    Bytes scalar = bigIntBytes(Bytes{0x00, 0x00, 0x01, 0x02});
    EXPECT_EQ(scalar.size(), 32u);
    EXPECT_EQ(scalar[30], 0x01);
    EXPECT_EQ(scalar[31], 0x02);
    EXPECT_EQ(scalar[0], 0x00);
    Bytes full(32, 0x00);
    full[31] = 9; // a scalar whose top bytes are zero stays 32 bytes
    EXPECT_EQ(bigIntBytes(full), full);
    EXPECT_EQ(p256PrivatePkcs8(full, point).size(), 138u);

    try {
        p256PublicDer(Bytes(64, 4));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Expected an uncompressed P-256 point");
    }
    Bytes compressed = point;
    compressed[0] = 2;
    EXPECT_THROW(p256PublicDer(compressed), std::invalid_argument);
    try {
        p256PrivatePkcs8(Bytes(31, 1), point);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Expected a 32-byte private scalar");
    }
    EXPECT_EQ(pem("X", Bytes{1, 2, 3}), "-----BEGIN X-----\nAQID\n-----END X-----\n");
}

} // namespace
} // namespace movani
