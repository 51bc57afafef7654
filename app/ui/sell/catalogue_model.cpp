/*
 * Decides what the catalogue offers and where typed text leads, without widgets. The book supplies
 * categories, products and prices, while ProductSearch finds products by words. The grid takes its
 * products from catalogueProducts and its tile texts from tileView; submitted text goes through
 * resolveSearch.
 */
#include "ui/sell/catalogue_model.h"

#include <algorithm>
#include <set>

#include "core/money.h"
#include "core/text.h"

namespace movani {

std::vector<const Category*> categoryChips(const PriceBook& book) {
    // Holds views into the book's own strings, which have to stay in place during the call.
    std::set<std::string_view> used;
    for (const Product& product : book.products()) {
        if (product.categoryId) used.insert(*product.categoryId);
    }
    std::vector<const Category*> chips;
    for (const Category& category : book.categories()) {
        if (category.shown && used.contains(category.id)) chips.push_back(&category);
    }
    // Stable, so categories with equal sort values keep the book's order.
    std::stable_sort(chips.begin(), chips.end(),
                     [](const Category* a, const Category* b) { return a->sort < b->sort; });
    return chips;
}

std::vector<const Product*> catalogueProducts(const ProductSearch& search, std::string_view text,
                                              const std::optional<std::string>& categoryId) {
    // A search always covers every category; the chip narrows only the unfiltered list.
    if (!queryWords(text).empty() || !categoryId) return search.find(text);
    return search.find(text, *categoryId);
}

TileView tileView(const PriceBook& book, const Product& product, const CivilTime& at) {
    TileView view{.name = product.name, .hasVariants = product.hasVariants()};
    // Tested before the price, so a product off sale shows no amount; hasVariants is already set
    // by then.
    if (!book.sellable(product, at)) {
        view.price = "Not on sale now";
        view.onSale = false;
        return view;
    }
    if (product.hasVariants()) {
        // Starting from the front relies on hasVariants meaning that the list is not empty.
        // Variants at 150000 and 80000 kobo give "from" with the price of 80000.
        Kobo lowest = product.variants.front().priceKobo;
        for (const Variant& variant : product.variants)
            lowest = std::min(lowest, variant.priceKobo);
        view.price = "from " + _naira(lowest);
    } else {
        view.price = _naira(product.priceKobo);
    }
    return view;
}

SearchResolution resolveSearch(const ProductSearch& search, std::string_view text) {
    // An exact code wins even if the same text would also match several products as words.
    if (std::optional<CodeMatch> match = search.book()->byCode(text)) {
        return {.kind = SearchResolution::Kind::pick,
                .product = match->product,
                .variant = match->variant};
    }
    const std::vector<const Product*> found = search.find(text);
    if (found.size() == 1) {
        return {.kind = SearchResolution::Kind::pick, .product = search.book()->share(*found[0])};
    }
    if (found.empty() && !trimmed(text).empty()) {
        return {.kind = SearchResolution::Kind::noMatch,
                .message = "Nothing matches \"" + std::string(text) + "\"."};
    }
    return {};
}

// A variant already chosen settles the first question but not the second: option groups still need
// asking. Group ids unknown to the book are ignored.
bool needsItemDialog(const PriceBook& book, const Product& product, const Variant* given) {
    if (given == nullptr && product.hasVariants()) return true;
    return std::any_of(product.groupIds.begin(), product.groupIds.end(),
                       [&](const std::string& id) { return book.groupById(id) != nullptr; });
}

} // namespace movani
