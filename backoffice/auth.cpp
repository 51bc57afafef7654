/*
 * Identifies callers by their tokens and checks passwords in stages. Under `office.mutex` the try
 * is counted and the person's hash copied into a Candidate; Argon2 then runs unlocked; the lock is
 * taken again and the person looked up afresh, because the data may have changed in between. A
 * manager's sign-in ends in a stored token, a counter's PIN setup in a new verifier, a saved
 * business and a delivery. A try is forgiven only by `attempts.passed`, so throwing before that
 * call leaves it counted.
 */
#include "backoffice/auth.h"

#include "backoffice/business.h"
#include "backoffice/requests.h"
#include "backoffice/roster.h"
#include "backoffice/times.h"
#include "crypto/pin_verifier.h"

namespace movani::backoffice {
namespace {

constexpr std::int64_t managerTokenSeconds = 12LL * 3600;

Refusal lockedOut() {
    return detail(429, "Too many wrong tries. Wait 15 minutes, then try again.");
}

// `otp_required` lets the client tell a problem with the code from a wrong password, which is a
// 400 too.
Refusal otpRefusal(const std::string& sentence) {
    return Refusal{400, Json{{"otp_required", true}, {"detail", sentence}}};
}

// What a password check needs, copied out so Argon2 can run without the lock.
struct Candidate {
    // The fields stay empty when nobody was found, and passwordRight takes an empty `userId` as a
    // failure.
    std::string tenantId, userId, passwordHash;
};

// Checks the password against a copy of its hash, without the lock; the try was already counted.
bool passwordRight(const std::string& password, const Candidate& candidate) {
    return !candidate.userId.empty() && passwordMatches(password, candidate.passwordHash);
}

} // namespace

Station deviceOf(Office& office, const std::string& token,
                 const std::optional<std::string>& deviceHeader) {
    std::optional<Station> station = office.store.stationByToken(token, nowSeconds());
    // A known token sent with another counter's device id gets the same answer as an unknown
    // token.
    if (!station || (deviceHeader && *deviceHeader != station->deviceId)) {
        throw detail(401,
                     "This counter is not registered with the back office. Register it again.");
    }
    return *station;
}

Manager managerOf(Office& office, const std::string& token) {
    Refusal expired = detail(401, "Your sign-in has run out. Sign in again.");
    auto owner = office.store.managerToken(token, nowSeconds());
    if (!owner) throw expired;
    Json* person = personById(office.business(owner->first), owner->second);
    // A token can outlast its person; once the person is gone from the business it counts as
    // expired.
    if (person == nullptr) throw expired;
    return Manager{owner->first, *person};
}

Json managerToken(Office& office, const Json& body) {
    const std::string tenant = lowerTrimmed(textField(body, "tenant"));
    const std::string identifier = textField(body, "identifier");
    const std::string password = textField(body, "password");
    // The newline keeps the parts apart: "ab" with "c" and "a" with "bc" are different names.
    const std::string name = tenant + "\n" + lowerTrimmed(identifier);
    Refusal wrong = detail(401, "The business name, email or password is not right.");
    Candidate candidate;
    {
        std::lock_guard lock(office.mutex);
        // Counting comes before the lookup, so tries for unknown names and businesses are limited
        // as well.
        if (!office.attempts.start(name, nowSeconds())) throw lockedOut();
        for (auto& [tenantId, biz] : office.businesses()) {
            const Json& info = requireObject(biz, "tenant");
            if (lowerTrimmed(stringOr(info, "slug")) != tenant && lowerTrimmed(tenantId) != tenant)
                continue;
            if (Json* person = personByIdentifier(office.business(tenantId), identifier)) {
                candidate = {tenantId, requireString(*person, "user_id"),
                             stringOr(*person, "password_hash")};
            }
            // The first business whose slug or id matches settles the search, whether or not the
            // person was found in it.
            break;
        }
    }
    bool right = passwordRight(password, candidate);
    std::lock_guard lock(office.mutex);
    if (!right) throw wrong;
    // The right password clears the count even if the capability check below refuses the account.
    office.attempts.passed(name);
    // Looked up again so that the capability check sees the person as they are now, not as they
    // were before Argon2 ran.
    Json* person = personById(office.business(candidate.tenantId), candidate.userId);
    if (person == nullptr) throw wrong;
    if (!hasCapability(*person, kManageStations)) {
        throw detail(403, "This account may not register counters. Ask a manager.");
    }
    std::string token = randomHex(32);
    std::time_t expires = nowSeconds() + managerTokenSeconds;
    office.store.addManagerToken(token, candidate.tenantId, candidate.userId, expires);
    return Json{{"token", token},
                {"expires_at", isoUtc(expires)},
                {"user", Json{{"id", candidate.userId}, {"name", stringOr(*person, "name")}}}};
}

Json setPin(Office& office, const std::string& token, const std::string& deviceHeader,
            const Json& body) {
    const std::string identifier = textField(body, "identifier");
    const std::string password = textField(body, "password");
    const std::string code = textField(body, "otp");
    const std::string pin = textField(body, "pin");
    Refusal wrong = detail(400, "The email or password is not right.");
    std::string name;
    Candidate candidate;
    {
        std::lock_guard lock(office.mutex);
        // The tenant comes from the counter's registration and not from the body, so a counter can
        // only set PINs within its own business.
        Station station = deviceOf(office, token, deviceHeader);
        name = station.tenantId + "\n" + lowerTrimmed(identifier);
        if (!office.attempts.start(name, nowSeconds())) throw lockedOut();
        Json* person = personByIdentifier(office.business(station.tenantId), identifier);
        // Someone who does not work at this branch is treated like an unknown person and gets the
        // same refusal.
        if (person != nullptr && worksAt(*person, station.branchId)) {
            candidate = {station.tenantId, requireString(*person, "user_id"),
                         stringOr(*person, "password_hash")};
        }
    }
    bool right = passwordRight(password, candidate);
    {
        std::lock_guard lock(office.mutex);
        if (!right) throw wrong;
        Json* person = personById(office.business(candidate.tenantId), candidate.userId);
        if (person == nullptr) throw wrong;
        std::string secret = stringOr(*person, "otp_secret");
        const std::string usedKey = "otp_step:" + candidate.tenantId + ":" + candidate.userId;
        std::optional<std::int64_t> step;
        if (!secret.empty()) {
            // A wrong, missing or used code leaves the try counted as wrong.
            if (code.empty()) throw otpRefusal("Enter the code from your authenticator app.");
            step = totpStep(secret, code, nowSeconds());
            if (!step) throw otpRefusal("That code is not right. Try the newest one.");
            // Steps must rise: after a code of step 59000000 was used, that step and earlier ones
            // are refused and 59000001 is accepted. The fallback -1 lets the first code through.
            if (*step <= std::stoll(office.store.setting(usedKey).value_or("-1"))) {
                throw otpRefusal("That code was used already. Wait for the next one.");
            }
        }
        // Reached only after the password and any required code were right; a PIN refused below no
        // longer costs a try.
        office.attempts.passed(name);
        // This throws before the step is stored, so the same code still works with a better PIN
        // while it is current.
        if (auto problem = pinProblem(pin)) throw fieldError("pin", *problem);
        // The code and every earlier one are spent before the lock is let go.
        if (step) office.store.putSetting(usedKey, std::to_string(*step));
    }
    // Hashing the PIN runs Argon2 as well, so it too happens with the lock released.
    Json verifier = makePinVerifier(pin);
    std::lock_guard lock(office.mutex);
    // The registration is checked again, because it may have ended while the lock was free.
    Station station = deviceOf(office, token, deviceHeader);
    Json& biz = office.business(candidate.tenantId);
    Json* person = personById(biz, candidate.userId);
    if (person == nullptr) throw wrong;
    (*person)["pin_verifier"] = verifier;
    office.saveBusiness(biz, true);
    Json answer{{"user_id", candidate.userId}};
    // Built after the PIN was stored, so the delivery can carry it.
    answer.update(delivery(office, station));
    return answer;
}

} // namespace movani::backoffice
