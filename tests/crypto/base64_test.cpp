#include "crypto/base64.h"

#include <gtest/gtest.h>

namespace movani {
namespace {

TEST(Base64, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
    EXPECT_EQ(base64Encode(Bytes{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, RefusesWhatIsNotPaddedStandardBase64) {
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "-_8=", "Zg==Zg==", "=Zg="}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

TEST(Base64, RefusesNonZeroBitsUnderThePadding) {
    // Each refused text differs from an accepted one only in bits that no byte holds.
    const std::pair<const char*, const char*> cases[] = {
        {"QQ==", "QR=="}, {"QQ==", "QT=="}, {"QQ==", "QX=="}, {"QQ==", "Q/=="},
        {"QUI=", "QUJ="}, {"QUI=", "QUK="}, {"QUI=", "QUL="}, {"Zm9vYg==", "Zm9vYh=="},
    };
    for (const auto& [good, bad] : cases) {
        EXPECT_TRUE(base64Decode(good).has_value()) << good;
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace movani
