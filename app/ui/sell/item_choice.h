// The item dialog's state and rules: the chosen size or pack, the option picks within each group's
// limits, the quantity, and the live quote behind the add button.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/price_book.h"
#include "domain/pricing.h"

namespace movani {

// What the dialog returns to the sell screen.
struct ItemChoice {
    std::shared_ptr<const Variant> variant = {};
    // Option ids in the order picked; an option picked twice is listed twice.
    std::vector<std::string> modifierIds = {};
    std::int64_t quantity = 1;
    bool operator==(const ItemChoice&) const = default;
};

class ItemChoiceModel {
public:
    ItemChoiceModel(std::shared_ptr<const Product> product, std::shared_ptr<const PriceBook> book,
                    std::shared_ptr<const Variant> given = nullptr, std::int64_t quantity = 1);

    const Product& product() const { return *_product; }
    const PriceBook& book() const { return *_book; }
    // The product's groups the book has, in the product's order, each once.
    const std::vector<std::shared_ptr<const ModifierGroup>>& groups() const { return _groups; }

    const std::shared_ptr<const Variant>& variant() const { return _variant; }
    const std::vector<std::string>& picks() const { return _picks; }
    std::int64_t quantity() const { return _quantity; }

    // "Large (tray)  ₦3,500.00"
    std::string variantLabel(const Variant& variant) const;
    // "Extras  up to 3", "Protein  pick 1", "Sides  pick 1 to 3"
    static std::string groupHeading(const ModifierGroup& group);
    // "Plantain +₦500.00 x2"
    std::string chipLabel(const Modifier& modifier) const;
    int timesPicked(const std::string& modifierId) const;

    void chooseVariant(std::shared_ptr<const Variant> variant);
    void toggle(const ModifierGroup& group, const Modifier& modifier);
    void more();
    void fewer();
    bool fewerEnabled() const { return _quantity >= 2; }

    ModifierQuote quote() const;
    // The rule the picks break, or the amount that does not fit; nothing when adding is allowed.
    std::optional<std::string> error() const;
    // "Pick a size or pack", or "Add ₦3,600.00".
    std::string addLabel() const;
    bool addEnabled() const;
    ItemChoice choice() const { return {_variant, _picks, _quantity}; }

private:
    // The amount to add, or the sentence of an amount too large.
    std::optional<Kobo> _amount(std::string* tooLarge) const;

    std::shared_ptr<const Product> _product;
    std::shared_ptr<const PriceBook> _book;
    std::vector<std::shared_ptr<const ModifierGroup>> _groups;
    std::shared_ptr<const Variant> _variant;
    std::vector<std::string> _picks;
    std::int64_t _quantity = 1;
};

} // namespace movani
