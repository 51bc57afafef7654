/*
 * Tells whether a wall-clock time falls in a selling window by writing it as "HH:MM" text and
 * comparing that with the stored bounds, and reads windows from their stored records.
 */
#include "data/sale_window.h"

#include <string_view>

namespace movani {

bool SaleWindow::contains(const CivilTime& at) const {
    const char clock[] = {char('0' + at.hour / 10), char('0' + at.hour % 10), ':',
                          char('0' + at.minute / 10), char('0' + at.minute % 10)};
    const std::string_view time(clock, sizeof clock);
    const char today = char('0' + (at.weekday - 1));
    // Monday is weekday 1, so the day before it is (1 + 5) % 7 = 6, Sunday.
    const char dayBefore = char('0' + (at.weekday + 5) % 7);
    auto opensOn = [this](char day) { return days.find(day) != std::string::npos; };

    if (end < start) {
        // From 22:00 to 02:00, Tuesday 01:30 counts as Monday's opening.
        return (opensOn(today) && time >= start) || (opensOn(dayBefore) && time < end);
    }
    return opensOn(today) && start <= time && time < end;
}

SaleWindow SaleWindow::fromRecord(const Json& record) {
    requireRecord(record, 5);
    return SaleWindow{
        .productId = optionalString(record, 0),
        .categoryId = optionalString(record, 1),
        .days = stringOr(record, 2, "0123456"),
        .start = requireString(record, 3),
        .end = requireString(record, 4),
    };
}

} // namespace movani
