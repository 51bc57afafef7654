#include "backoffice/server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "backoffice/authority.h"
#include "core/canonical_json.h"
#include "core/ids.h"
#include "crypto/pin_verifier.h"
#include "data/sqlite.h"

namespace movani::backoffice {
namespace {

constexpr std::int64_t deviceTokenSeconds = 90LL * 24 * 3600;
constexpr std::int64_t managerTokenSeconds = 12LL * 3600;
// A device token this close to its end is replaced in the next sync answer.
constexpr std::int64_t tokenRenewSeconds = 7LL * 24 * 3600;

const char* const appcastFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Movani Station (stable)</title>
    <description>Updates for registered counters.</description>
    <language>en</language>
    <item>
      <title>Movani Station 1.0.0</title>
      <sparkle:version>1.0.0</sparkle:version>
      <sparkle:releaseNotesLink>https://movani.invalid/notes/1.0.0</sparkle:releaseNotesLink>
      <pubDate>Tue, 01 Dec 2026 09:00:00 +0000</pubDate>
    </item>
  </channel>
</rss>
)";

// One statement per entry: the connection runs a single statement at a time.
const char* const schema[] = {R"(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL))",
                              R"(CREATE TABLE IF NOT EXISTS stations (
    id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, branch_id TEXT NOT NULL, code TEXT NOT NULL,
    name TEXT NOT NULL, kind TEXT NOT NULL, device_id TEXT NOT NULL UNIQUE,
    token TEXT, previous_token TEXT, token_expires_at INTEGER NOT NULL,
    cert_pem TEXT NOT NULL, cert_serial TEXT NOT NULL, cert_fingerprint TEXT NOT NULL,
    status TEXT NOT NULL, enrolled_at TEXT NOT NULL))",
                              R"(CREATE TABLE IF NOT EXISTS manager_tokens (
    token TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, user_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL))",
                              R"(CREATE TABLE IF NOT EXISTS commands (
    id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, station_id TEXT NOT NULL, seq INTEGER NOT NULL,
    kind TEXT NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, result TEXT NOT NULL,
    received_from TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (station_id, seq)))"};

std::time_t now() {
    return std::time(nullptr);
}

std::string lowerTrimmed(std::string text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A failure answered to the caller: status and JSON body.
struct Refusal {
    int status;
    Json body;
};

Refusal detail(int status, const std::string& text) {
    return {status, Json{{"detail", text}}};
}

Refusal fieldError(const std::string& field, const std::string& text) {
    return {400, Json{{field, Json::array({text})}}};
}

struct Station {
    std::string id, tenantId, branchId, code, name, deviceId, token, certSerial, certFingerprint,
        status;
    std::int64_t tokenExpiresAt = 0;
};

// Admin requests that wait for a station's next sync.
struct Pending {
    bool renewToken = false;
    bool expireLease = false;
    std::vector<std::string> printTests;
    std::time_t leaseIssuedAt = 0;
};

bool isCommandShaped(const Json& command) {
    auto text = [&](const char* key) {
        const Json* value = member(command, key);
        return value != nullptr && value->is_string();
    };
    const Json* seq = member(command, "seq");
    const Json* staff = member(command, "staff_id");
    const Json* etag = member(command, "pack_etag");
    const Json* payload = member(command, "payload");
    return command.is_object() && text("id") && !command["id"].get<std::string>().empty() &&
           text("station_id") && text("kind") && text("occurred_at") && seq != nullptr &&
           isInt64(*seq) && seq->get<std::int64_t>() >= 1 && staff != nullptr &&
           (staff->is_null() || staff->is_string()) &&
           (etag == nullptr || etag->is_null() || etag->is_string()) && payload != nullptr &&
           payload->is_object();
}

const std::set<std::string> knownKinds = {"sale",    "credit_sale", "payment",     "sale_voided",
                                          "expense", "shift_open",  "shift_close", "pin_lockout"};

} // namespace

struct Server::Impl {
    ServerOptions options;
    mutable std::mutex mutex; // one request or admin call at a time touches the data
    std::unique_ptr<Connection> db;
    std::optional<Authority> authority;
    std::map<std::string, Json> businesses; // tenant id → business record
    std::map<std::string, Pending> pending; // station id → waiting instructions
    int refuseCount = 0;
    std::string refuseReason;
    int flagCount = 0;
    std::vector<std::string> flagList;
    bool branchesMissing = false;

    // Failure injection and hanging are read before the data lock is taken.
    std::mutex controlMutex;
    std::condition_variable released;
    bool hang = false;
    bool stopping = false;
    int failStatus = 0;
    std::string failBody, failType;

    httplib::Server http;
    std::thread thread;
    int boundPort = 0;

    // ---------- storage ----------

    std::optional<std::string> setting(const std::string& key) const {
        Statement select = db->prepare("SELECT value FROM settings WHERE key = ?");
        select.bind(1, key);
        if (!select.step()) return std::nullopt;
        return select.text("value");
    }

