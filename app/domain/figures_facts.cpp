/*
 * Reads each entry's payload once into a compact fact, so that figures can be worked out without
 * walking the JSON again. Texts become small ids through two pools, one for names and one for
 * orders, and a sale's payments and lines go into shared vectors of which the fact keeps a range.
 * Facts follow the order of the add calls, which truncate relies on to cut off the tail.
 */
#include "domain/figures_facts.h"

#include "core/json.h"
#include "domain/payment_method.h"

namespace movani {
namespace {

// A payment's or a later payment's method word; "cash" when missing.
std::string_view methodOf(const Json& holder) {
    const std::string* method = textIf(holder, "method");
    return method ? std::string_view(*method) : wireName(PaymentMethod::cash);
}

std::uint32_t place(std::size_t size) {
    return static_cast<std::uint32_t>(size);
}

} // namespace

// Ids count up from 0 as new texts arrive: "cash", "credit", "cash" give 0, 1, 0. Nothing is
// removed, so an id stays valid as the pool grows.
std::uint32_t NamePool::id(std::string_view text) {
    if (auto it = _ids.find(text); it != _ids.end()) return it->second;
    const std::uint32_t id = place(_texts.size());
    _texts.emplace_back(text);
    _ids.emplace(_texts.back(), id);
    return id;
}

// Fields are read leniently (core/json): a field of the wrong type counts as missing.
void DayFacts::add(const LogEntry& entry) {
    Fact fact;
    fact.kind = commandKindFrom(entry.kind);
    // Set for every kind, not just sales: other entries get empty ranges, and truncate reads the
    // begins of whichever fact it cuts at.
    fact.paymentsBegin = fact.paymentsEnd = place(_payments.size());
    fact.linesBegin = fact.linesEnd = place(_lines.size());
    const Json& payload = entry.payload;
    if (fact.kind) {
        switch (*fact.kind) {
        case CommandKind::sale:
        case CommandKind::creditSale:
            fact.station = _names.id(entry.stationId);
            // One walk over the members; a payload's keys are unique.
            for (auto it = payload.begin(); payload.is_object() && it != payload.end(); ++it) {
                const std::string& key = it.key();
                const Json& value = it.value();
                if (key == "order_id") {
                    if (value.is_string())
                        fact.order = _orders.id(value.get_ref<const std::string&>());
                } else if (key == "total_kobo") {
                    fact.amount = isInt64(value) ? value.get<std::int64_t>() : 0;
                } else if (key == "payments" && value.is_array()) {
                    for (const Json& payment : value)
                        _payments.push_back(
                            {_names.id(methodOf(payment)), lenientInt(payment, "amount_kobo")});
                } else if (key == "lines" && value.is_array()) {
                    for (const Json& line : value) {
                        // A line without a product id is dropped, whereas a payment without a
                        // method is kept as "cash".
                        if (const std::string* product = textIf(line, "product_id"))
                            _lines.push_back({_names.id(*product), lenientInt(line, "quantity")});
                    }
                }
            }
            fact.paymentsEnd = place(_payments.size());
            fact.linesEnd = place(_lines.size());
            break;
        case CommandKind::saleVoided:
            if (const std::string* order = textIf(payload, "order_id"))
                fact.order = _orders.id(*order);
            break;
        case CommandKind::payment:
            fact.method = _names.id(methodOf(payload));
            fact.amount = lenientInt(payload, "amount_kobo");
            break;
        case CommandKind::expense:
            fact.amount = lenientInt(payload, "amount_kobo");
            break;
        case CommandKind::shiftOpen:
        case CommandKind::shiftClose:
        case CommandKind::pinLockout:
            break;
        }
    }
    // Unknown kinds are pushed too, so a fact's place equals its entry's place in the list.
    _facts.push_back(fact);
}

void DayFacts::truncate(std::size_t count) {
    if (count >= _facts.size()) return;
    // The begins are read before _facts shrinks. With three sales of 1, 2 and 1 payments the
    // begins are 0, 1 and 3, so truncate(2) keeps three payments. Both pools keep their texts, so
    // the ids in the remaining facts still hold.
    _payments.resize(_facts[count].paymentsBegin);
    _lines.resize(_facts[count].linesBegin);
    _facts.resize(count);
}

} // namespace movani
