/*
 * Decides whether a PIN signs a staff member in, and keeps the wrong tries in the local store as
 * one JSON object from user id to count. signIn tests the lock, the lease window and the verifier
 * before it checks the PIN, then saves any changed count before it reports. signIn, clear and
 * isLocked wait on the same queue, because a write replaces the whole object and a stale copy
 * would undo another person's count. That queue belongs to one PinGate, so a store's counts should
 * go through a single one.
 */
#include "auth/pin_gate.h"

#include "core/as_user_error.h"
#include "crypto/pin_verifier.h"
#include "data/keys.h"

namespace movani {
namespace {

// A person not listed, or a value that is not a 64-bit integer, counts as zero wrong tries.
std::int64_t countOf(const Json& counts, const std::string& userId) {
    const Json* value = member(counts, userId);
    return value != nullptr && isInt64(*value) ? value->get<std::int64_t>() : 0;
}

} // namespace

std::string SignInResult::message(const StaffMember& staff) const {
    switch (outcome) {
    case SignInOutcome::ok:
        return "";
    case SignInOutcome::wrongPin:
        if (triesLeft == 1) return "Wrong PIN. One more wrong try locks you out on this counter.";
        return "Wrong PIN. " + std::to_string(triesLeft) + " tries left.";
    case SignInOutcome::locked:
        return staff.name +
               " is locked out on this counter after too many wrong PINs. Sign in once with your "
               "password to unlock, or ask a manager.";
    case SignInOutcome::windowClosed:
        return "This counter has been offline too long to sign in with a PIN. Connect it to the "
               "internet so it can sync, then try again.";
    case SignInOutcome::noPin:
        return staff.name + " has no PIN yet. Sign in once with your password while online to set "
                            "one.";
    }
    return "";
}

bool PinGate::windowOpen(const std::optional<Lease>& lease, std::optional<ServerNow> serverNow) {
    return lease && lease->validAt(leaseTime(Clock::now(), serverNow));
}

QCoro::Task<Json> PinGate::_counts() {
    QCoro::Task<std::optional<std::string>> read = _store->getValue(std::string(Keys::pinLockouts));
    std::optional<std::string> text = co_await asUserError(std::move(read), kPinCountsFailed);
    if (!text) co_return Json::object();
    try {
        Json counts = parseJson(*text);
        if (counts.is_object()) co_return counts;
        // Caught just below, so a wrong shape and invalid JSON end alike. Taking either for an
        // empty object would unlock everyone.
        throw FormatError("The stored PIN counts are not a JSON object.");
    } catch (const FormatError& error) {
        throw UserError(kPinCountsFailed, error.what());
    }
}

QCoro::Task<> PinGate::_write(Json counts) {
    QCoro::Task<> write = _store->setValue(std::string(Keys::pinLockouts), counts.dump());
    co_await asUserError(std::move(write), kPinCountsFailed);
}

QCoro::Task<SignInResult> PinGate::signIn(StaffMember staff, std::string pin,
                                          std::optional<Lease> lease,
                                          std::shared_ptr<const RosterPack> pack,
                                          std::optional<ServerNow> serverNow) {
    // The turn lasts as long as this local, so it must stay a named variable until the last write
    // is done.
    const auto turn = co_await _queue.turn();
    const std::int64_t max = pack ? pack->maxPinAttempts() : 5;
    Json counts = co_await _counts();
    const std::int64_t n = countOf(counts, staff.userId);
    // Tested before the PIN, so even the right one is refused once the limit is reached.
    // `lockedNow` stays false because an earlier try caused the lock.
    if (n >= max) co_return SignInResult{SignInOutcome::locked, 0, false};
    if (!windowOpen(lease, serverNow))
        co_return SignInResult{SignInOutcome::windowClosed, 0, false};
    if (!staff.pinVerifier) co_return SignInResult{SignInOutcome::noPin, 0, false};

    QCoro::Task<bool> check = checkPin(pin, *staff.pinVerifier);
    if (co_await std::move(check)) {
        if (n > 0) {
            counts.erase(staff.userId);
            co_await _write(std::move(counts));
        }
        co_return SignInResult{SignInOutcome::ok, 0, false};
    }
    counts[staff.userId] = n + 1;
    // Saved before the outcome is returned: if the write fails, the caller gets a UserError and no
    // result, so a wrong try is not reported without being counted.
    co_await _write(std::move(counts));
    if (n + 1 >= max) co_return SignInResult{SignInOutcome::locked, 0, true};
    // With a limit of 5 and 3 earlier wrong tries, this one is stored as 4 and leaves 5 - 3 - 1 =
    // 1. The next is stored as 5 and returns above as locked, with `lockedNow` true.
    co_return SignInResult{SignInOutcome::wrongPin, max - n - 1, false};
}

QCoro::Task<> PinGate::clear(std::string userId) {
    const auto turn = co_await _queue.turn();
    Json counts = co_await _counts();
    // Nothing is written when the person had no count.
    if (counts.erase(userId) == 0) co_return;
    co_await _write(std::move(counts));
}

// Looks at the count alone, not the lease. `limit` has to be the maximum signIn uses, or the two
// will disagree on who is locked.
QCoro::Task<bool> PinGate::isLocked(std::string userId, std::int64_t limit) {
    const auto turn = co_await _queue.turn();
    Json counts = co_await _counts();
    co_return countOf(counts, userId) >= limit;
}

} // namespace movani