    void putSetting(const std::string& key, const std::string& value) {
        Statement upsert = db->prepare("INSERT INTO settings (key, value) VALUES (?, ?) "
                                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        upsert.bind(1, key).bind(2, value);
        upsert.step();
    }

    void saveBusiness(const Json& business) {
        std::string id = requireString(requireObject(business, "tenant"), "id");
        Json& kept = businesses[id];
        if (&kept != &business) kept = business;
        putSetting("business:" + id, business.dump());
    }

    void open() {
        db = std::make_unique<Connection>(options.databasePath);
        db->exec("PRAGMA journal_mode = WAL");
        for (const char* statement : schema)
            db->exec(statement);
        if (auto stored = setting("authority")) {
            authority = Authority::load(Json::parse(*stored));
        } else {
            authority = Authority::create("Movani Back Office CA");
            putSetting("authority", authority->stored().dump());
        }
        Statement select =
            db->prepare("SELECT key, value FROM settings WHERE key LIKE 'business:%'");
        while (select.step()) {
            Json business = Json::parse(select.text("value"));
            businesses[requireString(requireObject(business, "tenant"), "id")] = business;
        }
        if (businesses.empty() && !options.seed.is_null()) seed(options.seed);
    }

    // Seeds keep passwords and PINs in the clear for the demo; only their hashes are stored.
    void seed(const Json& seedValue) {
        Json list =
            seedValue.contains("businesses") ? seedValue["businesses"] : Json::array({seedValue});
        inTransaction(*db, [&] {
            for (Json business : list) {
                requireString(requireObject(business, "tenant"), "id");
                for (Json& person : business["staff"]) {
                    if (auto password = optionalString(person, "password")) {
                        person["password_hash"] = hashPassword(*password);
                        person.erase("password");
                    }
                    if (auto pin = optionalString(person, "pin")) {
                        person["pin_verifier"] = makePinVerifier(*pin);
                    }
                    person.erase("pin");
                }
                business["revision"] = 1;
                saveBusiness(business);
            }
        });
    }

    std::optional<Station> stationWhere(const std::string& column, const std::string& value) const {
        Statement select = db->prepare(
            "SELECT id, tenant_id, branch_id, code, name, device_id, token, token_expires_at, "
            "cert_serial, cert_fingerprint, status FROM stations WHERE " +
            column + " = ?");
        select.bind(1, value);
        if (!select.step()) return std::nullopt;
        Station station;
        station.id = select.text("id");
        station.tenantId = select.text("tenant_id");
        station.branchId = select.text("branch_id");
        station.code = select.text("code");
        station.name = select.text("name");
        station.deviceId = select.text("device_id");
        station.token = select.optionalText("token").value_or("");
        station.tokenExpiresAt = select.integer("token_expires_at");
        station.certSerial = select.text("cert_serial");
        station.certFingerprint = select.text("cert_fingerprint");
        station.status = select.text("status");
        return station;
    }

    std::vector<Station> branchStations(const std::string& tenantId) const {
        std::vector<Station> out;
        Statement select =
            db->prepare("SELECT id FROM stations WHERE tenant_id = ? ORDER BY enrolled_at, code");
        select.bind(1, tenantId);
        std::vector<std::string> ids;
        while (select.step())
            ids.push_back(select.text("id"));
        for (const auto& id : ids)
            out.push_back(*stationWhere("id", id));
        return out;
    }

    void setStationStatus(const std::string& stationId, const std::string& status) {
        Statement update = db->prepare("UPDATE stations SET status = ? WHERE id = ?");
        update.bind(1, status).bind(2, stationId);
        update.step();
        Statement changed = db->prepare("SELECT changes() AS n");
        changed.step();
        if (changed.integer("n") == 0) throw std::invalid_argument("No station " + stationId + ".");
    }

    // ---------- the business ----------

    Json& business(const std::string& tenantId) {
        auto found = businesses.find(tenantId);
        if (found == businesses.end()) throw std::runtime_error("Unknown business " + tenantId);
        return found->second;
    }

    static const Json* branchOf(const Json& business, const std::string& branchId) {
        for (const Json& branch : arrayOr(business, "branches")) {
            if (stringOr(branch, "id") == branchId) return &branch;
        }
        return nullptr;
    }

    static bool worksAt(const Json& person, const std::string& branchId) {
        const Json* branches = member(person, "branches");
        if (branches == nullptr || !branches->is_array()) return true;
        return std::find(branches->begin(), branches->end(), branchId) != branches->end();
    }

    static Json* personByIdentifier(Json& business, const std::string& identifier) {
        std::string wanted = lowerTrimmed(identifier);
        if (wanted.empty()) return nullptr;
        for (Json& person : business["staff"]) {
            if (lowerTrimmed(stringOr(person, "identifier")) == wanted ||
                lowerTrimmed(stringOr(person, "phone")) == wanted) {
                return &person;
            }
        }
        return nullptr;
    }

    void bumpRevision(Json& business) {
        business["revision"] = intOr(business, "revision", 0) + 1;
        saveBusiness(business);
    }

    // The pack body one counter receives: its business, its branch, its peers and its staff.
    Json packBody(const Station& station) {
        const Json& biz = business(station.tenantId);
        const Json& tenant = requireObject(biz, "tenant");
        const Json* branch = branchOf(biz, station.branchId);
        Json body = Json::object();
        body["pack_version"] = intOr(biz, "revision", 1);
        body["tenant"] = Json{{"id", stringOr(tenant, "id")},
                              {"name", stringOr(tenant, "name")},
                              {"timezone", tenant.value("timezone", Json())}};
        body["branch"] = Json{{"code", stringOr(*branch, "code")},
                              {"name", stringOr(*branch, "name")},
                              {"address", stringOr(*branch, "address")},
                              {"phone", stringOr(*branch, "phone")}};
        body["station"] = Json{{"id", station.id}, {"code", station.code}, {"name", station.name}};
        body["authority"] = Json{{"ca_cert_pem", authority->caCertPem()}};
        body["features"] = biz.value("features", Json::object());
        body["tax"] = biz.value("tax", Json::object());
        body["prefs"] = biz.value("prefs", Json::object());
        Json staff = Json::array();
        for (const Json& person : arrayOr(biz, "staff")) {
            if (!worksAt(person, station.branchId)) continue;
            staff.push_back(Json{{"user_id", requireString(person, "user_id")},
                                 {"name", stringOr(person, "name", "Staff")},
                                 {"capabilities", person.value("capabilities", Json::array())},
                                 {"pin", person.value("pin_verifier", Json())}});
        }
        body["staff"] = staff;
        Json peers = Json::array();
        Json revoked = Json::array();
        for (const Station& other : branchStations(station.tenantId)) {
            if (other.branchId != station.branchId || other.id == station.id) continue;
            if (other.status == "active") {
                peers.push_back(Json{{"station_id", other.id},
                                     {"device_id", other.deviceId},
                                     {"code", other.code},
                                     {"name", other.name},
                                     {"cert_serial", other.certSerial},
                                     {"cert_fingerprint", other.certFingerprint}});
            } else {
                revoked.push_back(other.certSerial);
            }
        }
        body["peers"] = peers;
        body["revoked_serials"] = revoked;
        body["customers"] = biz.value("customers", Json::array());
        // Stock is counted per branch; a plain list counts for every branch.
        const Json* stock = member(biz, "stock");
        if (stock != nullptr && stock->is_object()) {
            if (const Json* rows = member(*stock, station.branchId)) body["stock"] = *rows;
        } else if (stock != nullptr && stock->is_array()) {
            body["stock"] = *stock;
        }
        body["price_book"] = biz.value("price_book", Json::object());
        body["layouts"] = biz.value("layouts", Json::array());
        body["printers"] = biz.value("printers", Json::array());
        body["receipt_url_base"] = stringOr(biz, "receipt_url_base");
        return body;
    }

    static std::string etagOf(const Json& body) {
        return sha256Hex(canonicalString(body)).substr(0, 24);
    }

    Json packEnvelope(const Json& body) const {
        return Json{{"alg", "Ed25519"},
                    {"key_id", authority->keyId()},
                    {"body", body},
                    {"signature", authority->sign(body)}};
    }

    Json leaseEnvelope(const Station& station) {
        Pending& waiting = pending[station.id];
        std::time_t issued = now();
        std::time_t until = issued + options.leaseSeconds;
        if (waiting.expireLease) {
            until = issued - 1;
            waiting.expireLease = false;
        }
        waiting.leaseIssuedAt = issued;
        Json lease{{"station_id", station.id},
                   {"device_id", station.deviceId},
                   {"valid_until", isoUtc(until)},
                   {"issued_at", isoUtc(issued)}};
        return Json{{"lease", lease},
                    {"key_id", authority->keyId()},
                    {"signature", authority->sign(lease)}};
    }

    // {"pack", "pack_etag", "lease"} for the station as it stands now.
    Json delivery(const Station& station) {
        Json body = packBody(station);
        Json answer = Json::object();
        answer["pack"] = packEnvelope(body);
        answer["pack_etag"] = etagOf(body);
        answer["lease"] = leaseEnvelope(station);
        return answer;
    }

    // ---------- authentication ----------

    static std::string bearer(const httplib::Request& request) {
        std::string header = request.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.rfind(prefix, 0) != 0) return {};
        return header.substr(prefix.size());
    }

