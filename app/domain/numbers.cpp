/*
 * Builds order numbers, takes them apart and finds the next free sequence. nextSequence runs the
 * given numbers through sequenceOf, which relies on parseOrderNumber, and goes one past the
 * highest match or the stored counter. orderNumber writes the form that parseOrderNumber reads.
 * Reading is strict: text in another form gives nothing instead of an error.
 */
#include "domain/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace movani {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isCodeChar(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z');
}

// True for empty text, so callers check the length themselves.
bool allOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

// The decimal value of an unsigned digit string, or nothing when it does not fit.
std::optional<std::int64_t> decimal(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

std::string orderNumber(std::string_view branchCode, std::string_view counterCode,
                        const CivilTime& at, std::int64_t sequence) {
    if (sequence < 1) throw std::invalid_argument("An order's sequence number must be at least 1.");
    std::string digits = std::to_string(sequence);
    // 7 becomes "0007", while 12345 keeps its five digits; parseOrderNumber therefore asks for at
    // least four digits, not exactly four.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    std::string number;
    number.append(branchCode).append("-").append(counterCode).append("-");
    number.append(yymmdd(at)).append("-").append(digits);
    return number;
}

std::optional<OrderNumberParts> parseOrderNumber(std::string_view number) {
    // No part can hold a "-", so the four parts are exactly the pieces between the dashes.
    std::string_view parts[4];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dash = number.find('-', start);
        // Checked before storing, so a fifth piece ends the parse instead of being written past
        // the array.
        if (count == 4) return std::nullopt;
        parts[count++] = number.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (count != 4) return std::nullopt;
    const auto [branch, counter, date, sequence] = parts;
    if (branch.size() < 2 || branch.size() > 4 || !allOf(branch, isCodeChar)) return std::nullopt;
    if (counter.empty() || !allOf(counter, isCodeChar)) return std::nullopt;
    if (date.size() != 6 || !allOf(date, isDigit)) return std::nullopt;
    if (sequence.size() < 4 || !allOf(sequence, isDigit)) return std::nullopt;
    // The piece is known to be all digits by now, so this gives nothing only when the value is too
    // large for 64 bits.
    const auto value = decimal(sequence);
    if (!value) return std::nullopt;
    return OrderNumberParts{branch, counter, date, *value};
}

std::optional<std::int64_t> sequenceOf(std::string_view number, std::string_view branchCode,
                                       std::string_view yymmdd, std::string_view counterCode) {
    const auto parts = parseOrderNumber(number);
    if (!parts || parts->branchCode != branchCode || parts->counterCode != counterCode ||
        parts->yymmdd != yymmdd) {
        return std::nullopt;
    }
    return parts->sequence;
}

std::int64_t nextSequence(std::string_view branchCode, std::string_view yymmdd,
                          const std::vector<std::string>& numbers,
                          std::optional<std::int64_t> stored, std::string_view counterCode) {
    // A negative stored counter can only come from a damaged store; numbering starts at 1 anyway.
    std::int64_t highest = std::max<std::int64_t>(stored.value_or(0), 0);
    for (const std::string& number : numbers) {
        if (auto sequence = sequenceOf(number, branchCode, yymmdd, counterCode)) {
            highest = std::max(highest, *sequence);
        }
    }
    // Adding one to the largest value would overflow a signed integer, which is undefined
    // behaviour, so this has to come before the sum.
    if (highest == std::numeric_limits<std::int64_t>::max()) {
        throw UserError("This counter has no order numbers left for today.");
    }
    // A stored 5 beside this counter's own 0007 gives 8; no stored value and no matching number
    // gives 1.
    return highest + 1;
}

std::optional<std::int64_t> storedSequence(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Turns away a lone "-", a leading "+" and spaces before a value is read.
    if (digits.empty() || !allOf(digits, isDigit)) return std::nullopt;
    std::int64_t value = 0;
    // Reads the text with its sign, so the lowest 64-bit value fits even though its digits alone
    // would not. A negative result is handed back as it is, and nextSequence counts it as 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace movani
