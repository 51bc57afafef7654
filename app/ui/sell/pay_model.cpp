/*
 * Holds the typed amounts and works out from them what the payment dialog shows. Amounts are kept
 * as text and parsed again on each question, so tenders, settlement and lines follow the latest
 * typing without a stored result that could go stale. settlement feeds the tenders to settle, and
 * lines turns its answer into sentences.
 */
#include "ui/sell/pay_model.h"

#include <algorithm>

namespace movani {

std::string payRowLabel(PaymentMethod method) {
    // The dialog's button says "Transfer"; documents say "Bank transfer".
    if (method == PaymentMethod::transfer) return "Transfer";
    return std::string(label(method));
}

std::vector<Kobo> quickCash(Kobo totalKobo) {
    static constexpr Kobo kNotes[] = {50000, 100000, 200000, 500000, 1000000};
    std::vector<Kobo> amounts;
    if (totalKobo <= 0) return amounts;
    for (Kobo note : kNotes) {
        // Rounds the total up to a multiple of the note. The wider type keeps the addition from
        // overflowing near the top of the range, and a result that does not fit is dropped.
        const Int128 covering = (Int128(totalKobo) + note - 1) / note * note;
        if (fitsKobo(covering)) amounts.push_back(static_cast<Kobo>(covering));
    }
    // Rounding can give figures out of order: ₦4,500 yields 4,500, 5,000, 6,000, 5,000 and 10,000.
    // unique only drops neighbours, so the sort must come first, and it also makes the cut to four
    // keep the smallest.
    std::sort(amounts.begin(), amounts.end());
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
    if (amounts.size() > 4) amounts.resize(4);
    return amounts;
}

namespace {

// The method must be one of kPayRows; otherwise the result is one past the last row.
std::size_t rowOf(PaymentMethod method) {
    return static_cast<std::size_t>(std::find(kPayRows.begin(), kPayRows.end(), method) -
                                    kPayRows.begin());
}

} // namespace

PayModel::PayModel(Kobo totalKobo, bool creditOn, bool hasCustomer)
    : _total(totalKobo), _creditOn(creditOn), _hasCustomer(hasCustomer) {}

const std::string& PayModel::amount(PaymentMethod method) const {
    return _amounts[rowOf(method)];
}

void PayModel::setAmount(PaymentMethod method, std::string text) {
    _amounts[rowOf(method)] = std::move(text);
}

bool PayModel::showsReference() const {
    return parseNaira(amount(PaymentMethod::transfer)).value_or(0) > 0;
}

// Blank, unreadable and zero amounts all count as not used. The reference goes with a transfer
// only, so one left behind after the transfer amount is cleared is not recorded.
std::vector<Tender> PayModel::tenders() const {
    std::vector<Tender> tenders;
    for (PaymentMethod method : kPayRows) {
        const Kobo kobo = parseNaira(amount(method)).value_or(0);
        if (kobo < 1) continue;
        tenders.push_back({method, kobo, method == PaymentMethod::transfer ? _reference : ""});
    }
    return tenders;
}

Settlement PayModel::settlement() const {
    return settle(_total, tenders(), _creditOn, _hasCustomer);
}

// The tests are independent, so an error can stand below an amount still to pay.
std::vector<PayLine> PayModel::lines() const {
    const Settlement settled = settlement();
    std::vector<PayLine> lines;
    if (settled.changeKobo > 0)
        lines.push_back({PayLine::Style::change, "Change to give", formatKobo(settled.changeKobo)});
    if (settled.dueKobo > 0)
        lines.push_back({PayLine::Style::due, "Still to pay", formatKobo(settled.dueKobo)});
    if (settled.overKobo > 0) {
        lines.push_back({PayLine::Style::over,
                         formatKobo(settled.overKobo) +
                             " more than the total came by transfer or card. It is recorded as "
                             "received and a manager refunds it.",
                         ""});
    }
    if (settled.error) lines.push_back({PayLine::Style::error, *settled.error, ""});
    return lines;
}

// This method's own amount is left out of the sum, so pressing "Exact" twice gives the same
// figure. With a total of ₦5,000 and ₦2,000 in cash, the card field gets ₦3,000.
std::string PayModel::exactText(PaymentMethod method) const {
    Int128 others = 0;
    for (const Tender& tender : tenders()) {
        if (tender.method != method) others += tender.amountKobo;
    }
    const Int128 rest = Int128(_total) - others;
    if (rest < 1) return "";
    return formatKobo(static_cast<Kobo>(rest), true, false);
}

} // namespace movani
