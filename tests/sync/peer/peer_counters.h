// Counters enrolled with one development back-office authority, as the peer service sees them:
// identity, device key in a protected store, log, and a roster pack listing the others.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QTemporaryDir>

#include "backoffice/authority.h"
#include "crypto/entry_signing.h"
#include "data/drift_store.h"
#include "data/roster_pack.h"
#include "state/identity.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"
#include "sync/peer/io_peer_service.h"

namespace movani::test {

struct KeyPair {
    std::string publicPem, privatePem;
};

// Both PEM texts come from one freshly generated key, so each call gives a new matching pair. The
// private half is written with no cipher, so reading it back needs no passphrase.
inline KeyPair newP256() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    auto write = [&](bool isPrivate) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (isPrivate) {
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        } else {
            PEM_write_bio_PUBKEY(bio.get(), key.get());
        }
        char* data = nullptr;
        // The pointer refers to memory owned by the BIO, so the bytes are copied into a string
        // before the BIO is freed on return.
        long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    };
    return {write(false), write(true)};
}

// Member order matters: plugins must be declared before secretState and secrets, because their
// initializers use it. The service comes last, so it is destroyed before the store and secrets.
struct Counter {
    std::string id, code;
    KeyPair key;
    backoffice::IssuedCertificate cert;
    std::shared_ptr<DriftStore> store;
    std::optional<Identity> identity;
    PluginRegistrar plugins;
    std::shared_ptr<MemorySecrets> secretState = registerMemorySecrets(plugins);
    DeviceSecretStore secrets = createPlatformSecretStore(plugins);
    std::unique_ptr<IoPeerService> service;

    // Needs store and id to be set, which Branch::add does; each call builds a new CommandLog over
    // the same store.
    CommandLog log() { return CommandLog(*store, id); }
    Vector vector() { return runTask(store->vector()); }
};

class Branch {
public:
    explicit Branch(const std::string& tenant = "t1")
        : _tenant(tenant), _authority(backoffice::Authority::create("Branch CA")) {}

    const backoffice::Authority& authority() const { return _authority; }

    // A counter listening on its own loopback address, 127.0.0.<n>.
    Counter& add(const std::string& code, PeerServiceOptions options = {}) {
        auto counter = std::make_unique<Counter>();
        counter->code = code;
        // With code "A" the id is "station-A". The code also names the database file, so codes
        // must differ within a branch.
        counter->id = "station-" + code;
        counter->key = newP256();
        counter->cert = _authority.issue(counter->key.publicPem, code, "Mama");
        counter->store = std::make_shared<DriftStore>(std::make_shared<StationDatabase>(
            (_dir.path() + "/" + QString::fromStdString(code) + ".sqlite").toStdString()));
        // The private key goes only into the secret state; the identity built below carries just
        // the certificate.
        counter->secretState->values["device_private_pem"] = counter->key.privatePem;
        Json identity = Json::object();
        identity["station"] = {{"id", counter->id}, {"code", code}, {"name", "Till " + code}};
        identity["authority"] = {{"key_id", _authority.keyId()},
                                 {"public_key", _authority.publicKey()},
                                 {"ca_cert_pem", _authority.caCertPem()}};
        identity["certificate"] = {{"cert_pem", counter->cert.certPem}};
        identity["device_id"] = "device-" + code;
        identity["api_base"] = "http://127.0.0.1:9";
        identity["can_tls"] = true;
        counter->identity = Identity::decode(identity.dump());
        options.listenAddress = QHostAddress(QString("127.0.0.%1").arg(_counters.size() + 1));
        // Set whatever the caller passed in; tests announce counters to each other through see()
        // instead.
        options.discovery = false;
        counter->service = std::make_unique<IoPeerService>(options);
        _counters.push_back(std::move(counter));
        // The vector holds pointers, so this reference stays valid when later counters are added.
        return *_counters.back();
    }

    // Matches by object, not by id, and returns an empty string for a counter this branch does not
    // hold.
    std::string address(const Counter& counter) const {
        for (std::size_t i = 0; i < _counters.size(); ++i) {
            if (_counters[i].get() == &counter) return "127.0.0." + std::to_string(i + 1);
        }
        return {};
    }

    // The pack `counter` holds: every other counter, with these serials revoked.
    std::shared_ptr<const RosterPack> packFor(const Counter& counter,
                                              std::vector<std::string> revoked = {}) const {
        Json peers = Json::array();
        // The list is a snapshot: a counter added later is missing from packs already built. A
        // revoked counter is still listed here, with its serial in revoked_serials as well.
        for (const auto& other : _counters) {
            if (other.get() == &counter) continue;
            peers.push_back({{"station_id", other->id},
                             {"code", other->code},
                             {"name", "Till " + other->code},
                             {"cert_serial", other->cert.serial},
                             {"cert_fingerprint", other->cert.fingerprint}});
        }
        Json body = Json::object();
        body["tenant"] = {{"id", _tenant}, {"name", "Mama"}};
        body["authority"] = {{"ca_cert_pem", _authority.caCertPem()}};
        body["peers"] = peers;
        body["revoked_serials"] = revoked;
        return std::make_shared<const RosterPack>(body);
    }

    // Add every counter the pack should name before calling this, since the pack is built at this
    // moment.
    void start(Counter& counter, std::vector<std::string> revoked = {}) {
        runTask(counter.service->start(*counter.identity, counter.log(),
                                       packFor(counter, std::move(revoked)), counter.secrets));
    }

    // Works one way only: from learns of other, not the reverse.
    void see(Counter& from, Counter& other) {
        from.service->sighted({other.id, address(other), "broadcast"});
    }

    void stopAll() {
        for (auto& counter : _counters)
            runTask(counter->service->stop());
    }

private:
    // Declared before the counters, so the directory is removed only after they and their stores
    // are destroyed.
    QTemporaryDir _dir;
    std::string _tenant;
    backoffice::Authority _authority;
    // A counter's position determines its address, so entries must not be removed or reordered.
    std::vector<std::unique_ptr<Counter>> _counters;
};

// Entries 1..count of the counter, signed with its device key when `signs`.
inline void record(Counter& counter, std::int64_t count, bool signs = false) {
    // Stays null when signs is false, which leaves the signature of each entry unset below.
    std::shared_ptr<const EntrySigningKey> key =
        signs ? EntrySigningKey::fromPem(counter.key.privatePem) : nullptr;
    std::vector<LogEntry> entries;
    for (std::int64_t seq = 1; seq <= count; ++seq) {
        LogEntry e;
        // Ids depend only on the counter and number, so a second call produces the same ids again
        // from 1 rather than continuing the log.
        e.id = counter.id + "-" + std::to_string(seq);
        e.stationId = counter.id;
        e.seq = seq;
        e.kind = "sale";
        e.occurredAt = "2024-05-01T09:30:12.345Z";
        e.packEtag = "etag";
        e.payload = Json{{"total_kobo", 150000 + seq}};
        // Signing comes last so that signedText() is taken from an entry whose other fields are
        // already filled in.
        if (key) e.signature = key->sign(e.signedText());
        entries.push_back(std::move(e));
    }
    runTask(counter.store->insertMany(std::move(entries)));
}

} // namespace movani::test
