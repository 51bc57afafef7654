// The development back office, spoken to over HTTP on 127.0.0.1 exactly as a counter speaks to it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

#include "backoffice/authority.h"
#include "backoffice/back_office_test.h"
#include "backoffice/server.h"
#include "crypto/pin_verifier.h"
#include "crypto/signatures.h"
#include "data/command_kind.h"
#include "data/roster_pack.h"
#include "support/pack_fixture.h"

namespace movani::backoffice {
namespace {

TEST_F(BackOfficeTest, ManagerTokenOnlyForRightDetailsOfAManager) {
    // A 403 is given only when the password was right and the person may not manage; every wrong
    // detail, an unknown business included, gives the same 401.
    struct Case {
        const char* tenant;
        const char* identifier;
        const char* password;
        int status;
    } cases[] = {
        {"mama", "ada@mama.ng", "boss-pass", 200},
        {" MAMA ", " Ada@Mama.ng ", "boss-pass", 200}, // trimmed, case-insensitive names
        {"mama", "ada@mama.ng", "boss-pass ", 401},    // the password is taken as typed
        {"other", "ada@mama.ng", "boss-pass", 401},    // a manager of another business
        {"nobody", "ada@mama.ng", "boss-pass", 401},
        {"mama", "tunde@mama.ng", "till-pass", 403}, // right password, not a manager
    };
    for (const Case& c : cases) {
        Answer answer = call("POST", "/api/v1/core/auth/token/",
                             Json{{"identifier", c.identifier},
                                  {"password", c.password},
                                  {"tenant", c.tenant},
                                  {"device_name", "Movani Station setup"},
                                  {"device_kind", "windows"}});
        // Names the case in a failure message without printing the password.
        SCOPED_TRACE(std::string(c.tenant) + " " + c.identifier);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 200) {
            EXPECT_TRUE(answer.body["token"].is_string());
        } else {
            // Each refusal carries a text that can be shown to the person signing in.
            EXPECT_FALSE(answer.body.value("detail", "").empty());
        }
    }
}

TEST_F(BackOfficeTest, BranchesAndTheStationsFallback) {
    std::string token = managerToken();
    Answer branches = call("GET", "/api/v1/core/branches/", nullptr, bearer(token));
    ASSERT_EQ(branches.status, 200);
    // The list holds the manager's own business only; the seed's b-oth belongs to another one and
    // is not in it.
    ASSERT_EQ(branches.body["results"].size(), 2u);
    EXPECT_EQ(branches.body["results"][0]["id"], "b-lek");
    EXPECT_EQ(branches.body["results"][0]["code"], "LEK");

    EXPECT_EQ(call("GET", "/api/v1/core/branches/", nullptr, bearer("forged")).status, 401);
    // From here the branch list answers 404 even to a good token, as on a back office without that
    // route. The stations list then has to supply the branch details.
    server->setBranchesMissing(true);
    EXPECT_EQ(call("GET", "/api/v1/core/branches/", nullptr, bearer(token)).status, 404);

    // Enrolling still works while the branch list is missing.
    Device device = enroll("b-ikj");
    Answer stations = call("GET", stationPath + "stations/", nullptr, bearer(token));
    ASSERT_EQ(stations.status, 200);
    ASSERT_EQ(stations.body["results"].size(), 1u);
    // A reference into `stations`, which has to stay alive as long as this is used.
    const Json& listed = stations.body["results"][0];
    EXPECT_EQ(listed["id"], device.stationId);
    EXPECT_EQ(listed["branch_id"], "b-ikj");
    EXPECT_EQ(listed["branch_code"], "IKJ");
    EXPECT_EQ(listed["branch_name"], "Ikeja");
}

TEST_F(BackOfficeTest, EnrolmentIssuesACertificateForTheCountersKey) {
    Device device = enroll();
    // Refers to the enrolment kept in `device`, so it stays valid through the second enrolment
    // below.
    const Json& answer = device.enrolment;
    EXPECT_EQ(answer["authority"]["public_key"], server->authorityPublicKey());
    EXPECT_EQ(answer["authority"]["key_id"], server->authorityKeyId());
    EXPECT_EQ(answer["station"]["branch_code"], "LEK");
    EXPECT_EQ(answer["station"]["code"], "C1");
    EXPECT_TRUE(answer["token_expires_at"].is_string());

    // The BIO reads the text where it lies and does not copy it, so `pem` must last until the
    // certificate is parsed. The returned X509 stands alone, and is null when the text cannot be
    // read.
    auto readCert = [](const std::string& pem) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
        return std::unique_ptr<X509, decltype(&X509_free)>(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    };
    auto cert = readCert(answer["certificate"]["cert_pem"]);
    auto ca = readCert(answer["authority"]["ca_cert_pem"]);
    ASSERT_TRUE(cert && ca);

    // The store trusts this one authority and nothing else, so the check passes only if that
    // authority signed the counter's certificate.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    // The store takes a reference of its own, so `ca` is still released by its own pointer.
    X509_STORE_add_cert(store.get(), ca.get());
    // Declared after the store, so it is freed before the store it points to.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr);
    // Only 1 means verified; 0 and negative values are failures, so the result is not treated as a
    // plain true or false.
    EXPECT_EQ(X509_verify_cert(ctx.get()), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));

