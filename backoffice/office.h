// Everything the endpoints share: the store, the authority, the businesses and what admins asked
// for. One request or admin call at a time holds `mutex` while it reads or changes any of it;
// slow work (Argon2) is done without it.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "backoffice/attempts.h"
#include "backoffice/authority.h"
#include "backoffice/store.h"
#include "core/json.h"

namespace movani::backoffice {

// Admin requests that wait for a station's next answer.
struct Pending {
    bool renewToken = false;
    bool expireLease = false;
    std::vector<std::string> printTests;
    std::time_t leaseIssuedAt = 0;
};

// What admins asked for, for scenarios in tests and the demo.
struct Steering {
    std::map<std::string, Pending> pending; // station id → waiting instructions
    int refuseCount = 0;                    // the next records answered "invalid"
    std::string refuseReason;
    int flagCount = 0; // the next records applied with flags
    std::vector<std::string> flagList;
    bool branchesMissing = false;
    std::int64_t leaseSeconds = 7 * 24 * 3600;
};

class Office {
public:
    // Opens (or creates) the store; makes the authority on first start; seeds a store that holds
    // no business yet (a null seed adds none).
    Office(const std::string& databasePath, const Json& seed, std::int64_t leaseSeconds);

    std::mutex mutex;
    Store store;
    Authority authority;
    Steering steering;
    Attempts attempts;

    // The business of that tenant id; throws std::runtime_error when there is none.
    Json& business(const std::string& tenantId);
    const std::map<std::string, Json>& businesses() const { return _businesses; }
    // Stores a changed business; `bump` raises its revision, so every counter gets a new pack.
    void saveBusiness(Json& business, bool bump);

private:
    std::map<std::string, Json> _businesses; // tenant id → business record
};

} // namespace movani::backoffice
