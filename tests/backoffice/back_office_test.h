// A back office started on a free loopback port with two businesses, and the calls a counter
// and a manager make to it over HTTP.
#pragma once

#include <httplib.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <memory>
#include <string>

#include "backoffice/authority.h"
#include "backoffice/server.h"
#include "data/command_kind.h"
#include "support/pack_fixture.h"

namespace movani::backoffice {

// Endpoint names such as "sync/" are appended directly, so the closing slash is needed.
inline const std::string stationPath = "/api/v1/station/business/station/";
// Must equal the otp_secret in the seed below, or codes worked out by a test would be refused by
// the server.
inline const std::string otpSecret = "JBFHX9CSUMMI2IFV";

// Two businesses, so a counter of one can try to upload another's records.
inline Json testSeed() {
    // The staff differ on purpose: Ada may manage stations and has a PIN, Tunde is tied to the
    // Lekki branch, and Bisi needs a one-time code and has no capabilities. Tests rely on these
    // ids, passwords and differences.
    Json mama = Json::parse(R"({
      "tenant": {"id": "t-mama", "slug": "mama", "name": "Mama Nkechi Kitchens",
                 "timezone": "Africa/Lagos"},
      "branches": [{"id": "b-lek", "code": "LEK", "name": "Lekki"},
                   {"id": "b-ikj", "code": "IKJ", "name": "Ikeja"}],
      "tax": {"vat_enabled": true, "vat_rate_bp": 750},
      "staff": [
        {"user_id": "u-ada", "name": "Ada Okafor", "identifier": "ada@mama.ng",
         "password": "boss-pass", "pin": "2580",
         "capabilities": ["core.manage_stations", "station.void_sale"]},
        {"user_id": "u-tunde", "name": "Tunde Bakare", "identifier": "tunde@mama.ng",
         "password": "till-pass", "capabilities": ["station.open_shift"], "branches": ["b-lek"]},
        {"user_id": "u-bisi", "name": "Bisi Adeyemi", "identifier": "bisi@mama.ng",
         "password": "otp-pass", "otp_secret": "JBFHX9CSUMMI2IFV", "capabilities": []}
      ]
    })");
    mama["price_book"] = test::priceBookBody();
    // Has its own branch and its own manager, so a counter can be enrolled here with valid
    // credentials and still be a stranger to the first business.
    Json other = Json::parse(R"({
      "tenant": {"id": "t-other", "slug": "other", "name": "Other Foods"},
      "branches": [{"id": "b-oth", "code": "OTH", "name": "Yaba"}],
      "staff": [{"user_id": "u-oga", "name": "Oga", "identifier": "oga@other.ng",
                 "password": "other-pass", "capabilities": ["core.manage_stations"]}]
    })");
    return Json{{"businesses", Json::array({mama, other})}};
}

// A new P-256 device key: {public PEM, private PEM}.
inline std::pair<std::string, std::string> newDeviceKeyPems() {
    // OpenSSL hands over ownership of the key, so the deleter frees it on every way out.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    auto write = [&](bool isPrivate) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (isPrivate) {
            // The null cipher and passphrase leave the private PEM unencrypted, so a test can load
            // it without a password.
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio.get(), key.get());
        }
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, which is freed when the lambda returns, so
        // the bytes are copied into a string first.
        long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    };
    return {write(false), write(true)};
}

inline std::string newDevicePublicKeyPem() {
    return newDeviceKeyPems().first;
}

// The result of one HTTP call. Text holds the raw reply, while body stays null unless the reply is
// non-empty and its content type names JSON.
struct Answer {
    int status = 0; // 0: no answer at all
    Json body;
    std::string contentType;
    std::string text;
};

// One enrolled counter, with what it needs to call the server again. enroll() fills it by
// position, so the order of the fields must match the list returned there.
struct Device {
    std::string token, deviceId, stationId;
    Json enrolment;
    // The device key's private half, to sign records as the counter does.
    std::string privatePem;
};

