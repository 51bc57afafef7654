/*
 * Works out what is still unpaid on one sale from the day's log entries, and words the refusal of
 * a payment that does not fit. owedOn asks voidedIn first, then takes the sale's own payments and
 * the later payment entries off its total; laterPaymentRefusal judges an amount against such a
 * figure. Entries are tied to the sale only by the order_id text in their payloads.
 */
#include "domain/owed.h"

#include "data/command_kind.h"
#include "domain/payment_method.h"

namespace movani {

bool voidedIn(const LogEntry& sale, const std::vector<LogEntry>& day) {
    const std::string* order = textIf(sale.payload, "order_id");
    // With no order id nothing can be matched, so the sale counts as not voided.
    if (order == nullptr) return false;
    for (const LogEntry& entry : day) {
        if (entry.kind != wireName(CommandKind::saleVoided)) continue;
        const std::string* voided = textIf(entry.payload, "order_id");
        if (voided != nullptr && *voided == *order) return true;
    }
    return false;
}

Kobo owedOn(const LogEntry& sale, const std::vector<LogEntry>& day) {
    // A voided sale was handed back: the customer owes nothing on it.
    if (voidedIn(sale, day)) return 0;
    const std::string* order = textIf(sale.payload, "order_id");
    // Amounts from other counters are summed wide: a hostile entry cannot wrap the sum.
    Int128 paid = 0;
    for (const Json& payment : lenientArray(sale.payload, "payments")) {
        // Credit is the debt itself, so it is not money received: a total of 5000 with 2000 cash
        // and 3000 credit leaves 3000 owed. A method word that is not known counts as paid.
        if (!isMethod(lenientString(payment, "method"), PaymentMethod::credit))
            paid += lenientInt(payment, "amount_kobo");
    }
    if (order != nullptr) {
        for (const LogEntry& entry : day) {
            if (entry.kind != wireName(CommandKind::payment)) continue;
            const std::string* against = textIf(entry.payload, "order_id");
            if (against != nullptr && *against == *order)
                paid += lenientInt(entry.payload, "amount_kobo");
        }
    }
    const Int128 owed = Int128(lenientInt(sale.payload, "total_kobo")) - paid;
    return owed <= 0 ? 0 : toKobo(owed, "The amount owed on this sale is too large to show.");
}

std::optional<std::string> laterPaymentRefusal(const std::string& number, Kobo owed, Kobo amount) {
    if (amount <= 0) return "Type an amount above " + formatKobo(0) + ".";
    if (owed <= 0) return "Nothing is owed on " + number + ".";
    if (amount > owed) return "Only " + formatKobo(owed) + " is still owed on " + number + ".";
    return std::nullopt;
}

} // namespace movani
