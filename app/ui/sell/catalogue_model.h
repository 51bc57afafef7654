// What the catalogue shows and what a typed or scanned code resolves to, apart from the widgets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "data/price_book.h"
#include "ui/sell/product_search.h"

namespace movani {

// The category chips after "All": shown categories that hold at least one product, by `sort`.
std::vector<const Category*> categoryChips(const PriceBook& book);

// The grid: the search over every category, or the selected category while the search is blank.
std::vector<const Product*> catalogueProducts(const ProductSearch& search, std::string_view text,
                                              const std::optional<std::string>& categoryId);

struct TileView {
    std::string name = {};
    // "from ₦1,500", "₦800", or "Not on sale now".
    std::string price = {};
    bool onSale = true;
    bool hasVariants = false;
    bool operator==(const TileView&) const = default;
};

// A tile at business wall-clock time `at`, with the book's own prices (no price list).
TileView tileView(const PriceBook& book, const Product& product, const CivilTime& at);

// What Enter in the search field leads to.
struct SearchResolution {
    enum class Kind {
        // Blank text, or several matches that the grid already shows.
        nothing,
        // Add this product (and variant) through pick.
        pick,
        // Nothing matches: say so and select the text.
        noMatch,
    };
    Kind kind = Kind::nothing;
    std::shared_ptr<const Product> product = {};
    std::shared_ptr<const Variant> variant = {};
    std::string message = {};
};

// A code first (a variant's barcode names that variant), then a search with exactly one match.
// Scanning does not ask whether the product is on sale now.
SearchResolution resolveSearch(const ProductSearch& search, std::string_view text);

// Whether pick must ask through the item dialog: a choice of variant, or option groups the book
// has.
bool needsItemDialog(const PriceBook& book, const Product& product, const Variant* given);

} // namespace movani
