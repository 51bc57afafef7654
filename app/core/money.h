// Amounts of money: whole kobo in a signed 64-bit integer, their written forms, and the one
// rounding rule for rates and fractions. Nothing here touches floating point.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace movani {

// A count of kobo (one hundredth of a naira). Negative only for differences (short, refund).
using Kobo = std::int64_t;

// Sums of amounts are formed in 128 bits wherever amounts from outside meet (stored payloads,
// peers, the back office, typed figures): no count of 64-bit amounts can wrap it. g++ accepts
// __int128 under -Wpedantic only when it is marked as an extension.
__extension__ using Int128 = __int128;

// A figure that does not fit in 64 bits. It is never shown wrapped or cut down: the operation
// that formed it stops with this error, whose sentence says what was too large and what to do.
class AmountTooLarge : public UserError {
public:
    using UserError::UserError;
};

// Whether a 128-bit sum fits in an amount.
[[nodiscard]] constexpr bool fitsKobo(Int128 sum) {
    return sum >= std::numeric_limits<Kobo>::min() && sum <= std::numeric_limits<Kobo>::max();
}

// `sum` as an amount; AmountTooLarge carrying `sentence` when it does not fit.
[[nodiscard]] inline Kobo toKobo(Int128 sum, const std::string& sentence) {
    if (!fitsKobo(sum)) throw AmountTooLarge(sentence);
    return static_cast<Kobo>(sum);
}

// The standard written form: -₦1,234.56. `cents` off drops the kobo (not rounded: 150 is ₦1);
// `symbol` off leaves out the ₦ (thermal receipts).
[[nodiscard]] std::string formatKobo(Kobo amount, bool cents = true, bool symbol = true);

// `n` in decimal with "," between groups of three digits: 1234567 gives 1,234,567.
[[nodiscard]] std::string _groups(std::uint64_t n);

// The largest amount a person may type into one field: a trillion naira. No shop needs more, and
// sums of typed amounts then stay far inside 64 bits.
inline constexpr Kobo kMaxTypedKobo = 100'000'000'000'000;

// What a money field says when the amount typed is above kMaxTypedKobo.
inline constexpr const char* kTypedAmountTooLarge =
    "That amount is too large: one field takes at most ₦1,000,000,000,000.";

// parseNaira's reading with its reason: `tooLarge` when the text is written as an amount but is
// above kMaxTypedKobo (then `kobo` is nothing, and the field shows kTypedAmountTooLarge).
struct TypedAmount {
    std::optional<Kobo> kobo;
    bool tooLarge = false;
    bool operator==(const TypedAmount&) const = default;
};
[[nodiscard]] TypedAmount readTypedAmount(std::string_view text);

// What a person typed into a money field, in kobo; nothing when it is not an amount. Surrounding
// white space is trimmed, then every ",", "₦" and space is ignored; at most two decimals; no sign;
// at most kMaxTypedKobo. Never throws.
[[nodiscard]] std::optional<Kobo> parseNaira(std::string_view text);

// value × numerator ÷ denominator to the nearest kobo, exact halves away from zero. The product is
// formed in 128 bits, so it cannot overflow. Throws std::invalid_argument("denominator must be
// positive") for a denominator <= 0, and std::overflow_error when the result does not fit in Kobo.
Kobo ratioOf(Kobo value, std::int64_t numerator, std::int64_t denominator);

// `value` at a rate in basis points (10000 = 100 %): exactly ratioOf(value, rateBp, 10000).
Kobo percentOf(Kobo value, std::int64_t rateBp);

// The compact form on catalogue tiles: ₦1,500 for whole naira, ₦1,500.50 otherwise.
[[nodiscard]] std::string _naira(Kobo amount);

// |a − b| written like formatKobo (never negative). Exact even where the difference itself does
// not fit in 64 bits (a cash-up variance between two absurd figures).
[[nodiscard]] std::string formatDistance(Kobo a, Kobo b, bool cents = true, bool symbol = true);

} // namespace movani
