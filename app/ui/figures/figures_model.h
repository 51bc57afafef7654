// The figures screen's content: counter labels, the figure cards, best sellers and low stock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "data/price_book.h"
#include "domain/figures.h"
#include "state/station_state.h"

namespace movani {

// "Counter <code> (this one)", "Counter <peer code>", or "Another counter".
CounterLabel counterLabels(const StationState& state);

struct FigureCard {
    QString label;
    QString value;
    std::optional<QString> caption;
    bool operator==(const FigureCard&) const = default;
};
// Sales, Average sale, Expenses, Voided and, with sales on account switched on, On account.
std::vector<FigureCard> figureCards(const DayFigures& figures, bool creditOn);

struct NamedCount {
    QString name;
    std::int64_t count = 0;
    bool operator==(const NamedCount&) const = default;
};
inline constexpr std::size_t kBestSellers = 10;
inline constexpr std::size_t kLowStockRows = 15;
inline constexpr std::int64_t kLowStockLevel = 5;

// Products by quantity sold, highest first (ties keep the order sold), at most kBestSellers.
std::vector<NamedCount> bestSellers(const DayFigures& figures, const PriceBook* book);
// Stock keys at kLowStockLevel or below, lowest first, at most kLowStockRows; named by product.
std::vector<NamedCount> lowStock(const StockLevels& left, const PriceBook* book);

} // namespace movani
