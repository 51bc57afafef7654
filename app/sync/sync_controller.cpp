/*
 * Runs uploads from two timers and turns how each run ended into the status others watch. Both
 * timers lead to syncNow(), which lets one run through at a time and hands the work to _upload();
 * a failure to reach the server or an error it answers goes on to _goOffline(), any other failure
 * only becomes a message. The times of the last sync and of going offline are kept in the store,
 * so _start() can show them again. The controller may be destroyed during any wait, so coroutines
 * check a QPointer to it before they touch members again.
 */
#include "sync/sync_controller.h"

#include <QCoroSignal>
#include <QPointer>

#include "core/log.h"
#include "data/keys.h"
#include "state/app_services.h"
#include "sync/upload_run.h"

namespace movani {
namespace {

// A stored time; none when absent or unreadable.
QCoro::Task<std::optional<Instant>> storedTime(LocalStore& store, std::string_view key) {
    std::optional<std::string> text = co_await store.getValue(std::string(key));
    if (!text) co_return std::nullopt;
    co_return parseIso(*text);
}

// The answer goes to the controller only while it is still there.
QCoro::Task<> applyTo(QPointer<StationController> station, Json answer) {
    // The pointer is held by value, so it stays valid to test even when the station controller has
    // gone.
    if (!station) co_return;
    co_await station->applyServer(std::move(answer));
}

} // namespace

const HolderKey<SyncController> syncHolder{[](HolderRegistry& registry) {
    StationController& station = registry.use(stationHolder);
    return std::make_unique<SyncController>(registry.services(), station);
}};

SyncController::SyncController(AppServices& services, StationController& station)
    : _services(&services), _station(&station) {
    _loop.setInterval(kSyncLoopMs);
    _soon.setInterval(kSyncSoonMs);
    _soon.setSingleShot(true);
    connect(&_loop, &QTimer::timeout, this, [this] { syncNow(); });
    connect(&_soon, &QTimer::timeout, this, [this] { syncNow(); });
    // Runs from the event loop once the constructor has returned, and not at all if the controller
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { _start(); });
}

SyncController::~SyncController() = default;

QCoro::Task<> SyncController::whenStarted() {
    // The flag is set before the signal is sent, so a caller either finds it set or is in time to
    // wait for the signal.
    if (_started) co_return;
    co_await qCoro(this, &SyncController::startedUp);
}

QCoro::Task<> SyncController::_start() {
    QPointer<SyncController> self(this);
    LocalStore& store = _services->store();
    try {
        std::optional<Instant> offlineSince = co_await storedTime(store, Keys::offlineSince);
        std::optional<Instant> lastSync = co_await storedTime(store, Keys::lastSyncAt);
        std::int64_t pending = co_await store.pendingCount();
        if (!self) co_return;
        _change({.offlineSince = offlineSince, .pending = pending, .lastSync = lastSync});
    } catch (const std::exception& error) {
        if (!self) co_return;
        // A store that cannot be read does not stop the start: the message is shown, and the loop
        // and first run follow.
        _change({.message = kSyncProblem + std::string(error.what())});
    }
    connect(_station, &StationController::recorded, this, &SyncController::soon);
    _loop.start();
    co_await syncNow();
    if (!self) co_return;
    _started = true;
    emit startedUp();
}

void SyncController::soon() {
    // Starting a running timer begins its wait again: calls at 0 and 1.5 seconds give one upload
    // at 3.5 seconds. The loop timer is separate, so a steady stream of calls cannot hold back its
    // runs.
    _soon.start();
    _showPending();
}

QCoro::Task<> SyncController::_showPending() {
    QPointer<SyncController> self(this);
    try {
        std::int64_t pending = co_await _services->store().pendingCount();
        if (self) _change({.pending = pending});
    } catch (const std::exception& failure) {
        // The next run says what is wrong with the store.
        qCWarning(logSync, "The unsent count could not be read: %s", failure.what());
    }
}