    Station device(const httplib::Request& request) {
        std::string token = bearer(request);
        Refusal refused = detail(401, "This counter is not registered with the back office. "
                                      "Register it again.");
        if (token.empty()) throw refused;
        std::optional<Station> station = stationWhere("token", token);
        if (!station) station = stationWhere("previous_token", token);
        if (!station || station->status == "gone" || station->tokenExpiresAt <= now() ||
            request.get_header_value("X-Movani-Device") != station->deviceId) {
            throw refused;
        }
        return *station;
    }

    struct Manager {
        std::string tenantId;
        Json person;
    };

    Manager manager(const httplib::Request& request) {
        std::string token = bearer(request);
        Statement select = db->prepare(
            "SELECT tenant_id, user_id FROM manager_tokens WHERE token = ? AND expires_at > ?");
        select.bind(1, token).bind(2, static_cast<std::int64_t>(now()));
        if (token.empty() || !select.step()) {
            throw detail(401, "Your sign-in has run out. Sign in again.");
        }
        Manager found{select.text("tenant_id"), Json()};
        for (const Json& person : arrayOr(business(found.tenantId), "staff")) {
            if (stringOr(person, "user_id") == select.text("user_id")) found.person = person;
        }
        if (found.person.is_null()) throw detail(401, "Your sign-in has run out. Sign in again.");
        return found;
    }

