/*
 * Turns a cart, its lines and its computed totals into the words and rows shown beside a sale, and
 * turns typed discount text back into amounts or basis points. Nothing here keeps state or touches
 * a widget: results are built from the arguments alone and handed back by value. Amounts stay in
 * whole kobo until formatKobo writes them out.
 */
#include "ui/sell/cart_model.h"

#include <limits>

#include "core/money.h"
#include "core/percent.h"
#include "core/text.h"

namespace movani {

// VAT already inside the prices does not bring in a Subtotal row by itself. With a subtotal of
// 150000, a discount of 15000 and no VAT, the rows are Subtotal 150000, Discount -15000 and the
// prominent Total.
std::vector<TotalRow> totalRows(const Totals& totals) {
    std::vector<TotalRow> rows;
    const bool vatOnTop = totals.vatKobo > 0 && !totals.vatInclusive;
    if (totals.discountKobo > 0 || vatOnTop) rows.push_back({"Subtotal", totals.subtotalKobo});
    if (totals.discountKobo > 0) rows.push_back({"Discount", -totals.discountKobo});
    if (totals.vatKobo > 0)
        rows.push_back({totals.vatInclusive ? "Includes VAT" : "VAT", totals.vatKobo});
    rows.push_back({"Total", totals.totalKobo, true});
    return rows;
}

std::string payLabel(Kobo totalKobo) {
    return "Pay " + formatKobo(totalKobo) + "  (F12)";
}

std::string cartBarLabel(const Cart& cart, Kobo totalKobo) {
    if (cart.isEmpty()) return "Cart is empty";
    return "Cart, " + counted(cart.itemCount(), "item", "items") + ", " + formatKobo(totalKobo);
}

std::string discountButtonLabel(const Cart& cart) {
    return cart.hasDiscount() ? "Change discount" : "Add a discount";
}

LinePriceText linePriceText(const CartLine& line) {
    LinePriceText out{formatKobo(line.unitPriceKobo) + " each"};
    if (line.unitPriceKobo < line.listPriceKobo) {
        out.text += " (was " + formatKobo(line.listPriceKobo) + ")";
        out.lowered = true;
    }
    return out;
}

std::string discountFieldText(const Cart& cart) {
    if (cart.discountBp()) {
        // Dropping the last byte takes off the percent sign, so 1000 basis points fill the field
        // with "10". A percentage of zero leaves the field blank.
        const std::string written = formatPercent(*cart.discountBp());
        return *cart.discountBp() == 0 ? "" : written.substr(0, written.size() - 1);
    }
    if (cart.discountKobo() == 0) return "";
    return formatKobo(cart.discountKobo(), true, false);
}

Kobo discountFromText(const std::string& text) {
    return parseNaira(text).value_or(0);
}

// Blank is tested before parsing so that it clears the discount instead of bringing up the help
// sentence.
std::variant<std::int64_t, std::string> discountPercentFromText(const std::string& text) {
    if (trimmed(text).empty()) return std::int64_t{0};
    if (const std::optional<std::int64_t> bp = parsePercent(text)) return *bp;
    return std::string(kPercentHelp);
}

std::string percentPreview(Kobo subtotalKobo, const std::string& text) {
    const std::optional<std::int64_t> bp = parsePercent(text);
    if (!bp) return "";
    return formatPercent(*bp) + " of " + formatKobo(subtotalKobo) + " is " +
           formatKobo(percentOf(subtotalKobo, *bp)) + ", to the nearest kobo.";
}

// The range test subtracts delta from the maximum, because adding first could already overflow.
std::optional<LineQuantity> adjustLast(const Cart& cart, int delta) {
    if (cart.isEmpty()) return std::nullopt;
    const CartLine& last = cart.lines().back();
    // Held keys repeat; a quantity at the top of the range stays where it is.
    if (delta > 0 && last.quantity > std::numeric_limits<std::int64_t>::max() - delta)
        return std::nullopt;
    return LineQuantity{last.lineId, last.quantity + delta};
}

// Printing problems do not undo the sale: its number and change come first, then the problems in
// their given order.
SaleMessage saleMessage(const std::string& number, Kobo changeKobo,
                        const std::vector<std::string>& problems) {
    SaleMessage message{"Sale " + number + " done."};
    if (changeKobo >= 1) message.text += " Change " + formatKobo(changeKobo) + ".";
    if (!problems.empty()) {
        message.text += " Receipt not printed.";
        for (const std::string& problem : problems)
            message.text += " " + problem;
        message.error = true;
    }
    return message;
}

} // namespace movani