QCoro::Task<> SyncController::syncNow() {
    const StationState& station = _station->read();
    if (_running || !station.identity || station.phase == Phase::setup ||
        station.phase == Phase::retired) {
        co_return;
    }
    QPointer<SyncController> self(this);
    // Nothing is awaited between the check above and this line, so two calls cannot both get past
    // it. It stays set through _goOffline() too, which keeps a new run from overlapping the end of
    // this one.
    _running = true;
    _change({.busy = true});
    // Which way the run failed, decided in the handlers and acted on after them.
    std::optional<std::optional<std::string>> offline;
    std::optional<std::string> problem;
    try {
        co_await _upload();
    } catch (const OfflineError&) {
        // The outer value says that the run ended offline, the inner one holds the text to show.
        // Here the inner one stays empty, so being offline shows no message.
        offline.emplace();
    } catch (const ApiError& error) {
        offline.emplace(error.unauthorised() ? kNoLongerAccepted + std::string(error.what())
                                             : std::string(error.what()));
    } catch (const std::exception& error) {
        problem = kSyncProblem + std::string(error.what());
    }
    if (!self) co_return;
    if (offline) {
        try {
            // Done here because a coroutine cannot await inside a catch handler.
            co_await _goOffline(std::move(*offline));
        } catch (const std::exception& error) {
            problem = kSyncProblem + std::string(error.what());
        }
        if (!self) co_return;
    }
    // Leaves the online state out of the change: a failure of this kind does not say whether the
    // server can be reached.
    if (problem) _change({.message = std::move(problem)});
    _running = false;
    _change({.busy = false});
}

QCoro::Task<> SyncController::_upload() {
    QPointer<SyncController> self(this);
    // Copied out of the controller so that the callbacks below need no access to it if it is
    // destroyed during the upload.
    AppServices* services = _services;
    LocalStore& store = services->store();
    QPointer<StationController> station(_station);
    TakeInstructions take = [station](Json answer) { return applyTo(station, std::move(answer)); };
    // syncNow runs only with an identity.
    std::string own = station->read().identity->stationId();
    UploadSigning signing{station->log()->signer(), station->read().identity->certPem()};
    QCoro::Task<UploadOutcome> uploading = uploadPending(
        store, std::move(own), services->api(), [services] { return services->packs().etag(); },
        take, std::move(signing));
    UploadOutcome outcome = co_await std::move(uploading);
    if (!self || !station) co_return;
    if (outcome.lostNumbersHead) services->warnLostNumbers(*outcome.lostNumbersHead);

    if (outcome.action) {
        bool carriedOut = co_await station->remoteAction(*outcome.action);
        if (!self) co_return;
        // An action that was carried out ends the run here, with neither the sync time nor the
        // online state updated. One that was not carried out lets the run finish like any other.
        if (carriedOut) {
            std::int64_t pending = co_await store.pendingCount();
            if (self) _change({.pending = pending});
            co_return;
        }
    }

    Instant now = Clock::now();
    // Written before the status changes, so if the store fails the run ends as a problem and is
    // not shown as synced.
    co_await store.setValue(std::string(Keys::lastSyncAt), isoLocal(now));
    co_await store.setValue(std::string(Keys::offlineSince), std::nullopt);
    std::int64_t pending = co_await store.pendingCount();
    if (!self || !station) co_return;
    _change({.online = true,
             .pending = pending,
             .lastSync = now,
             .flagged = outcome.flagged,
             .clearOffline = true,
             .clearMessage = true});
    station->bump();
}

QCoro::Task<> SyncController::_goOffline(std::optional<std::string> message) {
    QPointer<SyncController> self(this);
    LocalStore& store = _services->store();
    // Only the first failure in a row sets the time: runs failing at 10:00 and 10:30 both show
    // offline since 10:00, until a finished run clears it.
    std::optional<Instant> since = read().offlineSince;
    if (!since) {
        since = Clock::now();
        co_await store.setValue(std::string(Keys::offlineSince), isoLocal(*since));
        if (!self) co_return;
    }
    std::int64_t pending = co_await store.pendingCount();
    if (!self) co_return;
    // Without a new message the old one is cleared, so an earlier server error does not linger
    // once the counter is merely offline.
    _change({.online = false,
             .offlineSince = since,
             .pending = pending,
             .message = message,
             .clearMessage = !message});
}

} // namespace movani
