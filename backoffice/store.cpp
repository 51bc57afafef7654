/*
 * Keeps the back office's state in SQLite over the one connection that the constructor opens. Each
 * method prepares its own statement, binds values by position and reads columns by name, so no
 * statement outlives its call. The settings table is shared: businesses and sale numbers live
 * there under key prefixes, beside the single values callers store. Methods do not open
 * transactions themselves; a caller that checks and then writes, as the sync code does for each
 * record, wraps the whole sequence in transaction().
 */
#include "backoffice/store.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace movani::backoffice {
namespace {

namespace fs = std::filesystem;

// One statement per entry: the connection runs a single statement at a time.
const char* const schema[] = {
    R"(CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS stations (
    id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, branch_id TEXT NOT NULL, code TEXT NOT NULL,
    name TEXT NOT NULL, kind TEXT NOT NULL, device_id TEXT NOT NULL UNIQUE,
    token TEXT, previous_token TEXT, token_expires_at INTEGER NOT NULL,
    cert_pem TEXT NOT NULL, cert_serial TEXT NOT NULL, cert_fingerprint TEXT NOT NULL,
    status TEXT NOT NULL, enrolled_at TEXT NOT NULL,
    previous_expires_at INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS manager_tokens (
    token TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, user_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS commands (
    id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, station_id TEXT NOT NULL, seq INTEGER NOT NULL,
    kind TEXT NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, result TEXT NOT NULL,
    received_from TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (station_id, seq)))"};

// A folder needs the execute bit to be entered, so it gets all three owner bits; the database file
// needs only read and write.
constexpr auto ownerOnlyFolder = fs::perms::owner_all;
constexpr auto ownerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;

// The file holds the signing key and the CA key: its folder and the file are the owner's only.
// A shared folder (sticky, such as /tmp) is left as it is; the file itself is still owner-only.
// SQLite gives the -wal and -shm files the database file's permissions.
void prepareFile(const std::string& path) {
    // These names are not plain paths: SQLite takes an empty name as a temporary database and
    // "file:" as a URI, so there is no folder or file to prepare under them.
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
    // A bare name such as "office.db" has an empty parent path; making it absolute first gives the
    // checks below a real folder.
    fs::path file = fs::absolute(path);
    fs::path folder = file.parent_path();
    if (!fs::exists(folder)) fs::create_directories(folder);
    // Replace sets the mode exactly, so an existing 0755 folder becomes 0700. Doing that to a
    // sticky folder would shut out its other users.
    if ((fs::status(folder).permissions() & fs::perms::sticky_bit) == fs::perms::none) {
        fs::permissions(folder, ownerOnlyFolder, fs::perm_options::replace);
    }
    // The file is made empty and narrowed before SQLite opens it; SQLite takes a zero-length file
    // as a new database. The exists check matters because opening an ofstream truncates. The
    // stream does not throw if creation fails, but the permissions call then does, as the file is
    // missing.
    if (!fs::exists(file)) std::ofstream(file).close();
    fs::permissions(file, ownerOnlyFile, fs::perm_options::replace);
}

// Must name every column that stationFrom reads, and ends in a space so that callers can append
// their WHERE clause. The tokens and the certificate text are not selected.
const char* const stationColumns =
    "SELECT id, tenant_id, branch_id, code, name, device_id, token_expires_at, cert_serial, "
    "cert_fingerprint, status FROM stations ";

// Reads the row the statement stands on, so step() must have returned true. The expiry is the
// current token's and previousToken stays false; stationByToken overrides both for a caller still
// on the older token.
Station stationFrom(const Statement& row) {
    Station station;
    station.id = row.text("id");
    station.tenantId = row.text("tenant_id");
    station.branchId = row.text("branch_id");
    station.code = row.text("code");
    station.name = row.text("name");
    station.deviceId = row.text("device_id");
    station.tokenExpiresAt = row.integer("token_expires_at");
    station.certSerial = row.text("cert_serial");
    station.certFingerprint = row.text("cert_fingerprint");
    station.status = row.text("status");
    return station;
}

} // namespace

// The file is prepared before the connection opens it, and the tables exist before the column
// check looks at them.
Store::Store(const std::string& path) {
    prepareFile(path);
    _db = std::make_unique<Connection>(path);
    // With a write-ahead log, readers can go on while another connection writes. The mode is
    // remembered in the file; an in-memory database keeps its own journal mode.
    _db->exec("PRAGMA journal_mode = WAL");
    for (const char* statement : schema)
        _db->exec(statement);
    // Files made before tokens had their own ends gain the column.
    Statement columns = _db->prepare("SELECT COUNT(*) AS n FROM pragma_table_info('stations') "
                                     "WHERE name = 'previous_expires_at'");
    // A COUNT without GROUP BY gives one row even when nothing matches, so the result of step()
    // needs no check.
    columns.step();
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column added to the
    // schema needs its own step here. SQLite demands a non-null default for a NOT NULL column
    // added this way; 0 makes any previous token in old rows count as expired.
    if (columns.integer("n") == 0) {
        _db->exec("ALTER TABLE stations ADD COLUMN previous_expires_at INTEGER NOT NULL DEFAULT 0");
    }
}

// A missing key gives nullopt, which differs from a stored empty value; the sync code relies on
// this to test whether a "signs:" mark exists.
std::optional<std::string> Store::setting(const std::string& key) const {
    Statement select = _db->prepare("SELECT value FROM settings WHERE key = ?");
    select.bind(1, key);
    if (!select.step()) return std::nullopt;
    return select.text("value");
}

void Store::putSetting(const std::string& key, const std::string& value) {
    Statement upsert = _db->prepare("INSERT INTO settings (key, value) VALUES (?, ?) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key).bind(2, value);
    upsert.step();
}

std::vector<Json> Store::businesses() const {
    std::vector<Json> out;
    Statement select =
        _db->prepare("SELECT value FROM settings WHERE key LIKE 'business:%' ORDER BY key");
    while (select.step())
        out.push_back(parseJson(select.text("value")));
    return out;
}

// The prefix must match the pattern in businesses(), or the record is stored but not listed.
void Store::saveBusiness(const std::string& tenantId, const Json& business) {
    putSetting("business:" + tenantId, business.dump());
}

std::optional<Station> Store::station(const std::string& id) const {
    Statement select = _db->prepare(std::string(stationColumns) + "WHERE id = ?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return stationFrom(select);
}

// The current token is tried first, then the previous one against its own expiry. Both comparisons
// are strict: a token whose end equals now is already over.
std::optional<Station> Store::stationByToken(const std::string& token, std::time_t now) const {
    if (token.empty()) return std::nullopt;
    Statement current =
        _db->prepare(std::string(stationColumns) +
                     "WHERE token = ? AND token_expires_at > ? AND status != 'gone'");
    current.bind(1, token).bind(2, static_cast<std::int64_t>(now));
    if (current.step()) return stationFrom(current);
    Statement previous =
        _db->prepare("SELECT id, previous_expires_at FROM stations WHERE previous_token = ? AND "
                     "previous_expires_at > ? AND status != 'gone'");
    previous.bind(1, token).bind(2, static_cast<std::int64_t>(now));
    if (!previous.step()) return std::nullopt;
    // station() fills in the current token's end, so the end of the token actually presented is
    // put over it. The flag lets the sync code send the current token again instead of making
    // another, which would push this caller's token out of the row.
    std::optional<Station> found = station(previous.text("id"));
    found->tokenExpiresAt = previous.integer("previous_expires_at");
    found->previousToken = true;
    return found;
}

std::vector<Station> Store::stationsOf(const std::string& tenantId) const {
    std::vector<Station> out;
    Statement select = _db->prepare(std::string(stationColumns) +
                                    "WHERE tenant_id = ? ORDER BY enrolled_at, code");
    select.bind(1, tenantId);
    while (select.step())
        out.push_back(stationFrom(select));
    return out;
}

// A new row starts as 'active' whatever station.status holds, with no previous token. The table
// refuses a second row with the same id or device id.
void Store::addStation(const NewStation& added, std::int64_t tokenExpiresAt) {
    const Station& station = added.station;
    Statement insert = _db->prepare(
        "INSERT INTO stations (id, tenant_id, branch_id, code, name, kind, device_id, token, "
        "token_expires_at, cert_pem, cert_serial, cert_fingerprint, status, enrolled_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?)");
    insert.bind(1, station.id).bind(2, station.tenantId).bind(3, station.branchId);
    insert.bind(4, station.code).bind(5, station.name).bind(6, added.kind);
    insert.bind(7, station.deviceId).bind(8, added.token).bind(9, tokenExpiresAt);
    insert.bind(10, added.certPem).bind(11, station.certSerial).bind(12, station.certFingerprint);
    insert.bind(13, added.enrolledAt);
    insert.step();
}

void Store::setStationStatus(const std::string& id, const std::string& status) {
    Statement update = _db->prepare("UPDATE stations SET status = ? WHERE id = ?");
    update.bind(1, status).bind(2, id);
    update.step();
    // An UPDATE that matches no row is not an error in SQL, so the count tells an unknown id.
    // Setting the status a row already has still counts as one change.
    if (_changes() == 0) throw std::invalid_argument("No station " + id + ".");
}

// The right-hand sides see the row as it was before the update, so the old token moves to
// previous_token in the same statement. Only one older token is kept: after renewals from A to B
// to C, B is the previous one and A no longer matches.
void Store::renewToken(const std::string& id, const std::string& token, std::int64_t expiresAt) {
    Statement update = _db->prepare(
        "UPDATE stations SET previous_token = token, previous_expires_at = token_expires_at, "
        "token = ?, token_expires_at = ? WHERE id = ?");
    update.bind(1, token).bind(2, expiresAt).bind(3, id);
    update.step();
}

std::pair<std::string, std::int64_t> Store::currentToken(const std::string& id) const {
    Statement select = _db->prepare("SELECT token, token_expires_at FROM stations WHERE id = ?");
    select.bind(1, id);
    // An unknown id gives an empty token and 0; a signed-off counter also gives an empty token, as
    // its column is NULL.
    if (!select.step()) return {};
    return {select.optionalText("token").value_or(""), select.integer("token_expires_at")};
}

// The row stays, so station() still finds the counter and a record naming it can still be matched
// to its business.
void Store::signOff(const std::string& id) {
    Statement update = _db->prepare("UPDATE stations SET status = 'gone', token = NULL, "
                                    "previous_token = NULL WHERE id = ?");
    update.bind(1, id);
    update.step();
}

void Store::addManagerToken(const std::string& token, const std::string& tenantId,
                            const std::string& userId, std::int64_t expiresAt) {
    Statement insert = _db->prepare("INSERT INTO manager_tokens (token, tenant_id, user_id, "
                                    "expires_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, token).bind(2, tenantId).bind(3, userId).bind(4, expiresAt);
    insert.step();
}

std::optional<std::pair<std::string, std::string>> Store::managerToken(const std::string& token,
                                                                       std::time_t now) const {
    if (token.empty()) return std::nullopt;
    Statement select = _db->prepare(
        "SELECT tenant_id, user_id FROM manager_tokens WHERE token = ? AND expires_at > ?");
    select.bind(1, token).bind(2, static_cast<std::int64_t>(now));
    if (!select.step()) return std::nullopt;
    return std::pair{select.text("tenant_id"), select.text("user_id")};
}

// Searches by id across all businesses, so the caller must settle whose record it is before
// telling anything from the result. The station and seq returned let it tell a resend from a
// clash: an id stored with seq 5 and sent again with seq 6 is refused.
std::optional<StoredRecord> Store::record(const std::string& id) const {
    Statement select = _db->prepare("SELECT tenant_id, station_id, seq, kind, status, result "
                                    "FROM commands WHERE id = ?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return StoredRecord{select.text("tenant_id"), select.text("station_id"),
                        select.integer("seq"),    select.text("kind"),
                        select.text("status"),    parseJson(select.text("result"))};
}

// Numbers are per counter: two counters may each hold seq 1.
bool Store::seqTaken(const std::string& stationId, std::int64_t seq) const {
    Statement select = _db->prepare("SELECT 1 FROM commands WHERE station_id = ? AND seq = ?");
    select.bind(1, stationId).bind(2, seq);
    return select.step();
}

// MAX over no rows is NULL, which COALESCE turns into 0. Gaps do not matter: with 1, 2 and 5 held
// the answer is 5.
std::int64_t Store::highestSeq(const std::string& stationId) const {
    Statement select =
        _db->prepare("SELECT COALESCE(MAX(seq), 0) AS n FROM commands WHERE station_id = ?");
    select.bind(1, stationId);
    select.step();
    return select.integer("n");
}

// station_id is the counter the record names and received_from the one that delivered it; they can
// differ within a business. The result is kept whole because a resend is answered from it. The id
// and the station's seq must both be unused, which the sync code checks first.
void Store::addRecord(const std::string& tenantId, const std::string& receivedFrom,
                      const Json& command, const Json& result, const std::string& receivedAt) {
    Statement insert = _db->prepare(
        "INSERT INTO commands (id, tenant_id, station_id, seq, kind, body, status, result, "
        "received_from, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, requireString(command, "id")).bind(2, tenantId);
    insert.bind(3, requireString(command, "station_id")).bind(4, requireInt(command, "seq"));
    insert.bind(5, requireString(command, "kind")).bind(6, command.dump());
    insert.bind(7, requireString(result, "status")).bind(8, result.dump());
    insert.bind(9, receivedFrom).bind(10, receivedAt);
    insert.step();
}

std::int64_t Store::recordCount() const {
    Statement select = _db->prepare("SELECT COUNT(*) AS n FROM commands");
    select.step();
    return select.integer("n");
}

// Holds the last number given, so a branch without one starts from "0" and gets 1, and a stored
// "41" becomes 42. The read and the write are separate statements; inside the sync transaction a
// rollback also takes the number back.
std::int64_t Store::nextSaleNumber(const std::string& branchId) {
    const std::string key = "sale_number:" + branchId;
    std::string stored = setting(key).value_or("0");
    std::int64_t last = 0;
    auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), last);
    // from_chars stops without error at the first non-digit, so "12x" is caught only by the end
    // check; empty text fails by error code and "-3" by the sign. Throwing avoids starting again
    // at 1 and repeating numbers.
    if (error != std::errc() || end != stored.data() + stored.size() || last < 0) {
        throw std::runtime_error("The stored sale number of branch " + branchId + " is damaged.");
    }
    putSetting(key, std::to_string(last + 1));
    return last + 1;
}

// changes() counts the rows of the last completed INSERT, UPDATE or DELETE on this connection, and
// a SELECT does not alter it. Call it directly after the write in question, before another write
// replaces the count.
std::int64_t Store::_changes() const {
    Statement changed = _db->prepare("SELECT changes() AS n");
    changed.step();
    return changed.integer("n");
}

} // namespace movani::backoffice
