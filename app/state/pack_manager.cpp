/*
 * Puts delivered and stored packs and leases through the same checks before they reach memory: key
 * id, signature, then parsing. accept writes to the store first and changes memory second, and
 * load later reads back what accept wrote and checks it again under the identity it is given. Both
 * take a turn on the same queue, so their steps do not mix across awaits. A bad pack makes accept
 * throw, while a bad lease is passed over and the one before stays.
 */
#include "state/pack_manager.h"

#include "core/as_user_error.h"
#include "crypto/signatures.h"
#include "data/keys.h"

namespace movani {
namespace {

// The member when it is an object, otherwise nothing: envelopes come from outside.
const Json* objectAt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// Signed JSON text stored on this computer, or nothing when it no longer reads.
std::optional<Json> storedJson(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    try {
        return parseJson(*text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// The signed body of a pack envelope (null when it has none, which no signature covers).
Json bodyOf(const Json& envelope) {
    const Json* body = member(envelope, "body");
    return body != nullptr ? *body : Json();
}

std::optional<Lease> leaseFrom(const Json& inner) {
    try {
        return Lease(inner);
    } catch (const FormatError&) {
        return std::nullopt; // a signed lease without a readable end is no lease
    }
}

} // namespace

QCoro::Task<bool> PackManager::_verifyPack(const Identity& identity, const Json& envelope) const {
    // The key used below comes from the identity; the envelope's key_id only has to match it and
    // never selects a key.
    if (lenientString(envelope, "alg") != "Ed25519" ||
        lenientString(envelope, "key_id") != identity.keyId()) {
        co_return false;
    }
    Json body = bodyOf(envelope);
    std::string key = identity.signingKey();
    std::string signature = lenientString(envelope, "signature");
    QCoro::Task<bool> check = verifySigned(std::move(body), std::move(key), std::move(signature));
    co_return co_await std::move(check);
}

// The signature covers the inner "lease" object alone; key_id and signature sit beside it. A true
// result also proves that "lease" is an object, which accept and load rely on when they
// dereference it without a null check.
QCoro::Task<bool> PackManager::_leaseOk(const Identity& identity, const Json& envelope) const {
    const Json* inner = objectAt(envelope, "lease");
    if (inner == nullptr || lenientString(envelope, "key_id") != identity.keyId() ||
        lenientString(*inner, "station_id") != identity.stationId() ||
        lenientString(*inner, "device_id") != identity.deviceId()) {
        co_return false;
    }
    Json body = *inner;
    std::string key = identity.signingKey();
    std::string signature = lenientString(envelope, "signature");
    QCoro::Task<bool> check = verifySigned(std::move(body), std::move(key), std::move(signature));
    co_return co_await std::move(check);
}

QCoro::Task<bool> PackManager::accept(Identity identity, Json delivery) {
    // Held until the coroutine ends, so a second delivery or a load waits until store and memory
    // agree again.
    const auto turn = co_await _queue.turn();
    const std::string etag = lenientString(delivery, "pack_etag");
    bool taken = false;
    if (const Json* envelope = objectAt(delivery, "pack")) {
        // A throw anywhere in this block also leaves the delivery's lease untaken.
        if (!co_await _verifyPack(identity, *envelope)) throw PackRejected(kPackSignatureRejected);
        std::shared_ptr<const RosterPack> pack;
        try {
            pack = std::make_shared<const RosterPack>(bodyOf(*envelope));
        } catch (const FormatError& error) {
            // Signed but unreadable: as unusable as a bad signature.
            throw PackRejected(kPackUnreadable, error.what());
        }
        // The signature does not prove whose pack it is: one for another station under the same
        // key gets this far.
        if (pack->stationId() != identity.stationId()) throw PackRejected(kPackForAnotherStation);
        Json stored = Json::object();
        // The whole envelope is kept, not just its body, because load needs the signature to
        // verify it again.
        stored["signed"] = *envelope;
        stored["etag"] = etag;
        std::string sealed = co_await _vault->seal(stored.dump());
        co_await _write(Keys::packSealed, std::move(sealed));
        // In force only once stored, so a restart finds what was used.
        _pack = std::move(pack);
        _etag = etag;
        taken = true;
    }
    const Json* lease = objectAt(delivery, "lease");
    if (lease != nullptr && co_await _leaseOk(identity, *lease)) {
        // The outer "lease" is the envelope and the inner one the signed body. It is parsed before
        // the write, so an unreadable lease never replaces the stored one.
        if (auto current = leaseFrom(*objectAt(*lease, "lease"))) {
            co_await _write(Keys::lease, lease->dump());
            _lease = std::move(current);
        }
    }
    // Still false when the delivery brought only a lease, even if that was taken.
    co_return taken;
}

QCoro::Task<> PackManager::load(Identity identity) {
    const auto turn = co_await _queue.turn();
    std::optional<std::string> sealed = co_await _read(Keys::packSealed);
    if (sealed) {
        std::optional<std::string> opened = co_await _vault->open(*sealed);
        // Nothing opened and broken JSON both end as a null envelope, so load skips the pack and
        // goes on to the lease.
        const std::optional<Json> stored = storedJson(opened);
        const Json* envelope = stored ? objectAt(*stored, "signed") : nullptr;
        if (envelope != nullptr && co_await _verifyPack(identity, *envelope)) {
            try {
                _pack = std::make_shared<const RosterPack>(bodyOf(*envelope));
                // Set only after the pack has parsed: if the constructor throws, pack and etag
                // both stay as they were.
                _etag = lenientString(*stored, "etag");
            } catch (const FormatError&) {
                // Stored by an older program that read packs differently: fetch a new one.
            }
        }
    }
    std::optional<std::string> leaseText = co_await _read(Keys::lease);
    const std::optional<Json> lease = storedJson(leaseText);
    if (lease && co_await _leaseOk(identity, *lease)) {
        if (auto current = leaseFrom(*objectAt(*lease, "lease"))) _lease = std::move(current);
    }
}

QCoro::Task<std::optional<std::string>> PackManager::_read(std::string_view key) {
    QCoro::Task<std::optional<std::string>> read = _store->getValue(std::string(key));
    co_return co_await asUserError(std::move(read), kStoredPackUnreadable);
}

QCoro::Task<> PackManager::_write(std::string_view key, std::string value) {
    QCoro::Task<> write = _store->setValue(std::string(key), std::move(value));
    co_await asUserError(std::move(write), kDeliveryNotSaved);
}

// Only this manager's reference goes: whoever still holds the shared pack keeps it, and a later
// load can restore the stored copies.
void PackManager::forget() {
    _pack.reset();
    _etag.clear();
    _lease.reset();
}

} // namespace movani
