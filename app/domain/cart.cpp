/*
 * Builds priced cart lines and applies changes to a cart by copying it. buildLine quotes the
 * options, adds them to the base price and gives the line a new id. add, setQuantity, setPrice and
 * remove edit a copy of the line list and hand it to copyWith, where _checkSums refuses sums that
 * are too large before the list is taken over. That bound lets itemCount add up plainly in 64
 * bits. reprice sends the lines of an existing cart through buildLine again.
 */
#include "domain/cart.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/counted_names.h"
#include "core/ids.h"
#include "core/percent.h"

namespace movani {
namespace {

// The most a cart may come to, in kobo: half the 64-bit range, so VAT of up to 100 % can still be
// added on top without the total overflowing.
constexpr Int128 kLargestSale = std::numeric_limits<Kobo>::max() / 2;

void requireQuantity(std::int64_t quantity) {
    if (quantity < 1) throw std::invalid_argument("A cart line's quantity must be at least 1.");
}

} // namespace

std::string CartLine::title() const {
    if (!variant) return product->name;
    return product->name + " (" + variant->name + ")";
}

std::string CartLine::optionsText() const {
    std::vector<std::string> names;
    names.reserve(quote.lines.size());
    for (const ModifierCharge& line : quote.lines)
        names.push_back(line.modifier->name);
    return countedNames(names);
}

std::vector<std::string> CartLine::modifierIds() const {
    std::vector<std::string> ids;
    ids.reserve(quote.lines.size());
    for (const ModifierCharge& line : quote.lines)
        ids.push_back(line.modifier->id);
    return ids;
}

Kobo CartLine::totalKobo() const {
    Kobo total = 0;
    // The builtin returns true when the product does not fit in 64 bits, and total then holds a
    // wrapped value that must not be used.
    if (__builtin_mul_overflow(unitPriceKobo, quantity, &total)) {
        throw AmountTooLarge(
            "This line comes to more than the till can count; lower the quantity or the price.");
    }
    return total;
}

bool CartLine::sameItem(const CartLine& other) const {
    auto variantId = [](const CartLine& line) {
        return line.variant ? std::optional<std::string>(line.variant->id) : std::nullopt;
    };
    // The unit price takes part so that a line haggled from 50000 down to 45000 kobo stays apart
    // from the same product added at 50000.
    return product->id == other.product->id && variantId(*this) == variantId(other) &&
           optionsText() == other.optionsText() && unitPriceKobo == other.unitPriceKobo &&
           priceList == other.priceList;
}

CartLine CartLine::copyWith(const Changes& changes) const {
    CartLine copy = *this;
    // Only the quantity is checked here; line id, list price and floor carry over, so a changed
    // unit price can still be compared with them.
    if (changes.quantity) {
        requireQuantity(*changes.quantity);
        copy.quantity = *changes.quantity;
    }
    if (changes.unitPriceKobo) copy.unitPriceKobo = *changes.unitPriceKobo;
    return copy;
}

Json CartLine::toPayload() const {
    Json payload = Json::object();
    payload["line_id"] = lineId;
    payload["product_id"] = product->id;
    // A missing variant is written as null, while a missing price list leaves its key out.
    payload["variant_id"] = variant ? Json(variant->id) : Json(nullptr);
    payload["quantity"] = quantity;
    payload["unit_price_kobo"] = unitPriceKobo;
    payload["total_kobo"] = totalKobo();
    payload["modifier_ids"] = modifierIds();
    if (priceList) payload["price_list"] = *priceList;
    return payload;
}

CartLine buildLine(const PriceBook& book, std::shared_ptr<const Product> product,
                   std::shared_ptr<const Variant> variant,
                   const std::vector<std::string>& modifierIds,
                   std::optional<std::string> priceList, std::int64_t quantity) {
    if (!product) throw std::invalid_argument("A cart line needs a product.");
    requireQuantity(quantity);

    ModifierQuote quote = quoteModifiers(*product, modifierIds, book);
    const Kobo options = quote.totalKobo(); // 0 for a quote that broke a rule
    const Price base = book.basePrice(*product, variant.get(), priceList);

    static constexpr const char* kTooLarge =
        "This item's price with its options is more than the till can count; check the prices.";
    Kobo listPrice = 0;
    if (__builtin_add_overflow(base.priceKobo, options, &listPrice))
        throw AmountTooLarge(kTooLarge);
    std::optional<Kobo> floor;
    // The options are charged in full on top of the floor too: base 100000, floor 80000 and
    // options 20000 give a list price of 120000 and a floor of 100000.
    if (base.floorKobo) {
        Kobo withOptions = 0;
        if (__builtin_add_overflow(*base.floorKobo, options, &withOptions)) {
            throw AmountTooLarge(kTooLarge);
        }
        floor = withOptions;
    }

    CartLine line;
    line.lineId = newId();
    // Product, variant and price list are moved only now, because the pricing above still reads
    // them.
    line.product = std::move(product);
    line.variant = std::move(variant);
    line.quote = std::move(quote);
    line.quantity = quantity;
    line.listPriceKobo = listPrice;
    line.floorKobo = floor;
    line.unitPriceKobo = listPrice;
    line.priceList = std::move(priceList);
    return line;
}

Cart Cart::fresh(bool kitchenOn) {
    Cart cart;
    cart._sendToKitchen = kitchenOn;
    return cart;
}

void Cart::_checkSums(const std::vector<CartLine>& lines) {
    // Absolute values, so a sale mixing negative and positive lines is held to the same limit
    // and no partial sum taken anywhere else can overflow either.
    Int128 amount = 0;
    Int128 items = 0;
    for (const CartLine& line : lines) {
        const Int128 total = Int128{line.unitPriceKobo} * line.quantity;
        amount += total < 0 ? -total : total;
        items += line.quantity;
        // Tested after each line, not once at the end: the amount carried into a line is at most
        // half the 64-bit range, so adding one more product of two 64-bit numbers cannot overflow
        // 128 bits.
        if (amount > kLargestSale || items > std::numeric_limits<std::int64_t>::max()) {
            throw AmountTooLarge("This sale would come to more than the till can count; lower "
                                 "the quantity or the price, or split the sale.");
        }
    }
}

Cart Cart::copyWith(Changes changes) const {
    Cart copy = *this;
    if (changes.lines) {
        _checkSums(*changes.lines);
        copy._lines = std::move(*changes.lines);
    }
    // The amount is applied first and the percentage second, so when both are given the percentage
    // stays and the amount goes back to 0.
    if (changes.discountKobo) {
        copy._discountKobo = *changes.discountKobo;
        copy._discountBp.reset();
    }
    if (changes.discountBp) {
        copy._discountBp = std::clamp<std::int64_t>(*changes.discountBp, 0, kWholeBp);
        copy._discountKobo = 0;
    }
    if (changes.customerId) copy._customerId = std::move(changes.customerId);
    if (changes.priceList) copy._priceList = std::move(changes.priceList);
    if (changes.sendToKitchen) copy._sendToKitchen = *changes.sendToKitchen;
    if (changes.fulfilment) copy._fulfilment = std::move(*changes.fulfilment);
    // An empty optional above means "leave as is", so removing a value needs its own flag; the
    // flags are applied last to win over a value just set.
    if (changes.clearCustomer) copy._customerId.reset();
    if (changes.clearPriceList) copy._priceList.reset();
    return copy;
}

Cart Cart::add(CartLine line) const {
    std::vector<CartLine> lines = _lines;
    auto same = std::find_if(lines.begin(), lines.end(),
                             [&](const CartLine& existing) { return existing.sameItem(line); });
    if (same == lines.end()) {
        lines.push_back(std::move(line));
    } else {
        std::int64_t quantity = 0;
        // A wrapped sum of two quantities of at least 1 would be negative, and CartLine::copyWith
        // would reject it as an invalid argument, so the overflow is caught here as an amount too
        // large.
        if (__builtin_add_overflow(same->quantity, line.quantity, &quantity)) {
            throw AmountTooLarge("This sale would come to more than the till can count; lower "
                                 "the quantity or the price, or split the sale.");
        }
        *same = same->copyWith({.quantity = quantity});
    }
    return copyWith({.lines = std::move(lines)});
}

Cart Cart::setQuantity(std::string_view lineId, std::int64_t quantity) const {
    // CartLine::copyWith throws for a quantity below 1, so that case becomes a removal first.
    if (quantity < 1) return remove(lineId);
    std::vector<CartLine> lines = _lines;
    for (CartLine& line : lines) {
        if (line.lineId == lineId) line = line.copyWith({.quantity = quantity});
    }
    return copyWith({.lines = std::move(lines)});
}

Cart Cart::setPrice(std::string_view lineId, Kobo unitPriceKobo) const {
    std::vector<CartLine> lines = _lines;
    for (CartLine& line : lines) {
        if (line.lineId == lineId) line = line.copyWith({.unitPriceKobo = unitPriceKobo});
    }
    return copyWith({.lines = std::move(lines)});
}

Cart Cart::remove(std::string_view lineId) const {
    std::vector<CartLine> lines = _lines;
    std::erase_if(lines, [&](const CartLine& line) { return line.lineId == lineId; });
    return copyWith({.lines = std::move(lines)});
}

std::int64_t Cart::itemCount() const {
    std::int64_t count = 0;
    for (const CartLine& line : _lines)
        count += line.quantity; // held within 64 bits by _checkSums
    return count;
}

Totals Cart::totals(bool vatEnabled, bool vatInclusive, std::int64_t vatRateBp) const {
    std::vector<Kobo> lineTotals;
    lineTotals.reserve(_lines.size());
    for (const CartLine& line : _lines)
        lineTotals.push_back(line.totalKobo());
    // A percentage of 0 is still a set value and takes the second path, where the discount comes
    // to 0.
    if (!_discountBp)
        return computeTotals(_discountKobo, lineTotals, vatEnabled, vatInclusive, vatRateBp);
    // The share is taken of the subtotal as it stands, so it never exceeds it.
    const Kobo subtotal = computeTotals(0, lineTotals, false, vatInclusive, 0).subtotalKobo;
    // For example, 1000 basis points of a 250000 kobo subtotal is 25000 kobo. The call above
    // leaves out discount and VAT because only its subtotal is wanted.
    return computeTotals(percentOf(subtotal, *_discountBp), lineTotals, vatEnabled, vatInclusive,
                         vatRateBp);
}

// The new amounts pass through _checkSums in copyWith, so a dearer list can end in AmountTooLarge,
// with the given cart unchanged.
Cart reprice(const Cart& cart, const PriceBook& book, std::optional<std::string> priceList) {
    std::vector<CartLine> lines;
    lines.reserve(cart.lines().size());
    for (const CartLine& line : cart.lines()) {
        // The list is copied for each line and moved only after the loop, as each call needs it.
        lines.push_back(buildLine(book, line.product, line.variant, line.modifierIds(), priceList,
                                  line.quantity));
    }
    // An empty priceList in the changes would keep the cart's old list, so going back to none
    // needs clearPriceList.
    if (!priceList) return cart.copyWith({.lines = std::move(lines), .clearPriceList = true});
    return cart.copyWith({.lines = std::move(lines), .priceList = std::move(priceList)});
}

} // namespace movani
