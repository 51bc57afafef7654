// Set-up and sign-in: a manager's sign-in and enrolment, PIN and first sign-in of staff.
#include <QPointer>

#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "crypto/device_key.h"
#include "data/keys.h"
#include "state/app_services.h"
#include "state/station_controller.h"

namespace movani {

// Points the shared client at the server and drops its token before the calls go out. The
// manager's token stays in the returned session and is passed to each call explicitly. enroll
// later reads the base address set here from the same client.
QCoro::Task<ManagerSession> StationController::managerSignIn(std::string server,
                                                             std::string business,
                                                             std::string identifier,
                                                             std::string password) {
    ApiClient& client = _services->client();
    client.setBase(std::string(trimmed(server)));
    client.setToken(std::nullopt);
    StationApi api = _api();
    // The password is sent exactly as typed.
    QCoro::Task<std::string> tokenCall =
        api.managerToken(std::string(trimmed(business)), kDeviceKind,
                         std::string(trimmed(identifier)), std::move(password));
    ManagerSession session;
    session.token = co_await std::move(tokenCall);
    QCoro::Task<std::vector<BranchChoice>> branchCall = api.branches(session.token);
    session.branches = co_await std::move(branchCall);
    co_return session;
}

// Turns a manager's session into a registered counter: creates the device key, sends its public
// half, then stores what the server answers. An unreadable answer or a missing token throws before
// the token or the identity is written.
QCoro::Task<Identity> StationController::enroll(std::string branchId, std::string business,
                                                std::string managerToken, std::string counterName) {
    QPointer<StationController> self(this);
    DeviceSecretStore& secrets = _services->secrets();
    ApiClient& client = _services->client();
    DeviceKey key = co_await createDeviceKey(secrets);
    QCoro::Task<Json> enrolCall =
        _api().enroll(std::move(branchId), kDeviceKind, std::move(managerToken),
                      std::move(counterName), key.publicPem);
    Json answer = co_await std::move(enrolCall);
    Identity identity = Identity::fromEnrollment(
        answer, client.base(), std::string(trimmed(business)), isoNow(), kDeviceKind);
    const std::string* token = textIf(answer, "token");
    if (token == nullptr || token->empty()) throw UserError(kEnrollmentUnreadable);
    std::string deviceToken = *token;
    // The token is stored ahead of the identity, so a failure between these writes does not leave
    // a newly stored identity without its token.
    co_await secrets.write(SecretKeys::deviceToken, deviceToken);
    co_await secrets.write(SecretKeys::deviceTokenExpires,
                           lenientString(answer, "token_expires_at"));
    co_await _services->store().setValue(std::string(Keys::identity), identity.encode());
    if (!self) co_return identity;
    client.setToken(deviceToken);
    client.setDevice(identity.deviceId());
    co_await _loadSigningKey(identity);
    if (!self) co_return identity;
    // The phase stays set-up, so the set-up screen can show its closing card.
    _state.set(read().copyWith({.identity = identity}));
    // refreshRoster returns at once while the state has no identity, so it has to follow the state
    // change above. A failure is only logged because the enrolment itself is already stored.
    try {
        co_await refreshRoster();
    } catch (const std::exception& failure) {
        // The roster comes later: at start-up, from the lock screen's retry or with a sync.
        qCWarning(logState, "The first roster did not come: %s", failure.what());
    }
    co_return identity;
}

// The background start is not waited for, and it does nothing while there is no pack; in that case
// _takePack runs it when the first pack arrives. If the pack came during enrolment, this second
// run restarts the peer service and replaces the update timer.
void StationController::finishSetup() {
    _state.set(read().copyWith({.phase = Phase::locked}));
    _startBackground();
}

// Checks the PIN against the pack held when the call began; the local pointer keeps that pack
// alive if a newer one replaces it during the wait. The time passed on is the client's server
// time. Without a pack it throws; otherwise the outcome is returned for the caller to show.
QCoro::Task<SignInResult> StationController::signInPin(StaffMember staff, std::string pin) {
    std::shared_ptr<const RosterPack> pack = read().pack;
    if (!pack) throw UserError(kNoStaffList);
    QPointer<StationController> self(this);
    QCoro::Task<SignInResult> check =
        _services->pins().signIn(staff, std::move(pin), _services->packs().lease(), pack,
                                 _services->client().serverTime().now());
    SignInResult result = co_await std::move(check);
    if (!self) co_return result;
    if (result.outcome == SignInOutcome::ok) _signedIn(staff);
    // The gate reports the lock-out only on the attempt that caused it, so it is recorded once.
    if (result.lockedNow) {
        Json payload = Json::object();
        payload["reason"] = "Too many wrong PINs";
        co_await record("pin_lockout", std::move(payload), staff.userId);
    }
    co_return result;
}

// Sets the new PIN on the server, then takes the pack from the same answer, so the person is
// looked up in the list now in force. An answer without a known "user_id" throws kNotOnStaffList.
QCoro::Task<StaffMember> StationController::firstSignIn(std::string identifier, std::string otp,
                                                        std::string password, std::string newPin) {
    QPointer<StationController> self(this);
    QCoro::Task<Json> pinCall = _api().setPin(std::move(identifier), std::move(otp),
                                              std::move(password), std::move(newPin));
    Json answer = co_await std::move(pinCall);
    if (!self) throw UserError(kNotOnStaffList);
    co_await _takePack(answer);
    const std::string* userId = textIf(answer, "user_id");
    const std::shared_ptr<const RosterPack>& pack = _services->packs().pack();
    std::optional<StaffMember> staff;
    if (userId != nullptr && pack) staff = pack->staffById(*userId);
    if (!staff) throw UserError(kNotOnStaffList);
    // _takePack clears tries only for someone whose earlier pack already had a PIN hash, so a
    // person's first PIN needs this call.
    co_await _services->pins().clear(staff->userId);
    if (self) _signedIn(*staff);
    co_return *staff;
}

QCoro::Task<> StationController::unlockPerson(StaffMember staff) {
    co_await _services->pins().clear(staff.userId);
}

// Phase, person and recent list change in one set, so watchers do not see the selling phase
// without its person.
void StationController::_signedIn(const StaffMember& staff) {
    _state.set(read().copyWith(
        {.phase = Phase::selling, .staff = staff, .recentStaff = read().recentWith(staff.userId)}));
}

} // namespace movani