    static Json bodyOf(const httplib::Request& request) {
        Json body;
        try {
            body = Json::parse(request.body.empty() ? std::string("{}") : request.body);
        } catch (const Json::exception&) {
            throw detail(400, "The request body is not JSON.");
        }
        if (!body.is_object()) throw detail(400, "The request body must be a JSON object.");
        return body;
    }

    static std::string textField(const Json& body, const std::string& key) {
        const Json* value = member(body, key);
        if (value == nullptr || value->is_null()) return {};
        if (!value->is_string()) throw fieldError(key, "This must be text.");
        return value->get<std::string>();
    }

    // ---------- endpoints ----------

    Json managerToken(const Json& body) {
        std::string tenant = lowerTrimmed(textField(body, "tenant"));
        Refusal wrong = detail(401, "The business name, email or password is not right.");
        for (auto& [tenantId, biz] : businesses) {
            const Json& info = requireObject(biz, "tenant");
            if (lowerTrimmed(stringOr(info, "slug")) != tenant && lowerTrimmed(tenantId) != tenant)
                continue;
            Json* person = personByIdentifier(biz, textField(body, "identifier"));
            if (person == nullptr ||
                !passwordMatches(textField(body, "password"), stringOr(*person, "password_hash")))
                throw wrong;
            auto capabilities = stringsOr(*person, "capabilities");
            if (std::find(capabilities.begin(), capabilities.end(), "core.manage_stations") ==
                capabilities.end()) {
                throw detail(403, "This account may not register counters. Ask a manager.");
            }
            std::string token = randomHex(32);
            std::time_t expires = now() + managerTokenSeconds;
            Statement insert = db->prepare("INSERT INTO manager_tokens (token, tenant_id, "
                                           "user_id, expires_at) VALUES (?, ?, ?, ?)");
            insert.bind(1, token).bind(2, tenantId).bind(3, requireString(*person, "user_id"));
            insert.bind(4, static_cast<std::int64_t>(expires));
            insert.step();
            return Json{{"token", token},
                        {"expires_at", isoUtc(expires)},
                        {"user", Json{{"id", requireString(*person, "user_id")},
                                      {"name", stringOr(*person, "name")}}}};
        }
        throw wrong;
    }

    Json branches(const Manager& who) {
        if (branchesMissing) throw detail(404, "Not found.");
        Json results = Json::array();
        for (const Json& branch : arrayOr(business(who.tenantId), "branches")) {
            if (!worksAt(who.person, stringOr(branch, "id"))) continue;
            results.push_back(Json{{"id", stringOr(branch, "id")},
                                   {"code", stringOr(branch, "code")},
                                   {"name", stringOr(branch, "name")},
                                   {"address", stringOr(branch, "address")}});
        }
        return Json{{"count", results.size()}, {"results", results}};
    }

    Json stationList(const Manager& who) {
        const Json& biz = business(who.tenantId);
        Json results = Json::array();
        for (const Station& station : branchStations(who.tenantId)) {
            if (station.status == "gone") continue;
            const Json* branch = branchOf(biz, station.branchId);
            results.push_back(Json{{"id", station.id},
                                   {"code", station.code},
                                   {"name", station.name},
                                   {"branch_id", station.branchId},
                                   {"branch_code", branch ? stringOr(*branch, "code") : ""},
                                   {"branch_name", branch ? stringOr(*branch, "name") : ""},
                                   {"status", station.status}});
        }
        return Json{{"count", results.size()}, {"results", results}};
    }

    Json enroll(const Manager& who, const Json& body) {
        const Json& biz = business(who.tenantId);
        std::string branchId = textField(body, "branch_id");
        const Json* branch = branchOf(biz, branchId);
        if (branch == nullptr || !worksAt(who.person, branchId)) {
            throw fieldError("branch_id", "Pick one of your branches.");
        }
        std::string name = textField(body, "name");
        if (lowerTrimmed(name).empty()) throw fieldError("name", "Give the counter a name.");
        std::string kind = textField(body, "kind");
        std::string stationId = "st-" + randomHex(6);
        IssuedCertificate certificate;
        try {
            certificate = authority->issue(textField(body, "public_key_pem"), stationId,
                                           stringOr(requireObject(biz, "tenant"), "name"));
        } catch (const std::invalid_argument& error) {
            throw fieldError("public_key_pem", error.what());
        }
        int taken = 0;
        for (const Station& other : branchStations(who.tenantId)) {
            if (other.branchId == branchId) ++taken;
        }
        Station station;
        station.id = stationId;
        station.code = "C" + std::to_string(taken + 1);
        station.deviceId = "dev-" + randomHex(8);
        station.token = randomHex(32);
        station.tokenExpiresAt = now() + deviceTokenSeconds;
        Statement insert = db->prepare(
            "INSERT INTO stations (id, tenant_id, branch_id, code, name, kind, device_id, token, "
            "token_expires_at, cert_pem, cert_serial, cert_fingerprint, status, enrolled_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?)");
        insert.bind(1, station.id).bind(2, who.tenantId).bind(3, branchId).bind(4, station.code);
        insert.bind(5, name).bind(6, kind.empty() ? std::string("windows") : kind);
        insert.bind(7, station.deviceId).bind(8, station.token);
        insert.bind(9, station.tokenExpiresAt).bind(10, certificate.certPem);
        insert.bind(11, certificate.serial).bind(12, certificate.fingerprint);
        insert.bind(13, isoUtc(now()));
        insert.step();
        return Json{{"token", station.token},
                    {"token_expires_at", isoUtc(station.tokenExpiresAt)},
                    {"station", Json{{"id", station.id},
                                     {"code", station.code},
                                     {"name", name},
                                     {"branch_id", branchId},
                                     {"branch_code", stringOr(*branch, "code")},
                                     {"branch_name", stringOr(*branch, "name")}}},
                    {"device_id", station.deviceId},
                    {"certificate", Json{{"cert_pem", certificate.certPem},
                                         {"serial", certificate.serial},
                                         {"fingerprint", certificate.fingerprint},
                                         {"not_before", certificate.notBefore},
                                         {"not_after", certificate.notAfter}}},
                    {"authority", Json{{"public_key", authority->publicKey()},
                                       {"key_id", authority->keyId()},
                                       {"ca_cert_pem", authority->caCertPem()}}}};
    }

