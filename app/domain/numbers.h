// Order numbers: branch code, counter code, the branch's date and the day's sequence, joined by
// "-" (LG1-C2-250303-0007). Each counter numbers its own sales offline; the counter code keeps two
// counters' numbers apart, and recovering the sequence from the day's own sales keeps a counter
// from repeating itself after its stored counter was lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/errors.h"

namespace movani {

// The number of sale `sequence` (at least 1; padded to four digits) on the branch date of `at`,
// the branch's wall-clock time. Throws std::invalid_argument for a sequence below 1.
std::string orderNumber(std::string_view branchCode, std::string_view counterCode,
                        const CivilTime& at, std::int64_t sequence);

// An order number in its recognised form, taken apart.
struct OrderNumberParts {
    std::string_view branchCode;
    std::string_view counterCode;
    std::string_view yymmdd;
    std::int64_t sequence = 0;
    bool operator==(const OrderNumberParts&) const = default;
};

// The parts of `number` when it is in the recognised form
// (^([A-Z0-9]{2,4})-([A-Z0-9]+)-(\d{6})-(\d{4,})$ with a sequence that fits); otherwise nothing.
// The parts view `number`.
std::optional<OrderNumberParts> parseOrderNumber(std::string_view number);

// The sequence of `number` when it is a well-formed order number of this branch, date and counter;
// otherwise nothing.
std::optional<std::int64_t> sequenceOf(std::string_view number, std::string_view branchCode,
                                       std::string_view yymmdd, std::string_view counterCode);

// The next sequence for the day: one more than the larger of the stored counter and the highest
// of `numbers` that belongs to this branch, date and counter. Throws UserError when the day's
// numbers have run out.
[[nodiscard]] std::int64_t nextSequence(std::string_view branchCode, std::string_view yymmdd,
                                        const std::vector<std::string>& numbers,
                                        std::optional<std::int64_t> stored,
                                        std::string_view counterCode);

// The stored counter read back from its text: a decimal integer, or nothing for anything else.
std::optional<std::int64_t> storedSequence(std::string_view text);

} // namespace movani
