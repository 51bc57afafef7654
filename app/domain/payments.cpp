/*
 * Turns the tenders typed for a sale into the payments to record, plus change, amount due and
 * amount over. settle drops empty tenders, checks the transfer and credit rules, takes change out
 * of the cash payments, then recounts what remains. A broken rule sets the error but does not stop
 * the work, so the figures are filled in either way.
 */
#include "domain/payments.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/text.h"

namespace movani {
namespace {

constexpr Kobo kMaxKobo = std::numeric_limits<Kobo>::max();

struct Payment {
    PaymentMethod method;
    Kobo amount = 0;
    std::string reference;
};

} // namespace

Settlement settle(Kobo totalKobo, const std::vector<Tender>& tenders, bool creditOn,
                  bool hasCustomer) {
    // Tenders of zero or less are dropped before any rule runs, so a transfer row with no amount
    // yet does not demand a reference.
    std::vector<Payment> payments;
    for (const Tender& tender : tenders) {
        if (tender.amountKobo > 0) {
            payments.push_back(
                {tender.method, tender.amountKobo, std::string(trimmed(tender.reference))});
        }
    }

    Settlement settlement;
    if (std::any_of(payments.begin(), payments.end(), [](const Payment& payment) {
            return payment.method == PaymentMethod::transfer && payment.reference.empty();
        })) {
        settlement.error = "Enter the transfer reference from the customer's bank alert.";
    }

    Int128 credit = 0, other = 0, cash = 0;
    for (const Payment& payment : payments) {
        (payment.method == PaymentMethod::credit ? credit : other) += payment.amount;
        // Cash is counted in other as well; this separate sum only limits the change.
        if (payment.method == PaymentMethod::cash) cash += payment.amount;
    }
    const Int128 total = totalKobo;
    if (credit > 0) {
        // Credit may cover only what the other tenders leave: with a total of 10000 and 7000 in
        // cash, 3000 is left and 4000 on credit is refused. The min keeps the remainder from going
        // below zero when the other tenders exceed the total.
        const Int128 left = total - std::min(total, other);
        if (credit > left) {
            settlement.error = "Put on account only what is left to pay.";
        } else if (!hasCustomer) {
            settlement.error = "Pick the customer this sale goes on account for.";
        } else if (!creditOn) {
            settlement.error = "Sales on account are not switched on for this business.";
        }
    }

    Int128 paid = credit + other;
    Int128 change = 0;
    if (paid > total) {
        // For a total of 5000 paid by 6000 transfer and 500 cash, the excess is 1500 but change
        // stops at the 500 cash. The cash payment then disappears and the other 1000 is reported
        // as over.
        change = std::min(paid - total, cash);
        // From the last cash payment back toward the first.
        Int128 owed = change;
        for (auto it = payments.rbegin(); it != payments.rend() && owed > 0; ++it) {
            if (it->method != PaymentMethod::cash) continue;
            const Kobo taken = static_cast<Kobo>(std::min<Int128>(owed, it->amount));
            it->amount -= taken;
            owed -= taken;
        }
        std::erase_if(payments, [](const Payment& payment) { return payment.amount == 0; });
        // The payments have just shrunk, so due and over must be measured on what is kept, not on
        // what was tendered.
        paid = 0;
        for (const Payment& payment : payments)
            paid += payment.amount;
    }

    for (const Payment& payment : payments) {
        settlement.payments.push_back(Json{{"method", wireName(payment.method)},
                                           {"amount_kobo", payment.amount},
                                           {"reference", payment.reference}});
    }
    const Int128 due = paid < total ? total - paid : 0;
    const Int128 over = paid > total ? paid - total : 0;
    // Only tenders far beyond any real sale can take these past 64 bits; the figures are then held
    // at the largest amount and the cashier is asked to check what was typed.
    if (change > kMaxKobo || due > kMaxKobo || over > kMaxKobo) {
        settlement.error = "The amounts entered are too large; check them and enter them again.";
    }
    // The wide figures are capped before the cast, because narrowing a larger value would change
    // it.
    settlement.changeKobo = static_cast<Kobo>(std::min<Int128>(change, kMaxKobo));
    settlement.dueKobo = static_cast<Kobo>(std::min<Int128>(due, kMaxKobo));
    settlement.overKobo = static_cast<Kobo>(std::min<Int128>(over, kMaxKobo));
    return settlement;
}

} // namespace movani
