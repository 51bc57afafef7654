/*
 * Turns the stored price book into typed, read-only records and answers the counter's questions
 * about codes, prices and sale times. PriceBook::from runs the constructor, which reads lists,
 * groups, the haggling switch, categories, products, sale windows and units in that order and then
 * indexes the products. The record readers go by position and raise FormatError; their callers add
 * context, so the message leads from the book down to the bad record. Nothing changes after
 * construction, which is why the indexes can hold positions and the pointers handed out can lead
 * straight into the book's own containers.
 */
#include "data/price_book.h"

#include <algorithm>

#include "core/text.h"
#include "data/records.h"

namespace movani {
namespace {

constexpr std::string_view kWhere = " of the price book";

// A top-level member of the book; its own type errors name the book.
template <class Read> decltype(auto) topLevel(Read read) {
    try {
        // The callers' `-> auto&` lambdas yield a reference, and decltype(auto) passes it on, so
        // the member itself comes back and not a copy.
        return read();
    } catch (const FormatError& error) {
        throw inContext("The price book", error);
    }
}

} // namespace

PriceList PriceList::fromStored(std::string key, const Json& stored) {
    if (!stored.is_object()) throw FormatError("It must be an object.");
    // `key` is copied, not moved, into the first field because the next one still needs it: a list
    // stored under "staff" without a name is called "staff".
    PriceList list{.key = key, .name = stringOr(stored, "name", key), .prices = {}};
    stringOr(stored, "customer_type"); // unused, type checked
    for (const auto& [priceKey, entry] : objectOr(stored, "prices").items()) {
        try {
            requireRecord(entry, 2);
            // An entry without a floor means no floor at this price, even when the product's own
            // record has one, because basePrice returns the entry whole.
            list.prices.insert_or_assign(priceKey, Price{.priceKobo = requireInt(entry, 0),
                                                         .floorKobo = optionalInt(entry, 1)});
        } catch (const FormatError& error) {
            throw inContext("The price of \"" + priceKey + "\"", error);
        }
    }
    return list;
}

Category Category::fromRecord(const Json& record) {
    requireRecord(record, 5);
    Category category{.id = requireString(record, 0), .name = requireString(record, 1)};
    optionalString(record, 2); // unused, type checked
    category.sort = intOr(record, 3, 0);
    // Shown unless the value reads as false; this is the reverse of Product's `active`, which must
    // read as true.
    category.shown = !isFalse(record, 4);
    return category;
}

Variant Variant::fromRecord(const Json& record) {
    requireRecord(record, 7);
    return Variant{
        .id = requireString(record, 0),
        .name = requireString(record, 1),
        .sku = stringOr(record, 2),
        .barcode = stringOr(record, 3),
        .priceKobo = requireInt(record, 4),
        .floorKobo = optionalInt(record, 5),
        .unitId = optionalString(record, 6),
    };
}

Product Product::fromRecord(const Json& record) {
    requireRecord(record, 14);
    Product product;
    product.id = requireString(record, 0);
    product.name = requireString(record, 1);
    product.categoryId = optionalString(record, 2);
    stringOr(record, 3, "single"); // unused here, but it must be a text
    product.sku = stringOr(record, 4);
    product.barcode = stringOr(record, 5);
    product.priceKobo = requireInt(record, 6);
    product.floorKobo = optionalInt(record, 7);
    optionalString(record, 8); // unused, type checked; 9 and 11 are not read at all
    product.active = isTrue(record, 10);
    const Json& variants = arrayOr(record, 12);
    product.variants.reserve(variants.size());
    // No `where` is passed, because the product's own description is wrapped around this one: a
    // bad second variant is reported as "Variant 2" within, say, "Product 3" of the price book.
    readEach(variants, "Variant", {}, [&](const Json& variant) {
        product.variants.push_back(Variant::fromRecord(variant));
    });
    // These ids are not checked against the book's groups here; groupById answers null for one the
    // book does not hold.
    product.groupIds = stringsOr(record, 13);
    return product;
}

Modifier Modifier::fromRecord(const Json& record) {
    requireRecord(record, 4);
    return Modifier{
        .id = requireString(record, 0),
        .name = requireString(record, 1),
        .priceKobo = requireInt(record, 2),
        .preselected = isTrue(record, 3),
    };
}

ModifierGroup ModifierGroup::fromRecord(const Json& record) {
    requireRecord(record, 7);
    ModifierGroup group;
    group.id = requireString(record, 0);
    group.name = requireString(record, 1);
    group.min = requireInt(record, 2);
    group.max = requireInt(record, 3);
    group.charge = requireString(record, 4);
    group.repeatable = isTrue(record, 5);
    const Json& modifiers = arrayOr(record, 6);
    group.modifiers.reserve(modifiers.size());
    readEach(modifiers, "Modifier", {}, [&](const Json& modifier) {
        group.modifiers.push_back(Modifier::fromRecord(modifier));
    });
    return group;
}

std::shared_ptr<const PriceBook> PriceBook::from(const Json& stored) {
    // The private constructor rules out std::make_shared. share() depends on the owner made here:
    // shared_from_this() throws std::bad_weak_ptr while no shared_ptr owns the book, so the
    // constructor and _index() must not call share().
    return std::shared_ptr<const PriceBook>(new PriceBook(stored));
}

PriceBook::PriceBook(const Json& stored) {
    if (!stored.is_object()) throw FormatError("The price book must be an object.");

    // items() refers to the object it walks, so topLevel has to return a reference into `stored`
    // here; a temporary could be gone before the loop body runs.
    for (const auto& [key, list] :
         topLevel([&]() -> auto& { return objectOr(stored, "lists"); }).items()) {
        try {
            _lists.push_back(PriceList::fromStored(key, list));
        } catch (const FormatError& error) {
            throw inContext("Price list \"" + key + "\"" + std::string(kWhere), error);
        }
    }

    // Built in stored order, then indexed: a later group with the same id replaces an earlier one.
    std::vector<ModifierGroup> groups;
    readEach(topLevel([&]() -> auto& { return arrayOr(stored, "groups"); }), "Modifier group",
             kWhere,
             [&](const Json& record) { groups.push_back(ModifierGroup::fromRecord(record)); });
    std::vector<std::string> order;
    for (auto& group : groups) {
        // The id is copied out first because the group is moved into the map below. Stored ids a,
        // b, a give the order a, b, with the third record held under a.
        std::string id = group.id;
        if (!_groups.contains(id)) order.push_back(id);
        _groups.insert_or_assign(std::move(id), std::move(group));
    }
    // Map nodes never move, so pointers taken once every group is in stay valid.
    _groupOrder.reserve(order.size());
    for (const std::string& id : order)
        _groupOrder.push_back(&_groups.find(id)->second);

    _haggling = isTrue(stored, "haggling");

    const Json& categories = topLevel([&]() -> auto& { return arrayOr(stored, "categories"); });
    _categories.reserve(categories.size());
    readEach(categories, "Category", kWhere,
             [&](const Json& record) { _categories.push_back(Category::fromRecord(record)); });

    const Json& products = topLevel([&]() -> auto& { return arrayOr(stored, "products"); });
    _products.reserve(products.size());
    readEach(products, "Product", kWhere,
             [&](const Json& record) { _products.push_back(Product::fromRecord(record)); });

    const Json& windows = topLevel([&]() -> auto& { return arrayOr(stored, "windows"); });
    _windows.reserve(windows.size());
    readEach(windows, "Sale window", kWhere,
             [&](const Json& record) { _windows.push_back(SaleWindow::fromRecord(record)); });

    readEach(topLevel([&]() -> auto& { return arrayOr(stored, "units"); }), "Unit", kWhere,
             [&](const Json& record) {
                 requireRecord(record, 2);
                 // A unit id stored twice keeps its last label, whereas productById keeps the
                 // first product with an id.
                 _units.insert_or_assign(requireString(record, 0), requireString(record, 1));
             });

    // Has to follow the reading of the products: the index stores positions in _products, and run
    // earlier it would find none.
    _index();
}

void PriceBook::_index() {
    _byId.reserve(_products.size());
    // An upper bound that spares rehashing: one barcode and one SKU for the product and for each
    // variant. A product with 3 variants adds 2 * (3 + 1) = 8, even if some codes are empty or
    // repeated.
    std::size_t codes = 0;
    for (const Product& product : _products)
        codes += 2 * (product.variants.size() + 1);
    _byCode.reserve(codes);
    // Inserted in the order a walk over the products would test them, so the first entry for a
    // code is the match that walk would find.
    auto add = [this](const std::string& sku, const std::string& barcode, std::uint32_t product,
                      std::uint32_t variant) {
        // try_emplace leaves an existing entry alone, which is what makes the earlier record win.
        // Empty codes stay out, so records without one never compete for an empty key.
        if (!barcode.empty()) _byCode.try_emplace(barcode, product, variant);
        if (!sku.empty()) _byCode.try_emplace(sku, product, variant);
    };
    for (std::uint32_t p = 0; p < _products.size(); ++p) {
        const Product& product = _products[p];
        _byId.try_emplace(product.id, p);
        // Variants go in before their product. If product 0 and its variant 1 both carry "111",
        // the entry (0, 1) is made first and the later (0, kNoVariant) is ignored.
        for (std::uint32_t v = 0; v < product.variants.size(); ++v) {
            add(product.variants[v].sku, product.variants[v].barcode, p, v);
        }
        add(product.sku, product.barcode, p, kNoVariant);
    }
}

// The result points into _lists and does not keep the book alive, unlike what productById and
// groupById return, so the caller must hold the book while using it. Null when no list has the
// key.
const PriceList* PriceBook::priceList(std::string_view key) const {
    auto it = std::find_if(_lists.begin(), _lists.end(),
                           [key](const PriceList& list) { return list.key == key; });
    return it == _lists.end() ? nullptr : &*it;
}

std::string PriceBook::unitLabel(std::string_view unitId) const {
    auto it = _units.find(unitId);
    return it == _units.end() ? std::string(unitId) : it->second;
}

std::shared_ptr<const Product> PriceBook::productById(std::string_view id) const {
    // TextHash and std::equal_to<> are both transparent, so the view is looked up without building
    // a std::string.
    auto it = _byId.find(id);
    return it == _byId.end() ? nullptr : share(_products[it->second]);
}

std::shared_ptr<const ModifierGroup> PriceBook::groupById(std::string_view id) const {
    auto it = _groups.find(id);
    return it == _groups.end() ? nullptr : share(it->second);
}

std::optional<CodeMatch> PriceBook::byCode(std::string_view code) const {
    code = trimmed(code);
    // Tested after trimming, so that input of nothing but blanks also ends here.
    if (code.empty()) return std::nullopt;
    auto it = _byCode.find(code);
    if (it == _byCode.end()) return std::nullopt;
    const auto [p, v] = it->second;
    const Product& product = _products[p];
    // kNoVariant marks a code of the product itself. It is no position, so it must be ruled out
    // before `variants` is indexed.
    return CodeMatch{share(product), v == kNoVariant ? nullptr : share(product.variants[v])};
}

Price PriceBook::basePrice(const Product& product, const Variant* variant,
                           std::optional<std::string_view> listKey) const {
    // A key that names no list is not an error; the record's own price is used, as it is when the
    // list has no entry.
    if (listKey) {
        if (const PriceList* list = priceList(*listKey)) {
            std::string priceKey = product.id;
            // Product "p-tea" with variant "v-big" looks for "p-tea:v-big". If the list holds just
            // "p-tea", the variant's own price is returned.
            if (variant != nullptr) priceKey.append(":").append(variant->id);
            auto it = list->prices.find(priceKey);
            if (it != list->prices.end()) return it->second;
        }
    }
    if (variant != nullptr) return Price{variant->priceKobo, variant->floorKobo};
    return Price{product.priceKobo, product.floorKobo};
}

bool PriceBook::sellable(const Product& product, const CivilTime& at) const {
    if (!product.active) return false;
    bool productWindows = false, productOpen = false;
    bool categoryWindows = false, categoryOpen = false;
    for (const SaleWindow& window : _windows) {
        if (window.productId == product.id) {
            productWindows = true;
            productOpen = productOpen || window.contains(at);
        }
        // Two empty optionals compare equal, so without the first test a window with no category
        // would count for every product that has none.
        if (window.categoryId && window.categoryId == product.categoryId) {
            categoryWindows = true;
            categoryOpen = categoryOpen || window.contains(at);
        }
    }
    // A kind without windows sets no limit. With one of two product windows open the first half
    // holds, but a category whose windows are all closed still stops the sale.
    return (!productWindows || productOpen) && (!categoryWindows || categoryOpen);
}

} // namespace movani
