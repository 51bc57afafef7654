// The line dialog's rules: whether the price may be edited, the note under it, and what saving
// accepts. Raising a price is anyone's; lowering it needs the permission, haggling at the branch,
// and a floor it stays above.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/money.h"
#include "domain/cart.h"

namespace movani {

// The capability that lets a cashier lower prices, pick price lists and give discounts.
inline constexpr const char* kOverridePrice = "orders.override_price";

struct LineRules {
    bool haggling = false;
    bool canOverride = false;
};

bool priceEditable(const CartLine& line, const LineRules& rules);
// "List price ₦1,500.00, lowest ₦1,200.00." or "Sells at the list price ₦1,500.00."
std::string priceNote(const CartLine& line, const LineRules& rules);
// The fields' first texts.
std::string quantityText(const CartLine& line);
std::string priceText(const CartLine& line);

// The price for one at `percentText` off the list price: the amount off is percentOf the list
// price (nearest kobo, exact halves away from zero). Nothing while the text is not a percentage.
std::optional<Kobo> percentOffPrice(const CartLine& line, const std::string& percentText);

struct LineSave {
    std::int64_t quantity = 1;
    Kobo unitPriceKobo = 0;
    bool operator==(const LineSave&) const = default;
};

// The saved quantity and price, or the sentence that keeps the dialog open. The price rule applies
// to whatever the price field holds, edited or not.
std::variant<LineSave, std::string> saveLine(const CartLine& line, const std::string& quantityText,
                                             const std::string& priceText, const LineRules& rules);

} // namespace movani
