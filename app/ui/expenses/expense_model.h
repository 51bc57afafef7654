// The expense form's checks and today's list of this counter's expenses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/money.h"
#include "data/log_entry.h"
#include "domain/payment_method.h"
#include "state/station_state.h"

namespace movani {

// The two sources, in the order the choice shows them.
struct ExpenseSource {
    PaymentMethod method;
    const char* label;
};
inline constexpr ExpenseSource kExpenseSources[] = {
    {PaymentMethod::cash, "From the till"},
    {PaymentMethod::transfer, "By transfer"},
};

// What the form holds once checked: the amount and the trimmed description, or the message.
struct ExpenseInput {
    Kobo amountKobo = 0;
    std::string description;
    std::optional<QString> problem;
};
// The amount is looked at first: not an amount, or 0, is refused before the description.
ExpenseInput readExpense(const QString& amount, const QString& description);

struct ExpenseRow {
    QString title;
    // "<time>, from the till" or "<time>, by transfer".
    QString subtitle;
    Kobo amountKobo = 0;
    bool operator==(const ExpenseRow&) const = default;
};
// This counter's expenses of the day, newest first; other counters' stay out.
std::vector<ExpenseRow> ownExpenses(const std::vector<LogEntry>& entries,
                                    const StationState& state);

} // namespace movani
