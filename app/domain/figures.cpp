/*
 * Turns a list of stored entries into the day's summary, the stock that is left and a shift's
 * amounts per method. The day's summary works from DayFacts, while the stock and shift functions
 * read the payloads themselves. Voids are gathered in a pass of their own before sales are summed,
 * so a void applies whether it stands before or after its sale in the list. Sums grow in 128 bits
 * and toKobo brings them back to 64 bits at the end, with the sentence to raise when one does not
 * fit.
 */
#include "domain/figures.h"

#include <optional>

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

using WideAmounts = std::map<std::string, Int128, std::less<>>;

// Checks the finished sums only, so amounts that leave the 64-bit range on the way but cancel out
// still come through. One sum that does not fit raises the sentence for the whole result; no
// partial map is returned.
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

// Expects the set voidedOrderIds made from the same list. A sale without a textual order_id cannot
// be matched to a void, so it counts as standing.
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
        // A missing method reads as an empty word, which tillMethod turns away; the day's figures
        // count the same payment as "cash" instead, through DayFacts.
        const std::string method = lenientString(payment, "method");
        if (tillMethod(method)) visit(method, lenientInt(payment, "amount_kobo"));
    }
}

// Sums keyed by names of a pool, in the order each name first appeared.
class PoolSums {
public:
    // One slot for each id of the pool, holding the place of its row, or none until the name is
    // first added. Ids handed to add must be below this count, as they index the slots directly.
    explicit PoolSums(std::size_t names) : _slots(names, NamePool::none) {}

    // Adding 10 to id 4, 20 to id 1 and 5 to id 4 gives the rows (4, 15) and (1, 20).
    void add(std::uint32_t name, Int128 amount) {
        std::uint32_t& slot = _slots[name];
        if (slot == NamePool::none) {
            slot = static_cast<std::uint32_t>(_rows.size());
            _rows.emplace_back(name, amount);
        } else {
            _rows[slot].second += amount;
        }
    }
    Tally narrowed(const NamePool& pool, const std::string& sentence) const {
        Tally tally;
        for (const auto& [name, sum] : _rows)
            tally.add(pool.text(name), toKobo(sum, sentence));
        return tally;
    }

private:
    std::vector<std::uint32_t> _slots;
    std::vector<std::pair<std::uint32_t, Int128>> _rows;
};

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
    DayFacts facts;
    for (const LogEntry& entry : entries)
        facts.add(entry);
    return dayFigures(facts, counterLabel);
}

DayFigures dayFigures(const DayFacts& facts, const CounterLabel& counterLabel) {
    // Order ids are places in the one pool that sales and voids share, so they index this vector
    // directly. A void whose sale is not in the list sets a flag that no sale reads, and so
    // changes no figure.
    std::vector<bool> voided(facts.orderCount(), false);
    for (const DayFacts::Fact& fact : facts.facts()) {
        if (fact.kind == CommandKind::saleVoided && fact.order != NamePool::none)
            voided[fact.order] = true;
    }
    const NamePool& names = facts.names();
    const std::uint32_t credit = [&] {
        // The pool is only read here; a day without "credit" never matches.
        for (std::uint32_t id = 0; id < names.size(); ++id)
            if (isMethod(names.text(id), PaymentMethod::credit)) return id;
        return NamePool::none;
    }();
    DayFigures day;
    Int128 salesKobo = 0, voidedKobo = 0, expensesKobo = 0, onAccountKobo = 0;
    PoolSums byMethod(names.size()), soldByProduct(names.size());
    // Each counter's label is asked for once; counters sharing a label are summed together.
    NamePool labels;
    std::vector<std::uint32_t> labelOf(names.size(), NamePool::none);
    // At most one label a counter, so never more labels than names.
    PoolSums byCounter(names.size());
    for (const DayFacts::Fact& fact : facts.facts()) {
        if (!fact.kind) continue;
        switch (*fact.kind) {
        case CommandKind::sale:
        case CommandKind::creditSale: {
            // A voided sale leaves through this break before its counter, payments and lines are
            // touched: it adds to the voided count and sum and to nothing else.
            if (fact.order != NamePool::none && voided[fact.order]) {
                ++day.voidedCount;
                voidedKobo += fact.amount;
                break;
            }
            ++day.salesCount;
            salesKobo += fact.amount;
            std::uint32_t& label = labelOf[fact.station];
            if (label == NamePool::none) {
                const std::string& station = names.text(fact.station);
                label = labels.id(counterLabel ? counterLabel(station) : station);
            }
            byCounter.add(label, fact.amount);
            for (std::uint32_t at = fact.paymentsBegin; at < fact.paymentsEnd; ++at) {
                const DayFacts::Part& paid = facts.payments()[at];
                byMethod.add(paid.name, paid.amount);
                // Only payments inside sales reach this sum; a later payment by the same method
                // adds to byMethod alone.
                if (paid.name == credit) onAccountKobo += paid.amount;
            }
            for (std::uint32_t at = fact.linesBegin; at < fact.linesEnd; ++at)
                soldByProduct.add(facts.lines()[at].name, facts.lines()[at].amount);
            break;
        }
        case CommandKind::expense:
            expensesKobo += fact.amount;
            break;
        case CommandKind::payment:
            byMethod.add(fact.method, fact.amount);
            break;
        // Voids did their work in the first pass. Naming the remaining kinds instead of using a
        // default lets a compiler warn here when a kind is added.
        case CommandKind::saleVoided:
        case CommandKind::shiftOpen:
        case CommandKind::shiftClose:
        case CommandKind::pinLockout:
            break;
        }
    }
    day.salesKobo = toKobo(salesKobo, kDayTooLarge);
    day.voidedKobo = toKobo(voidedKobo, kDayTooLarge);
    day.expensesKobo = toKobo(expensesKobo, kDayTooLarge);
    day.onAccountKobo = toKobo(onAccountKobo, kDayTooLarge);
    day.byMethod = byMethod.narrowed(names, kDayTooLarge);
    // These rows carry ids of labels, not of names; narrowing them with the other pool would give
    // wrong texts.
    day.byCounter = byCounter.narrowed(labels, kDayTooLarge);
    day.soldByProduct = soldByProduct.narrowed(names, kDayTooLarge);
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
            // A variant is tracked under its own key: product p1 with variant v2 takes from
            // "p1:v2" and leaves "p1" alone. When that key is not in the levels, the line is
            // passed over instead of falling back to the product.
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
    // Starting with the float puts "cash" in the result even for a shift with no entries. For
    // example, a float of 5000, a sale paid 2000 in cash and 1500 by card, a later cash payment of
    // 300 and a cash expense of 700 give cash 6600 and card 1500.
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
    // Voids are gathered from the whole list, not just from this shift, so a sale voided during a
    // later shift still counts under the shift that made it.
    const OrderIds voided = voidedOrderIds(entries);
    WideAmounts result;
    for (const auto& entry : entries) {
        if (!isSaleEntry(entry) || !inShift(entry, shiftId) || !isVoided(entry, voided)) continue;
        tillPayments(entry, [&](const std::string& method, Kobo paid) { result[method] += paid; });
    }
    return narrowed(result, kShiftTooLarge);
}

} // namespace movani
