// The cash-up's texts: the heading, each row's variance line, the voided lines, and reading the
// three counts before a close.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "domain/payment_method.h"
#include "domain/shift_report.h"
#include "state/counter_service.h"
#include "ui/screen_text.h"

namespace movani {

// The payment types counted at a close, in the order they are shown and read.
inline constexpr std::array<PaymentMethod, 3> kCountedMethods{
    PaymentMethod::cash, PaymentMethod::transfer, PaymentMethod::card};

inline constexpr const char* kVoidedParagraph =
    "Voided sales still count in what the till should hold, here and on the server. If you gave "
    "that money back, the till shows short by the same amount. Say so in the note; the manager "
    "checks each void with the cash-up.";

enum class VarianceTone { none, balanced, off };

struct Variance {
    QString text;
    VarianceTone tone = VarianceTone::none;
    bool operator==(const Variance&) const = default;
};

// "Shift opened <day and time> by <name>" (no " by" when nobody is recorded).
QString shiftTitle(const ShiftInfo& shift, const StationState& state);
// Nothing for an empty or unreadable count, "Balanced", or "<difference> short" / "over".
Variance varianceLine(const QString& typed, Kobo expected);
// "Includes <amount> from voided sales", or "" when nothing of the type was voided.
QString voidedLine(Kobo voided);

// The three counts in order, or the message naming the first one missing.
struct CountReading {
    CountedAmounts counted;
    std::optional<QString> problem;
};
CountReading readCounts(const std::array<QString, 3>& typed);

// After a close: "Shift closed." or the printing problems, as an error.
ScreenMessage closedMessage(const std::vector<std::string>& problems);

// One line of the X-report on screen: a heading (no amount) or a label with its amount.
struct ReportRow {
    QString label;
    std::optional<Kobo> amount;
    // The amount's object name ("x_sales", "x_expected_cash").
    QString name;
    bool operator==(const ReportRow&) const = default;
};
// Sales, voids and expenses with their counts; "Taken" per method; "Expected in the till" for the
// three counted types and any other method used.
std::vector<ReportRow> xReportRows(const ShiftReport& report);

// The blind cash-up's note before the count is entered.
inline constexpr const char* kBlindNote =
    "Count the till first. The expected amounts show once the count is entered.";

// Who may see the X-report: anyone on an open count; on a blind count only a manager, or the
// report would give the expected amounts away.
bool mayReadXReport(const StationState& state, bool blind);

} // namespace movani
