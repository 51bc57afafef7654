/*
 * Turns typed text into checked values or one message, and log entries into rows ready to show,
 * without touching a widget.
 */
#include "ui/expenses/expense_model.h"

#include "core/text.h"
#include "ui/screen_text.h"

namespace movani {

ExpenseInput readExpense(const QString& amount, const QString& description) {
    ExpenseInput input;
    const std::optional<Kobo> kobo = parseNaira(amount.toStdString());
    // Text that gives no amount and an amount of zero or less share one message.
    if (!kobo || *kobo <= 0) {
        input.problem = "Enter the amount paid out.";
        return input;
    }
    // Stays filled in when the description then fails, so a caller tests problem first.
    input.amountKobo = *kobo;
    input.description = std::string(trimmed(description.toStdString()));
    if (input.description.empty()) input.problem = "Say what it was for.";
    return input;
}

std::vector<ExpenseRow> ownExpenses(const std::vector<LogEntry>& entries,
                                    const StationState& state) {
    const std::string own = ownStationId(state);
    std::vector<ExpenseRow> rows;
    // Walked backwards, so the entry logged last comes first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // With no own id nothing matches, not even an entry whose stationId is empty too.
        if (it->kind != "expense" || own.empty() || it->stationId != own) continue;
        const bool fromTill =
            isMethod(lenientString(it->payload, "paid_from"), PaymentMethod::cash);
        rows.push_back({QString::fromStdString(lenientString(it->payload, "description")),
                        entryTime(*it, state) + (fromTill ? ", from the till" : ", by transfer"),
                        lenientInt(it->payload, "amount_kobo")});
    }
    return rows;
}

} // namespace movani