    // Compared before the second enrolment, because the key wanted here is the one sent for the
    // first counter.
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(_lastKeyPem.data(), static_cast<int>(_lastKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> sent(
        PEM_read_bio_PUBKEY(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // EVP_PKEY_eq can also return negative values for keys it cannot compare, so only 1 counts as
    // equal. The certificate keeps ownership of the key it lends here.
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(cert.get()), sent.get()), 1);

    // The second counter of the branch finds the first among its peers, known by that certificate.
    Device second = enroll();
    EXPECT_EQ(second.enrolment["station"]["code"], "C2");
    RosterPack pack(roster(second)["pack"]["body"]);
    // One peer, not two: a counter's own pack does not list the counter itself.
    ASSERT_EQ(pack.peers().size(), 1u);
    EXPECT_EQ(pack.peers()[0].stationId, device.stationId);
    EXPECT_EQ(pack.peers()[0].certSerial, answer["certificate"]["serial"]);
    // i2d_X509 moves the pointer it is given past what it wrote. `end` takes that move while `der`
    // still marks the start.
    unsigned char der[4096];
    unsigned char* end = der;
    int length = i2d_X509(cert.get(), &end);
    // The fingerprint is the SHA-256 of the DER bytes in hex. Hashing the PEM text would give
    // another value.
    EXPECT_EQ(
        pack.peers()[0].certFingerprint,
        sha256Hex(std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length))));
}

TEST_F(BackOfficeTest, EnrolmentRefusesWhatItCannotIssue) {
    std::string token = managerToken();
    // `member` is the field that is wrong, and also the name under which the answer must list its
    // complaints.
    struct Case {
        Json body;
        const char* member;
    } cases[] = {
        {Json{{"branch_id", "b-lek"},
              {"name", "Till"},
              {"kind", "windows"},
              {"public_key_pem", "not a key"}},
         "public_key_pem"},
        {Json{{"branch_id", "b-oth"},
              {"name", "Till"},
              {"kind", "windows"},
              {"public_key_pem", newDevicePublicKeyPem()}},
         "branch_id"},
        {Json{{"branch_id", "b-lek"},
              {"name", "  "},
              {"kind", "windows"},
              {"public_key_pem", newDevicePublicKeyPem()}},
         "name"},
    };
    // Each body is wrong in one field only: text that is no key, a branch of another business, a
    // name of nothing but spaces. The other fields are good, so the complaint has to name the
    // right one.
    for (const Case& c : cases) {
        Answer answer = call("POST", stationPath + "enroll/", c.body, bearer(token));
        EXPECT_EQ(answer.status, 400) << c.member;
        EXPECT_TRUE(answer.body[c.member].is_array()) << answer.text;
    }
    // A refused enrolment leaves no counter behind.
    EXPECT_EQ(server->stations().size(), 0u);
}

