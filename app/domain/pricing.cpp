/*
 * Prices the options picked for a product and totals a sale with discount and VAT. quoteModifiers
 * resolves the product's groups, matches each pick to its group, checks the group's rules and has
 * groupCharge price the picks; averageShares does the splitting for the average rule.
 * computeTotals is separate and starts from finished line totals. Sums run in 128 bits and are
 * narrowed at the end, so a passing excess does no harm.
 */
#include "domain/pricing.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace movani {
namespace {

constexpr Kobo kMaxKobo = std::numeric_limits<Kobo>::max();

// ratioOf's rule (nearest, exact halves away from zero) for a sum that may not fit in 64 bits.
Int128 nearestQuotient(Int128 value, Int128 divisor) {
    const Int128 quotient = value / divisor;
    const Int128 rest = value % divisor;
    // Division truncates toward zero, so the remainder decides the rounding: 7 / 2 gives 3 rest 1
    // and becomes 4, while 7 / 3 gives 2 rest 1 and stays 2. The sign is read from value because
    // the quotient may be 0, as in -1 / 2, which becomes -1. The divisor must be positive.
    if (2 * (rest < 0 ? -rest : rest) >= divisor) return quotient + (value >= 0 ? 1 : -1);
    return quotient;
}

// Prices must not be empty, since their count is the divisor; groupCharge returns early in that
// case. For 100, 101 and 103 the sum 304 gives a target of 101, and the truncated shares 33, 33
// and 34 make 100. The missing kobo goes to the second pick, whose remainder of 2 is the largest,
// giving 33, 34 and 34.
std::vector<Kobo> averageShares(const std::vector<Kobo>& prices) {
    const auto n = static_cast<Kobo>(prices.size());
    Int128 sum = 0;
    for (Kobo price : prices)
        sum += price;
    const Int128 target = nearestQuotient(sum, n);

    std::vector<Kobo> shares;
    shares.reserve(prices.size());
    Int128 shared = 0;
    for (Kobo price : prices) {
        shares.push_back(price / n);
        shared += price / n;
    }
    Int128 leftover = target - shared;
    if (leftover == 0) return shares;

    // Kobo left over go to the picks whose price lost the most to truncation, earlier picks first.
    // Only negative option prices can leave the shares above the target; then kobo are taken back
    // the same way from the other end, so the shares still add up exactly.
    std::vector<std::size_t> order(prices.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const int step = leftover > 0 ? 1 : -1;
    // Stability is what keeps earlier picks first among equal remainders; a plain sort could hand
    // the kobo to a different pick.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return step > 0 ? prices[a] % n > prices[b] % n : prices[a] % n < prices[b] % n;
    });
    // One pass is enough: each share loses less than one kobo to truncation, so the leftover is
    // smaller than the number of picks.
    for (std::size_t i : order) {
        if (leftover == 0) break;
        shares[i] += step;
        leftover -= step;
    }
    return shares;
}

} // namespace

// A failed quote has no lines and so totals 0; look at ok() before relying on this sum.
Kobo ModifierQuote::totalKobo() const {
    Int128 total = 0;
    for (const ModifierCharge& line : lines)
        total += line.chargeKobo;
    return toKobo(total, "The options picked add up to more than the till can count; check the "
                         "option prices.");
}

