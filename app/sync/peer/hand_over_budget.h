// How many entries each other counter may hand this one, so one trusted but misbehaving counter
// cannot fill the log (and every counter it reaches) as fast as the network carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/clock.h"

namespace movani {

// Ten full messages a minute: a counter back from a week offline hands over its week of sales
// in a minute or two, and a new counter learns a branch's 100,000 entries in ten minutes.
inline constexpr std::int64_t kHandOverPerMinute = 10'000;

// One allowance per counter that fills up again evenly over a minute (and never beyond one
// minute's worth), so a quiet counter may hand over a full minute's worth at once.
class HandOverBudget {
public:
    explicit HandOverBudget(std::int64_t perMinute = kHandOverPerMinute) : _perMinute(perMinute) {}

    // Spends `count` from `station`'s allowance; false, spending nothing, when it holds less.
    bool spend(const std::string& station, std::int64_t count);

private:
    struct Allowance {
        std::int64_t left;
        Instant at;
    };

    std::int64_t _perMinute;
    // One per counter of the pack that handed anything over; the pack bounds them.
    std::map<std::string, Allowance> _allowances;
};

} // namespace movani
