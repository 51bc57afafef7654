// The counter's client against the development back office on 127.0.0.1: the real requests of
// set-up and sign-in, end to end.
#include <fstream>
#include <memory>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "api/station_api.h"
#include "backoffice/authority.h"
#include "crypto/device_key.h"
#include "crypto/pin_verifier.h"
#include "crypto/signatures.h"
#include "data/roster_pack.h"
#include "backoffice/server.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// Gives one staff member, u-bisi, a one-time-code secret on top of the seed file, so the sign-in
// test has an account that asks for a code. That test computes its code from the same literal, and
// the two must stay equal or the code will be refused.
Json demoSeed() {
    std::ifstream file(MOVANI_DEMO_SEED);
    Json seed = Json::parse(file);
    for (Json& person : seed["staff"]) {
        if (person["user_id"] == "u-bisi") person["otp_secret"] = "JBFHX9CSUMMI2IFV";
    }
    return seed;
}


// BIO_new_mem_buf reads straight from the string's memory without copying it, so `pem` has to live
// until the parse is done, which it does within this function. Text that is not a PEM certificate
// gives a null pointer, so callers check the result before using it.
std::unique_ptr<X509, decltype(&X509_free)> certificate(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    return {PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free};
}

// Each test gets its own back office, database, HTTP client and in-memory secret store, so no
// enrolment leaks from one test to the next. The member order matters: `api` is built from
// `client` and `secrets` from `plugins`, while `server` is declared after `dir` so that it is
// destroyed before the folder holding its database is removed.
class StationApiBackOffice : public testing::Test {
protected:
    StationApiBackOffice() {
        backoffice::ServerOptions options;
        options.databasePath = dir.filePath("backoffice.sqlite").toStdString();
        options.seed = demoSeed();
        server = std::make_unique<backoffice::Server>(options);
        // The base address is asked of the running server, so this has to follow its construction,
        // and every request has to follow this.
        client.setBase(server->baseUrl());
    }

    // Set-up as the station controller does it: manager token, branch, enrolment.
    Json enrol(DeviceKey& key) {
        std::string manager = runTask(api.managerToken("mama-nkechi", "windows",
                                                       "ada@mamankechi.ng", "ManageLekki-2026"));
        auto branches = runTask(api.branches(manager));
        // The key pair is made before enrolment because its public half goes into the request,
        // while the private half stays in the secret store.
        key = runTask(createDeviceKey(secrets));
        Json answer = runTask(api.enroll(branches.at(0).id, "windows", manager, "Front counter",
                                         key.publicPem));
        // From here on the client acts as the enrolled counter. The roster, PIN and goodbye calls
        // in the tests pass no credentials of their own, so they rely on enrol having run first.
        client.setToken(answer.at("token").get<std::string>());
        client.setDevice(answer.at("device_id").get<std::string>());
        return answer;
    }

    QTemporaryDir dir;
    std::unique_ptr<backoffice::Server> server;
    ApiClient client;
    StationApi api{client};
    PluginRegistrar plugins;
    std::shared_ptr<test::MemorySecrets> secretState = test::registerMemorySecrets(plugins);
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
};

TEST_F(StationApiBackOffice, ManagerSignInAndBothBranchPaths) {
    try {
        runTask(api.managerToken("mama-nkechi", "windows", "ada@mamankechi.ng", "wrong"));
        // Reached only if the wrong password was accepted. An exception of another type is not
        // caught below and fails the test as well.
        FAIL();
    } catch (const ApiError& e) {
        EXPECT_TRUE(e.unauthorised());
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    std::string manager =
        runTask(api.managerToken("mama-nkechi", "windows", "ada@mamankechi.ng", "ManageLekki-2026"));
    auto direct = runTask(api.branches(manager));
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].label, "LEK Lekki Phase 1");

    DeviceKey key;
    enrol(key); // a counter now exists, so the stations list names its branch
    // With the branches answer switched off, the same call has to find the branch another way.
    // Comparing id and label with the direct answer shows that the caller cannot tell the two
    // paths apart.
    server->setBranchesMissing(true);
    auto fallback = runTask(api.branches(manager));
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].id, direct[0].id);
    EXPECT_EQ(fallback[0].label, "LEK Lekki Phase 1");
}