// Gives each test its own server and its own data folder, with helpers that go from a manager's
// sign-in, through enrolling a counter, to calls made as that counter.
class BackOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random ending keeps tests running side by side out of each other's database.
        _dir = std::filesystem::temp_directory_path() / ("movani-bo-" + randomHex(6));
        std::filesystem::create_directories(_dir);
        start(testSeed());
    }
    void TearDown() override {
        // The server goes first, so its database is no longer in use when the folder is deleted;
        // Windows refuses to delete open files.
        server.reset();
        std::filesystem::remove_all(_dir);
    }

    // A test may call this again for other options or another seed. The database path stays the
    // same, so a restarted server finds the earlier file. The new server is built before the
    // assignment releases the old one; reset the pointer first where the two must not overlap.
    void start(Json seed, bool adminEndpoints = false,
               std::chrono::milliseconds headerLimit = ServerOptions().headerLimit) {
        ServerOptions options;
        options.databasePath = (_dir / "backoffice.sqlite").string();
        options.seed = std::move(seed);
        options.adminEndpoints = adminEndpoints;
        options.headerLimit = headerLimit;
        server = std::make_unique<Server>(options);
    }

    Answer call(const std::string& method, const std::string& path, const Json& body = nullptr,
                httplib::Headers headers = {}, int timeoutSeconds = 10) {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(timeoutSeconds, 0);
        headers.emplace("Accept", "application/json");
        // Admin paths get the server's admin token unless the test brought its own header. The
        // check is needed because the header map allows repeats, so emplace would add a second
        // Authorization instead of replacing the first.
        if (path.rfind("/admin/", 0) == 0 && !headers.contains("Authorization")) {
            headers.emplace("Authorization", "Bearer " + server->adminToken());
        }
        // Any method other than GET is sent as POST, and a null body goes out as an empty JSON
        // object.
        httplib::Result result =
            method == "GET" ? client.Get(path, headers)
                            : client.Post(path, headers, body.is_null() ? "{}" : body.dump(),
                                          "application/json");
        Answer answer;
        // No reply, for example after a timeout, leaves status at 0, which no HTTP reply uses.
        if (!result) return answer;
        answer.status = result->status;
        answer.contentType = result->get_header_value("Content-Type");
        answer.text = result->body;
        if (answer.contentType.find("json") != std::string::npos && !result->body.empty()) {
            // Text that claims to be JSON but does not parse throws here and fails the test.
            answer.body = Json::parse(result->body);
        }
        return answer;
    }

    static httplib::Headers bearer(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }
    // A counter proves itself with two headers, its token and its device id. Extra headers are
    // taken by value, so the caller's own set is unchanged.
    static httplib::Headers as(const Device& device, httplib::Headers more = {}) {
        more.emplace("Authorization", "Bearer " + device.token);
        more.emplace("X-Movani-Device", device.deviceId);
        return more;
    }

    std::string managerToken(const std::string& tenant = "mama",
                             const std::string& identifier = "ada@mama.ng",
                             const std::string& password = "boss-pass") {
        Answer answer = call("POST", "/api/v1/core/auth/token/",
                             Json{{"identifier", identifier},
                                  {"password", password},
                                  {"tenant", tenant},
                                  {"device_name", "Movani Station setup"},
                                  {"device_kind", "windows"}});
        // EXPECT records a failure but carries on, so a refused sign-in shows the server's reply
        // here and later calls may fail as well.
        EXPECT_EQ(answer.status, 200) << answer.text;
        return answer.body.value("token", "");
    }

    // Signs in as a manager and registers a new counter under a new key pair. The branch must
    // belong to the tenant: for the second business pass "b-oth" along with its tenant, identifier
    // and password.
    Device enroll(const std::string& branchId = "b-lek", const std::string& tenant = "mama",
                  const std::string& identifier = "ada@mama.ng",
                  const std::string& password = "boss-pass") {
        auto [publicPem, privatePem] = newDeviceKeyPems();
        // Holds the public key of the latest enrolment; each further call overwrites it.
        _lastKeyPem = publicPem;
        Answer answer = call("POST", stationPath + "enroll/",
                             Json{{"branch_id", branchId},
                                  {"name", "Front till"},
                                  {"kind", "windows"},
                                  {"public_key_pem", _lastKeyPem}},
                             bearer(managerToken(tenant, identifier, password)));
        EXPECT_EQ(answer.status, 200) << answer.text;
        return {answer.body["token"], answer.body["device_id"], answer.body["station"]["id"],
                answer.body, privatePem};
    }

    Json roster(const Device& device) {
        Answer answer = call("GET", stationPath + "roster/", nullptr, as(device));
        EXPECT_EQ(answer.status, 200) << answer.text;
        return answer.body;
    }

    // A payload the back office takes for each kind it knows; `changes` are laid over it.
    static Json payloadFor(const std::string& kind, const Json& changes) {
        Json payload = Json::object();
        // The sale's sums agree: 250000 less 0 discount plus 0 VAT is the total of 250000, and the
        // single cash payment covers it. A test that changes one of these must change the others
        // to keep the sale consistent.
        if (isSale(kind)) {
            payload =
                Json{{"order_id", "o-1"},
                     {"number", "C1-0001"},
                     {"customer_id", nullptr},
                     {"subtotal_kobo", 250000},
                     {"discount_kobo", 0},
                     {"vat_kobo", 0},
                     {"total_kobo", 250000},
                     {"lines", Json::array()},
                     {"payments",
                      Json::array(
                          {Json{{"method", "cash"}, {"amount_kobo", 250000}, {"reference", ""}}})},
                     {"shift_id", nullptr},
                     {"receipt_code", "ABCDEFGHJKLM"}};
        } else if (kind == "expense") {
            payload = Json{{"amount_kobo", 50000},
                           {"paid_from", "cash"},
                           {"description", "Gas"},
                           {"account_code", ""},
                           {"shift_id", nullptr}};
        } else if (kind == "pin_lockout") {
            payload = Json{{"reason", "Too many wrong PINs"}};
        }
        // Replaces whole top-level fields and does not merge inside them: passing "payments" swaps
        // the entire list. For a kind without a template the payload is just the changes.
        payload.update(changes);
        return payload;
    }

    // The caller picks id and seq, so a test can send repeats, gaps or another station's records.
    // The time and staff member are fixed.
    static Json command(const std::string& id, const std::string& stationId, std::int64_t seq,
                        const std::string& kind = "sale", const Json& payload = Json::object()) {
        return Json{{"id", id},
                    {"station_id", stationId},
                    {"seq", seq},
                    {"kind", kind},
                    {"staff_id", "u-ada"},
                    {"occurred_at", "2026-12-15T09:30:12.345Z"},
                    {"pack_etag", ""},
                    {"payload", payloadFor(kind, payload)}};
    }

    // Commands must be a JSON array, and an empty one still makes a valid call, used to collect a
    // renewed token. The etag says which pack the counter holds; by default it is empty.
    Answer sync(const Device& device, Json commands, const std::string& etag = "") {
        return call(
            "POST", stationPath + "sync/",
            Json{{"commands", std::move(commands)}, {"pack_etag", etag}, {"app_version", "1.0.0"}},
            as(device));
    }

    std::unique_ptr<Server> server;
    std::string _lastKeyPem;
    std::filesystem::path _dir; // the data folder, removed after the test
};

} // namespace movani::backoffice
