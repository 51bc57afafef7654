// Offline PIN sign-in: checks the PIN against the staff member's verifier, counts wrong tries per
// person on this counter, locks after too many, and refuses once the signed lease has run out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/serial_queue.h"
#include "core/server_time.h"
#include "data/local_store.h"
#include "data/roster_pack.h"

namespace movani {

enum class SignInOutcome { ok, wrongPin, locked, windowClosed, noPin };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::ok;
    std::int64_t triesLeft = 0;
    bool lockedNow = false;

    [[nodiscard]] std::string message(const StaffMember& staff) const;
    bool operator==(const SignInResult&) const = default;
};

class PinGate {
public:
    explicit PinGate(LocalStore& store) : _store(&store) {}

    // Each call reads, changes and writes the counts as one step: overlapping calls wait their
    // turn, so no wrong PIN goes uncounted. A stored value that cannot be read or written is a
    // UserError (kPinCountsFailed) with the cause as its detail.
    // `serverNow` is what the back office's answers tell of its time (see windowOpen).
    [[nodiscard]] QCoro::Task<SignInResult>
    signIn(StaffMember staff, std::string pin, std::optional<Lease> lease,
           std::shared_ptr<const RosterPack> pack,
           std::optional<ServerNow> serverNow = std::nullopt);
    QCoro::Task<> clear(std::string userId);
    [[nodiscard]] QCoro::Task<bool> isLocked(std::string userId, std::int64_t limit);
    // A lease exists and is valid at leaseTime(now, serverNow): a clock days ahead does not lock
    // staff out while the back office's answers give its time, and a clock set back after an
    // answer does not stretch the window.
    [[nodiscard]] static bool windowOpen(const std::optional<Lease>& lease,
                                         std::optional<ServerNow> serverNow = std::nullopt);

private:
    QCoro::Task<Json> _counts();
    QCoro::Task<> _write(Json counts);

    LocalStore* _store;
    SerialQueue _queue;
};

inline constexpr const char* kPinCountsFailed =
    "This counter's record of wrong PINs could not be read or saved. Restart the program; if it "
    "happens again, tell the business owner.";

} // namespace movani
