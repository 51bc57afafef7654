// The sale being rung up: immutable lines and cart values. Every change returns a new value and
// leaves the old one as it was, so a holder can publish it whole and observers compare with ==.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/money.h"
#include "data/price_book.h"
#include "domain/pricing.h"

namespace movani {

// One line of the cart. Records are shared with the price book they were priced from, so a line
// keeps its product and prices after a newer pack replaced that book.
struct CartLine {
    // Kept through quantity and price changes; renewed when the line is priced again.
    std::string lineId = {};
    std::shared_ptr<const Product> product = {};
    std::shared_ptr<const Variant> variant = {};
    ModifierQuote quote = {};
    // At least 1.
    std::int64_t quantity = 1;
    // Base price plus the options' charges.
    Kobo listPriceKobo = 0;
    // Base floor plus the options' charges; none when the base price cannot be haggled.
    std::optional<Kobo> floorKobo = {};
    // The price of one as charged: the list price unless a cashier changed it.
    Kobo unitPriceKobo = 0;
    std::optional<std::string> priceList = {};

    struct Changes {
        std::optional<std::int64_t> quantity = {};
        std::optional<Kobo> unitPriceKobo = {};
    };

    // "Jollof rice (Large)", or the product name alone.
    std::string title() const;
    // Option names in quote order, joined with ", ".
    std::string optionsText() const;
    // Option ids in quote order, one per pick.
    std::vector<std::string> modifierIds() const;
    // Unit price times quantity. Throws AmountTooLarge when it does not fit.
    [[nodiscard]] Kobo totalKobo() const;
    // Whether `other` can be merged into this line: same product, variant, options, unit price
    // and price list.
    bool sameItem(const CartLine& other) const;
    // Throws std::invalid_argument for a quantity below 1.
    [[nodiscard]] CartLine copyWith(const Changes& changes) const;
    // The line's object in a sale's "lines".
    Json toPayload() const;

    bool operator==(const CartLine&) const = default;
};

// Prices a line: the options quoted against the book's groups, the base price under the price
// list, and a fresh line id. A quote that breaks a rule still gives a line, priced without
// options (callers add only lines whose quote is ok). Throws std::invalid_argument for a missing
// product or a quantity below 1, and AmountTooLarge when the price does not fit.
[[nodiscard]] CartLine buildLine(const PriceBook& book, std::shared_ptr<const Product> product,
                                 std::shared_ptr<const Variant> variant,
                                 const std::vector<std::string>& modifierIds,
                                 std::optional<std::string> priceList, std::int64_t quantity = 1);

class Cart {
public:
    // Fields to replace in copyWith; clearCustomer and clearPriceList win over a value given.
    struct Changes {
        std::optional<std::vector<CartLine>> lines = {};
        // An amount replaces a percentage and a percentage an amount: one discount at a time.
        std::optional<Kobo> discountKobo = {};
        std::optional<std::int64_t> discountBp = {};
        std::optional<std::string> customerId = {};
        std::optional<std::string> priceList = {};
        std::optional<bool> sendToKitchen = {};
        std::optional<std::string> fulfilment = {};
        bool clearCustomer = false;
        bool clearPriceList = false;
    };

    // A fresh cart with no kitchen ticket wanted (no pack loaded).
    Cart() = default;
    // A fresh cart under a pack: a kitchen ticket is wanted when the kitchen feature is on.
    [[nodiscard]] static Cart fresh(bool kitchenOn);

    const std::vector<CartLine>& lines() const { return _lines; }
    // As entered; only the totals hold it between 0 and the subtotal.
    Kobo discountKobo() const { return _discountKobo; }
    // A discount given as a share of the subtotal, in basis points; it follows the lines as they
    // change, and the totals turn it into kobo (percentOf: nearest kobo, halves away from zero).
    const std::optional<std::int64_t>& discountBp() const { return _discountBp; }
    // Whether any discount was entered, as an amount or a percentage.
    bool hasDiscount() const { return _discountKobo > 0 || _discountBp.value_or(0) > 0; }
    const std::optional<std::string>& customerId() const { return _customerId; }
    // The price list new lines are priced under.
    const std::optional<std::string>& priceList() const { return _priceList; }
    bool sendToKitchen() const { return _sendToKitchen; }
    // "pickup" or "dine_in".
    const std::string& fulfilment() const { return _fulfilment; }

    // Every operation that changes the lines refuses, with AmountTooLarge, a cart whose sums
    // would not fit; the old cart stays as it was.
    [[nodiscard]] Cart copyWith(Changes changes) const;
    // Merges into the first line that is the same item (which keeps its id and price), or
    // appends.
    [[nodiscard]] Cart add(CartLine line) const;
    // A quantity below 1 removes the line. An unknown id leaves the cart as it was.
    [[nodiscard]] Cart setQuantity(std::string_view lineId, std::int64_t quantity) const;
    // No floor check here: the line dialog enforces the floor. An unknown id changes nothing.
    [[nodiscard]] Cart setPrice(std::string_view lineId, Kobo unitPriceKobo) const;
    [[nodiscard]] Cart remove(std::string_view lineId) const;

    bool isEmpty() const { return _lines.empty(); }
    // The sum of the quantities.
    std::int64_t itemCount() const;
    [[nodiscard]] Totals totals(bool vatEnabled, bool vatInclusive, std::int64_t vatRateBp) const;

    bool operator==(const Cart&) const = default;

private:
    static void _checkSums(const std::vector<CartLine>& lines);

    std::vector<CartLine> _lines;
    Kobo _discountKobo = 0;
    std::optional<std::int64_t> _discountBp;
    std::optional<std::string> _customerId;
    std::optional<std::string> _priceList;
    bool _sendToKitchen = false;
    std::string _fulfilment = "pickup";
};

// The cart with every line priced again under `priceList` (none: each product's own price), and
// that list in force for new lines. Every line gets a fresh id, prices a cashier changed go back
// to the list price, options that no longer quote are dropped, and lines that became the same
// item stay apart.
[[nodiscard]] Cart reprice(const Cart& cart, const PriceBook& book,
                           std::optional<std::string> priceList);

} // namespace movani
