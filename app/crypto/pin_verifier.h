// Checking a typed PIN against the back office's Argon2id verifier, and judging a new PIN.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "core/json.h"

namespace movani {

// True when `pin` hashes to the verifier's hash. Never throws: every problem is a mismatch. The
// hash runs off the event loop.
[[nodiscard]] QCoro::Task<bool> checkPin(std::string pin, Json verifier);
// The same, on the calling thread.
[[nodiscard]] bool checkPinNow(const std::string& pin, const Json& verifier);

// The message for a PIN that may not be chosen as a new PIN, or nothing when it is acceptable.
[[nodiscard]] std::optional<std::string> pinProblem(std::string_view pin);

// Equal length and content, compared without an early exit.
[[nodiscard]] bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// 4 to 6 ASCII digits and nothing else.
[[nodiscard]] bool pinShaped(std::string_view pin);

} // namespace movani
