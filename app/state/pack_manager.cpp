#include "state/pack_manager.h"

#include "crypto/signatures.h"
#include "data/keys.h"

namespace movani {
namespace {

std::string textOf(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

const Json& objectOf(const Json& object, std::string_view key) {
    static const Json kNull;
    const Json* value = member(object, key);
    return value != nullptr ? *value : kNull;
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
    if (textOf(envelope, "alg") != "Ed25519" || textOf(envelope, "key_id") != identity.keyId()) {
        co_return false;
    }
    Json body = objectOf(envelope, "body");
    std::string key = identity.signingKey();
    std::string signature = textOf(envelope, "signature");
    QCoro::Task<bool> check = verifySigned(std::move(body), std::move(key), std::move(signature));
    co_return co_await std::move(check);
}

QCoro::Task<bool> PackManager::_leaseOk(const Identity& identity, const Json& envelope) const {
    const Json& inner = objectOf(envelope, "lease");
    if (!inner.is_object() || textOf(envelope, "key_id") != identity.keyId() ||
        textOf(inner, "station_id") != identity.stationId() ||
        textOf(inner, "device_id") != identity.deviceId()) {
        co_return false;
    }
    Json body = inner;
    std::string key = identity.signingKey();
    std::string signature = textOf(envelope, "signature");
    QCoro::Task<bool> check = verifySigned(std::move(body), std::move(key), std::move(signature));
    co_return co_await std::move(check);
}

QCoro::Task<bool> PackManager::accept(Identity identity, Json delivery) {
    std::string etag = textOf(delivery, "pack_etag");
    bool taken = false;
    const Json& envelope = objectOf(delivery, "pack");
    if (envelope.is_object()) {
        if (!co_await _verifyPack(identity, envelope)) throw PackRejected(kPackSignatureRejected);
        const Json& body = objectOf(envelope, "body");
        if (textOf(objectOf(body, "station"), "id") != identity.stationId()) {
            throw PackRejected(kPackForAnotherStation);
        }
        std::shared_ptr<const RosterPack> pack;
        try {
            pack = std::make_shared<const RosterPack>(body);
        } catch (const FormatError& error) {
            // Signed but unreadable: as unusable as a bad signature.
            throw PackRejected("The staff and price list from the server could not be read (" +
                               std::string(error.what()) +
                               "). It was not used. Tell the business "
                               "owner.");
        }
        _pack = std::move(pack);
        _etag = etag;
        Json stored = Json::object();
        stored["signed"] = envelope;
        stored["etag"] = etag;
        std::string sealed = co_await _vault->seal(stored.dump());
        co_await _store->setValue(std::string(Keys::packSealed), std::move(sealed));
        taken = true;
    }
    const Json& lease = objectOf(delivery, "lease");
    if (lease.is_object() && co_await _leaseOk(identity, lease)) {
        if (auto current = leaseFrom(objectOf(lease, "lease"))) {
            _lease = std::move(current);
            co_await _store->setValue(std::string(Keys::lease), lease.dump());
        }
    }
    co_return taken;
}

QCoro::Task<> PackManager::load(Identity identity) {
    std::optional<std::string> sealed = co_await _store->getValue(std::string(Keys::packSealed));
    if (sealed) {
        std::optional<std::string> opened = co_await _vault->open(*sealed);
        Json stored = opened ? Json::parse(*opened, nullptr, false) : Json();
        const Json& envelope = objectOf(stored, "signed");
        if (envelope.is_object() && co_await _verifyPack(identity, envelope)) {
            try {
                _pack = std::make_shared<const RosterPack>(objectOf(envelope, "body"));
                _etag = textOf(stored, "etag");
            } catch (const FormatError&) {
                // Stored by an older program that read packs differently: fetch a new one.
            }
        }
    }
    std::optional<std::string> leaseText = co_await _store->getValue(std::string(Keys::lease));
    if (leaseText) {
        Json envelope = Json::parse(*leaseText, nullptr, false);
        if (envelope.is_object() && co_await _leaseOk(identity, envelope)) {
            if (auto current = leaseFrom(objectOf(envelope, "lease"))) _lease = std::move(current);
        }
    }
}

void PackManager::forget() {
    _pack.reset();
    _etag.clear();
    _lease.reset();
}

} // namespace movani
