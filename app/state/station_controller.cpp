#include "state/station_controller.h"

#include <QCoroSignal>
#include <QPointer>

#include "core/errors.h"
#include "core/log.h"
#include "core/server_time.h"
#include "crypto/device_key.h"
#include "data/keys.h"
#include "state/app_services.h"

namespace movani {

const HolderKey<StationController> stationHolder{[](HolderRegistry& registry) {
    return std::make_unique<StationController>(registry.services());
}};

StationController::StationController(AppServices& services)
    : _services(&services), _numbers(services.secrets()) {
    // Callers get the loading state at once; the counter is read right after.
    QTimer::singleShot(0, this, [this] { _startUp(); });
    if (PeerService* peers = _services->peers()) {
        peers->watchStatus(this, [this](const PeerStatus&) { _catchUp(); });
        // Entries merged from another counter change what the screens show.
        connect(peers, &PeerService::entriesStored, this, &StationController::bump);
    }
}

StationController::~StationController() = default;

StationApi StationController::_api() {
    return _services->api();
}

QCoro::Task<> StationController::whenStarted() {
    if (_started) co_return;
    co_await qCoro(this, &StationController::startedUp);
}

QCoro::Task<> StationController::_startUp() {
    QPointer<StationController> self(this);
    try {
        co_await _readCounter();
    } catch (const std::exception& failure) {
        // The counter's records or its protected store could not be read. Never the set-up
        // screen: a registered counter would look new while its sales still wait. The sentence
        // stays on the loading screen, which offers to try again; nothing stored is touched.
        if (!self) co_return;
        StationState state = StationState::initial();
        state.notice = failure.what();
        _state.set(std::move(state));
    }
    if (!self) co_return;
    _started = true;
    emit startedUp();
}

QCoro::Task<> StationController::retryStart() {
    if (read().phase != Phase::loading || !read().notice) co_return;
    _state.set(StationState::initial());
    co_await _startUp();
}

QCoro::Task<> StationController::_readCounter() {
    QPointer<StationController> self(this);
    LocalStore& store = _services->store();
    // 1. Who this counter is; a damaged record reads as none, so the counter asks to be set up.
    std::optional<std::string> stored = co_await store.getValue(std::string(Keys::identity));
    std::optional<Identity> identity;
    try {
        identity = Identity::decode(stored);
    } catch (const UserError& failure) {
        qCWarning(logState, "The stored identity is unreadable, so set-up is asked for: %s",
                  failure.what());
    }
    if (!self) co_return;
    if (!identity) {
        _state.set(StationState::setup());
        co_return;
    }
    // 2 and 3. The device token, and the client configured for this counter.
    std::optional<std::string> token = co_await _services->secrets().read(SecretKeys::deviceToken);
    if (!self) co_return;
    ApiClient& client = _services->client();
    client.setBase(identity->apiBase());
    client.setToken(token);
    client.setDevice(identity->deviceId());
    // 4. The stored pack and lease; one that cannot be read is fetched again below.
    std::optional<std::string> packProblem;
    try {
        co_await _services->packs().load(*identity);
    } catch (const UserError& failure) {
        packProblem = failure.what();
    }
    if (!self) co_return;
    // 5. The open shift; a damaged record reads as none.
    std::optional<ShiftInfo> shift;
    std::optional<std::string> shiftText = co_await store.getValue(std::string(Keys::openShift));
    if (!self) co_return;
    if (shiftText) {
        try {
            shift = ShiftInfo::fromJson(parseJson(*shiftText));
        } catch (const std::exception& failure) {
            qCWarning(logState, "The stored open shift is unreadable and set aside: %s",
                      failure.what());
        }
    }
    // 6. No token: retired, by the back office or because the key can no longer be read.
    if (!token) {
        std::optional<std::string> retiredBy =
            co_await store.getValue(std::string(Keys::retiredByServer));
        std::int64_t waiting = co_await store.waitingCount();
        if (!self) co_return;
        StationState state;
        state.phase = Phase::retired;
        state.identity = identity;
        state.shift = shift;
        state.unsent = waiting;
        state.keyLost = !retiredBy.has_value();
        state.notice = retiredBy ? kRetiredNotice : kKeyLostNotice;
        _state.set(std::move(state));
        co_return;
    }
    // Before anything can be recorded: numbering goes on after what the protected store kept,
    // and entries are signed from the first.
    co_await _restoreNumbers(identity->stationId());
    if (!self) co_return;
    co_await _loadSigningKey(*identity);
    if (!self) co_return;
    // 7. Registered: locked, with whatever pack was stored.
    StationState state;
    state.phase = Phase::locked;
    state.identity = identity;
    state.pack = _services->packs().pack();
    state.shift = shift;
    state.notice = packProblem;
    _state.set(std::move(state));
    // 8. No pack yet: try the back office once; the lock screen offers a retry. The first pack
    // taken in starts the background work itself, so it is started once.
    if (!read().pack) {
        try {
            co_await refreshRoster();
        } catch (const std::exception& failure) {
            qCWarning(logState, "No roster at start: %s", failure.what());
        }
        co_return;
    }
    // 9.
    co_await _startBackground();
}

QCoro::Task<LogEntry> StationController::record(std::string kind, Json payload,
                                                std::optional<std::string> staffId,
                                                std::optional<AppendStamp> stamp) {
    std::optional<CommandLog> commands = log();
    if (!commands) throw UserError(kNotRegistered);
    if (_leaving) throw UserError(kBeingRetired);
    if (!staffId && read().staff) staffId = read().staff->userId;
    QPointer<StationController> self(this);
    std::string etag = _services->packs().etag();
    // Never a number another counter already holds under another sale.
    co_await _catchUp();
    // Looked at again right before the append is issued: the goodbye's last count is a store job
    // too, so every append issued before it is counted there.
    if (!self || _leaving) throw UserError(kBeingRetired);
    QCoro::Task<LogEntry> pending = commands->record(
        std::move(kind), std::move(payload), std::move(etag), std::move(staffId), std::move(stamp));
    LogEntry entry = co_await std::move(pending);
    if (!self) co_return entry;
    _numbers.note(entry);
    bump();
    emit recorded();
    co_return entry;
}

// A log only falls behind what other counters hold of this counter's numbers when it lost its
// entries (a file lost or put back from an old copy): it then numbers after the highest one
// seen, and staff are told in the store warning.
QCoro::Task<> StationController::_catchUp() {
    PeerService* peers = _services->peers();
    std::optional<CommandLog> commands = log();
    if (peers == nullptr || !commands) co_return;
    std::int64_t seen = peers->ownHeadSeen();
    if (seen <= 0 || (_caughtUp.first == commands->station() && seen <= _caughtUp.second))
        co_return;
    std::pair<std::string, std::int64_t> before = _caughtUp;
    _caughtUp = {commands->station(), seen};
    QPointer<StationController> self(this);
    try {
        std::optional<std::int64_t> raised = co_await commands->catchUp(seen);
        if (self && raised) _services->warnLostNumbers(*raised);
    } catch (const std::exception&) {
        // The store failed; the next status or recording tries again.
        if (self) _caughtUp = before;
    }
}

QCoro::Task<> StationController::_restoreNumbers(std::string station) {
    QPointer<StationController> self(this);
    std::optional<std::int64_t> lost = co_await _numbers.restore(_services->store(), station);
    if (self && lost) _services->warnLostNumbers(*lost);
}

void StationController::bump() {
    _state.set(read().copyWith({.dataVersion = read().dataVersion + 1}));
}

QCoro::Task<> StationController::saveShift(std::optional<ShiftInfo> info) {
    QPointer<StationController> self(this);
    std::optional<std::string> text;
    if (info) text = info->toJson().dump();
    co_await _services->store().setValue(std::string(Keys::openShift), std::move(text));
    if (!self) co_return;
    if (info) {
        _state.set(read().copyWith({.shift = std::move(info)}));
    } else {
        _state.set(read().copyWith({.clearShift = true}));
    }
}

void StationController::lock() {
    if (read().phase != Phase::selling) return;
    if (_lockHolds > 0) {
        _lockWaiting = true;
        return;
    }
    _state.set(read().copyWith({.phase = Phase::locked, .signOut = true}));
}

std::shared_ptr<void> StationController::holdLock() {
    ++_lockHolds;
    QPointer<StationController> self(this);
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (!self || --self->_lockHolds > 0 || !self->_lockWaiting) return;
        self->_lockWaiting = false;
        // After the holder's own step has finished, not inside it.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->lock();
            },
            Qt::QueuedConnection);
    });
}

