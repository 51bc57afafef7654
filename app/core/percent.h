// Rates a person types as a percentage ("10", "12.5", "33.33%"), held as basis points
// (10000 = 100 %) so that money meets them only through percentOf's one rounding rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movani {

// 100 % in basis points.
inline constexpr std::int64_t kWholeBp = 10000;

// What a person typed as a percentage, in basis points: digits, at most two decimals, an optional
// "%" at the end, surrounding white space ignored; from 0 to 100. Nothing otherwise. Never throws.
[[nodiscard]] std::optional<std::int64_t> parsePercent(std::string_view text);

// The written form without needless zeros: 1000 gives "10%", 1250 "12.5%", 3333 "33.33%".
[[nodiscard]] std::string formatPercent(std::int64_t bp);

// What a percentage typed into a field says when it is not one.
inline constexpr const char* kPercentHelp =
    "Enter a percentage from 0 to 100, for example 10 or 12.5.";

} // namespace movani
