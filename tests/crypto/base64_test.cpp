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

} // namespace
} // namespace movani