TEST_F(BackOfficeTest, RosterIsSignedReadableAndTagged) {
    Device device = enroll();
    Json delivery = roster(device);
    const Json& envelope = delivery["pack"];
    EXPECT_EQ(envelope["alg"], "Ed25519");
    EXPECT_EQ(envelope["key_id"], server->authorityKeyId());
    // The signature covers the body alone; `alg` and `key_id` stand beside it in the envelope.
    EXPECT_TRUE(
        verifySignedNow(envelope["body"], server->authorityPublicKey(), envelope["signature"]));

    RosterPack pack(envelope["body"]);
    EXPECT_EQ(pack.stationId(), device.stationId);
    EXPECT_EQ(pack.tenantName(), "Mama Nkechi Kitchens");
    EXPECT_EQ(pack.timezone(), "Africa/Lagos");
    EXPECT_EQ(pack.vatRateBp(), 750);
    // The pack carries the authority's certificate, which a counter needs to check the
    // certificates of its peers.
    EXPECT_EQ(pack.caCertPem(), server->caCertPem());
    // Stops the test here if the staff list is wrong, before the lookups below follow pointers
    // into it.
    ASSERT_EQ(pack.staff().size(), 3u);
    EXPECT_TRUE(checkPinNow("2580", *pack.staffById("u-ada")->pinVerifier));
    EXPECT_FALSE(pack.staffById("u-tunde")->pinVerifier); // never set a PIN
    EXPECT_EQ(pack.priceBook()->products().size(), 5u);

    const Json& lease = delivery["lease"];
    EXPECT_EQ(lease["lease"]["station_id"], device.stationId);
    EXPECT_EQ(lease["lease"]["device_id"], device.deviceId);
    // The lease has its own signature, separate from the pack's, so it can be sent without a pack.
    EXPECT_TRUE(verifySignedNow(lease["lease"], server->authorityPublicKey(), lease["signature"]));

    std::string etag = delivery["pack_etag"];
    // The tag is quoted for the header, since pack_etag is the bare value.
    Answer same = call("GET", stationPath + "roster/", nullptr,
                       as(device, {{"If-None-Match", "\"" + etag + "\""}}));
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.text.empty());

    // Amounts are in kobo, so 260000 is 2,600 naira. Any change to the pack's content must change
    // its tag, or counters would keep the old price behind a 304.
    server->setPrice("p-jollof", 260000, "v-jollof-reg");
    // The same old tag as before, which now no longer matches and brings the full pack.
    Answer changed = call("GET", stationPath + "roster/", nullptr,
                          as(device, {{"If-None-Match", "\"" + etag + "\""}}));
    ASSERT_EQ(changed.status, 200);
    EXPECT_NE(changed.body["pack_etag"], etag);
    RosterPack repriced(changed.body["pack"]["body"]);
    EXPECT_EQ(repriced.priceBook()->productById("p-jollof")->variants[0].priceKobo, 260000);
    // The new pack is signed afresh; the old signature would not fit the changed body.
    EXPECT_TRUE(verifySignedNow(changed.body["pack"]["body"], server->authorityPublicKey(),
                                changed.body["pack"]["signature"]));
}

