// Pricing: what a product's chosen options cost, and the totals of a sale with discount and VAT.
// Pure functions over whole kobo; a broken option rule is a returned message, never an exception.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"
#include "data/price_book.h"

namespace movani {

// One picked option and what its group's charge rule makes it cost.
struct ModifierCharge {
    // Shares ownership of the book the option came from, like every record a cart holds.
    std::shared_ptr<const Modifier> modifier = {};
    Kobo chargeKobo = 0;
    bool operator==(const ModifierCharge&) const = default;
};

// The outcome of quoting a product's options: every pick charged, or the first broken rule.
struct ModifierQuote {
    // Grouped by option group in the product's group order; within a group in pick order.
    // Empty when `error` is set.
    std::vector<ModifierCharge> lines = {};
    std::optional<std::string> error = {};

    bool ok() const { return !error.has_value(); }
    // The sum of the charges. Throws AmountTooLarge when it does not fit.
    [[nodiscard]] Kobo totalKobo() const;
    bool operator==(const ModifierQuote&) const = default;
};

// Checks `picks` (option ids in the order picked; an option picked twice is listed twice) against
// the rules of the product's groups in `book` and charges them. Group ids the book lacks are
// skipped, and so is a group id the product lists a second time.
[[nodiscard]] ModifierQuote quoteModifiers(const Product& product,
                                           const std::vector<std::string>& picks,
                                           const PriceBook& book);

// How a modifier group charges its picks; the wire words are the price book's group position 4.
enum class ChargeRule {
    // "highest": only the first of the dearest picks is charged, at its price.
    highest,
    // "average": the picks together cost their rounded average, shared out so the shares add up
    // to it exactly.
    average,
    // "each", and any other word: every pick at its own price.
    each,
};

[[nodiscard]] std::string_view wireName(ChargeRule rule);
// The rule a stored word names; a word that names no rule charges each pick its own price.
[[nodiscard]] ChargeRule chargeRuleFrom(std::string_view wire);

// Each pick's charge under a group's rule, one per price, in pick order.
[[nodiscard]] std::vector<Kobo> groupCharge(ChargeRule rule, const std::vector<Kobo>& prices);

struct Totals {
    Kobo subtotalKobo = 0;
    // The discount actually applied, never the one asked for.
    Kobo discountKobo = 0;
    Kobo vatKobo = 0;
    Kobo totalKobo = 0;
    bool vatInclusive = true;
    bool operator==(const Totals&) const = default;
};

// Totals of a sale: the discount is held between 0 and the subtotal, and VAT is worked out once on
// what is left (contained in it, or added on top). Throws AmountTooLarge when a figure does not
// fit.
[[nodiscard]] Totals computeTotals(Kobo discountKobo, const std::vector<Kobo>& lineTotals,
                                   bool vatEnabled, bool vatInclusive, std::int64_t vatRateBp);

} // namespace movani
