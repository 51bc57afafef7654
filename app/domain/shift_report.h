// The shift's figures so far (an X-report): what was sold, voided, taken and spent since the shift
// opened, and what the till should hold now. Read from this counter's entries of the shift;
// nothing is recorded, so looking changes nothing and the shift stays open.
#pragma once

#include <string_view>
#include <vector>

#include "core/money.h"
#include "data/log_entry.h"
#include "domain/figures.h"

namespace movani {

struct ShiftReport {
    // The shift's sales, voids, later payments and expenses, summed as the day's are.
    DayFigures figures = {};
    // What the till should hold per payment method, as at the cash-up.
    MethodAmounts expected = {};
    bool operator==(const ShiftReport&) const = default;
};

// The entries of `shiftId` (and the voids among `entries`, which carry no shift of their own) as
// one report. Throws AmountTooLarge as the day's figures do.
[[nodiscard]] ShiftReport shiftReport(std::string_view shiftId, Kobo openingFloatKobo,
                                      const std::vector<LogEntry>& entries);

} // namespace movani