// Brotli at the library's quality costs more per answer than storing a batch: a large answer is
// gzipped for a client that takes gzip, sent as it is otherwise, and reads the same either way.
TEST_F(BackOfficeTest, LargeAnswersAreGzippedWhenTakenAndNeverBrotli) {
    Device device = enroll();
    // Only the pack is compared with later answers, because the lease beside it carries the time
    // it was issued.
    const Json expected = roster(device)["pack"];
    // "gzip;q=0" means the client refuses gzip, so looking for the word "gzip" in the header is
    // not enough.
    const struct {
        std::string offered, encoding;
    } cases[] = {{"gzip, deflate, br", "gzip"}, {"br", ""}, {"", ""}, {"gzip;q=0, br", ""}};
    for (const auto& c : cases) {
        // A new client for each case, so that no connection or header carries over from the one
        // before.
        httplib::Client client("127.0.0.1", server->port());
        httplib::Result got =
            client.Get(stationPath + "roster/", as(device, {{"Accept-Encoding", c.offered}}));
        ASSERT_TRUE(got) << c.offered;
        EXPECT_EQ(got->status, 200) << c.offered;
        EXPECT_EQ(got->get_header_value("Content-Encoding"), c.encoding) << c.offered;
        EXPECT_EQ(got->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // httplib has already unpacked the body by now, so compressed and plain answers are parsed
        // alike.
        EXPECT_EQ(Json::parse(got->body)["pack"], expected) << c.offered;
    }
    // A short refusal is not worth compressing.
    httplib::Client client("127.0.0.1", server->port());
    // Sent without a token, which gives a short 401 even though the client takes gzip.
    httplib::Result refused = client.Get(stationPath + "roster/", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_FALSE(refused->has_header("Content-Encoding"));
}

TEST_F(BackOfficeTest, DeviceRequestsNeedTheTokenAndTheDevice) {
    Device device = enroll();
    // One of the two has a good token with the wrong device id, the other the right id with a bad
    // token. Both halves have to fit.
    Device stranger = device;
    stranger.deviceId = "dev-someone-else";
    Device forged = device;
    forged.token = "0000";
    for (const Device& who : {stranger, forged}) {
        Answer answer = call("GET", stationPath + "roster/", nullptr, as(who));
        EXPECT_EQ(answer.status, 401);
        EXPECT_FALSE(answer.body.value("detail", "").empty());
    }
    Answer feed = call("GET", stationPath + "appcast/stable.xml", nullptr, as(device));
    EXPECT_EQ(feed.status, 200);
    EXPECT_NE(feed.text.find("<rss"), std::string::npos);

    // Saying goodbye ends the device's access at once, so this has to be the last thing tested
    // with its token.
    EXPECT_EQ(call("POST", stationPath + "goodbye/", Json::object(), as(device)).status, 200);
    EXPECT_EQ(call("GET", stationPath + "roster/", nullptr, as(device)).status, 401);
}

TEST_F(BackOfficeTest, FirstSignInChecksPasswordAndOneTimeCode) {
    Device device = enroll();
    // Worked out once here and used near the end, so the test relies on the server still taking it
    // by then.
    std::string goodCode = totpCode(otpSecret, std::time(nullptr));
    // A fixed wrong code could by chance be the right one at this moment, so another is picked in
    // that case.
    std::string badCode = goodCode == "000000" ? "111111" : "000000";
    struct Case {
        const char* identifier;
        const char* password;
        std::string otp;
        const char* pin;
        const char* refusedMember; // what the 400 answer carries
        bool otpRequired;
    } cases[] = {
        {"tunde@mama.ng", "wrong", "", "1397", "detail", false},
        {"nobody@mama.ng", "till-pass", "", "1397", "detail", false},
        {"tunde@mama.ng", "till-pass", "", "1234", "pin", false}, // a run of digits
        {"bisi@mama.ng", "otp-pass", "", "4862", "detail", true},
        {"bisi@mama.ng", "otp-pass", badCode, "4862", "detail", true},
    };
    // An unknown person gets the same kind of answer as a wrong password. The third case has the
    // right password, so there the PIN itself is what is refused.
    for (const Case& c : cases) {
        Answer answer = call("POST", stationPath + "pin/",
                             Json{{"identifier", c.identifier},
                                  {"password", c.password},
                                  {"otp", c.otp},
                                  {"pin", c.pin}},
                             as(device));
        SCOPED_TRACE(std::string(c.identifier) + " " + c.pin);
        // The device is properly signed in, so a person's wrong details are a 400. A 401 would
        // tell the counter that its own token is bad.
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.body.contains(c.refusedMember)) << answer.text;
        // The member may be absent, which counts as false. It is true both when the code is
        // missing and when it is wrong.
        EXPECT_EQ(answer.body.value("otp_required", false), c.otpRequired);
    }

    // Taken after the refused attempts, so a change of tag below comes from an accepted PIN.
    std::string oldEtag = roster(device)["pack_etag"];
    // All tuples in the list must have one type, so the code is a std::string in both.
    for (auto [identifier, password, otp, userId] :
         {std::tuple{"tunde@mama.ng", "till-pass", std::string(), "u-tunde"},
          std::tuple{"bisi@mama.ng", "otp-pass", goodCode, "u-bisi"}}) {
        // 4862 is the PIN that was refused for bisi above only because of the one-time code.
        Answer answer = call(
            "POST", stationPath + "pin/",
            Json{{"identifier", identifier}, {"password", password}, {"otp", otp}, {"pin", "4862"}},
            as(device));
        ASSERT_EQ(answer.status, 200) << answer.text;
        EXPECT_EQ(answer.body["user_id"], userId);
        // The new PIN verifier is part of the pack, so setting a PIN changes the tag, and the
        // answer brings the new pack along at once.
        EXPECT_NE(answer.body["pack_etag"], oldEtag);
        const Json& envelope = answer.body["pack"];
        ASSERT_TRUE(
            verifySignedNow(envelope["body"], server->authorityPublicKey(), envelope["signature"]));
        // The RosterPack is a temporary, gone at the end of this line, so the verifier is copied
        // out and not referred to.
        Json verifier = *RosterPack(envelope["body"]).staffById(userId)->pinVerifier;
        EXPECT_TRUE(checkPinNow("4862", verifier));
        EXPECT_FALSE(checkPinNow("4863", verifier));
        EXPECT_TRUE(answer.body["lease"].is_object());
    }
}

TEST_F(BackOfficeTest, SyncStoresEachRecordOnceAndSaysWhy) {
    Device device = enroll();
    // A counter of another business; its station id is used below in a record sent by the first
    // one.
    Device outsider = enroll("b-oth", "other", "oga@other.ng", "other-pass");
    // The counter's own reader decides the form: a date it cannot read is not taken.
    Json badShape = command("e-bad", device.stationId, 3);
    // One dash stands a place too far to the right. The text is as long as a good date, so a check
    // of its length would let it through.
    badShape["occurred_at"] = "20240-5-01T09:30:12.345Z";
    Json sale = command("e-sale", device.stationId, 1, "sale",
                        Json{{"receipt_code", "ABCDEFGHJKLM"}, {"number", "C1-0001"}});
    // Besides two good records the batch has a bad date, a station of another business, a kind the
    // server does not know, and a second use of sequence number 1 under a new id.
    Json batch = Json::array({sale, command("e-lock", device.stationId, 2, "pin_lockout"), badShape,
                              command("e-foreign", outsider.stationId, 1),
                              command("e-new-kind", device.stationId, 4, "loyalty_points"),
                              command("e-reused-seq", device.stationId, 1, "expense")});
    Answer first = sync(device, batch);
    ASSERT_EQ(first.status, 200) << first.text;
    const Json& results = first.body["results"];
    // One result for each record, bad ones included, in the order they were sent.
    ASSERT_EQ(results.size(), 6u);
    std::vector<std::string> statuses;
    for (const Json& result : results)
        statuses.push_back(result["status"]);
    // One bad record does not spoil the batch. A kind not yet known is held, not refused, so the
    // counter need not send it again.
    EXPECT_EQ(statuses, (std::vector<std::string>{"applied", "applied", "invalid", "invalid",
                                                  "held", "invalid"}));
    EXPECT_EQ(results[0]["id"], "e-sale");
    EXPECT_EQ(results[0]["receipt_code"], "ABCDEFGHJKLM"); // the printed code stays valid
    // The back office gives its own number, made from the branch code, in place of the counter's
    // C1-0001.
    EXPECT_EQ(results[0]["number"], "LEK-000001");
    EXPECT_FALSE(results[1].contains("number"));
    // The two applied records and the held one; the three invalid ones are not kept.
    EXPECT_EQ(server->storedCommandCount(), 3);

    // The first sale is sent again as after a lost answer, together with a new one.
    Answer again = sync(device, Json::array({sale, command("e-sale-2", device.stationId, 5)}));
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["results"][0]["status"], "duplicate");
    // A repeated record gets its first number back and uses up no new one, so the next sale is
    // 000002.
    EXPECT_EQ(again.body["results"][0]["number"], "LEK-000001");
    EXPECT_EQ(again.body["results"][1]["number"], "LEK-000002");
    // Three from before and the one new sale.
    EXPECT_EQ(server->storedCommandCount(), 4);

    // An entry that is no object is refused by itself, whereas `commands` that is no list refuses
    // the whole request.
    EXPECT_EQ(sync(device, Json::array({"not an object"})).body["results"][0]["status"], "invalid");
    Answer noList = call("POST", stationPath + "sync/", Json{{"commands", 5}}, as(device));
    EXPECT_EQ(noList.status, 400);
    EXPECT_TRUE(noList.body["commands"].is_array());
}

