/*
 * Decides what the line dialog shows and what it may save, working only on the line, the rules and
 * the typed text, with no state of its own. The text functions fill the fields when the dialog
 * opens, and saveLine later reads the same fields back and returns either figures or one sentence
 * for the cashier.
 */
#include "ui/sell/line_rules.h"

#include <charconv>

#include "core/percent.h"
#include "core/text.h"

namespace movani {

// This is stricter than saveLine, which lets a price at or above the list price through without
// these conditions.
bool priceEditable(const CartLine& line, const LineRules& rules) {
    return rules.haggling && line.floorKobo.has_value() && rules.canOverride;
}

std::string priceNote(const CartLine& line, const LineRules& rules) {
    if (priceEditable(line, rules)) {
        // The floor can be dereferenced because priceEditable has just required it to be present.
        return "List price " + formatKobo(line.listPriceKobo) + ", lowest " +
               formatKobo(*line.floorKobo) + ".";
    }
    return "Sells at the list price " + formatKobo(line.listPriceKobo) + ".";
}

std::string quantityText(const CartLine& line) {
    return std::to_string(line.quantity);
}

std::string priceText(const CartLine& line) {
    return formatKobo(line.unitPriceKobo, true, false);
}

// The floor is not considered here, so the result may lie below it; saveLine refuses it then.
std::optional<Kobo> percentOffPrice(const CartLine& line, const std::string& percentText) {
    const std::optional<std::int64_t> bp = parsePercent(percentText);
    if (!bp) return std::nullopt;
    return line.listPriceKobo - percentOf(line.listPriceKobo, *bp);
}

namespace {

// The whole text must be one number: "12a" stops early and a figure too large for 64 bits reports
// an error, so both give nothing. "-3" does parse, and saveLine turns it down.
std::optional<std::int64_t> readQuantity(std::string_view text) {
    text = trimmed(text);
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

} // namespace

std::variant<LineSave, std::string> saveLine(const CartLine& line, const std::string& quantityText,
                                             const std::string& priceText, const LineRules& rules) {
    const std::optional<std::int64_t> quantity = readQuantity(quantityText);
    if (!quantity || *quantity < 1) return std::string("Enter a quantity of 1 or more.");
    const std::optional<Kobo> price = parseNaira(priceText);
    if (!price) return std::string("Enter the price, for example 1500.");
    // Both limits are inclusive. With a list price of ₦1,500.00 and a floor of ₦1,200.00,
    // ₦1,200.00 is saved and ₦1,199.99 is refused.
    if (*price < line.listPriceKobo) {
        if (!rules.canOverride) return std::string("You do not have permission to change prices.");
        if (!rules.haggling) return std::string("Price changes are switched off at this branch.");
        if (!line.floorKobo)
            return std::string("This item has no floor price, so it sells at the list price.");
        if (*price < *line.floorKobo) return std::string("That is below the lowest price allowed.");
    }
    return LineSave{*quantity, *price};
}

} // namespace movani
