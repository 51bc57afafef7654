/*
 * Checks an incoming record before it is accepted, throwing FormatError at the first member that
 * does not fit. checkRecord tests the id, then picks the payload rules by the record's kind; small
 * helpers each check one member and return nothing. They read the payload without changing it, so
 * passing means only that no exception was thrown.
 */
#include "backoffice/record_rules.h"

#include <string>

#include "data/command_kind.h"

namespace movani::backoffice {
namespace {

constexpr std::size_t maxIdLength = 100;
constexpr std::size_t maxReceiptCodeLength = 32;

// Amounts are whole kobo, a hundredth of a naira, so 1500 means 15 naira. Both ends of the range
// are allowed, and zero passes.
void amount(const Json& payload, std::string_view key) {
    std::int64_t value = requireInt(payload, key);
    if (value < 0 || value > kMaxAmountKobo) {
        throw FormatError("The member \"" + std::string(key) +
                          "\" must be an amount from 0 to a trillion naira.");
    }
}

void text(const Json& payload, std::string_view key) {
    requireString(payload, key);
}

// Text or null; missing reads as null.
void textOrNull(const Json& payload, std::string_view key) {
    // Called for its check alone; the value it returns is not needed.
    optionalString(payload, key);
}

// The code printed on the receipt: letters and digits, as the counter makes them.
void receiptCode(const Json& payload) {
    std::string code = requireString(payload, "receipt_code");
    bool plain = !code.empty() && code.size() <= maxReceiptCodeLength;
    // Plain ASCII ranges keep the result independent of the locale. "7KQ2" passes, while "7kq2"
    // and "7K-Q" fail; the empty code was already refused by the test before the loop.
    for (char c : code)
        plain = plain && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
    if (!plain) {
        throw FormatError(
            "The member \"receipt_code\" must be 1 to 32 capital letters and digits.");
    }
}

void listOfObjects(const Json& payload, std::string_view key) {
    // An empty array passes, as there is no element to refuse.
    for (const Json& item : requireArray(payload, key)) {
        if (!item.is_object()) {
            throw FormatError("Each element of \"" + std::string(key) + "\" must be an object.");
        }
    }
}

void sale(const Json& payload) {
    text(payload, "number");
    receiptCode(payload);
    for (const char* key : {"subtotal_kobo", "discount_kobo", "vat_kobo", "total_kobo"})
        amount(payload, key);
    textOrNull(payload, "customer_id");
    textOrNull(payload, "shift_id");
    listOfObjects(payload, "lines");
    // Must come before the loop below, which reads members of each payment and relies on its being
    // an object.
    listOfObjects(payload, "payments");
    for (const Json& payment : requireArray(payload, "payments")) {
        text(payment, "method");
        amount(payment, "amount_kobo");
    }
}

void checkPayload(CommandKind kind, const Json& payload) {
    // There is no default case, so compilers that warn about unhandled enumerators can point here
    // when a kind is added.
    switch (kind) {
    case CommandKind::sale:
    // A credit sale follows the same rules as a sale; its "customer_id" may be null here too.
    case CommandKind::creditSale:
        sale(payload);
        return;
    case CommandKind::payment:
        textOrNull(payload, "order_id");
        textOrNull(payload, "number");
        text(payload, "method");
        amount(payload, "amount_kobo");
        textOrNull(payload, "shift_id");
        return;
    case CommandKind::saleVoided:
        textOrNull(payload, "order_id");
        textOrNull(payload, "number");
        text(payload, "reason");
        textOrNull(payload, "shift_id");
        return;
    case CommandKind::expense:
        amount(payload, "amount_kobo");
        text(payload, "paid_from");
        text(payload, "description");
        textOrNull(payload, "shift_id");
        return;
    case CommandKind::shiftOpen:
        text(payload, "shift_id");
        amount(payload, "opening_float_kobo");
        return;
    case CommandKind::shiftClose:
        text(payload, "shift_id");
        // The member names are payment methods chosen by the sender, so they are taken from the
        // object itself: {"cash": 5000} leads to a check of "cash". An empty object passes, but a
        // missing one does not.
        for (const auto& method : requireObject(payload, "counted_kobo").items())
            amount(payload["counted_kobo"], method.key());
        textOrNull(payload, "note");
        return;
    case CommandKind::pinLockout:
        text(payload, "reason");
        return;
    }
}

} // namespace

void checkRecord(const LogEntry& entry) {
    if (entry.id.empty() || entry.id.size() > maxIdLength) {
        throw FormatError("The member \"id\" must be 1 to 100 characters.");
    }
    // A kind that commandKindFrom does not know is let through with only its id checked, its
    // payload unexamined.
    if (auto kind = commandKindFrom(entry.kind)) checkPayload(*kind, entry.payload);
}

} // namespace movani::backoffice
