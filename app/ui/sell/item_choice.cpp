/*
 * Holds what the cashier has picked for one product and derives every text and amount from it on
 * request, so no total can go stale. Taps change the variant, the picks or the quantity; the
 * quote, the error and the add label are then worked out afresh from those three and the price
 * book.
 */
#include "ui/sell/item_choice.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/money.h"
#include "ui/staff_sentence.h"

namespace movani {

ItemChoiceModel::ItemChoiceModel(std::shared_ptr<const Product> product,
                                 std::shared_ptr<const PriceBook> book,
                                 std::shared_ptr<const Variant> given, std::int64_t quantity)
    : _product(std::move(product)), _book(std::move(book)), _variant(std::move(given)),
      _quantity(std::max<std::int64_t>(quantity, 1)) {
    // A variant passed in wins; otherwise a product with a single variant has it chosen at once,
    // leaving nothing to ask.
    if (!_variant && _product->variants.size() == 1) _variant = _book->share(_product->variants[0]);
    std::set<std::string, std::less<>> seen;
    for (const std::string& id : _product->groupIds) {
        std::shared_ptr<const ModifierGroup> group = _book->groupById(id);
        // A group the book lacks is skipped, and an id listed twice counts once, so its
        // preselected options are not picked twice.
        if (!group || !seen.insert(id).second) continue;
        _groups.push_back(group);
        for (const Modifier& modifier : group->modifiers) {
            if (modifier.preselected) _picks.push_back(modifier.id);
        }
    }
}

std::string ItemChoiceModel::variantLabel(const Variant& variant) const {
    std::string label = variant.name;
    if (variant.unitId) label += " (" + _book->unitLabel(*variant.unitId) + ")";
    return label + "  " + formatKobo(variant.priceKobo);
}

std::string ItemChoiceModel::groupHeading(const ModifierGroup& group) {
    std::string limits;
    if (group.min < 1) {
        limits = "up to " + std::to_string(group.max);
    } else if (group.min == group.max) {
        limits = "pick " + std::to_string(group.min);
    } else {
        limits = "pick " + std::to_string(group.min) + " to " + std::to_string(group.max);
    }
    return group.name + "  " + limits;
}

int ItemChoiceModel::timesPicked(const std::string& modifierId) const {
    return static_cast<int>(std::count(_picks.begin(), _picks.end(), modifierId));
}

std::string ItemChoiceModel::chipLabel(const Modifier& modifier) const {
    std::string label = modifier.name;
    if (modifier.priceKobo >= 1) label += " +" + formatKobo(modifier.priceKobo);
    const int times = timesPicked(modifier.id);
    if (times >= 2) label += " x" + std::to_string(times);
    return label;
}

void ItemChoiceModel::chooseVariant(std::shared_ptr<const Variant> variant) {
    if (variant) _variant = std::move(variant);
}

// With max 1 a tap replaces the group's pick: A then B leaves B, and B again leaves none.
// Otherwise a second tap removes an option unless the group is repeatable, where it adds another:
// with max 3, tapping A, A, B fills the group and a further tap changes nothing.
void ItemChoiceModel::toggle(const ModifierGroup& group, const Modifier& modifier) {
    auto inGroup = [&](const std::string& id) {
        return std::any_of(group.modifiers.begin(), group.modifiers.end(),
                           [&](const Modifier& m) { return m.id == id; });
    };
    const bool picked = timesPicked(modifier.id) > 0;
    if (group.max == 1) {
        std::erase_if(_picks, inGroup);
        if (!picked) _picks.push_back(modifier.id);
        return;
    }
    if (picked && !group.repeatable) {
        std::erase(_picks, modifier.id);
        return;
    }
    const auto groupPicks = std::count_if(_picks.begin(), _picks.end(), inGroup);
    if (groupPicks >= group.max) return;
    _picks.push_back(modifier.id);
}

void ItemChoiceModel::more() {
    // Stopping at the largest value avoids signed overflow, which is undefined behaviour.
    if (_quantity < std::numeric_limits<std::int64_t>::max()) ++_quantity;
}

void ItemChoiceModel::fewer() {
    if (fewerEnabled()) --_quantity;
}

ModifierQuote ItemChoiceModel::quote() const {
    return quoteModifiers(*_product, _picks, *_book);
}

std::optional<Kobo> ItemChoiceModel::_amount(std::string* tooLarge) const {
    const Kobo base = _book->basePrice(*_product, _variant.get(), std::nullopt).priceKobo;
    try {
        const std::string sentence = "That is too much for one line. Lower the quantity.";
        // The options are added to the unit price before multiplying: 300000 kobo plus 50000 of
        // options, times 2, is 700000. Int128 holds the intermediate results, so an amount too
        // large reaches toKobo intact instead of wrapping around.
        const Kobo each = toKobo(Int128(base) + quote().totalKobo(), sentence);
        return toKobo(Int128(each) * _quantity, sentence);
    } catch (const AmountTooLarge& error) {
        if (tooLarge) *tooLarge = staffSentence(error);
        return std::nullopt;
    }
}

std::optional<std::string> ItemChoiceModel::error() const {
    // A broken option rule is reported ahead of an amount that does not fit.
    const ModifierQuote current = quote();
    if (!current.ok()) return current.error;
    std::string tooLarge;
    if (!_amount(&tooLarge)) return tooLarge;
    return std::nullopt;
}

std::string ItemChoiceModel::addLabel() const {
    if (_product->hasVariants() && !_variant) return "Pick a size or pack";
    const std::optional<Kobo> amount = _amount(nullptr);
    return amount ? "Add " + formatKobo(*amount) : "Add";
}

bool ItemChoiceModel::addEnabled() const {
    // Tested separately because error() looks only at the picks and the amount, not at whether a
    // variant was chosen.
    if (_product->hasVariants() && !_variant) return false;
    return !error().has_value();
}

} // namespace movani
