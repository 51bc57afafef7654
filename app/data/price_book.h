// Everything the counter sells, read once from the roster pack's "price_book" and never changed.
//
// Ownership: a PriceBook only ever lives in a std::shared_ptr<const PriceBook>. Records are handed
// out as shared pointers that share ownership of the whole book (aliasing), so a cart line keeps
// its product, variant and groups alive after a newer pack has replaced this book; and pointer
// equality is record identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "core/money.h"
#include "data/sale_window.h"

namespace movani {

// A price of one, and the lowest price a cashier may haggle down to (none: not haggled).
struct Price {
    Kobo priceKobo = 0;
    std::optional<Kobo> floorKobo;
    bool operator==(const Price&) const = default;
};

// Prices for particular customers. Keys of `prices` are a product id, or for a variant the
// product id, ":" and the variant id.
struct PriceList {
    std::string key;
    std::string name;
    std::map<std::string, Price, std::less<>> prices;
    bool operator==(const PriceList&) const = default;

    // One member of "lists": its key and its object.
    static PriceList fromStored(std::string key, const Json& stored);
};

struct Category {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    bool shown = true;
    bool operator==(const Category&) const = default;

    // [id, name, (text), sort, shown]
    static Category fromRecord(const Json& record);
};

struct Variant {
    std::string id;
    std::string name;
    std::string sku;
    std::string barcode;
    Kobo priceKobo = 0;
    std::optional<Kobo> floorKobo;
    std::optional<std::string> unitId;
    bool operator==(const Variant&) const = default;

    // [id, name, sku, barcode, price, floor, unit id]
    static Variant fromRecord(const Json& record);
};

struct Product {
    std::string id;
    std::string name;
    std::optional<std::string> categoryId;
    std::string sku;
    std::string barcode;
    Kobo priceKobo = 0;
    std::optional<Kobo> floorKobo;
    bool active = false;
    // A product with variants is always sold as one of them.
    std::vector<Variant> variants;
    // Modifier groups offered with the product, in the order they are asked.
    std::vector<std::string> groupIds;

    bool hasVariants() const { return !variants.empty(); }
    bool operator==(const Product&) const = default;

    // 14 positions: [id, name, category id, (text), sku, barcode, price, floor, (text), -, active,
    // -, variants, group ids]
    static Product fromRecord(const Json& record);
};

struct Modifier {
    std::string id;
    std::string name;
    Kobo priceKobo = 0;
    bool preselected = false;
    bool operator==(const Modifier&) const = default;

    // [id, name, price, preselected]
    static Modifier fromRecord(const Json& record);
};

struct ModifierGroup {
    std::string id;
    std::string name;
    std::int64_t min = 0;
    std::int64_t max = 0;
    // "highest", "average", or anything else for each pick at its own price.
    std::string charge;
    bool repeatable = false;
    std::vector<Modifier> modifiers;
    bool operator==(const ModifierGroup&) const = default;

    // [id, name, min, max, charge, repeatable, modifiers]
    static ModifierGroup fromRecord(const Json& record);
};

// What a scanned or typed code found: a product, and the variant when the code was a variant's.
struct CodeMatch {
    std::shared_ptr<const Product> product;
    std::shared_ptr<const Variant> variant;
    bool operator==(const CodeMatch&) const = default;
};

class PriceBook : public std::enable_shared_from_this<PriceBook> {
public:
    // Builds the whole book from the stored "price_book" object, or raises a FormatError naming
    // the first malformed record and position; no partial book is ever made.
    static std::shared_ptr<const PriceBook> from(const Json& stored);

    PriceBook(const PriceBook&) = delete;
    PriceBook& operator=(const PriceBook&) = delete;

    // Price lists in stored order; `priceList` finds one by key.
    const std::vector<PriceList>& lists() const { return _lists; }
    const PriceList* priceList(std::string_view key) const;
    const std::map<std::string, ModifierGroup, std::less<>>& groups() const { return _groups; }
    // The groups in stored order, each id once at its first place (holding the group that
    // replaced it, when a later one did). Documents list picked options in this order.
    const std::vector<const ModifierGroup*>& groupOrder() const { return _groupOrder; }
    bool haggling() const { return _haggling; }
    const std::vector<Category>& categories() const { return _categories; }
    const std::vector<Product>& products() const { return _products; }
    const std::vector<SaleWindow>& windows() const { return _windows; }
    const std::map<std::string, std::string, std::less<>>& units() const { return _units; }

    // The label of a unit, or the id itself when the book has no such unit.
    std::string unitLabel(std::string_view unitId) const;

    // The first product, in stored order, with that id.
    std::shared_ptr<const Product> productById(std::string_view id) const;
    // The group with that id; null for ids the book does not hold (such ids are skipped).
    std::shared_ptr<const ModifierGroup> groupById(std::string_view id) const;
    // A scanned or typed code, trimmed, matched exactly against barcodes and non-empty SKUs; a
    // product's variants are tried before the product, and an earlier product wins.
    std::optional<CodeMatch> byCode(std::string_view code) const;
    // The price before option charges: the list's entry for the product or variant key when the
    // list holds one (no fall back from a variant's key to the product's), else the record's own.
    Price basePrice(const Product& product, const Variant* variant,
                    std::optional<std::string_view> listKey) const;
    // Whether `product` may be sold at business wall-clock time `at`: it must be active, and when
    // it has product windows or category windows, at least one of each kind must be open.
    bool sellable(const Product& product, const CivilTime& at) const;

    // Shared ownership of a record of this book (it must be one of this book's).
    template <class Record> std::shared_ptr<const Record> share(const Record& record) const {
        return std::shared_ptr<const Record>(shared_from_this(), &record);
    }

private:
    explicit PriceBook(const Json& stored);

    // Code index: product position and variant position (or kNoVariant); first match wins.
    static constexpr std::uint32_t kNoVariant = UINT32_MAX;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    template <class Value>
    using TextIndex = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

    void _index();

    std::vector<PriceList> _lists;
    std::map<std::string, ModifierGroup, std::less<>> _groups;
    std::vector<const ModifierGroup*> _groupOrder;
    bool _haggling = false;
    std::vector<Category> _categories;
    std::vector<Product> _products;
    std::vector<SaleWindow> _windows;
    std::map<std::string, std::string, std::less<>> _units;

    TextIndex<std::size_t> _byId;
    TextIndex<std::pair<std::uint32_t, std::uint32_t>> _byCode;
};

} // namespace movani
