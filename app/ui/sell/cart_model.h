// The cart panel's texts and the sell screen's small cart actions, apart from the widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/money.h"
#include "domain/cart.h"
#include "domain/pricing.h"

namespace movani {

struct TotalRow {
    std::string label = {};
    Kobo amountKobo = 0;
    bool prominent = false;
    bool operator==(const TotalRow&) const = default;
};

// "Subtotal" (when discounted or VAT is added on top), "Discount" (negative), "Includes VAT" or
// "VAT", and always "Total".
std::vector<TotalRow> totalRows(const Totals& totals);

// "Pay ₦1,500.00  (F12)".
std::string payLabel(Kobo totalKobo);
// "Cart is empty", or "Cart, 3 items, ₦4,500.00".
std::string cartBarLabel(const Cart& cart, Kobo totalKobo);
// "Add a discount" before one is entered, "Change discount" after.
std::string discountButtonLabel(const Cart& cart);

struct LinePriceText {
    // "₦1,300.00 each (was ₦1,500.00)"
    std::string text = {};
    // The line sells below its list price.
    bool lowered = false;
    bool operator==(const LinePriceText&) const = default;
};
LinePriceText linePriceText(const CartLine& line);

// The discount field's first text: the discount without the naira sign (or, for a percentage,
// without the "%"), or empty for none.
std::string discountFieldText(const Cart& cart);
// What "Apply" sets: text that is not an amount counts as 0.
Kobo discountFromText(const std::string& text);
// What "Apply" sets in percent: basis points (blank is 0), or the sentence that keeps the dialog
// open.
std::variant<std::int64_t, std::string> discountPercentFromText(const std::string& text);
// Under the field in percent: "10% of ₦1,500.00 is ₦150.00, to the nearest kobo.", or empty while
// the text is not a percentage.
std::string percentPreview(Kobo subtotalKobo, const std::string& text);

// One more (+1) or one fewer (−1) of the line appended last: its id and new quantity (0 removes).
// Nothing for an empty cart.
struct LineQuantity {
    std::string lineId = {};
    std::int64_t quantity = 0;
    bool operator==(const LineQuantity&) const = default;
};
std::optional<LineQuantity> adjustLast(const Cart& cart, int delta);

// The message after a sale, and whether it is shown as an error (when printing failed).
struct SaleMessage {
    std::string text = {};
    bool error = false;
    bool operator==(const SaleMessage&) const = default;
};
SaleMessage saleMessage(const std::string& number, Kobo changeKobo,
                        const std::vector<std::string>& problems);

} // namespace movani