TEST_F(BackOfficeTest, SyncAnswersCarryTheInstructionsAdminsAskedFor) {
    Device device = enroll();
    std::string etag = roster(device)["pack_etag"];
    // Nothing asked and the pack is current: results only.
    Answer quiet = sync(device, Json::array(), etag);
    // The whole body is compared, so any extra member such as a lease or an action would fail
    // here.
    EXPECT_EQ(quiet.body, (Json{{"results", Json::array()}}));
    // A counter with an older pack is sent the current one with a lease.
    Answer stale = sync(device, Json::array(), "old-tag");
    EXPECT_EQ(stale.body["pack_etag"], etag);
    EXPECT_TRUE(stale.body["pack"].is_object() && stale.body["lease"].is_object());

    // The first record of the next batch uses up the refusal, and the flags go to the record after
    // it.
    server->refuseNext(1, "Closed period.");
    server->flagNext(1, {"price_override", "late"});
    server->requestPrintTest(device.stationId, "pr-front");
    // These orders wait at the server until the counter's next sync, which has to deliver all of
    // them together.
    server->renewToken(device.stationId);
    server->expireLease(device.stationId);
    server->retireStation(device.stationId);
    Answer steered = sync(device,
                          Json::array({command("e-1", device.stationId, 1, "expense"),
                                       command("e-2", device.stationId, 2, "expense")}),
                          etag);
    ASSERT_EQ(steered.status, 200);
    const Json& body = steered.body;
    EXPECT_EQ(body["results"][0]["status"], "invalid");
    EXPECT_EQ(body["results"][0]["detail"], "Closed period.");
    EXPECT_EQ(body["results"][1]["status"], "applied");
    // Flags do not stop a record: it is applied, and they are only reported with it.
    EXPECT_EQ(body["results"][1]["flags"], (Json{"price_override", "late"}));
    EXPECT_EQ(body["print_tests"], (Json{"pr-front"}));
    EXPECT_EQ(body["action"], "retire");
    // The counter's pack is current, so none is sent; the lease comes because it was expired on
    // purpose.
    EXPECT_FALSE(body.contains("pack"));
    ASSERT_TRUE(body["lease"].is_object());
    // Times written in this one UTC form sort as text in the order of time, so comparing strings
    // is enough. The lease must end no later than the present second.
    EXPECT_LT(std::string(body["lease"]["lease"]["valid_until"]), isoUtc(std::time(nullptr) + 1));
    ASSERT_TRUE(body["token"].is_string());

    // The refused record is taken when sent again; the new token works.
    Device renewed = device;
    renewed.token = body["token"];
    // The same id and sequence number are accepted now, because a refused record leaves neither of
    // them taken.
    Answer resent =
        sync(renewed, Json::array({command("e-1", device.stationId, 1, "expense")}), etag);
    ASSERT_EQ(resent.status, 200);
    EXPECT_EQ(resent.body["results"][0]["status"], "applied");
    EXPECT_FALSE(resent.body["results"][0].contains("flags"));
    // Print tests, flags and the new token are delivered once; only the action is repeated.
    EXPECT_FALSE(resent.body.contains("print_tests"));
    EXPECT_FALSE(resent.body.contains("token"));
    EXPECT_EQ(resent.body["action"], "retire"); // until the counter says goodbye

    // A wipe takes the place of the retirement that was still waiting.
    server->wipeStation(device.stationId);
    EXPECT_EQ(sync(renewed, Json::array(), etag).body["action"], "wipe");
}

