// What the back office keeps in its own SQLite file: settings (the authority, the businesses,
// sale numbers, used one-time codes), the enrolled counters, managers' tokens and the records the
// counters sent. The file holds private keys, so it is the owner's alone.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/sqlite.h"

namespace movani::backoffice {

// An enrolled counter as the back office knows it.
struct Station {
    std::string id, tenantId, branchId, code, name, deviceId, certSerial, certFingerprint, status;
    // The end of the token the caller signed in with (the current token when looked up by id).
    std::int64_t tokenExpiresAt = 0;
    // The caller signed in with the token before the current one: it missed the renewal.
    bool previousToken = false;
};

// What a new counter is given at enrolment.
struct NewStation {
    Station station;
    std::string kind, token, certPem, enrolledAt;
};

// A record stored from a sync, as later syncs see it.
struct StoredRecord {
    std::string tenantId, stationId;
    std::int64_t seq = 0;
    std::string kind, status;
    Json result;
};

class Store {
public:
    // Opens (creating when missing) the file; ":memory:" keeps everything in memory. The folder is
    // made (or narrowed to) owner-only and the file is created owner-only. Throws on failure.
    explicit Store(const std::string& path);

    // Runs `work` in one transaction: all of it is stored, or none of it.
    template <typename Work> auto transaction(Work&& work) {
        return inTransaction(*_db, std::forward<Work>(work));
    }

    std::optional<std::string> setting(const std::string& key) const;
    void putSetting(const std::string& key, const std::string& value);
    // Every business record stored, and one stored (or replaced) by its tenant id.
    std::vector<Json> businesses() const;
    void saveBusiness(const std::string& tenantId, const Json& business);

    std::optional<Station> station(const std::string& id) const;
    // The counter a device token belongs to at `now`: its current token, or the previous one
    // until that token's own end. Signed-off counters have none.
    std::optional<Station> stationByToken(const std::string& token, std::time_t now) const;
    // The counters of a business in enrolment order.
    std::vector<Station> stationsOf(const std::string& tenantId) const;
    void addStation(const NewStation& added, std::int64_t tokenExpiresAt);
    // Throws std::invalid_argument when there is no such counter.
    void setStationStatus(const std::string& id, const std::string& status);
    // A new token; the one before keeps working until its own end, in case the answer is lost.
    void renewToken(const std::string& id, const std::string& token, std::int64_t expiresAt);
    // The current token and its end, to send again to a counter that missed them.
    std::pair<std::string, std::int64_t> currentToken(const std::string& id) const;
    // Goodbye: the counter is gone and its tokens end now.
    void signOff(const std::string& id);

    void addManagerToken(const std::string& token, const std::string& tenantId,
                         const std::string& userId, std::int64_t expiresAt);
    // {tenant id, user id} of a manager token still in force at `now`.
    std::optional<std::pair<std::string, std::string>> managerToken(const std::string& token,
                                                                    std::time_t now) const;

    std::optional<StoredRecord> record(const std::string& id) const;
    bool seqTaken(const std::string& stationId, std::int64_t seq) const;
    // The highest number held of a counter; 0 when none.
    std::int64_t highestSeq(const std::string& stationId) const;
    void addRecord(const std::string& tenantId, const std::string& receivedFrom,
                   const Json& command, const Json& result, const std::string& receivedAt);
    std::int64_t recordCount() const;
    // The next sale number of a branch: 1, 2, 3 …
    std::int64_t nextSaleNumber(const std::string& branchId);

private:
    std::int64_t _changes() const;

    std::unique_ptr<Connection> _db;
};

} // namespace movani::backoffice
