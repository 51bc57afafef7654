// The upload loop: every unsent entry, the counter's own and those received from other counters,
// goes to the back office soon after it is recorded and every 30 seconds, and what the back office
// answers is handed to the station controller. Its SyncStatus is what the status bar shows.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include "state/holders.h"
#include "state/station_controller.h"
#include "sync/sync_status.h"

namespace movani {

class AppServices;

inline constexpr int kSyncLoopMs = 30'000;
inline constexpr int kSyncSoonMs = 2'000;
inline constexpr const char* kNoLongerAccepted = "The server no longer accepts this counter: ";
inline constexpr const char* kSyncProblem = "Sync problem: ";

class SyncController : public QObject {
    Q_OBJECT
public:
    // Starts with the initial status, then at once reads the stored times and the unsent count,
    // follows what the station controller records, starts the 30-second loop and
    // runs once. Both outlive it.
    SyncController(AppServices& services, StationController& station);
    ~SyncController() override;

    const SyncStatus& read() const { return _status.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const SyncStatus&)> onChange) {
        return _status.watch(context, std::move(onChange));
    }
    template <typename Projection, typename OnChange>
    QMetaObject::Connection select(QObject* context, Projection projection, OnChange onChange) {
        return _status.select(context, std::move(projection), std::move(onChange));
    }
    // Completes once the start and its first run have ended (at once when they have).
    QCoro::Task<> whenStarted();

    // An upload 2 seconds from now, however many times this is called before then; the unsent
    // count is shown again at once.
    void soon();
    // One upload run; returns at once when one is running, without an identity, or while the
    // counter is being set up or is retired.
    QCoro::Task<> syncNow();

    const QTimer& loopTimer() const { return _loop; }
    const QTimer& soonTimer() const { return _soon; }

signals:
    void startedUp();

private:
    QCoro::Task<> _start();
    QCoro::Task<> _upload();
    QCoro::Task<> _goOffline(std::optional<std::string> message);
    QCoro::Task<> _showPending();
    void _change(SyncChange change) { _status.set(read().copyWith(std::move(change))); }

    AppServices* _services;
    StationController* _station;
    Holder<SyncStatus> _status{SyncStatus{}};
    bool _running = false;
    bool _started = false;
    QTimer _loop;
    QTimer _soon;
};

// The sync holder of the registry: made on first use, with the station holder it serves.
extern const HolderKey<SyncController> syncHolder;

} // namespace movani
