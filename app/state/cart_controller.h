// Owns the cart being rung up and publishes each new cart whole. Keeps each staff member's
// unfinished cart aside while someone else is signed in, in memory only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "data/roster_pack.h"
#include "domain/cart.h"
#include "state/holders.h"

namespace movani {

class CartController {
public:
    // `pack` gives the pack in force (none before one arrives): its price book prices new lines
    // and its kitchen feature sets a fresh cart's kitchen ticket.
    explicit CartController(std::function<std::shared_ptr<const RosterPack>()> pack);
    CartController(const CartController&) = delete;
    CartController& operator=(const CartController&) = delete;

    const Cart& read() const { return _cart.read(); }
    QMetaObject::Connection watch(QObject* context, std::function<void(const Cart&)> onChange) {
        return _cart.watch(context, std::move(onChange));
    }

    // Prices a line under the cart's price list and adds it (merging with the same item).
    // Throws UserError without a pack.
    void addItem(std::shared_ptr<const Product> product, std::shared_ptr<const Variant> variant,
                 const std::vector<std::string>& modifierIds, std::int64_t quantity = 1);
    void setQuantity(const std::string& lineId, std::int64_t quantity);
    void setPrice(const std::string& lineId, Kobo unitPriceKobo);
    void remove(const std::string& lineId);
    void setDiscount(Kobo discountKobo);
    // A share of the subtotal in basis points (0 to 10000), in place of an amount.
    void setDiscountPercent(std::int64_t discountBp);
    // None clears the customer; a price list given is then put in force. Clearing the customer
    // keeps the price list.
    void setCustomer(std::optional<std::string> customerId, std::optional<std::string> priceList);
    // Prices every line again under the list (none: each product's own price).
    void setPriceList(std::optional<std::string> priceList);
    void setFulfilment(std::string fulfilment);
    void setKitchen(bool sendToKitchen);
    void clear();

    // The signed-in person changed from `previous` to `next` (either may be none): a non-empty
    // cart is parked under the previous person, and the next one gets theirs back, or a fresh
    // cart.
    void staffChanged(const std::optional<std::string>& previous,
                      const std::optional<std::string>& next);
    // The context of subscriptions that feed this controller.
    QObject* life() { return &_life; }

private:
    Cart _fresh() const;
    const PriceBook& _book() const;

    std::function<std::shared_ptr<const RosterPack>()> _pack;
    Holder<Cart> _cart;
    // Subscriptions to the station end with the controller.
    QObject _life;
    std::map<std::string, Cart> _parked;
};

// The cart holder of the registry: follows who is signed in at the station.
extern const HolderKey<CartController> cartHolder;

} // namespace movani
