// The pay dialog's state and rules: one amount text per way of paying, the transfer reference, and
// the settlement they make after every keystroke.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "domain/payment_method.h"
#include "domain/payments.h"

namespace movani {

// Cash, transfer, card, on account: the order of the rows and of the tenders.
inline constexpr std::array<PaymentMethod, 4> kPayRows = {
    PaymentMethod::cash, PaymentMethod::transfer, PaymentMethod::card, PaymentMethod::credit};

// "Cash", "Transfer", "Card", "On account": the row labels.
std::string payRowLabel(PaymentMethod method);

// The smallest multiples of ₦500, ₦1,000, ₦2,000, ₦5,000 and ₦10,000 that cover `totalKobo`,
// ascending, each once, at most four; none for a total of 0.
std::vector<Kobo> quickCash(Kobo totalKobo);

// One line under the rows.
struct PayLine {
    enum class Style { change, due, over, error };
    Style style = Style::error;
    std::string label = {};
    // The amount written as money; empty for a line that is only text.
    std::string amount = {};
    bool operator==(const PayLine&) const = default;
};

class PayModel {
public:
    PayModel(Kobo totalKobo, bool creditOn, bool hasCustomer);

    Kobo total() const { return _total; }
    void setTotal(Kobo totalKobo) { _total = totalKobo; }

    const std::string& amount(PaymentMethod method) const;
    void setAmount(PaymentMethod method, std::string text);
    const std::string& reference() const { return _reference; }
    void setReference(std::string text) { _reference = std::move(text); }

    // Whether the on-account row is shown, or the hint to pick a customer instead.
    bool showsCredit() const { return _creditOn && _hasCustomer; }
    bool showsCreditHint() const { return _creditOn && !_hasCustomer; }
    // The reference field shows while the transfer amount is above 0.
    bool showsReference() const;

    // Rows whose amount reads as at least 1 kobo, in row order; hidden rows count too.
    std::vector<Tender> tenders() const;
    Settlement settlement() const;
    std::vector<PayLine> lines() const;
    bool canComplete() const { return settlement().complete(); }

    // "Exact": the rest of the total after the other rows, without the naira sign; empty when
    // nothing is left.
    std::string exactText(PaymentMethod method) const;
    // A quick-cash chip's label and the text it puts into the cash field.
    static std::string chipLabel(Kobo amount) { return formatKobo(amount, false); }
    static std::string fieldText(Kobo amount) { return formatKobo(amount, true, false); }

private:
    Kobo _total;
    bool _creditOn;
    bool _hasCustomer;
    std::array<std::string, 4> _amounts;
    std::string _reference;
};

} // namespace movani