TEST_F(BackOfficeTest, InjectedFailuresAndSilence) {
    Device device = enroll();
    // The injected answer replaces the real one, with its own content type, as a proxy in front of
    // the server might send it.
    server->failWith(502, "<html><body>Bad gateway</body></html>", "text/html");
    Answer failed = call("GET", stationPath + "roster/", nullptr, as(device));
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(failed.contentType, "text/html");
    // One member is a list of texts and the other a single text. Both shapes are passed on as
    // written.
    server->failWith(400, R"({"pin": ["Too short.", "Digits only."], "otp": "Wrong."})");
    // An empty body is enough, since the injected failure is given whatever was sent.
    EXPECT_EQ(call("POST", stationPath + "pin/", Json::object(), as(device)).body["pin"][1],
              "Digits only.");
    server->clearFailure();

    server->setHang(true);
    // The last argument is the client's patience: it gives up after one second.
    Answer silent = call("GET", stationPath + "roster/", nullptr, as(device), 1);
    EXPECT_EQ(silent.status, 0); // the client gave up waiting for headers
    // Switched off before the next request, which would otherwise be held as well.
    server->setHang(false);
    EXPECT_EQ(call("GET", stationPath + "roster/", nullptr, as(device)).status, 200);
}

TEST_F(BackOfficeTest, ARestartKeepsTheAuthorityCountersAndRecords) {
    Device device = enroll();
    // A sale, so that a branch number is given out before the restart.
    ASSERT_EQ(sync(device, Json::array({command("e-1", device.stationId, 1, "sale")})).status, 200);
    std::string keyId = server->authorityKeyId();
    // The old server has to be stopped and gone before a new one opens the same database file.
    server->stop();
    server.reset();
    start(nullptr); // nothing to seed: all of it comes back from the file
    EXPECT_EQ(server->authorityKeyId(), keyId);
    // The token from before the restart is still accepted.
    Json delivery = roster(device);
    // Checked with the key the counter was given when it enrolled, not one asked of the new
    // server. A new key would cut off every enrolled counter.
    EXPECT_TRUE(verifySignedNow(delivery["pack"]["body"],
                                device.enrolment["authority"]["public_key"],
                                delivery["pack"]["signature"]));
    // The result is stored with its record, so a repeat after the restart can still be answered
    // with the same number.
    EXPECT_EQ(server->storedCommand("e-1")["result"]["number"], "LEK-000001");
}

