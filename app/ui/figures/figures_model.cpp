/*
 * Turns the day's figures, stock counts and price book into labels and short sorted lists that a
 * screen can show as they are. The results hold their own copies of names and counts, so they do
 * not depend on the inputs afterwards.
 */
#include "ui/figures/figures_model.h"

#include <algorithm>

#include "core/text.h"
#include "ui/screen_text.h"

namespace movani {
namespace {

QString productName(std::string_view productId, const PriceBook* book) {
    if (book != nullptr)
        if (auto product = book->productById(productId))
            return QString::fromStdString(product->name);
    return "Item";
}

} // namespace

CounterLabel counterLabels(const StationState& state) {
    const std::string own = ownStationId(state);
    std::vector<Peer> peers;
    std::string ownCode;
    if (state.pack) {
        peers = state.pack->peers();
        ownCode = state.pack->stationCode();
    }
    // Captures copies, so the returned function stays usable after the state has changed or gone.
    return [own, ownCode, peers](const std::string& stationId) -> std::string {
        if (!own.empty() && stationId == own) return "Counter " + ownCode + " (this one)";
        for (const Peer& peer : peers)
            if (peer.stationId == stationId) return "Counter " + peer.code;
        return "Another counter";
    };
}

std::vector<FigureCard> figureCards(const DayFigures& figures, bool creditOn) {
    // Zero sales would divide by zero, hence the test. The division drops the remainder: 1000 kobo
    // over 3 sales gives 333.
    const Kobo average = figures.salesCount == 0 ? 0 : figures.salesKobo / figures.salesCount;
    std::vector<FigureCard> cards{
        {"Sales", moneyText(figures.salesKobo),
         QString::fromStdString(counted(figures.salesCount, "sale", "sales"))},
        {"Average sale", moneyText(average), std::nullopt},
        {"Expenses", moneyText(figures.expensesKobo), std::nullopt},
        {"Voided", moneyText(figures.voidedKobo),
         QString::fromStdString(counted(figures.voidedCount, "sale", "sales"))},
    };
    if (creditOn) cards.push_back({"On account", moneyText(figures.onAccountKobo), std::nullopt});
    return cards;
}

std::vector<NamedCount> bestSellers(const DayFigures& figures, const PriceBook* book) {
    std::vector<Tally::Row> rows = figures.soldByProduct.rows();
    // A stable sort with a strict comparison keeps ties in their tally order: 7, 9, 7 becomes 9,
    // then the first 7, then the second.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Tally::Row& a, const Tally::Row& b) { return a.second > b.second; });
    if (rows.size() > kBestSellers) rows.resize(kBestSellers);
    std::vector<NamedCount> named;
    for (const auto& [productId, quantity] : rows)
        named.push_back({productName(productId, book), quantity});
    return named;
}

std::vector<NamedCount> lowStock(const StockLevels& left, const PriceBook* book) {
    std::vector<std::pair<std::string, std::int64_t>> low;
    for (const auto& [key, count] : left)
        if (count <= kLowStockLevel) low.emplace_back(key, count);
    std::stable_sort(low.begin(), low.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // Cut only after sorting, so the rows dropped are those with the most stock left.
    if (low.size() > kLowStockRows) low.resize(kLowStockRows);
    std::vector<NamedCount> named;
    // The product id is the part of the key before the first colon: "a:b" looks up "a". Without a
    // colon, find gives npos and the whole key is used.
    for (const auto& [key, count] : low)
        named.push_back({productName(std::string_view(key).substr(0, key.find(':')), book), count});
    return named;
}

} // namespace movani
