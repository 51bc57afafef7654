/*
 * Turns amounts of kobo into text, reads typed text back into kobo, and applies rates with exact
 * integer rounding. The writers split an unsigned magnitude into naira and kobo by dividing by 100
 * and pass the naira part to _groups, so the sign is handled separately from the digits.
 * parseNaira keeps only the amount from readTypedAmount, and percentOf goes through ratioOf, so
 * each pair shares one set of rules.
 */
#include "core/money.h"

#include "core/text.h"

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace movani {
namespace {

// U+20A6 in UTF-8.
constexpr std::string_view kNairaSign = "\xE2\x82\xA6";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Magnitude without the overflow of negating INT64_MIN.
std::uint64_t magnitude(Kobo amount) {
    return amount < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(amount)
                      : static_cast<std::uint64_t>(amount);
}

void appendTwoDigits(std::string& out, std::uint64_t n) {
    out.push_back(static_cast<char>('0' + n / 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

} // namespace

std::string _groups(std::uint64_t n) {
    std::array<char, 20> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec; // 20 characters hold every 64-bit unsigned number
    const auto count = static_cast<std::size_t>(end - digits.data());
    std::string out;
    out.reserve(count + count / 3);
    for (std::size_t i = 0; i < count; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // one before index 1 (six left) and index 4 (three left). The test on i keeps 123456 from
        // starting with a comma.
        if (i > 0 && (count - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string formatKobo(Kobo amount, bool cents, bool symbol) {
    const std::uint64_t m = magnitude(amount);
    std::string out;
    // The sign comes from the amount itself, because the naira part can be zero: -50 kobo gives
    // -₦0.50.
    if (amount < 0) out.push_back('-');
    if (symbol) out.append(kNairaSign);
    out.append(_groups(m / 100));
    if (cents) {
        out.push_back('.');
        appendTwoDigits(out, m % 100);
    }
    return out;
}

std::string _naira(Kobo amount) {
    // Tiles show only prices (never negative); a negative amount gets formatKobo's leading "-".
    const std::uint64_t m = magnitude(amount);
    std::string out;
    if (amount < 0) out.push_back('-');
    out.append(kNairaSign);
    out.append(_groups(m / 100));
    if (m % 100 != 0) {
        out.push_back('.');
        appendTwoDigits(out, m % 100);
    }
    return out;
}

TypedAmount readTypedAmount(std::string_view text) {
    text = trimmed(text);

    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ',' || text[i] == ' ') {
            ++i;
        } else if (text.substr(i).starts_with(kNairaSign)) {
            i += kNairaSign.size();
        } else {
            kept.push_back(text[i++]);
        }
    }
    // Checked after the ignored characters are gone, so "₦-5" is refused just like "-5".
    if (kept.empty() || kept.front() == '-') return {};

    // ^(\d+)(?:\.(\d{0,2}))?$ over ASCII digits. Past the cap the digits are still checked (a
    // long run followed by a letter is not an amount) but no longer added up.
    constexpr Kobo kMaxWhole = kMaxTypedKobo / 100;
    bool tooLarge = false;
    std::size_t i = 0;
    Kobo whole = 0;
    for (; i < kept.size() && isDigit(kept[i]); ++i) {
        // Adding up stops at the first value past kMaxWhole, so whole stays below about ten times
        // that cap and cannot overflow however many digits follow.
        if (tooLarge) continue;
        whole = whole * 10 + (kept[i] - '0');
        tooLarge = whole > kMaxWhole;
    }
    if (i == 0) return {};

    Kobo fraction = 0;
    if (i < kept.size()) {
        if (kept[i] != '.') return {};
        ++i;
        int places = 0;
        for (; i < kept.size() && isDigit(kept[i]) && places < 2; ++i, ++places) {
            fraction = fraction * 10 + (kept[i] - '0');
        }
        // A third decimal or any stray character leaves i short of the end, so "1.234" is refused,
        // while "5." passes as 500 kobo.
        if (i != kept.size()) return {};
        // Pads to two places so that the fraction counts kobo: "1.5" has read 5 and becomes 50,
        // giving 150 in all.
        for (; places < 2; ++places)
            fraction *= 10;
    }

    // The whole part alone can sit exactly at the cap, so the sum is compared again:
    // 1000000000000.01 is too large only because of its fraction.
    const Kobo amount = tooLarge ? kMaxTypedKobo + 1 : whole * 100 + fraction;
    if (amount > kMaxTypedKobo) return {.kobo = std::nullopt, .tooLarge = true};
    return {.kobo = amount};
}

std::optional<Kobo> parseNaira(std::string_view text) {
    return readTypedAmount(text).kobo;
}

Kobo ratioOf(Kobo value, std::int64_t numerator, std::int64_t denominator) {
    if (denominator <= 0) throw std::invalid_argument("denominator must be positive");

    // |value × numerator| <= 2^126, so the 128-bit product is always exact.
    const Int128 p = static_cast<Int128>(value) * numerator;
    const Int128 q = p / denominator; // truncates toward zero
    const Int128 r = p % denominator; // carries the sign of p
    const Int128 twiceRest = 2 * (r < 0 ? -r : r);

    Int128 result = q;
    // The direction comes from p, since q may be zero and carry no sign: -1 × 1 ÷ 2 has q = 0 and
    // r = -1, and gives -1. Likewise 5 ÷ 2 gives 3.
    if (twiceRest >= denominator) result += p >= 0 ? 1 : -1;

    if (result > std::numeric_limits<Kobo>::max() || result < std::numeric_limits<Kobo>::min()) {
        throw std::overflow_error("The result of ratioOf does not fit in a 64-bit amount of kobo.");
    }
    return static_cast<Kobo>(result);
}

Kobo percentOf(Kobo value, std::int64_t rateBp) {
    return ratioOf(value, rateBp, 10000);
}

std::string formatDistance(Kobo a, Kobo b, bool cents, bool symbol) {
    // Two's complement subtraction in 64 unsigned bits gives the exact distance, which always fits.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    // Subtracting the smaller from the larger keeps the result from wrapping: the largest and
    // smallest Kobo are 2^64 - 1 apart.
    const std::uint64_t m = a >= b ? ua - ub : ub - ua;
    std::string out(symbol ? kNairaSign : "");
    out.append(_groups(m / 100));
    if (cents) {
        out.push_back('.');
        appendTwoDigits(out, m % 100);
    }
    return out;
}

} // namespace movani
