// Owns the counter's life cycle and publishes it as one StationState: start-up into the right
// phase, every command into the log, the open shift, enrolment and sign-in, what the back office
// sends, background work, retirement and reset.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include "api/station_api.h"
#include "auth/pin_gate.h"
#include "crypto/entry_signing.h"
#include "data/command_log.h"
#include "state/holders.h"
#include "state/number_mark.h"
#include "state/station_state.h"

namespace movani {

class AppServices;

// What a manager's sign-in on the set-up screen gives: a token held only by that screen for the
// enrolment call, and the branches the manager may enrol into.
struct ManagerSession {
    std::string token;
    std::vector<BranchChoice> branches;
    bool operator==(const ManagerSession&) const = default;
};

class StationController : public QObject {
    Q_OBJECT
public:
    // Starts in phase loading; the start-up sequence runs right after, on the event loop.
    // `services` outlives the controller.
    explicit StationController(AppServices& services);
    ~StationController() override;

    // The state holder: read once, watch every new state, or watch a projection of it.
    const StationState& read() const { return _state.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const StationState&)> onChange) {
        return _state.watch(context, std::move(onChange));
    }
    template <typename Projection, typename OnChange>
    QMetaObject::Connection select(QObject* context, Projection projection, OnChange onChange) {
        return _state.select(context, std::move(projection), std::move(onChange));
    }
    // Completes once the start-up sequence has run (at once when it already has).
    QCoro::Task<> whenStarted();
    // A start-up that failed stays loading with its sentence as the notice; this runs it again.
    // Nothing in any other case.
    QCoro::Task<> retryStart();

    // --- Recording and the open shift ---
    // Appends a command under this counter's id; the staff id is the one given, else the signed-in
    // person's. Without an identity: UserError kNotRegistered, nothing written.
    QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                 std::optional<std::string> staffId = std::nullopt,
                                 std::optional<AppendStamp> stamp = std::nullopt);
    // dataVersion + 1.
    void bump();
    // Stores the shift under "open_shift" (none removes it), then shows it.
    QCoro::Task<> saveShift(std::optional<ShiftInfo> info);
    // selling → locked, signed out; nothing in any other phase. While a hold is kept the lock
    // waits and happens right after the last hold ends.
    void lock();
    // Keeps lock() waiting for as long as the returned value lives: a sale being saved finishes
    // under the person who started it, and its cart is cleared before anything is parked.
    std::shared_ptr<void> holdLock();
    bool lockHeld() const { return _lockHolds > 0; }
    // A fresh handle on this counter's log; none without an identity.
    std::optional<CommandLog> log() const;
    std::optional<Instant> leaseUntil() const;
    // Judged on the back office's time while a recent answer gives it (PinGate::windowOpen).
    bool offlineWindowOpen() const;
    // A sentence for staff when this computer's clock is found wrong against the back office's
    // (its recent answers, or the lease's issue time); none otherwise.
    std::optional<std::string> clockWarning() const;

    // --- Set-up and sign-in ---
    QCoro::Task<ManagerSession> managerSignIn(std::string server, std::string business,
                                              std::string identifier, std::string password);
    QCoro::Task<Identity> enroll(std::string branchId, std::string business,
                                 std::string managerToken, std::string counterName);
    // The set-up screen's last step: locked, and background work starts.
    void finishSetup();
    QCoro::Task<SignInResult> signInPin(StaffMember staff, std::string pin);
    QCoro::Task<StaffMember> firstSignIn(std::string identifier, std::string otp,
                                         std::string password, std::string newPin);
    // Clears the person's wrong-PIN count; signs no one in.
    QCoro::Task<> unlockPerson(StaffMember staff);

    // --- What the back office sends, retirement and reset ---
    // A roster or sync answer: a new device token, a pack or lease, test pages to print.
    QCoro::Task<> applyServer(Json answer);
    // Fetches the roster for the current etag and takes it in; errors reach the caller.
    QCoro::Task<> refreshRoster();
    // "retire" or "wipe": true when carried out now, false while entries still wait to be sent.
    QCoro::Task<bool> remoteAction(std::string action);
    // Back to set-up; `dropUnsent` also empties the log.
    QCoro::Task<> resetDevice(bool dropUnsent = false);

    // The update-check timer while background work runs: one at most, hourly.
    const QTimer* updateTimer() const { return _updateTimer.get(); }

signals:
    void startedUp();
    // A command was appended to the log under this counter's id.
    void recorded();

private:
    QCoro::Task<> _startUp();
    QCoro::Task<> _readCounter();
    void _signedIn(const StaffMember& staff);
    QCoro::Task<> _takePack(Json answer);
    QCoro::Task<> _startBackground();
    QCoro::Task<> _catchUp();
    QCoro::Task<> _restoreNumbers(std::string station);
    // Reads the device key that signs this counter's entries, when it has a certificate to check
    // them with; none otherwise.
    QCoro::Task<> _loadSigningKey(Identity identity);
    void _updateTick();
    QCoro::Task<std::int64_t> _goodbye(std::string action);
    void _stillToSend(const std::string& action, std::int64_t waiting);
    QCoro::Task<> _forgetDevice();
    StationApi _api();

    AppServices* _services;
    NumberKeeper _numbers;
    Holder<StationState> _state{StationState::initial()};
    std::unique_ptr<QTimer> _updateTimer;
    bool _started = false;
    // A retire or wipe is being carried out: nothing more may be recorded.
    bool _leaving = false;
    // The counter and the highest own number seen that its log has already taken as a floor.
    std::pair<std::string, std::int64_t> _caughtUp;
    int _lockHolds = 0;
    bool _lockWaiting = false;
    // Signs every entry this counter records; none while it has no certificate.
    std::shared_ptr<const EntrySigningKey> _signingKey;
};

// The station holder of the registry: the controller, made on first read.
extern const HolderKey<StationController> stationHolder;

inline constexpr const char* kNotRegistered = "This counter is not registered.";
inline constexpr const char* kNotOnStaffList =
    "Signed in, but you are not on this counter's staff list yet. Ask a manager.";
inline constexpr const char* kNoStaffList =
    "This counter has no staff list yet. Connect it to the server and try again.";
inline constexpr const char* kBeingRetired =
    "This counter is being retired by the back office, so it cannot record anything now.";
inline constexpr const char* kRetiredNotice =
    "This counter was retired in the back office. Register it again to use it.";
inline constexpr const char* kKeyLostNotice =
    "This counter cannot read its saved key on this computer. This happens after a Windows "
    "profile change or a reset of saved passwords. A manager needs to register it again.";
inline constexpr const char* kRetiredAfterSendingNotice =
    "This counter was retired in the back office. All its sales reached the server. Register it "
    "again to use it.";
inline constexpr const char* kWipedNotice =
    "This counter was wiped from the back office after all its sales reached the server.";
// Device kind sent at sign-in and enrolment, and stored in the identity.
inline constexpr const char* kDeviceKind = "windows";
// Hourly, while no shift is open.
inline constexpr int kUpdateCheckSeconds = 3600;

} // namespace movani
