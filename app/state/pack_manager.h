// Takes in the roster pack and lease the back office signed, checks them against the identity's
// authority key, keeps them in memory and on disk (the pack sealed), and re-checks them at start.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCoroTask>

#include "crypto/vault.h"
#include "data/local_store.h"
#include "data/roster_pack.h"
#include "state/identity.h"

namespace movani {

// A delivered pack that must not be used; the pack in force stays.
class PackRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PackManager {
public:
    // `store` and `vault` must outlive the manager.
    PackManager(LocalStore& store, Vault& vault) : _store(&store), _vault(&vault) {}

    // Restores the stored pack and lease when they still verify under `identity`.
    QCoro::Task<> load(Identity identity);
    // Takes a delivery's "pack", "pack_etag" and "lease"; true when a new pack was taken.
    QCoro::Task<bool> accept(Identity identity, Json delivery);
    // Drops pack, etag and lease from memory; the stored copies stay.
    void forget();

    // Shared: screens and cart lines may keep the pack they read while a newer one arrives.
    const std::shared_ptr<const RosterPack>& pack() const { return _pack; }
    const std::string& etag() const { return _etag; }
    const std::optional<Lease>& lease() const { return _lease; }

private:
    QCoro::Task<bool> _verifyPack(const Identity& identity, const Json& envelope) const;
    QCoro::Task<bool> _leaseOk(const Identity& identity, const Json& envelope) const;

    LocalStore* _store;
    Vault* _vault;
    std::shared_ptr<const RosterPack> _pack;
    std::string _etag;
    std::optional<Lease> _lease;
};

inline constexpr const char* kPackSignatureRejected =
    "The staff and price list from the server did not pass the signature check. It was not "
    "used. Tell the business owner.";
inline constexpr const char* kPackForAnotherStation = "That staff list is for another station.";

} // namespace movani
