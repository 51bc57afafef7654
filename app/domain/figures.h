// The day's and the shift's figures, computed on demand from stored commands. The counter keeps no
// running totals: every function here reads a plain list of entries (kind, station id, upload
// flag, payload) and nothing else. Payload fields that are missing or of another type count as
// 0, empty or absent. Amounts are added in 128 bits; a figure that does not fit in 64 bits (only
// an absurd or hostile payload can make one) raises AmountTooLarge with a sentence, never a
// wrapped figure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/money.h"
#include "data/log_entry.h"
#include "data/roster_pack.h"
#include "domain/figures_facts.h"

namespace movani {

// Sums by key, kept in the order each key first appeared (screens list them that way).
template <class Sum> class OrderedSums {
public:
    using Row = std::pair<std::string, Sum>;

    void add(const std::string& key, Sum amount) {
        auto [it, fresh] = _index.try_emplace(key, _rows.size());
        if (fresh) {
            _rows.emplace_back(key, amount);
        } else {
            _rows[it->second].second += amount;
        }
    }
    // 0 for a key never added.
    [[nodiscard]] Sum at(std::string_view key) const {
        auto it = _index.find(std::string(key));
        return it == _index.end() ? Sum{0} : _rows[it->second].second;
    }
    [[nodiscard]] bool contains(std::string_view key) const {
        return _index.contains(std::string(key));
    }
    [[nodiscard]] const std::vector<Row>& rows() const { return _rows; }

    bool operator==(const OrderedSums& other) const { return _rows == other._rows; }

private:
    std::vector<Row> _rows;
    std::unordered_map<std::string, std::size_t> _index;
};

// The figures' sums: amounts or quantities, each within 64 bits.
using Tally = OrderedSums<std::int64_t>;

struct DayFigures {
    std::int64_t salesCount = 0;
    Kobo salesKobo = 0;
    std::int64_t voidedCount = 0;
    Kobo voidedKobo = 0;
    Kobo expensesKobo = 0;
    // Paid "credit" inside sales that stand.
    Kobo onAccountKobo = 0;
    // Payment method → amount, sales that stand and later payments.
    Tally byMethod = {};
    // Counter label → sales total.
    Tally byCounter = {};
    // Product id → quantity; a product's variants together.
    Tally soldByProduct = {};

    bool operator==(const DayFigures&) const = default;
};

// Maps a counter's station id to the label its sales are summed under.
using CounterLabel = std::function<std::string(const std::string& stationId)>;

using OrderIds = std::set<std::string, std::less<>>;
using MethodAmounts = std::map<std::string, Kobo, std::less<>>;

// The order ids named by the "sale_voided" entries of the list.
[[nodiscard]] OrderIds voidedOrderIds(const std::vector<LogEntry>& entries);

// The day's summary. A void counts only when its sale is in the same list.
[[nodiscard]] DayFigures dayFigures(const std::vector<LogEntry>& entries,
                                    const CounterLabel& counterLabel);
// The same from the entries' facts, read once and kept (today's list keeps them).
[[nodiscard]] DayFigures dayFigures(const DayFacts& facts, const CounterLabel& counterLabel);

// The pack's stock levels less what the not yet uploaded, standing sales took (the back office's
// levels already include uploaded ones). Untracked keys stay out; levels may go negative.
[[nodiscard]] StockLevels stockLeft(const StockLevels& levels,
                                    const std::vector<LogEntry>& entries);

// What the till should hold per payment method for one shift: the float, plus every non-credit
// payment taken (voided sales included: their money was taken), less cash expenses. Always
// holds "cash".
[[nodiscard]] MethodAmounts expectedForShift(std::string_view shiftId, Kobo openingFloatKobo,
                                             const std::vector<LogEntry>& entries);

// The non-credit payments of the shift's sales that were later voided, per method.
[[nodiscard]] MethodAmounts voidedForShift(std::string_view shiftId,
                                           const std::vector<LogEntry>& entries);

} // namespace movani