TEST_F(BackOfficeTest, TheDemoSeedMakesAPackTheCounterReads) {
    Json seed = readSeedFile(MOVANI_DEMO_SEED);
    server.reset();
    ServerOptions options;
    // SQLite keeps this database in memory, so nothing is written to disk and it is gone with the
    // server.
    options.databasePath = ":memory:";
    options.seed = seed;
    server = std::make_unique<Server>(options);
    Device device = enroll("b-lekki", "mama-nkechi", "ada@mamankechi.ng", "ManageLekki-2026");
    RosterPack pack(roster(device)["pack"]["body"]);
    EXPECT_EQ(pack.timezone(), "Africa/Lagos");
    EXPECT_EQ(pack.vatRateBp(), 750);
    EXPECT_GE(pack.priceBook()->products().size(), 40u);
    EXPECT_EQ(pack.creditCustomers().size(), 2u);
    // Stock levels are optional in a pack, so their presence is checked before they are read.
    ASSERT_TRUE(pack.stockLevels());
    // The key is the product id and the variant id joined by a colon.
    EXPECT_EQ(pack.stockLevels()->at("p-water:v-water-pack"), 10);
    // Collects how the option groups charge. Each of the three ways has to occur in the demo at
    // least once, so that a counter running it meets them all.
    std::set<std::string> charges;
    for (const auto& [id, group] : pack.priceBook()->groups())
        charges.insert(group.charge);
    EXPECT_TRUE(charges.contains("highest") && charges.contains("average") &&
                charges.contains("each"));
    // Checked before the first entry is read by its index.
    ASSERT_EQ(pack.staff().size(), 3u);
    EXPECT_TRUE(pack.staff()[0].can("core.manage_stations"));
    EXPECT_TRUE(checkPinNow("1379", *pack.staffById("u-tunde")->pinVerifier));
    EXPECT_EQ(signInLines(seed).size(), 4u); // the business and three people
}