    Json setPin(const Station& station, const Json& body) {
        Json& biz = business(station.tenantId);
        Json* person = personByIdentifier(biz, textField(body, "identifier"));
        if (person == nullptr || !worksAt(*person, station.branchId) ||
            !passwordMatches(textField(body, "password"), stringOr(*person, "password_hash"))) {
            throw detail(400, "The email or password is not right.");
        }
        std::string secret = stringOr(*person, "otp_secret");
        if (!secret.empty()) {
            std::string code = textField(body, "otp");
            if (code.empty()) {
                throw Refusal{400, Json{{"otp_required", true},
                                        {"detail", "Enter the code from your authenticator app."}}};
            }
            if (!totpMatches(secret, code, now())) {
                throw Refusal{400, Json{{"otp_required", true},
                                        {"detail", "That code is not right. Try the newest one."}}};
            }
        }
        std::string pin = textField(body, "pin");
        if (auto problem = pinProblem(pin)) throw fieldError("pin", *problem);
        (*person)["pin_verifier"] = makePinVerifier(pin);
        bumpRevision(biz);
        Json answer{{"user_id", requireString(*person, "user_id")}};
        answer.update(delivery(station));
        return answer;
    }

    // One received entry: its stored outcome, or why it cannot be taken.
    Json receive(const Station& from, const Json& command) {
        if (!isCommandShaped(command)) {
            const Json* id = member(command, "id");
            return Json{{"id", id != nullptr && id->is_string() ? *id : Json("")},
                        {"status", "invalid"},
                        {"detail", "The record is not in the command form."}};
        }
        std::string id = command["id"].get<std::string>();
        {
            Statement select = db->prepare("SELECT result FROM commands WHERE id = ?");
            select.bind(1, id);
            if (select.step()) {
                Json result = Json::parse(select.text("result"));
                result["status"] = "duplicate";
                return result;
            }
        }
        std::string stationId = command["station_id"].get<std::string>();
        std::optional<Station> owner = stationWhere("id", stationId);
        if (!owner || owner->tenantId != from.tenantId) {
            return Json{{"id", id},
                        {"status", "invalid"},
                        {"detail", "The record names a counter this business does not have."}};
        }
        std::int64_t seq = command["seq"].get<std::int64_t>();
        {
            Statement select =
                db->prepare("SELECT id FROM commands WHERE station_id = ? AND seq = ?");
            select.bind(1, stationId).bind(2, seq);
            if (select.step()) {
                return Json{{"id", id},
                            {"status", "invalid"},
                            {"detail", "Another record already has sequence number " +
                                           std::to_string(seq) + " of this counter."}};
            }
        }
        if (refuseCount > 0) {
            --refuseCount;
            return Json{{"id", id}, {"status", "invalid"}, {"detail", refuseReason}};
        }
        std::string kind = command["kind"].get<std::string>();
        // A kind this back office does not know yet is kept for a person to look at.
        Json result{{"id", id}, {"status", knownKinds.contains(kind) ? "applied" : "held"}};
        if (kind == "sale" || kind == "credit_sale") {
            const Json* branch = branchOf(business(from.tenantId), owner->branchId);
            std::string key = "sale_number:" + owner->branchId;
            std::int64_t next = std::stoll(setting(key).value_or("0")) + 1;
            putSetting(key, std::to_string(next));
            std::string digits = std::to_string(next);
            result["number"] = (branch ? stringOr(*branch, "code") : std::string("S")) + "-" +
                               std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
            // The counter already printed its receipt code; keep it so the printed link works.
            std::string code = stringOr(command["payload"], "receipt_code");
            result["receipt_code"] = code.empty() ? movani::randomCode() : code;
        }
        if (flagCount > 0) {
            --flagCount;
            result["flags"] = flagList;
        }
        Statement insert = db->prepare(
            "INSERT INTO commands (id, tenant_id, station_id, seq, kind, body, status, result, "
            "received_from, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, id).bind(2, from.tenantId).bind(3, stationId).bind(4, seq).bind(5, kind);
        insert.bind(6, command.dump()).bind(7, result["status"].get<std::string>());
        insert.bind(8, result.dump()).bind(9, from.id).bind(10, isoUtc(now()));
        insert.step();
        return result;
    }

    Json sync(Station station, const Json& body) {
        const Json* commands = member(body, "commands");
        if (commands == nullptr || !commands->is_array()) {
            throw fieldError("commands", "This must be a list of records.");
        }
        Json results = Json::array();
        inTransaction(*db, [&] {
            for (const Json& command : *commands)
                results.push_back(receive(station, command));
        });
        Json answer{{"results", results}};
        Pending& waiting = pending[station.id];
        if (waiting.renewToken || station.tokenExpiresAt - now() < tokenRenewSeconds) {
            waiting.renewToken = false;
            std::string token = randomHex(32);
            std::int64_t expires = now() + deviceTokenSeconds;
            // The old token keeps working until the next renewal, in case this answer is lost.
            Statement update = db->prepare("UPDATE stations SET previous_token = token, token = ?, "
                                           "token_expires_at = ? WHERE id = ?");
            update.bind(1, token).bind(2, expires).bind(3, station.id);
            update.step();
            answer["token"] = token;
            answer["token_expires_at"] = isoUtc(expires);
        }
        Json packBodyNow = packBody(station);
        std::string etag = etagOf(packBodyNow);
        if (textField(body, "pack_etag") != etag) {
            answer["pack"] = packEnvelope(packBodyNow);
            answer["pack_etag"] = etag;
            answer["lease"] = leaseEnvelope(station);
        } else if (waiting.expireLease ||
                   now() - waiting.leaseIssuedAt >= options.leaseSeconds / 2) {
            answer["lease"] = leaseEnvelope(station);
        }
        if (!waiting.printTests.empty()) {
            answer["print_tests"] = waiting.printTests;
            waiting.printTests.clear();
        }
        if (station.status == "retire" || station.status == "wipe") {
            answer["action"] = station.status;
        }
        return answer;
    }

    void goodbye(const Station& station) {
        Statement update = db->prepare("UPDATE stations SET status = 'gone', token = NULL, "
                                       "previous_token = NULL WHERE id = ?");
        update.bind(1, station.id);
        update.step();
        pending.erase(station.id);
    }

    // ---------- wiring ----------

    static void answer(httplib::Response& response, int status, const Json& body) {
        response.status = status;
        response.set_content(body.dump(), "application/json");
    }

    template <typename Work> httplib::Server::Handler handler(Work work) {
        return [this, work](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            try {
                answer(response, 200, work(request));
            } catch (const Refusal& refusal) {
                answer(response, refusal.status, refusal.body);
            } catch (const FormatError& error) {
                answer(response, 400, Json{{"detail", error.what()}});
            } catch (const std::invalid_argument& error) {
                answer(response, 400, Json{{"detail", error.what()}});
            } catch (const std::exception& error) {
                answer(response, 500,
                       Json{{"detail", std::string("Server error: ") + error.what()}});
            }
        };
    }

    void routes() {
        const std::string station = "/api/v1/station/business/station/";
        http.Post("/api/v1/core/auth/token/",
                  handler([this](const auto& request) { return managerToken(bodyOf(request)); }));
        http.Get("/api/v1/core/branches/",
                 handler([this](const auto& request) { return branches(manager(request)); }));
        http.Get(station + "stations/",
                 handler([this](const auto& request) { return stationList(manager(request)); }));
        http.Post(station + "enroll/", handler([this](const auto& request) {
                      return enroll(manager(request), bodyOf(request));
                  }));
        http.Get(station + "roster/",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     handler([this, &response](const auto& req) {
                         Station who = device(req);
                         Json answerBody = delivery(who);
                         std::string tag = req.get_header_value("If-None-Match");
                         if (tag.rfind("W/", 0) == 0) tag = tag.substr(2);
                         if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
                             tag = tag.substr(1, tag.size() - 2);
                         }
                         if (!tag.empty() && tag == answerBody["pack_etag"].get<std::string>()) {
                             throw Refusal{304, Json()};
                         }
                         response.set_header(
                             "ETag", "\"" + answerBody["pack_etag"].get<std::string>() + "\"");
                         return answerBody;
                     })(request, response);
                     if (response.status == 304) response.body.clear();
                 });
        http.Post(station + "pin/", handler([this](const auto& request) {
                      return setPin(device(request), bodyOf(request));
                  }));
        http.Post(station + "goodbye/", handler([this](const auto& request) {
                      goodbye(device(request));
                      return Json{{"detail", "This counter is signed off."}};
                  }));
        http.Post(station + "sync/", handler([this](const auto& request) {
                      return sync(device(request), bodyOf(request));
                  }));
        http.Get(station + "appcast/stable.xml",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     handler([this](const auto& req) {
                         device(req);
                         return Json();
                     })(request, response);
                     if (response.status == 200) {
                         response.set_content(appcastFeed, "application/rss+xml");
                     }
                 });
    }

    void hold(httplib::Response& response, const httplib::Request& request) {
        std::unique_lock lock(controlMutex);
        if (request.path.rfind("/api/", 0) != 0) return;
        released.wait(lock, [this] { return !hang || stopping; });
        if (failStatus != 0) {
            response.status = failStatus;
            response.set_content(failBody, failType.c_str());
        }
    }
};

