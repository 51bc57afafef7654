// Finding products by what a cashier types or scans: every word must appear in the product's name
// or SKU (any case), or in a barcode or variant SKU. The texts are lowered once per price book, so
// a keystroke over a large book is one pass over prepared text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/price_book.h"

namespace movani {

class ProductSearch {
public:
    explicit ProductSearch(std::shared_ptr<const PriceBook> book);

    const std::shared_ptr<const PriceBook>& book() const { return _book; }

    // The products matching `query` in price-book order; every product for a blank query. With a
    // category id only that category's products are considered.
    std::vector<const Product*> find(std::string_view query,
                                     std::optional<std::string_view> categoryId = {}) const;

private:
    std::shared_ptr<const PriceBook> _book;
    // Per product: its searchable texts joined by "\n", which no query word can hold.
    std::vector<std::string> _texts;
};

// The words of a query, lower-cased, split at runs of white space.
std::vector<std::string> queryWords(std::string_view query);

// Lower case as the screens see it (Unicode-aware), in UTF-8.
std::string lowered(std::string_view text);

// The catalogue's search: `ProductSearch::find` under the name the screens use.
inline std::vector<const Product*> searchProducts(const ProductSearch& search,
                                                  std::string_view query,
                                                  std::optional<std::string_view> categoryId = {}) {
    return search.find(query, categoryId);
}

} // namespace movani
