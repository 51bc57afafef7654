#include "state/identity.h"

#include <gtest/gtest.h>

namespace movani {
namespace {

const Json kAnswer = Json::parse(R"({
  "token": "secret-token",
  "station": {"id": "st-1", "code": "C01", "name": "Bar counter", "branch_code": "LAG",
              "extra": {"kept": true}},
  "device_id": "dev-9",
  "certificate": {"cert_pem": "-----BEGIN CERTIFICATE-----\n", "serial": "0A"},
  "authority": {"public_key": "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "key_id": "k-1",
                "ca_cert_pem": "CA"}
})");

TEST(IdentityTest, FromEnrollmentKeepsKeyOrderAndCopiesObjectsAsReceived) {
    Identity identity = Identity::fromEnrollment(kAnswer, "https://bo.example", "mama-put",
                                                 "2024-05-01T09:30:12.345Z");
    EXPECT_EQ(
        identity.encode(),
        R"({"station":{"id":"st-1","code":"C01","name":"Bar counter","branch_code":"LAG",)"
        R"("extra":{"kept":true}},"device_id":"dev-9","certificate":{"cert_pem":)"
        R"("-----BEGIN CERTIFICATE-----\n","serial":"0A"},"authority":{"public_key":)"
        R"("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=","key_id":"k-1","ca_cert_pem":"CA"},)"
        R"("api_base":"https://bo.example","business":"mama-put","kind":"windows",)"
        R"("can_tls":true,"key_note":"The device key is kept in this computer's protected )"
        R"(store.","enrolled_at":"2024-05-01T09:30:12.345Z"})");
    EXPECT_EQ(identity.encode().find("secret-token"), std::string::npos);

    Identity back = *Identity::decode(identity.encode());
    EXPECT_EQ(back, identity);
    EXPECT_EQ(back.stationId(), "st-1");
    EXPECT_EQ(back.stationCode(), "C01");
    EXPECT_EQ(back.stationName(), "Bar counter");
    EXPECT_EQ(back.branchCode(), "LAG");
    EXPECT_EQ(back.deviceId(), "dev-9");
    EXPECT_EQ(back.apiBase(), "https://bo.example");
    EXPECT_EQ(back.business(), "mama-put");
    EXPECT_EQ(back.keyId(), "k-1");
    EXPECT_EQ(back.signingKey(), "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    EXPECT_EQ(back.caCertPem(), "CA");
    EXPECT_EQ(back.certPem(), "-----BEGIN CERTIFICATE-----\n");
    EXPECT_TRUE(back.canTls());
    EXPECT_EQ(back.keyNote(), "The device key is kept in this computer's protected store.");
}

TEST(IdentityTest, MissingPartsReadAsDefaultsOrErrors) {
    Json answer = kAnswer;
    answer.erase("certificate");
    answer["station"].erase("branch_code");
    answer["authority"].erase("key_id");
    Identity identity = Identity::fromEnrollment(answer, "https://bo.example", "b", "t");
    EXPECT_TRUE(identity.json()["certificate"].is_null());
    EXPECT_EQ(identity.certPem(), "");
    EXPECT_EQ(identity.branchCode(), "");
    EXPECT_THROW(identity.keyId(), FormatError);

    EXPECT_EQ(Identity::decode(std::nullopt), std::nullopt);
    EXPECT_EQ(Identity::decode(""), std::nullopt);
    EXPECT_THROW(Identity::decode("[1]"), FormatError);
    EXPECT_THROW(Identity::decode("{cut"), FormatError);
    EXPECT_THROW(Identity::decode("{}")->stationId(), FormatError);
}

} // namespace
} // namespace movani
