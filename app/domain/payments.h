// Settling a sale: the cashier's tenders become the payments the sale records, with the change to
// hand back and the first rule that keeps the sale from completing. Settling never throws; the pay
// dialog calls it after every keystroke.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/money.h"
#include "domain/payment_method.h"

namespace movani {

// One entry of the pay dialog.
struct Tender {
    PaymentMethod method = PaymentMethod::cash;
    Kobo amountKobo = 0;
    // The transfer reference from the customer's bank alert; empty for other methods.
    std::string reference = {};
    bool operator==(const Tender&) const = default;
};

struct Settlement {
    // The sale's payment objects {"method", "amount_kobo", "reference"} in tender order: cash net
    // of change, none of 0.
    Json payments = Json::array();
    // Cash to hand back; change comes only from cash.
    Kobo changeKobo = 0;
    // Still to pay.
    Kobo dueKobo = 0;
    // Paid above the total by non-cash tenders (a manager refunds it).
    Kobo overKobo = 0;
    std::optional<std::string> error = {};

    // Whether the sale may be completed with these payments.
    bool complete() const { return !error && dueKobo == 0; }
    bool operator==(const Settlement&) const = default;
};

// Settles `tenders` against `totalKobo`. On account is allowed only up to what the other tenders
// leave unpaid, for a sale with a customer, when the business has the credit feature on.
[[nodiscard]] Settlement settle(Kobo totalKobo, const std::vector<Tender>& tenders, bool creditOn,
                                bool hasCustomer);

} // namespace movani
