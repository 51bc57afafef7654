// A time of day, on some days of the week, in which a product or a whole category may be sold.
#pragma once

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/json.h"

namespace movani {

struct SaleWindow {
    std::optional<std::string> productId;
    std::optional<std::string> categoryId;
    // Opening days as digits, "0" Monday .. "6" Sunday.
    std::string days = "0123456";
    // "HH:MM", zero-padded: times are compared as text. `end` is the first minute it is closed.
    std::string start;
    std::string end;

    // Whether the window is open at a wall-clock time (hour, minute and weekday are used). A window
    // whose end is before its start runs past midnight, and that part belongs to the opening day.
    bool contains(const CivilTime& at) const;

    bool operator==(const SaleWindow&) const = default;

    // The stored record: [product id, category id, days, start, end].
    static SaleWindow fromRecord(const Json& record);
};

} // namespace movani