Server::Server(ServerOptions options) : _impl(std::make_unique<Impl>()) {
    if (options.host != "127.0.0.1") {
        throw std::runtime_error("The development back office listens on 127.0.0.1 only.");
    }
    _impl->options = std::move(options);
    _impl->open();
    Impl& impl = *_impl;
    impl.http.set_keep_alive_timeout(1);
    impl.http.set_pre_routing_handler(
        [&impl](const httplib::Request& request, httplib::Response& response) {
            impl.hold(response, request);
            return response.status != -1 && response.status != 200
                       ? httplib::Server::HandlerResponse::Handled
                       : httplib::Server::HandlerResponse::Unhandled;
        });
    impl.routes();
    if (impl.options.adminEndpoints) {
        // Driven by scripts during a demo; only reachable on the loopback address.
        auto admin = [&impl, this](const std::string& name, auto work) {
            impl.http.Post("/admin/" + name, [work, this](const httplib::Request& request,
                                                          httplib::Response& response) {
                try {
                    Json body = Impl::bodyOf(request);
                    work(body);
                    Impl::answer(response, 200, Json{{"ok", true}, {"stations", stations()}});
                } catch (const Refusal& refusal) {
                    Impl::answer(response, refusal.status, refusal.body);
                } catch (const std::exception& error) {
                    Impl::answer(response, 400, Json{{"detail", error.what()}});
                }
            });
        };
        admin("retire", [this](const Json& b) { retireStation(requireString(b, "station_id")); });
        admin("wipe", [this](const Json& b) { wipeStation(requireString(b, "station_id")); });
        admin("refuse", [this](const Json& b) {
            refuseNext(static_cast<int>(intOr(b, "count", 1)),
                       stringOr(b, "reason", "Refused by the back office."));
        });
        admin("flag", [this](const Json& b) {
            auto flags = stringsOr(b, "flags");
            flagNext(static_cast<int>(intOr(b, "count", 1)),
                     flags.empty() ? std::vector<std::string>{"review"} : flags);
        });
        admin("price", [this](const Json& b) {
            setPrice(requireString(b, "product_id"), requireInt(b, "price_kobo"),
                     optionalString(b, "variant_id"));
        });
        admin("expire-lease",
              [this](const Json& b) { expireLease(requireString(b, "station_id")); });
        admin("lease-seconds",
              [this](const Json& b) { setLeaseSeconds(requireInt(b, "seconds")); });
        admin("renew-token", [this](const Json& b) { renewToken(requireString(b, "station_id")); });
        admin("print-test", [this](const Json& b) {
            requestPrintTest(requireString(b, "station_id"), requireString(b, "printer_id"));
        });
        admin("fail", [this](const Json& b) {
            int status = static_cast<int>(intOr(b, "status", 0));
            if (status == 0)
                clearFailure();
            else
                failWith(status, stringOr(b, "body"),
                         stringOr(b, "content_type", "application/json"));
        });
        admin("hang", [this](const Json& b) { setHang(isTrue(b, "on")); });
        admin("branches-missing", [this](const Json& b) { setBranchesMissing(isTrue(b, "on")); });
        impl.http.Get("/admin/stations", [this](const httplib::Request&, httplib::Response& r) {
            Impl::answer(r, 200, Json{{"stations", stations()}});
        });
    }
    if (impl.options.port == 0) {
        impl.boundPort = impl.http.bind_to_any_port(impl.options.host);
    } else if (impl.http.bind_to_port(impl.options.host.c_str(), impl.options.port)) {
        impl.boundPort = impl.options.port;
    } else {
        impl.boundPort = -1;
    }
    if (impl.boundPort <= 0) {
        throw std::runtime_error("Cannot listen on " + impl.options.host + " port " +
                                 std::to_string(impl.options.port) + ".");
    }
    impl.thread = std::thread([&impl] { impl.http.listen_after_bind(); });
    // httplib ignores a stop() that comes before its accept loop runs, so wait for the loop.
    while (!impl.http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() {
    stop();
}

int Server::port() const {
    return _impl->boundPort;
}

std::string Server::baseUrl() const {
    return "http://" + _impl->options.host + ":" + std::to_string(_impl->boundPort);
}

void Server::stop() {
    {
        std::lock_guard lock(_impl->controlMutex);
        _impl->stopping = true;
    }
    _impl->released.notify_all();
    _impl->http.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

std::string Server::authorityKeyId() const {
    return _impl->authority->keyId();
}
std::string Server::authorityPublicKey() const {
    return _impl->authority->publicKey();
}
std::string Server::caCertPem() const {
    return _impl->authority->caCertPem();
}

void Server::retireStation(const std::string& stationId) {
    std::lock_guard lock(_impl->mutex);
    _impl->setStationStatus(stationId, "retire");
}

void Server::wipeStation(const std::string& stationId) {
    std::lock_guard lock(_impl->mutex);
    _impl->setStationStatus(stationId, "wipe");
}

void Server::refuseNext(int count, std::string reason) {
    std::lock_guard lock(_impl->mutex);
    _impl->refuseCount = count;
    _impl->refuseReason = std::move(reason);
}

void Server::flagNext(int count, std::vector<std::string> flags) {
    std::lock_guard lock(_impl->mutex);
    _impl->flagCount = count;
    _impl->flagList = std::move(flags);
}

void Server::setPrice(const std::string& productId, std::int64_t priceKobo,
                      const std::optional<std::string>& variantId) {
    std::lock_guard lock(_impl->mutex);
    bool found = false;
    for (auto& [tenantId, biz] : _impl->businesses) {
        bool changed = false;
        for (Json& product : biz["price_book"]["products"]) {
            if (product.at(0) != productId) continue;
            if (!variantId) {
                product.at(6) = priceKobo;
                changed = true;
            } else if (product.at(12).is_array()) {
                for (Json& variant : product.at(12)) {
                    if (variant.at(0) == *variantId) {
                        variant.at(4) = priceKobo;
                        changed = true;
                    }
                }
            }
        }
        if (changed) {
            _impl->bumpRevision(biz);
            found = true;
        }
    }
    if (!found) throw std::invalid_argument("No product " + productId + " to price.");
}

void Server::expireLease(const std::string& stationId) {
    std::lock_guard lock(_impl->mutex);
    _impl->pending[stationId].expireLease = true;
}

void Server::setLeaseSeconds(std::int64_t seconds) {
    std::lock_guard lock(_impl->mutex);
    _impl->options.leaseSeconds = seconds;
}

void Server::renewToken(const std::string& stationId) {
    std::lock_guard lock(_impl->mutex);
    _impl->pending[stationId].renewToken = true;
}

void Server::requestPrintTest(const std::string& stationId, const std::string& printerId) {
    std::lock_guard lock(_impl->mutex);
    _impl->pending[stationId].printTests.push_back(printerId);
}

void Server::failWith(int status, std::string body, std::string contentType) {
    std::lock_guard lock(_impl->controlMutex);
    _impl->failStatus = status;
    _impl->failBody = std::move(body);
    _impl->failType = std::move(contentType);
}

void Server::clearFailure() {
    failWith(0);
}

void Server::setHang(bool hang) {
    {
        std::lock_guard lock(_impl->controlMutex);
        _impl->hang = hang;
    }
    _impl->released.notify_all();
}

void Server::setBranchesMissing(bool missing) {
    std::lock_guard lock(_impl->mutex);
    _impl->branchesMissing = missing;
}

Json Server::storedCommand(const std::string& id) const {
    std::lock_guard lock(_impl->mutex);
    Statement select =
        _impl->db->prepare("SELECT id, station_id, seq, kind, status, result FROM commands "
                           "WHERE id = ?");
    select.bind(1, id);
    if (!select.step()) return Json();
    return Json{{"id", select.text("id")},         {"station_id", select.text("station_id")},
                {"seq", select.integer("seq")},    {"kind", select.text("kind")},
                {"status", select.text("status")}, {"result", Json::parse(select.text("result"))}};
}

std::int64_t Server::storedCommandCount() const {
    std::lock_guard lock(_impl->mutex);
    Statement select = _impl->db->prepare("SELECT COUNT(*) AS n FROM commands");
    select.step();
    return select.integer("n");
}

Json Server::stations() const {
    std::lock_guard lock(_impl->mutex);
    Json out = Json::array();
    for (const auto& [tenantId, biz] : _impl->businesses) {
        for (const Station& station : _impl->branchStations(tenantId)) {
            auto waiting = _impl->pending.find(station.id);
            out.push_back(
                Json{{"id", station.id},
                     {"code", station.code},
                     {"name", station.name},
                     {"branch_id", station.branchId},
                     {"status", station.status},
                     {"device_id", station.deviceId},
                     {"cert_serial", station.certSerial},
                     {"lease_issued_at",
                      waiting == _impl->pending.end() || waiting->second.leaseIssuedAt == 0
                          ? Json()
                          : Json(isoUtc(waiting->second.leaseIssuedAt))}});
        }
    }
    return out;
}

Json readSeedFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("Cannot read the seed file " + path + ".");
    std::stringstream text;
    text << file.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const Json::exception& error) {
        throw std::runtime_error("The seed file " + path + " is not JSON: " + error.what());
    }
}

std::vector<std::string> signInLines(const Json& seed) {
    std::vector<std::string> lines;
    Json list = seed.contains("businesses") ? seed["businesses"] : Json::array({seed});
    for (const Json& biz : list) {
        const Json& tenant = objectOr(biz, "tenant");
        lines.push_back("Business \"" + stringOr(tenant, "name") +
                        "\", web name: " + stringOr(tenant, "slug", stringOr(tenant, "id")));
        for (const Json& person : arrayOr(biz, "staff")) {
            auto capabilities = stringsOr(person, "capabilities");
            bool manager = std::find(capabilities.begin(), capabilities.end(),
                                     "core.manage_stations") != capabilities.end();
            std::string line = std::string(manager ? "  manager " : "  cashier ") +
                               stringOr(person, "name") + ": " + stringOr(person, "identifier") +
                               " / password " + stringOr(person, "password") + " / PIN " +
                               stringOr(person, "pin", "(none)");
            if (!stringOr(person, "otp_secret").empty()) {
                line += " / one-time code secret " + stringOr(person, "otp_secret");
            }
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace movani::backoffice
