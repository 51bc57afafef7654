// What the back office sends: tokens, packs and leases, test pages, retirement; background work
// and resetting the computer.
#include <exception>
#include <set>

#include <QPointer>

#include "core/errors.h"
#include "core/log.h"
#include "data/keys.h"
#include "printing/printer_profile.h"
#include "state/app_services.h"
#include "state/station_controller.h"

namespace movani {
namespace {

// The verifier's hash, when the person has one.
std::optional<std::string> pinHash(const std::optional<StaffMember>& person) {
    if (!person || !person->pinVerifier || !person->pinVerifier->is_object()) return std::nullopt;
    const std::string* hash = textIf(*person->pinVerifier, "hash");
    if (hash == nullptr) return std::nullopt;
    return *hash;
}

std::string recordsCount(std::int64_t count, const char* one, const char* many) {
    return count == 1 ? std::string("1 record") + one : std::to_string(count) + " records" + many;
}

} // namespace

QCoro::Task<> StationController::applyServer(Json answer) {
    if (!answer.is_object()) co_return;
    QPointer<StationController> self(this);
    // 1. A renewed device token; an empty one would only lock the counter out of the server.
    if (const std::string* token = textIf(answer, "token"); token != nullptr && !token->empty()) {
        std::string renewed = *token;
        co_await _services->secrets().write(SecretKeys::deviceToken, renewed);
        if (!self) co_return;
        _services->client().setToken(renewed);
        // Update checks carry the token too; they are configured by the background start.
        Updater& updater = _services->updater();
        if (updater.configured()) {
            co_await updater.configure(_api().appcastUrl(), renewed);
            if (!self) co_return;
        }
    }
    // 2. A pack or a lease, even a null one.
    if (answer.contains("pack") || answer.contains("lease")) {
        co_await _takePack(answer);
        if (!self) co_return;
    }
    // 3. Test pages on the named printers of the pack, each printer once however often named.
    const std::shared_ptr<const RosterPack> pack = read().pack;
    PrintService* printer = _services->printer();
    const Json& tests = lenientArray(answer, "print_tests");
    if (!pack || printer == nullptr || tests.empty()) co_return;
    std::vector<PrinterProfile> profiles = printersOf(*pack);
    std::set<std::string> printed;
    for (const Json& id : tests) {
        if (!id.is_string()) continue;
        for (const PrinterProfile& profile : profiles) {
            if (profile.id() != id.get<std::string>()) continue;
            if (printed.insert(profile.id()).second) printer->testPage(pack, profile);
            break;
        }
    }
}

QCoro::Task<> StationController::refreshRoster() {
    if (!read().identity) co_return;
    QPointer<StationController> self(this);
    QCoro::Task<Json> fetch = _api().roster(_services->packs().etag());
    Json answer = co_await std::move(fetch);
    if (!self) co_return;
    co_await _takePack(std::move(answer));
}

QCoro::Task<> StationController::_takePack(Json answer) {
    if (!read().identity) throw UserError(kNotRegistered);
    const Identity identity = *read().identity;
    const std::shared_ptr<const RosterPack> oldPack = read().pack;
    QPointer<StationController> self(this);
    QCoro::Task<bool> accepting = _services->packs().accept(identity, std::move(answer));
    bool taken = co_await std::move(accepting);
    if (!taken || !self) co_return;
    // Reset or retired while the pack was checked: it is not this counter's any more.
    if (!read().identity || !(*read().identity == identity)) co_return;
    const std::shared_ptr<const RosterPack> newPack = _services->packs().pack();
    // A changed PIN means the person's wrong tries were against a PIN that is gone.
    std::exception_ptr clearFailed;
    if (oldPack) {
        for (const StaffMember& person : newPack->staff()) {
            std::optional<std::string> before = pinHash(oldPack->staffById(person.userId));
            if (!before || pinHash(person) == before) continue;
            try {
                co_await _services->pins().clear(person.userId);
            } catch (...) {
                if (!clearFailed) clearFailed = std::current_exception();
            }
            if (!self) co_return;
        }
    }
    _state.set(read().copyWith({.pack = newPack, .clearNotice = true}));
    if (!oldPack) {
        co_await _startBackground();
        if (!self) co_return;
    } else if (PeerService* peers = _services->peers()) {
        peers->updatePack(newPack);
    }
    if (read().staff && !newPack->staffById(read().staff->userId)) lock();
    // The new pack is in force either way; the failure still reaches the caller.
    if (clearFailed) std::rethrow_exception(clearFailed);
}

QCoro::Task<> StationController::_startBackground() {
    // 1.
    if (!read().identity || !read().pack) co_return;
    QPointer<StationController> self(this);
    // 2 and 3. Counter-to-counter sync, restarted, not waited for.
    if (PeerService* peers = _services->peers()) {
        peers->start(*read().identity, *log(), read().pack, _services->secrets());
    }
    // 4. No update checks without a token.
    std::optional<std::string> token;
    try {
        token = co_await _services->secrets().read(SecretKeys::deviceToken);
    } catch (const std::exception& failure) {
        qCWarning(logState, "Update checks stay off; the device token could not be read: %s",
                  failure.what());
    }
    if (!self || !token) co_return;
    // 5.
    Updater& updater = _services->updater();
    co_await updater.configure(_api().appcastUrl(), *token);
    if (!self) co_return;
    // 6 and 7. One timer at most: a new one replaces the last, and it dies with the controller.
    _updateTimer = std::make_unique<QTimer>();
    _updateTimer->setObjectName("updateCheckTimer");
    _updateTimer->setInterval(std::chrono::seconds(kUpdateCheckSeconds));
    connect(_updateTimer.get(), &QTimer::timeout, this, [this] { _updateTick(); });
    _updateTimer->start();
    // 8.
    if (!read().shift) co_await updater.checkNow(true);
}

void StationController::_updateTick() {
    // Never while a shift is open: an update must not restart the program mid-shift.
    if (!read().shift) _services->updater().checkNow(true);
}

QCoro::Task<bool> StationController::remoteAction(std::string action) {
    // A second instruction while one is being carried out waits for nothing: the first decides.
    if (_leaving) co_return false;
    QPointer<StationController> self(this);
    std::int64_t waiting = co_await _services->store().waitingCount();
    if (!self) co_return false;
    if (waiting == 0) {
        waiting = co_await _goodbye(action);
        if (!self) co_return false;
        if (waiting == 0) co_return true;
    }
    _stillToSend(action, waiting);
    co_return false;
}

void StationController::_stillToSend(const std::string& action, std::int64_t waiting) {
    // The counter keeps selling and uploading until nothing is left to send.
    std::string notice = std::string("The back office ") +
                         (action == "wipe" ? "wiped" : "retired") + " this counter. " +
                         recordsCount(waiting, " is", " are") +
                         " still to reach the server, so keep it connected. It stops once they "
                         "are sent.";
    _state.set(read().copyWith({.notice = std::move(notice)}));
}

// Recording is closed for the whole goodbye. The last count and the wipe (or the retired mark)
// are one store step, taken once the peer service has stopped and before the back office is told:
// it drops the counter's token on goodbye, so anything left after that could never be sent.
// Returns what still waits; 0 when the counter is gone.
QCoro::Task<std::int64_t> StationController::_goodbye(std::string action) {
    QPointer<StationController> self(this);
    LocalStore& store = _services->store();
    _leaving = true;
    std::int64_t waiting = 0;
    std::int64_t refused = 0;
    try {
        if (PeerService* peers = _services->peers()) co_await peers->stop();
        if (!self) co_return 0;
        refused = co_await store.pendingCount();
        if (action == "wipe") {
            waiting = co_await store.wipeIfSent();
        } else {
            waiting = co_await store.setValueIfSent(std::string(Keys::retiredByServer), action);
        }
    } catch (...) {
        if (self) {
            _leaving = false;
            _startBackground();
        }
        throw;
    }
    if (!self) co_return 0;
    if (waiting > 0) {
        // Something arrived since the first count: sell and send on.
        _leaving = false;
        co_await _startBackground();
        co_return waiting;
    }
    // Best effort: the counter retires whether or not the back office heard it.
    try {
        co_await _api().goodbye();
    } catch (const std::exception& failure) {
        qCWarning(logState, "The back office did not hear the goodbye: %s", failure.what());
    }
    if (!self) co_return 0;
    const std::optional<Identity> identity = read().identity;
    co_await _forgetDevice();
    if (!self) co_return 0;
    // A fresh state: nothing of the old one is carried over but the identity.
    StationState state;
    state.phase = Phase::retired;
    state.identity = identity;
    if (action == "wipe") {
        std::string notice = kWipedNotice;
        if (refused > 0)
            notice += " " + recordsCount(refused, "", "") + " the server refused went with it.";
        state.notice = std::move(notice);
    } else {
        state.notice = kRetiredAfterSendingNotice;
    }
    _state.set(std::move(state));
    co_return 0;
}

QCoro::Task<> StationController::resetDevice(bool dropUnsent) {
    QPointer<StationController> self(this);
    if (PeerService* peers = _services->peers()) co_await peers->stop();
    if (!self) co_return;
    co_await _forgetDevice();
    if (!self) co_return;
    // A new enrolment records again.
    _leaving = false;
    // Without dropUnsent the log stays, so what was not sent goes out after the next enrolment.
    LocalStore& store = _services->store();
    if (dropUnsent) {
        co_await store.wipe();
    } else {
        co_await store.clearValues();
    }
    if (self) _state.set(StationState::setup());
}

// Stops the update checks and drops the counter's secrets and pack; the peer service (stopped
// first) and the stored data are the caller's.
QCoro::Task<> StationController::_forgetDevice() {
    // No update checks with a token that is about to be deleted.
    _updateTimer.reset();
    _signingKey.reset();
    co_await _services->secrets().deleteAll();
    ApiClient& client = _services->client();
    client.setToken(std::nullopt);
    _services->packs().forget();
}

} // namespace movani
