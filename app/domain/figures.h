// The day's and the shift's figures, computed on demand from stored commands. The counter keeps no
// running totals: every function here reads a plain list of entries (kind, station id, upload
// flag, payload) and nothing else. Payload fields that are missing or of another type count as
// 0, empty or absent; nothing here throws on a payload.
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

namespace movani {

// Totals by key, kept in the order each key first appeared (screens list them that way).
class Tally {
public:
    using Row = std::pair<std::string, std::int64_t>;

    void add(const std::string& key, std::int64_t amount);
    // 0 for a key never added.
    std::int64_t at(std::string_view key) const;
    bool contains(std::string_view key) const { return _index.contains(std::string(key)); }
    const std::vector<Row>& rows() const { return _rows; }

    bool operator==(const Tally& other) const { return _rows == other._rows; }

private:
    std::vector<Row> _rows;
    std::unordered_map<std::string, std::size_t> _index;
};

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
OrderIds voidedOrderIds(const std::vector<LogEntry>& entries);

// The day's summary. A void counts only when its sale is in the same list.
DayFigures dayFigures(const std::vector<LogEntry>& entries, const CounterLabel& counterLabel);

// The pack's stock levels less what the not yet uploaded, standing sales took (the back office's
// levels already include uploaded ones). Untracked keys stay out; levels may go negative.
StockLevels stockLeft(const StockLevels& levels, const std::vector<LogEntry>& entries);

// What the till should hold per payment method for one shift: the float, plus every non-credit
// payment taken (voided sales included: their money was taken), less cash expenses. Always
// holds "cash".
MethodAmounts expectedForShift(std::string_view shiftId, Kobo openingFloatKobo,
                               const std::vector<LogEntry>& entries);

// The non-credit payments of the shift's sales that were later voided, per method.
MethodAmounts voidedForShift(std::string_view shiftId, const std::vector<LogEntry>& entries);

} // namespace movani
