/*
 * Converts between percentages as text and whole basis points, without floating point. Both
 * directions rest on two decimals of a percent being exactly one basis point, so parsePercent
 * refuses finer input instead of rounding it.
 */
#include "core/percent.h"

#include "core/text.h"

namespace movani {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

std::optional<std::int64_t> parsePercent(std::string_view text) {
    text = trimmed(text);
    // Trimmed again because a space may stand before the sign, as in "7.5 %".
    if (text.ends_with('%')) text = trimmed(text.substr(0, text.size() - 1));
    // ^(\d{1,3})(?:\.(\d{0,2}))?$: more than three whole digits is past 100 whatever they are.
    std::size_t i = 0;
    std::int64_t whole = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Leading zeros count as digits, so "0050" is refused.
        if (i == 3) return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    std::int64_t fraction = 0;
    int places = 0;
    if (i < text.size()) {
        if (text[i] != '.') return std::nullopt;
        for (++i; i < text.size() && isDigit(text[i]) && places < 2; ++i, ++places)
            fraction = fraction * 10 + (text[i] - '0');
        if (i != text.size()) return std::nullopt;
    }
    // "7.5" has fraction 5 after one place; padding makes it 50, so the result is 750.
    for (; places < 2; ++places)
        fraction *= 10;
    const std::int64_t bp = whole * 100 + fraction;
    if (bp > kWholeBp) return std::nullopt;
    return bp;
}

std::string formatPercent(std::int64_t bp) {
    std::string out = std::to_string(bp / 100);
    const std::int64_t rest = bp % 100;
    if (rest != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + rest / 10));
        // Drops only a trailing zero: 750 gives 7.5%, 705 gives 7.05%.
        if (rest % 10 != 0) out.push_back(static_cast<char>('0' + rest % 10));
    }
    return out + "%";
}

} // namespace movani
