#include "crypto/signatures.h"

#include <gtest/gtest.h>

#include "core/canonical_json.h"
#include "crypto/base64.h"
#include "support/run_task.h"
#include "support/signing.h"

namespace movani {
namespace {

Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

struct Vector {
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Vector kRfc8032[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, Rfc8032VectorsVerifyAndNoSingleBitChangeDoes) {
    for (const auto& v : kRfc8032) {
        Bytes key = hex(v.publicKey), message = hex(v.message), signature = hex(v.signature);
        ASSERT_TRUE(ed25519Verify(key, message, signature)) << v.publicKey;
        for (Bytes* part : {&key, &message, &signature}) {
            for (std::size_t bit = 0; bit < part->size() * 8; bit += 7) {
                (*part)[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
                EXPECT_FALSE(ed25519Verify(key, message, signature))
                    << v.publicKey << " bit " << bit;
                (*part)[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
            }
        }
        EXPECT_FALSE(ed25519Verify(Bytes(key.begin(), key.end() - 1), message, signature));
        EXPECT_FALSE(ed25519Verify(key, message, Bytes(signature.begin(), signature.end() - 1)));
    }
}

// A key of small order verifies signatures made without any secret: the all-zero key with the
// all-zero signature, or a signature whose R is the key itself and whose S is zero, verify every
// message under plain RFC 8032 verification. No such key is taken, whatever its sign bit.
TEST(Ed25519, KeysOfSmallOrderNeverVerify) {
    const char* smallOrder[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    const Bytes message = canonicalBytes(Json{{"pack_version", 1}});
    for (const char* point : smallOrder) {
        for (std::uint8_t sign : {0x00, 0x80}) {
            Bytes key = hex(point);
            key[31] |= sign;
            EXPECT_TRUE(isSmallOrderKey(key)) << point;
            Bytes zero(64, 0);
            Bytes selfR = key;
            selfR.resize(64, 0);
            EXPECT_FALSE(ed25519Verify(key, message, zero)) << point;
            EXPECT_FALSE(ed25519Verify(key, message, selfR)) << point;
            EXPECT_FALSE(
                verifySignedNow(Json{{"pack_version", 1}}, base64Encode(key), base64Encode(zero)))
                << point;
        }
    }
    for (const auto& v : kRfc8032)
        EXPECT_FALSE(isSmallOrderKey(hex(v.publicKey))) << v.publicKey;
}

TEST(VerifySigned, ChecksTheCanonicalBytesOfTheBody) {
    test::TestAuthority authority;
    const Json body = Json::parse(R"({"station":{"id":"s-1"},"prices":[150,2.5],"name":"Tea"})");
    const std::string signature = authority.sign(body);
    EXPECT_TRUE(test::runTask(verifySigned(body, authority.publicKey(), signature)));
    // Member order does not matter: the canonical form sorts keys.
    EXPECT_TRUE(
        verifySignedNow(Json::parse(R"({"name":"Tea","prices":[150,2.5],"station":{"id":"s-1"}})"),
                        authority.publicKey(), signature));

    struct Case {
        const char* what;
        Json body;
        std::string key;
        std::string signature;
    };
    const Case refused[] = {
        {"one price changed",
         Json::parse(R"({"station":{"id":"s-1"},"prices":[151,2.5],"name":"Tea"})"),
         authority.publicKey(), signature},
        {"integer became float",
         Json::parse(R"({"station":{"id":"s-1"},"prices":[150.0,2.5],"name":"Tea"})"),
         authority.publicKey(), signature},
        {"other key", body, test::TestAuthority("k2", std::string(64, '1')).publicKey(), signature},
        {"key not Base64", body, "***", signature},
        {"signature not Base64", body, authority.publicKey(), "%%%%"},
        {"short key", body, base64Encode(Bytes(31, 1)), signature},
        {"empty signature", body, authority.publicKey(), ""},
        {"unsignable body", Json::binary({1, 2, 3}), authority.publicKey(), signature},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(test::runTask(verifySigned(c.body, c.key, c.signature))) << c.what;
    }
}

} // namespace
} // namespace movani
