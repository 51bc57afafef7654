/*
 * Orders the staff for the tiles, keeps the typed PIN digits and turns lease times, PIN problems
 * and exceptions into text. The free functions hold no state between calls. PinEntry does, and its
 * busy flag blocks typing, erasing and submitting until the owner clears it.
 */
#include "ui/lock/lock_texts.h"

#include <set>

#include "api/api_errors.h"
#include "crypto/pin_verifier.h"
#include "ui/staff_sentence.h"

namespace movani {

// With staff A, B, C and recent ids C, X, C, the first pass yields only C: X is not in the pack
// and the second C is already in the set. The second pass then adds A and B.
std::vector<StaffMember> tileOrder(const std::vector<StaffMember>& staff,
                                   const std::vector<std::string>& recentStaff) {
    std::vector<StaffMember> tiles;
    std::set<std::string, std::less<>> shown;
    for (const std::string& id : recentStaff) {
        if (shown.contains(id)) continue;
        for (const StaffMember& person : staff) {
            if (person.userId != id) continue;
            tiles.push_back(person);
            shown.insert(id);
            break;
        }
    }
    for (const StaffMember& person : staff) {
        if (shown.insert(person.userId).second) tiles.push_back(person);
    }
    return tiles;
}

QString leaseLine(const std::optional<Instant>& until, const std::optional<std::string>& zone) {
    if (!until) return {};
    std::optional<std::string_view> zoneName;
    if (zone) zoneName = *zone;
    return QString::fromStdString("PIN sign-in works offline until " +
                                  dayTime(businessTime(zoneName, *until)) + ".");
}

bool PinEntry::type(char digit) {
    if (_busy || digit < '0' || digit > '9' || _digits.size() >= kPinLength) return false;
    _digits.push_back(digit);
    return true;
}

bool PinEntry::erase() {
    if (_busy || _digits.empty()) return false;
    _digits.pop_back();
    return true;
}

std::optional<std::string> PinEntry::submit() {
    if (_busy || _digits.size() < kPinMinimum) return std::nullopt;
    std::string pin = std::move(_digits);
    // A moved-from string has no guaranteed content, so this call is what really empties the
    // entry.
    _digits.clear();
    return pin;
}

QString PinEntry::announcement() const {
    return QString("PIN, %1 digits entered").arg(_digits.size());
}

std::optional<std::string> newPinProblem(const std::string& pin, const std::string& again) {
    // The PIN rule is tested first, so its message wins when the two entries also differ.
    if (std::optional<std::string> problem = pinProblem(pin)) return problem;
    if (pin != again) return kPinsDiffer;
    return std::nullopt;
}

FirstSignInFailure firstSignInFailure(const std::exception_ptr& failure) {
    // Rethrowing lets the handlers sort the failure by type. The first match wins, so the general
    // std::exception handler has to stay last.
    try {
        std::rethrow_exception(failure);
    } catch (const OfflineError&) {
        return {kFirstSignInOffline, false};
    } catch (const ApiError& error) {
        // Only a true answer asks for the code; anything else leaves the field as it is.
        const Json* otp = member(error.body(), "otp_required");
        return {QString::fromStdString(staffSentence(error)), otp != nullptr && *otp == true};
    } catch (const std::exception& error) {
        return {QString::fromStdString(staffSentence(error)), false};
    }
}

} // namespace movani