TEST_F(BackOfficeTest, AdminRoutesDriveARunningServer) {
    server.reset();
    ServerOptions options;
    options.databasePath = ":memory:";
    options.seed = testSeed();
    // The admin routes are asked for here, since the server made for this fixture is replaced.
    options.adminEndpoints = true;
    server = std::make_unique<Server>(options);
    Device device = enroll();
    // The failure applies to the counters' routes; the admin routes go on answering, or it could
    // not be switched off again.
    EXPECT_EQ(call("POST", "/admin/fail", Json{{"status", 503}}).status, 200);
    EXPECT_EQ(call("GET", stationPath + "roster/", nullptr, as(device)).status, 503);
    // Status 0 stands for no failure and brings back the normal answers.
    EXPECT_EQ(call("POST", "/admin/fail", Json{{"status", 0}}).status, 200);
    Answer retired = call("POST", "/admin/retire", Json{{"station_id", device.stationId}});
    ASSERT_EQ(retired.status, 200);
    // The answer to an order already lists the counters as they are after it.
    EXPECT_EQ(retired.body["stations"][0]["status"], "retire");
    EXPECT_EQ(sync(device, Json::array()).body["action"], "retire");
    // An order for something that does not exist is refused with a reason and not passed over in
    // silence.
    Answer unknown =
        call("POST", "/admin/price", Json{{"product_id", "p-none"}, {"price_kobo", 1}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_FALSE(unknown.body.value("detail", "").empty());
}

TEST(BackOfficeServer, ListensOnLoopbackOnly) {
    ServerOptions options;
    // This address means every network interface, so the server would be reachable from other
    // machines.
    options.host = "0.0.0.0";
    options.databasePath = ":memory:";
    // The braces matter: `Server(options);` would declare a new variable named options instead of
    // building a server from this one.
    EXPECT_THROW(Server{options}, std::runtime_error);
}

} // namespace
} // namespace movani::backoffice

namespace movani::backoffice {
namespace {

TEST_F(BackOfficeTest, ARetiringCounterStaysListedUntilItsGoodbye) {
    // Both are enrolled in the same branch, so each appears among the other's peers.
    Device leaving = enroll();
    Device staying = enroll();
    std::string serial = leaving.enrolment["certificate"]["serial"];
    // The serial is already in the common form, so it can be compared as it stands with the
    // revoked ones below.
    EXPECT_EQ(serial, certSerialForm(serial));
    // Fetches a new roster at each call, so it shows the state at that moment.
    auto peersOf = [&](const Device& device) { return RosterPack(roster(device)["pack"]["body"]); };

    server->retireStation(leaving.stationId);
    RosterPack retiring = peersOf(staying);
    ASSERT_EQ(retiring.peers().size(), 1u);
    EXPECT_EQ(retiring.peers()[0].stationId, leaving.stationId);
    // Until it says goodbye a retiring counter can still be at work, so its peers must go on
    // accepting its certificate.
    EXPECT_TRUE(retiring.revokedSerials().empty());

    EXPECT_EQ(call("POST", stationPath + "goodbye/", Json::object(), as(leaving)).status, 200);
    RosterPack gone = peersOf(staying);
    EXPECT_TRUE(gone.peers().empty());
    // Leaving the list of peers and having its serial revoked happen together. The set is spelled
    // with std::less<> because its type must match the one the pack returns.
    EXPECT_EQ(gone.revokedSerials(), (std::set<std::string, std::less<>>{serial}));
}

TEST(AuthorityTest, CertificatesAreBackDatedADayAndSerialsWrittenInOneForm) {
    Authority authority = Authority::create("Branch CA");
    IssuedCertificate issued = authority.issue(newDevicePublicKeyPem(), "A1", "Mama");
    EXPECT_EQ(issued.serial, certSerialForm(issued.serial));
    // value() throws when the date cannot be read, so the test fails here and does not compare a
    // made-up time.
    Instant notBefore = parseIso(issued.notBefore).value();
    // One day back with an hour to spare on either side. A certificate is not valid before this
    // time, so a counter whose clock runs a few hours slow can still use a new one.
    EXPECT_LE(notBefore, Clock::now() - std::chrono::hours(23));
    EXPECT_GE(notBefore, Clock::now() - std::chrono::hours(25));
}

TEST(CertSerialFormTest, OneFormForEveryWayOfWritingASerial) {
    // In "0a:1b" the colon is dropped, the letters are raised and the leading zero goes, which
    // leaves A1B. "00" keeps a single zero, and "12G4" has no form at all because G is not a hex
    // digit.
    struct Case {
        const char* written;
        const char* form;
    } cases[] = {{"0A1B", "A1B"}, {"0a:1b", "A1B"}, {"a1b", "A1B"},   {"00", "0"},
                 {"", ""},        {"12G4", ""},     {"7F FF", "7FFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(certSerialForm(c.written), c.form) << c.written;
}

} // namespace
} // namespace movani::backoffice
