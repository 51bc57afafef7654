/*
 * Loads the back office's state at start and keeps each business both in memory and in the store.
 * Reads are served from the map, and changes go through saveBusiness, which writes the store first
 * and the map after, so a write that throws leaves the map's entry unreplaced.
 */
#include "backoffice/office.h"

#include <stdexcept>

#include "backoffice/business.h"
#include "backoffice/seeding.h"

namespace movani::backoffice {
namespace {

// The stored authority must be reused: a new CA at each start would not match certificates already
// issued.
Authority storedOrNew(Store& store) {
    if (auto stored = store.setting("authority")) return Authority::load(parseJson(*stored));
    Authority made = Authority::create("Movani Back Office CA");
    store.putSetting("authority", made.stored().dump());
    return made;
}

} // namespace

Office::Office(const std::string& databasePath, const Json& seed, std::int64_t leaseSeconds)
    : store(databasePath), authority(storedOrNew(store)) {
    steering.leaseSeconds = leaseSeconds;
    for (Json& business : store.businesses()) {
        std::string id = tenantIdOf(business);
        _businesses[id] = std::move(business);
    }
    // Seeding is for an empty store only; after a restart the stored businesses win over any seed.
    if (!_businesses.empty() || seed.is_null()) return;
    std::vector<Json> seeded = seededBusinesses(seed);
    store.transaction([&] {
        for (Json& business : seeded)
            saveBusiness(business, false);
    });
}

Json& Office::business(const std::string& tenantId) {
    auto found = _businesses.find(tenantId);
    if (found == _businesses.end()) throw std::runtime_error("Unknown business " + tenantId);
    return found->second;
}

void Office::saveBusiness(Json& business, bool bump) {
    if (bump) business["revision"] = intOr(business, "revision", 0) + 1;
    std::string id = tenantIdOf(business);
    store.saveBusiness(id, business);
    Json& kept = _businesses[id];
    // A record obtained from business() is the map's own entry and needs no copy; a seeded one
    // comes from outside and does.
    if (&kept != &business) kept = business;
}

} // namespace movani::backoffice
