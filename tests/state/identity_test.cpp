/*
 * Checks how a station's identity record is built from an enrollment answer, written as JSON text
 * and read back. The tests share one sample answer: the first compares the exact text and the
 * round trip, the second removes parts to separate optional from required ones. The last damages a
 * finished record in several ways and checks both the sentence shown to the caller and the detail
 * kept behind it.
 */
#include "state/identity.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/errors.h"

namespace movani {
namespace {

// Shared by all the tests, so a test that needs a changed answer edits its own copy. The token is
// there to prove that it does not reach the stored record, and "extra" that unknown members
// survive.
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
    // Comparing whole text also pins the member order: station, device_id, certificate and
    // authority as received, then the values added at enrollment. Reordering members would fail
    // here even though the JSON means the same.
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

    // Decode returns an optional; it is dereferenced directly because text just encoded must hold
    // a record.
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
    Identity identity = Identity::fromEnrollment(answer, "https://bo.example", "b", "t");
    // A missing certificate is stored as an explicit null rather than left out, and its getter
    // then gives empty text.
    EXPECT_TRUE(identity.json()["certificate"].is_null());
    EXPECT_EQ(identity.certPem(), "");
    EXPECT_EQ(identity.branchCode(), "");
    // Everything is read when the record is made, so a getter never fails later.
    answer["authority"].erase("key_id");
    EXPECT_THROW(Identity::fromEnrollment(answer, "https://bo.example", "b", "t"), UserError);

    // No stored text means no identity and gives nullopt. Text that is present but is a list, cut
    // short or lacking the required members throws instead, so damage is not mistaken for a
    // station that was never enrolled.
    EXPECT_EQ(Identity::decode(std::nullopt), std::nullopt);
    EXPECT_EQ(Identity::decode(""), std::nullopt);
    EXPECT_THROW(Identity::decode("[1]"), UserError);
    EXPECT_THROW(Identity::decode("{cut"), UserError);
    EXPECT_THROW(Identity::decode("{}"), UserError);
}

TEST(IdentityTest, WhatReachesTheCallerIsASentenceWithTheCauseBehindIt) {
    // One good record serves as the base, so each case differs from it by a single damaged member.
    const Json stored = Identity::fromEnrollment(kAnswer, "https://bo.example", "b", "t").json();
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
        // A null pointer means only the sentence is checked and the detail is left open.
        const char* detail;
    };
    // The detail names the section first, then the member. A null device_id is reported as
    // missing, the same as an absent member, while a wrong type gets its own wording.
    const Case cases[] = {
        {"station id missing", [](Json& j) { j["station"].erase("id"); },
         "The identity's \"station\": the member \"id\" is missing."},
        {"station a text", [](Json& j) { j["station"] = "st-1"; },
         "The identity's \"station\": the member \"station\" must be an object."},
        {"signing key a number", [](Json& j) { j["authority"]["public_key"] = 7; },
         "The identity's \"authority\": the member \"public_key\" must be a text."},
        {"certificate pem a list", [](Json& j) { j["certificate"]["cert_pem"] = Json::array(); },
         nullptr},
        {"device id null", [](Json& j) { j["device_id"] = nullptr; },
         "The identity: the member \"device_id\" is missing."},
        {"server missing", [](Json& j) { j.erase("api_base"); }, nullptr},
    };
    for (const auto& c : cases) {
        // Work on a copy, or the damage of one case would carry over into the next.
        Json spoiled = stored;
        c.spoil(spoiled);
        try {
            Identity::decode(spoiled.dump());
            // Reached only when decode accepts the damaged record. It records a failure without
            // stopping, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), kIdentityUnreadable) << c.what;
            if (c.detail != nullptr) {
                EXPECT_EQ(error.detail(), c.detail) << c.what;
            }
        }
    }
    // Hostile nesting and text that is not JSON are refused the same way.
    for (const std::string& text :
         {std::string(200, '[') + std::string(200, ']'), std::string("{\"station\": ")}) {
        // The 200 opening and 200 closing brackets balance, so that text is deep but well formed;
        // the second text ends after the colon and cannot be parsed.
        try {
            Identity::decode(text);
            ADD_FAILURE() << "no error";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), kIdentityUnreadable);
            // The JSON library puts "json.exception" in its own messages, so finding it would mean
            // raw parser text had leaked into the detail.
            EXPECT_EQ(error.detail().find("json.exception"), std::string::npos);
        }
    }
}

} // namespace
} // namespace movani
