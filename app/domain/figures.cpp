#include "domain/figures.h"

namespace movani {
namespace {

// Lenient payload readers: stored commands may come from older or other counters, and a figure
// must still come out, so a field of the wrong type counts as missing.
Kobo amount(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && isInt64(*value) ? value->get<std::int64_t>() : 0;
}

const std::string* text(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::string textOr(const Json& object, std::string_view key, std::string fallback) {
    const std::string* value = text(object, key);
    return value ? *value : fallback;
}

const Json& list(const Json& object, std::string_view key) {
    static const Json kEmpty = Json::array();
    const Json* value = member(object, key);
    return value && value->is_array() ? *value : kEmpty;
}

bool isSale(const LogEntry& entry) {
    return entry.kind == "sale" || entry.kind == "credit_sale";
}

bool isVoided(const LogEntry& sale, const OrderIds& voided) {
    const std::string* orderId = text(sale.payload, "order_id");
    return orderId && voided.contains(*orderId);
}

bool inShift(const LogEntry& entry, std::string_view shiftId) {
    const std::string* id = text(entry.payload, "shift_id");
    return id && *id == shiftId;
}

// The non-credit payments of a sale, as (method, amount); a payment without a method is left out,
// as for later payments, since no till drawer can be named for it.
template <class Visit> void tillPayments(const LogEntry& sale, Visit&& visit) {
    for (const Json& payment : list(sale.payload, "payments")) {
        const std::string method = textOr(payment, "method", "");
        if (method.empty() || method == "credit") continue;
        visit(method, amount(payment, "amount_kobo"));
    }
}

} // namespace

void Tally::add(const std::string& key, std::int64_t value) {
    auto [it, fresh] = _index.try_emplace(key, _rows.size());
    if (fresh) {
        _rows.emplace_back(key, value);
    } else {
        _rows[it->second].second += value;
    }
}

std::int64_t Tally::at(std::string_view key) const {
    auto it = _index.find(std::string(key));
    return it == _index.end() ? 0 : _rows[it->second].second;
}

OrderIds voidedOrderIds(const std::vector<LogEntry>& entries) {
    OrderIds ids;
    for (const auto& entry : entries) {
        if (entry.kind != "sale_voided") continue;
        if (const std::string* orderId = text(entry.payload, "order_id")) ids.insert(*orderId);
    }
    return ids;
}

DayFigures dayFigures(const std::vector<LogEntry>& entries, const CounterLabel& counterLabel) {
    const OrderIds voided = voidedOrderIds(entries);
    DayFigures day;
    for (const auto& entry : entries) {
        const Json& payload = entry.payload;
        if (isSale(entry)) {
            const Kobo total = amount(payload, "total_kobo");
            if (isVoided(entry, voided)) {
                ++day.voidedCount;
                day.voidedKobo += total;
                continue;
            }
            ++day.salesCount;
            day.salesKobo += total;
            day.byCounter.add(counterLabel ? counterLabel(entry.stationId) : entry.stationId,
                              total);
            for (const Json& payment : list(payload, "payments")) {
                const std::string method = textOr(payment, "method", "cash");
                const Kobo paid = amount(payment, "amount_kobo");
                day.byMethod.add(method, paid);
                if (method == "credit") day.onAccountKobo += paid;
            }
            for (const Json& line : list(payload, "lines")) {
                if (const std::string* product = text(line, "product_id")) {
                    day.soldByProduct.add(*product, amount(line, "quantity"));
                }
            }
        } else if (entry.kind == "expense") {
            day.expensesKobo += amount(payload, "amount_kobo");
        } else if (entry.kind == "payment") {
            day.byMethod.add(textOr(payload, "method", "cash"), amount(payload, "amount_kobo"));
        }
    }
    return day;
}

StockLevels stockLeft(const StockLevels& levels, const std::vector<LogEntry>& entries) {
    StockLevels left = levels;
    const OrderIds voided = voidedOrderIds(entries);
    for (const auto& entry : entries) {
        if (!isSale(entry) || entry.uploaded || isVoided(entry, voided)) continue;
        for (const Json& line : list(entry.payload, "lines")) {
            const std::string* product = text(line, "product_id");
            if (!product) continue;
            std::string key = *product;
            if (const std::string* variant = text(line, "variant_id")) key += ":" + *variant;
            if (auto it = left.find(key); it != left.end()) it->second -= amount(line, "quantity");
        }
    }
    return left;
}

MethodAmounts expectedForShift(std::string_view shiftId, Kobo openingFloatKobo,
                               const std::vector<LogEntry>& entries) {
    MethodAmounts expected{{"cash", openingFloatKobo}};
    for (const auto& entry : entries) {
        if (!inShift(entry, shiftId)) continue;
        const Json& payload = entry.payload;
        if (isSale(entry)) {
            tillPayments(entry,
                         [&](const std::string& method, Kobo paid) { expected[method] += paid; });
        } else if (entry.kind == "payment") {
            const std::string method = textOr(payload, "method", "");
            if (!method.empty() && method != "credit") {
                expected[method] += amount(payload, "amount_kobo");
            }
        } else if (entry.kind == "expense") {
            const std::string* paidFrom = text(payload, "paid_from");
            if (paidFrom && *paidFrom == "cash") {
                expected["cash"] -= amount(payload, "amount_kobo");
            }
        }
    }
    return expected;
}

MethodAmounts voidedForShift(std::string_view shiftId, const std::vector<LogEntry>& entries) {
    const OrderIds voided = voidedOrderIds(entries);
    MethodAmounts result;
    for (const auto& entry : entries) {
        if (!isSale(entry) || !inShift(entry, shiftId) || !isVoided(entry, voided)) continue;
        tillPayments(entry, [&](const std::string& method, Kobo paid) { result[method] += paid; });
    }
    return result;
}

} // namespace movani
