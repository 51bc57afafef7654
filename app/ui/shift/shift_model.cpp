/*
 * Turns shift data and typed counts into the texts, rows and decisions of the cash-up, without
 * touching widgets or stored state. Each function works only from its arguments. Amounts are whole
 * kobo, and kCountedMethods fixes the order in which counts are read and expected amounts are
 * listed.
 */
#include "ui/shift/shift_model.h"

#include <algorithm>

#include "core/clock.h"
#include "state/cash_up_mode.h"

namespace movani {

QString shiftTitle(const ShiftInfo& shift, const StationState& state) {
    QString title = "Shift opened ";
    if (const std::optional<Instant> at = parseIso(shift.openedAt)) {
        std::optional<std::string_view> zone;
        if (state.pack && state.pack->timezone()) zone = *state.pack->timezone();
        title += QString::fromStdString(dayTime(businessTime(zone, *at)));
    }
    if (!shift.by.empty()) title += " by " + QString::fromStdString(shift.by);
    return title;
}

Variance varianceLine(const QString& typed, Kobo expected) {
    const std::optional<Kobo> counted = parseNaira(typed.toStdString());
    // An unreadable count gives an empty text with tone none, so a half-typed amount is not shown
    // as a difference.
    if (!counted) return {};
    if (*counted == expected) return {"Balanced", VarianceTone::balanced};
    // A count of 450000 against an expected 500000 kobo is short by 50000; the side is carried by
    // the word, not by a sign.
    const QString side = *counted < expected ? " short" : " over";
    return {QString::fromStdString(formatDistance(*counted, expected)) + side, VarianceTone::off};
}

QString voidedLine(Kobo voided) {
    if (voided <= 0) return {};
    return "Includes " + moneyText(voided) + " from voided sales";
}

CountReading readCounts(const std::array<QString, 3>& typed) {
    CountReading reading;
    for (std::size_t i = 0; i < kCountedMethods.size(); ++i) {
        // typed[i] must be the field for kCountedMethods[i]; nothing else ties the two together.
        const std::optional<Kobo> kobo = parseNaira(typed[i].toStdString());
        if (!kobo) {
            reading.problem = "Enter the count for " +
                              QString::fromStdString(std::string(label(kCountedMethods[i]))) +
                              " (0 if none).";
            // Drops the counts read so far, so a reading with a problem carries none: with cash
            // filled in and transfer blank, counted is empty and the problem names transfer.
            reading.counted.clear();
            return reading;
        }
        reading.counted.emplace_back(std::string(wireName(kCountedMethods[i])), *kobo);
    }
    return reading;
}

ScreenMessage closedMessage(const std::vector<std::string>& problems) {
    if (problems.empty()) return {"Shift closed.", false};
    // The shift is closed in this case too; only the printing failed.
    return {"Shift closed. Cash-up not printed: " + joinedWords(problems), true};
}

std::vector<ReportRow> xReportRows(const ShiftReport& report) {
    const DayFigures& f = report.figures;
    auto text = [](const std::string& words) { return QString::fromStdString(words); };
    std::vector<ReportRow> rows = {
        {"Sales (" + QString::number(f.salesCount) + ")", f.salesKobo, "x_sales"},
        {"Voided (" + QString::number(f.voidedCount) + ")", f.voidedKobo, "x_voided"},
        {"Expenses", f.expensesKobo, "x_expenses"},
        {"Taken", std::nullopt, {}},
    };
    for (const auto& [method, kobo] : f.byMethod.rows())
        rows.push_back({text(paymentLabel(method)), kobo, text("x_taken_" + method)});
    rows.push_back({"Expected in the till", std::nullopt, {}});
    // The counted methods go first and are listed even when the report has no figure for them,
    // with 0. Others follow in the report's order: a report with cash and one uncounted method
    // gives cash, transfer 0, card 0, then that method.
    std::vector<std::string> methods;
    for (const PaymentMethod method : kCountedMethods)
        methods.emplace_back(wireName(method));
    for (const auto& [method, kobo] : report.expected)
        if (std::find(methods.begin(), methods.end(), method) == methods.end())
            methods.push_back(method);
    for (const std::string& method : methods) {
        auto it = report.expected.find(method);
        rows.push_back({text(paymentLabel(method)), it == report.expected.end() ? 0 : it->second,
                        text("x_expected_" + method)});
    }
    return rows;
}

bool mayReadXReport(const StationState& state, bool blind) {
    // Comes first because the capability check below reads staff.
    if (!state.staff) return false;
    return !blind || state.staff->can(kManageStationsCapability);
}

} // namespace movani
