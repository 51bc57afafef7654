// Who is calling: managers (password, a token for twelve hours) and counters (device token and
// device id), and the first sign-in of a staff member on a counter (password, one-time code, new
// PIN). Wrong passwords and codes count towards a lock-out; a one-time code works once.
// The functions that check passwords take `office.mutex` themselves and run Argon2 without it;
// the others expect the caller to hold it.
#pragma once

#include <optional>
#include <string>

#include "backoffice/office.h"
#include "core/json.h"

namespace movani::backoffice {

inline constexpr std::int64_t kDeviceTokenSeconds = 90LL * 24 * 3600;

// The counter behind a device token; when `deviceHeader` is given it must be that counter's
// device id. Refusal 401 otherwise.
Station deviceOf(Office& office, const std::string& token,
                 const std::optional<std::string>& deviceHeader);

struct Manager {
    std::string tenantId;
    Json person;
};
// The manager behind a manager token; Refusal 401 otherwise.
Manager managerOf(Office& office, const std::string& token);

// POST token: {"identifier", "password", "tenant"} → {"token", "expires_at", "user"}.
Json managerToken(Office& office, const Json& body);

// POST pin from the counter of `token`/`deviceHeader`: {"identifier", "password", "otp", "pin"}
// → the person's id and a delivery with the new PIN in the pack.
Json setPin(Office& office, const std::string& token, const std::string& deviceHeader,
            const Json& body);

} // namespace movani::backoffice
