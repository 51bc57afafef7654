// What the lock screen, the PIN pad and the first sign-in dialog say and decide, apart from
// their widgets.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/clock.h"
#include "data/roster_pack.h"

namespace movani {

inline constexpr int kPinLength = 6;
inline constexpr int kPinMinimum = 4;

inline constexpr const char* kNoStaffListYet =
    "The staff list for this counter has not been downloaded yet. Connect to the internet, then "
    "try again.";
inline constexpr const char* kSyncedTooLongAgo =
    "This counter last synced too long ago for PIN sign-in. Connect it to the internet so it can "
    "sync.";
inline constexpr const char* kPinsDiffer = "The two PINs are not the same.";
inline constexpr const char* kFirstSignInOffline =
    "Your first sign-in on a counter needs the internet. Connect, then try again.";

// The tiles in order: the recent people still in the pack, most recent first, then everyone
// else in pack order; each person once.
std::vector<StaffMember> tileOrder(const std::vector<StaffMember>& staff,
                                   const std::vector<std::string>& recentStaff);

// "PIN sign-in works offline until 12 Jan 18:30." in the pack's zone; "" without a lease.
QString leaseLine(const std::optional<Instant>& until, const std::optional<std::string>& zone);

// The digits typed on the PIN pad: at most six, none while a PIN is being checked.
class PinEntry {
public:
    const std::string& digits() const { return _digits; }
    bool busy() const { return _busy; }
    void setBusy(bool busy) { _busy = busy; }

    // False when ignored (busy, full, or not a digit).
    bool type(char digit);
    bool erase();
    // The PIN to check, emptying the entry; none while busy or with fewer than four digits.
    std::optional<std::string> submit();

    // "PIN, 3 digits entered"
    QString announcement() const;

private:
    std::string _digits;
    bool _busy = false;
};

// Whether a new PIN may be sent: the PIN rule's message, the mismatch message, or none.
std::optional<std::string> newPinProblem(const std::string& pin, const std::string& again);

// What the first sign-in dialog shows for a failure, and whether the one-time code is asked for.
struct FirstSignInFailure {
    QString message;
    bool otpRequired = false;
};
FirstSignInFailure firstSignInFailure(const std::exception_ptr& failure);

} // namespace movani