ModifierQuote quoteModifiers(const Product& product, const std::vector<std::string>& picks,
                             const PriceBook& book) {
    // The product's groups in asking order. A group listed twice is asked once: asking it again
    // would count and charge the same picks twice.
    std::vector<const ModifierGroup*> groups;
    for (const std::string& id : product.groupIds) {
        auto found = book.groups().find(id);
        if (found == book.groups().end()) continue;
        // Comparing addresses is enough, because one id leads to one entry in the book.
        if (std::find(groups.begin(), groups.end(), &found->second) != groups.end()) continue;
        groups.push_back(&found->second);
    }

    // Every offered option by id; an id held by two groups belongs to the later one.
    struct Offered {
        const Modifier* modifier;
        const ModifierGroup* group;
    };
    std::unordered_map<std::string_view, Offered> offered;
    for (const ModifierGroup* group : groups) {
        for (const Modifier& modifier : group->modifiers)
            offered.insert_or_assign(modifier.id, Offered{&modifier, group});
    }

    auto failed = [](std::string message) { return ModifierQuote{{}, std::move(message)}; };

    std::vector<Offered> picked;
    picked.reserve(picks.size());
    // Picks are resolved before any group rule is checked, so an option that is not offered is
    // reported ahead of a wrong count.
    for (const std::string& id : picks) {
        auto found = offered.find(id);
        if (found == offered.end()) {
            return failed("That option is not offered on " + product.name + ".");
        }
        picked.push_back(found->second);
    }

    ModifierQuote quote;
    quote.lines.reserve(picks.size());
    // Groups without picks are visited too; otherwise a required minimum could be missed by
    // picking nothing. This loop also puts the lines in group order.
    for (const ModifierGroup* group : groups) {
        std::vector<const Modifier*> mine;
        for (const Offered& pick : picked) {
            if (pick.group == group) mine.push_back(pick.modifier);
        }
        const auto n = static_cast<std::int64_t>(mine.size());
        if (n < group->min) {
            return failed("Pick at least " + std::to_string(group->min) + " for " + group->name +
                          ".");
        }
        if (n > group->max) {
            return failed("Pick at most " + std::to_string(group->max) + " for " + group->name +
                          ".");
        }
        if (!group->repeatable) {
            for (auto it = mine.begin(); it != mine.end(); ++it) {
                // The same option picked twice appears as the same pointer, so comparing pointers
                // finds the repeat.
                if (std::find(std::next(it), mine.end(), *it) != mine.end()) {
                    return failed("Each option in " + group->name + " can be picked once.");
                }
            }
        }
        std::vector<Kobo> prices;
        prices.reserve(mine.size());
        for (const Modifier* modifier : mine)
            prices.push_back(modifier->priceKobo);
        // groupCharge returns one charge per price in the same order, which lets the loop below
        // pair them by index.
        const std::vector<Kobo> charges = groupCharge(chargeRuleFrom(group->charge), prices);
        for (std::size_t i = 0; i < mine.size(); ++i)
            quote.lines.push_back(ModifierCharge{book.share(*mine[i]), charges[i]});
    }
    return quote;
}

std::string_view wireName(ChargeRule rule) {
    switch (rule) {
    case ChargeRule::highest:
        return "highest";
    case ChargeRule::average:
        return "average";
    case ChargeRule::each:
        return "each";
    }
    return "each";
}

ChargeRule chargeRuleFrom(std::string_view wire) {
    if (wire == wireName(ChargeRule::highest)) return ChargeRule::highest;
    if (wire == wireName(ChargeRule::average)) return ChargeRule::average;
    // An unrecognised word falls back to each, so no pick becomes free or shared by mistake.
    return ChargeRule::each;
}

std::vector<Kobo> groupCharge(ChargeRule rule, const std::vector<Kobo>& prices) {
    if (prices.empty()) return {};
    switch (rule) {
    case ChargeRule::highest: {
        std::vector<Kobo> charges(prices.size(), 0);
        const auto dearest = std::max_element(prices.begin(), prices.end()); // the first of equals
        // Prices 200, 500, 500 become charges 0, 500, 0: the other picks keep a line at zero.
        charges[static_cast<std::size_t>(dearest - prices.begin())] = *dearest;
        return charges;
    }
    case ChargeRule::average:
        return averageShares(prices);
    case ChargeRule::each:
        return prices;
    }
    return prices;
}

Totals computeTotals(Kobo discountKobo, const std::vector<Kobo>& lineTotals, bool vatEnabled,
                     bool vatInclusive, std::int64_t vatRateBp) {
    static constexpr const char* kTooLarge =
        "This sale is too large to total; split it into smaller sales.";

    Int128 sum = 0;
    for (Kobo lineTotal : lineTotals)
        sum += lineTotal;

    Totals totals;
    totals.vatInclusive = vatInclusive;
    totals.subtotalKobo = toKobo(sum, kTooLarge);
    // A sale that comes to less than nothing takes no discount.
    totals.discountKobo = std::clamp(discountKobo, Kobo{0}, std::max(totals.subtotalKobo, Kobo{0}));
    // The discount is at most the subtotal, so net is negative only when the subtotal already was.
    const Kobo net = totals.subtotalKobo - totals.discountKobo;

    if (!vatEnabled || vatRateBp <= 0) {
        totals.vatKobo = 0;
        totals.totalKobo = net;
        return totals;
    }
    // Checked first because adding 10000 to the rate below would otherwise overflow a signed
    // integer, which is undefined.
    if (vatInclusive && vatRateBp > kMaxKobo - 10000) throw AmountTooLarge(kTooLarge);
    // Inclusive VAT is the part already inside net: a rate of 750 on 10750 is 10750 * 750 / 10750
    // = 750. An overflow in either calculation is rethrown as the error the other oversized
    // figures give.
    try {
        totals.vatKobo =
            vatInclusive ? ratioOf(net, vatRateBp, vatRateBp + 10000) : percentOf(net, vatRateBp);
    } catch (const std::overflow_error&) {
        throw AmountTooLarge(kTooLarge);
    }
    // Inclusive VAT is already in net, so adding it again would charge it twice.
    totals.totalKobo = toKobo(vatInclusive ? Int128{net} : Int128{net} + totals.vatKobo, kTooLarge);
    return totals;
}

} // namespace movani
