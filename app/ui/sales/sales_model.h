// What the sales screen shows for today's entries, and which after-sale actions a sale offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/money.h"
#include "data/log_entry.h"
#include "state/station_state.h"
#include "ui/screen_text.h"

namespace movani {

struct SaleCard {
    LogEntry entry;
    QString number;
    // "<number>" or "<number>  (voided)".
    QString title;
    // Time, counter and payments; then the flags and "Waiting to sync" lines when they apply.
    QString subtitle;
    Kobo totalKobo = 0;
    bool voided = false;
    // Recorded by this counter.
    bool own = false;
    bool credit = false;
    // Three lines high: flagged or not yet uploaded.
    bool tall = false;
};

enum class SaleAction { reprint, invoice, takePayment, voidSale };

// This counter's code for its own sales, a peer's code for the peer's, "?" for anyone else.
QString counterCode(const std::string& stationId, const StationState& state);
// The day's sales (and sales on account), newest first.
std::vector<SaleCard> saleCards(const std::vector<LogEntry>& entries, const StationState& state);
// The menu, in order: printing always; paying and voiding only on this counter's standing sales.
std::vector<SaleAction> saleMenu(const SaleCard& card, const std::optional<StaffMember>& staff);
QString actionLabel(SaleAction action);

// The message after a reprint: "Sent to the printer." or the problems (an error).
ScreenMessage printedMessage(const std::vector<std::string>& problems);

} // namespace movani