std::optional<CommandLog> StationController::log() const {
    if (!read().identity) return std::nullopt;
    EntrySigner sign;
    if (_signingKey) {
        sign = [key = _signingKey](const LogEntry& entry) { return key->sign(entry.signedText()); };
    }
    return CommandLog(_services->store(), read().identity->stationId(), std::move(sign));
}

QCoro::Task<> StationController::_loadSigningKey(Identity identity) {
    QPointer<StationController> self(this);
    _signingKey.reset();
    if (!_services->signEntries() || !identity.canTls() || identity.certPem().empty()) co_return;
    std::optional<std::string> pem;
    try {
        pem = co_await devicePrivatePem(_services->secrets());
    } catch (const std::exception& failure) {
        // Recording goes on unsigned; peer sync reads the same key and reports it there.
        qCWarning(logState, "The device key could not be read to sign entries: %s", failure.what());
    }
    if (!self || !pem) co_return;
    _signingKey = EntrySigningKey::fromPem(*pem);
    // Recording goes on unsigned: a sale is never lost for a key that cannot sign.
    if (!_signingKey) qCWarning(logState, "The device key cannot sign entries.");
}

std::optional<Instant> StationController::leaseUntil() const {
    const std::optional<Lease>& lease = _services->packs().lease();
    if (!lease) return std::nullopt;
    return lease->validUntil();
}

bool StationController::offlineWindowOpen() const {
    return PinGate::windowOpen(_services->packs().lease(), _services->client().serverTime().now());
}

std::optional<std::string> StationController::clockWarning() const {
    const std::optional<Lease>& lease = _services->packs().lease();
    const auto error = movani::clockError(Clock::now(), _services->client().serverTime().now(),
                                          lease ? lease->issuedAt() : std::nullopt);
    if (!error) return std::nullopt;
    return movani::clockWarning(*error);
}

} // namespace movani
