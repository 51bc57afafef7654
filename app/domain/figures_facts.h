// What the day's figures read of each entry, read from its payload once and kept in list order.
// Walking every payload's members again for each figure is what a long day's figures cost; a
// list kept in memory (today's entries) keeps these beside it and adds only what is new.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/money.h"
#include "data/command_kind.h"
#include "data/log_entry.h"

namespace movani {

// Texts kept once each and named by their place.
class NamePool {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    std::uint32_t id(std::string_view text);
    [[nodiscard]] const std::string& text(std::uint32_t id) const { return _texts[id]; }
    [[nodiscard]] std::size_t size() const { return _texts.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::vector<std::string> _texts;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> _ids;
};

class DayFacts {
public:
    // A named amount: a payment's method and amount, or a line's product and quantity.
    struct Part {
        std::uint32_t name = NamePool::none;
        std::int64_t amount = 0;
    };
    // One entry's facts; kinds the figures do not read keep only their place.
    struct Fact {
        std::optional<CommandKind> kind;
        // The sale's counter (names).
        std::uint32_t station = NamePool::none;
        // The sale's or the void's order id (orders), none when missing.
        std::uint32_t order = NamePool::none;
        // A later payment's method, "cash" when missing (names).
        std::uint32_t method = NamePool::none;
        // A sale's total_kobo, an expense's or a payment's amount_kobo; 0 when missing.
        Kobo amount = 0;
        // A sale's payments and lines: [begin, end) of payments() and lines().
        std::uint32_t paymentsBegin = 0, paymentsEnd = 0, linesBegin = 0, linesEnd = 0;
    };

    void add(const LogEntry& entry);
    // Keeps the facts of the first `count` entries only, so a list re-sorted from there on can
    // be added again.
    void truncate(std::size_t count);

    [[nodiscard]] const std::vector<Fact>& facts() const { return _facts; }
    [[nodiscard]] const std::vector<Part>& payments() const { return _payments; }
    [[nodiscard]] const std::vector<Part>& lines() const { return _lines; }
    // Counters, payment methods and products.
    [[nodiscard]] const NamePool& names() const { return _names; }
    [[nodiscard]] std::size_t orderCount() const { return _orders.size(); }

private:
    std::vector<Fact> _facts;
    std::vector<Part> _payments;
    std::vector<Part> _lines;
    NamePool _names;
    NamePool _orders;
};

} // namespace movani
