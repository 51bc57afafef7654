/*
 * Refills a counter's allowance from the time since its last spend, then takes the whole count or
 * nothing.
 */
#include "sync/peer/hand_over_budget.h"

#include <algorithm>

namespace movani {

bool HandOverBudget::spend(const std::string& station, std::int64_t count) {
    const Instant now = Clock::now();
    auto [it, fresh] = _allowances.try_emplace(station, Allowance{_perMinute, now});
    Allowance& allowance = it->second;
    if (!fresh) {
        // A clock set back refills nothing.
        const auto elapsed = std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(now - allowance.at).count());
        const std::int64_t refill = elapsed >= 60'000 ? _perMinute : elapsed * _perMinute / 60'000;
        // At 10,000 a minute, 3 ms refill 0 and leave `at` alone, so short gaps add up: 6 ms give
        // 1.
        if (refill > 0 || now < allowance.at) {
            allowance.left = std::min(_perMinute, allowance.left + refill);
            allowance.at = now;
        }
    }
    if (count > allowance.left) return false;
    allowance.left -= count;
    return true;
}

} // namespace movani
