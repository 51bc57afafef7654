#include "domain/figures.h"

#include "data/command_kind.h"
#include "domain/payment_method.h"

namespace movani {
namespace {

// Stored commands may come from older or other counters, and a figure must still come out, so
// payload fields are read leniently (core/json): a field of the wrong type counts as missing.

constexpr const char* kDayTooLarge =
    "The day's figures hold an amount too large to be real, so they cannot be added up; ask the "
    "back office to check today's entries.";
constexpr const char* kShiftTooLarge =
    "The shift's figures hold an amount too large to be real, so they cannot be added up; ask the "
    "back office to check this shift's entries.";
constexpr const char* kStockTooLarge =
    "The stock figures hold a quantity too large to be real, so they cannot be worked out; ask "
    "the back office to check today's sales.";

using WideTally = OrderedSums<Int128>;
using WideAmounts = std::map<std::string, Int128, std::less<>>;

Tally narrowed(const WideTally& wide, const std::string& sentence) {
    Tally tally;
    for (const auto& [key, sum] : wide.rows())
        tally.add(key, toKobo(sum, sentence));
    return tally;
}

MethodAmounts narrowed(const WideAmounts& wide, const std::string& sentence) {
    MethodAmounts amounts;
    for (const auto& [key, sum] : wide)
        amounts.emplace(key, toKobo(sum, sentence));
    return amounts;
}

bool isSaleEntry(const LogEntry& entry) {
    return isSale(entry.kind);
}

bool isKind(const LogEntry& entry, CommandKind kind) {
    return commandKindFrom(entry.kind) == kind;
}

bool isVoided(const LogEntry& sale, const OrderIds& voided) {
    const std::string* orderId = textIf(sale.payload, "order_id");
    return orderId && voided.contains(*orderId);
}

bool inShift(const LogEntry& entry, std::string_view shiftId) {
    const std::string* id = textIf(entry.payload, "shift_id");
    return id && *id == shiftId;
}

// The drawer a method word names: nothing for on account (no money taken) or a missing method
// (no till drawer can be named for it); other words, even unknown ones, are their own drawer.
bool tillMethod(std::string_view method) {
    return !method.empty() && !isMethod(method, PaymentMethod::credit);
}

// The non-credit payments of a sale, as (method, amount).
template <class Visit> void tillPayments(const LogEntry& sale, Visit&& visit) {
    for (const Json& payment : lenientArray(sale.payload, "payments")) {
        const std::string method = lenientString(payment, "method");
        if (tillMethod(method)) visit(method, lenientInt(payment, "amount_kobo"));
    }
}

} // namespace

OrderIds voidedOrderIds(const std::vector<LogEntry>& entries) {
    OrderIds ids;
    for (const auto& entry : entries) {
        if (!isKind(entry, CommandKind::saleVoided)) continue;
        if (const std::string* orderId = textIf(entry.payload, "order_id")) ids.insert(*orderId);
    }
    return ids;
}

DayFigures dayFigures(const std::vector<LogEntry>& entries, const CounterLabel& counterLabel) {
    const OrderIds voided = voidedOrderIds(entries);
    const std::string cash(wireName(PaymentMethod::cash));
    DayFigures day;
    Int128 salesKobo = 0, voidedKobo = 0, expensesKobo = 0, onAccountKobo = 0;
    WideTally byMethod, byCounter, soldByProduct;
    for (const auto& entry : entries) {
        const Json& payload = entry.payload;
        if (isSaleEntry(entry)) {
            const Kobo total = lenientInt(payload, "total_kobo");
            if (isVoided(entry, voided)) {
                ++day.voidedCount;
                voidedKobo += total;
                continue;
            }
            ++day.salesCount;
            salesKobo += total;
            byCounter.add(counterLabel ? counterLabel(entry.stationId) : entry.stationId, total);
            for (const Json& payment : lenientArray(payload, "payments")) {
                const std::string method = lenientString(payment, "method", cash);
                const Kobo paid = lenientInt(payment, "amount_kobo");
                byMethod.add(method, paid);
                if (isMethod(method, PaymentMethod::credit)) onAccountKobo += paid;
            }
            for (const Json& line : lenientArray(payload, "lines")) {
                if (const std::string* product = textIf(line, "product_id")) {
                    soldByProduct.add(*product, lenientInt(line, "quantity"));
                }
            }
        } else if (isKind(entry, CommandKind::expense)) {
            expensesKobo += lenientInt(payload, "amount_kobo");
        } else if (isKind(entry, CommandKind::payment)) {
            byMethod.add(lenientString(payload, "method", cash),
                         lenientInt(payload, "amount_kobo"));
        }
    }
    day.salesKobo = toKobo(salesKobo, kDayTooLarge);
    day.voidedKobo = toKobo(voidedKobo, kDayTooLarge);
    day.expensesKobo = toKobo(expensesKobo, kDayTooLarge);
    day.onAccountKobo = toKobo(onAccountKobo, kDayTooLarge);
    day.byMethod = narrowed(byMethod, kDayTooLarge);
    day.byCounter = narrowed(byCounter, kDayTooLarge);
    day.soldByProduct = narrowed(soldByProduct, kDayTooLarge);
    return day;
}

StockLevels stockLeft(const StockLevels& levels, const std::vector<LogEntry>& entries) {
    std::map<std::string, Int128, std::less<>> left(levels.begin(), levels.end());
    const OrderIds voided = voidedOrderIds(entries);
    for (const auto& entry : entries) {
        if (!isSaleEntry(entry) || entry.uploaded || isVoided(entry, voided)) continue;
        for (const Json& line : lenientArray(entry.payload, "lines")) {
            const std::string* product = textIf(line, "product_id");
            if (!product) continue;
            std::string key = *product;
            if (const std::string* variant = textIf(line, "variant_id")) key += ":" + *variant;
            if (auto it = left.find(key); it != left.end())
                it->second -= lenientInt(line, "quantity");
        }
    }
    StockLevels result;
    for (const auto& [key, level] : left)
        result.emplace(key, toKobo(level, kStockTooLarge));
    return result;
}

MethodAmounts expectedForShift(std::string_view shiftId, Kobo openingFloatKobo,
                               const std::vector<LogEntry>& entries) {
    const std::string cash(wireName(PaymentMethod::cash));
    WideAmounts expected{{cash, openingFloatKobo}};
    for (const auto& entry : entries) {
        if (!inShift(entry, shiftId)) continue;
        const Json& payload = entry.payload;
        if (isSaleEntry(entry)) {
            tillPayments(entry,
                         [&](const std::string& method, Kobo paid) { expected[method] += paid; });
        } else if (isKind(entry, CommandKind::payment)) {
            const std::string method = lenientString(payload, "method");
            if (tillMethod(method)) expected[method] += lenientInt(payload, "amount_kobo");
        } else if (isKind(entry, CommandKind::expense)) {
            // Only an expense paid from the till's cash leaves it; one without `paid_from` does
            // not.
            const std::string* paidFrom = textIf(payload, "paid_from");
            if (paidFrom && isMethod(*paidFrom, PaymentMethod::cash)) {
                expected[cash] -= lenientInt(payload, "amount_kobo");
            }
        }
    }
    return narrowed(expected, kShiftTooLarge);
}

MethodAmounts voidedForShift(std::string_view shiftId, const std::vector<LogEntry>& entries) {
    const OrderIds voided = voidedOrderIds(entries);
    WideAmounts result;
    for (const auto& entry : entries) {
        if (!isSaleEntry(entry) || !inShift(entry, shiftId) || !isVoided(entry, voided)) continue;
        tillPayments(entry, [&](const std::string& method, Kobo paid) { result[method] += paid; });
    }
    return narrowed(result, kShiftTooLarge);
}

} // namespace movani
