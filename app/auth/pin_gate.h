// Offline PIN sign-in: checks the PIN against the staff member's verifier, counts wrong tries per
// person on this counter, locks after too many, and refuses once the signed lease has run out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "data/local_store.h"
#include "data/roster_pack.h"

namespace movani {

enum class SignInOutcome { ok, wrongPin, locked, windowClosed, noPin };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::ok;
    std::int64_t triesLeft = 0;
    bool lockedNow = false;

    std::string message(const StaffMember& staff) const;
    bool operator==(const SignInResult&) const = default;
};

class PinGate {
public:
    explicit PinGate(LocalStore& store) : _store(&store) {}

    QCoro::Task<SignInResult> signIn(StaffMember staff, std::string pin, std::optional<Lease> lease,
                                     std::shared_ptr<const RosterPack> pack);
    QCoro::Task<> clear(std::string userId);
    QCoro::Task<bool> isLocked(std::string userId, std::int64_t limit);
    // A lease exists and is valid now.
    static bool windowOpen(const std::optional<Lease>& lease);

private:
    QCoro::Task<Json> _counts();
    QCoro::Task<> _write(Json counts);

    LocalStore* _store;
};

} // namespace movani