TEST_F(StationApiBackOffice, EnrolmentIssuesACertificateForTheDeviceKey) {
    DeviceKey key;
    Json answer = enrol(key);
    auto issued = certificate(answer["certificate"]["cert_pem"].get<std::string>());
    auto authority = certificate(answer["authority"]["ca_cert_pem"].get<std::string>());
    // Stops here on a certificate that did not parse, because the OpenSSL calls below would be
    // given null pointers.
    ASSERT_TRUE(issued && authority);

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    X509_STORE_add_cert(store.get(), authority.get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    // The store trusts the authority's certificate alone, and the last argument offers no
    // intermediates, so verification succeeds only if the authority signed the device certificate
    // directly.
    X509_STORE_CTX_init(ctx.get(), store.get(), issued.get(), nullptr);
    EXPECT_EQ(X509_verify_cert(ctx.get()), 1);

    // The private key is taken from the secret store's backing map, not from enrol's answer.
    // Matching it against the certificate proves that the certificate was issued for the key this
    // device really kept.
    const std::string privatePem = secretState->values.at("device_private_pem");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    EXPECT_EQ(X509_check_private_key(issued.get(), privateKey.get()), 1);
    EXPECT_EQ(answer["authority"]["key_id"], server->authorityKeyId());
}

TEST_F(StationApiBackOffice, RosterWithEtagAndNotModified) {
    DeviceKey key;
    Json enrolled = enrol(key);
    Json roster = runTask(api.roster(""));
    ASSERT_TRUE(roster.contains("pack"));
    const Json& envelope = roster["pack"];
    // The signature covers the pack body, and the public key to check it with comes from the
    // enrolment answer, not from the roster answer itself.
    EXPECT_TRUE(verifySignedNow(envelope["body"], enrolled["authority"]["public_key"].get<std::string>(),
                                envelope["signature"].get<std::string>()));
    RosterPack pack(envelope["body"]);
    EXPECT_EQ(pack.stationId(), enrolled["station"]["id"].get<std::string>());
    const std::string etag = roster["pack_etag"].get<std::string>();

    // Sending back the current etag means "nothing new", which the client reports as an empty
    // object instead of an error or a second copy of the pack.
    EXPECT_EQ(runTask(api.roster(etag)), Json::object());
    server->setPrice(pack.priceBook()->products().front().id, 123400);
    Json changed = runTask(api.roster(etag));
    EXPECT_NE(changed.value("pack_etag", ""), etag);
}

TEST_F(StationApiBackOffice, FirstSignInWithAndWithoutOneTimeCodeThenGoodbye) {
    DeviceKey key;
    enrol(key);
    runTask(api.setPin("tunde@mamankechi.ng", "", "Cashier-Tunde-1", "2468"));
    // Fetched after setPin, since the pack carries the verifier made from the new PIN. checkPinNow
    // then tests the PIN against that verifier, as a counter would.
    Json roster = runTask(api.roster(""));
    RosterPack pack(roster["pack"]["body"]);
    auto tunde = pack.staffById("u-tunde");
    ASSERT_TRUE(tunde && tunde->pinVerifier);
    EXPECT_TRUE(checkPinNow("2468", *tunde->pinVerifier));

    // Without a code the request is refused with status 400 and otp_required set in the body,
    // which tells a missing code apart from other bad requests. The retry below differs only in
    // the code, computed for the current time.
    try {
        runTask(api.setPin("bisi@mamankechi.ng", "", "Cashier-Bisi-1", "4862"));
        FAIL();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.body().value("otp_required", false), true);
    }
    runTask(api.setPin("bisi@mamankechi.ng",
                       backoffice::totpCode("JBFHX9CSUMMI2IFV", std::time(nullptr)),
                       "Cashier-Bisi-1", "4862"));

    // The roster call succeeded earlier in this test with the same enrolment, so the refusal that
    // follows is the effect of goodbye.
    runTask(api.goodbye());
    try {
        runTask(api.roster(""));
        FAIL();
    } catch (const ApiError& e) {
        EXPECT_TRUE(e.unauthorised());
    }
}

} // namespace
} // namespace movani
