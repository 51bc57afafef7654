// Takes in the roster pack and lease the back office signed, checks them against the identity's
// authority key, keeps them in memory and on disk (the pack sealed), and re-checks them at start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/errors.h"
#include "core/serial_queue.h"
#include "crypto/vault.h"
#include "data/local_store.h"
#include "data/roster_pack.h"
#include "state/identity.h"

namespace movani {

// A delivered pack that must not be used; the pack in force stays.
class PackRejected : public UserError {
public:
    using UserError::UserError;
};

class PackManager {
public:
    // `store` and `vault` must outlive the manager.
    PackManager(LocalStore& store, Vault& vault) : _store(&store), _vault(&vault) {}

    // Restores the stored pack and lease when they still verify under `identity`. A store that
    // cannot be read is a UserError (kStoredPackUnreadable).
    QCoro::Task<> load(Identity identity);
    // Takes a delivery's "pack", "pack_etag" and "lease"; true when a new pack was taken. A pack
    // that must not be used is PackRejected; one that cannot be saved is a UserError
    // (kDeliveryNotSaved), and the pack before stays in force. Overlapping calls (and load) take
    // turns, so what is in force is always what was stored last.
    [[nodiscard]] QCoro::Task<bool> accept(Identity identity, Json delivery);
    // Drops pack, etag and lease from memory; the stored copies stay.
    void forget();

    // Shared: screens and cart lines may keep the pack they read while a newer one arrives.
    const std::shared_ptr<const RosterPack>& pack() const { return _pack; }
    const std::string& etag() const { return _etag; }
    const std::optional<Lease>& lease() const { return _lease; }

private:
    [[nodiscard]] QCoro::Task<bool> _verifyPack(const Identity& identity,
                                                const Json& envelope) const;
    [[nodiscard]] QCoro::Task<bool> _leaseOk(const Identity& identity, const Json& envelope) const;
    // The store's own failures, as sentences.
    QCoro::Task<std::optional<std::string>> _read(std::string_view key);
    QCoro::Task<> _write(std::string_view key, std::string value);

    LocalStore* _store;
    Vault* _vault;
    std::shared_ptr<const RosterPack> _pack;
    std::string _etag;
    std::optional<Lease> _lease;
    SerialQueue _queue;
};

inline constexpr const char* kPackSignatureRejected =
    "The staff and price list from the server did not pass the signature check. It was not "
    "used. Tell the business owner.";
inline constexpr const char* kPackForAnotherStation = "That staff list is for another station.";
inline constexpr const char* kPackUnreadable =
    "The staff and price list from the server could not be read. It was not used. Tell the "
    "business owner.";
inline constexpr const char* kDeliveryNotSaved =
    "The staff list or sign-in lease from the server could not be saved on this computer, so the "
    "one before stays in use. Restart the program; if it happens again, tell the business owner.";
inline constexpr const char* kStoredPackUnreadable =
    "The staff and price list saved on this computer could not be read. Restart the program; if "
    "it happens again, tell the business owner.";

} // namespace movani
