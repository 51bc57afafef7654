/*
 * Edits the cart by working out a new one from the one in force and then publishing it, so an edit
 * that throws while working leaves the published cart as it was. Prices and the kitchen setting
 * come from the pack in force when the method runs. The registry entry passes sign-ins and
 * sign-outs at the station on to staffChanged, which parks and restores carts.
 */
#include "state/cart_controller.h"

#include "core/errors.h"
#include "state/station_controller.h"

namespace movani {

const HolderKey<CartController> cartHolder{[](HolderRegistry& registry) {
    StationController& station = registry.use(stationHolder);
    auto cart = std::make_unique<CartController>([&station] { return station.read().pack; });
    auto staffId = [](const StationState& state) {
        return state.staff ? std::optional<std::string>(state.staff->userId) : std::nullopt;
    };
    // The subscription hands over just the new id, so the previous one is remembered here,
    // starting from whoever is signed in now. staffChanged takes it by reference, so it is
    // overwritten after that call, not before.
    auto last = std::make_shared<std::optional<std::string>>(staffId(station.read()));
    station.select(cart->life(), staffId,
                   [controller = cart.get(), last](const std::optional<std::string>& next) {
                       controller->staffChanged(*last, next);
                       *last = next;
                   });
    return cart;
}};

CartController::CartController(std::function<std::shared_ptr<const RosterPack>()> pack)
    : _pack(std::move(pack)), _cart(Cart()) {
    _cart.set(_fresh());
}

Cart CartController::_fresh() const {
    std::shared_ptr<const RosterPack> pack = _pack();
    return Cart::fresh(pack && pack->kitchenOn());
}

// The local pointer to the pack is gone once this returns, so the book must be kept alive
// elsewhere, as the station's state does. Use the reference within the same call and do not store
// it.
const PriceBook& CartController::_book() const {
    std::shared_ptr<const RosterPack> pack = _pack();
    if (!pack) throw UserError(kNoStaffList);
    return *pack->priceBook();
}

void CartController::addItem(std::shared_ptr<const Product> product,
                             std::shared_ptr<const Variant> variant,
                             const std::vector<std::string>& modifierIds, std::int64_t quantity) {
    const Cart& cart = read();
    CartLine line = buildLine(_book(), std::move(product), std::move(variant), modifierIds,
                              cart.priceList(), quantity);
    _cart.set(cart.add(std::move(line)));
}

void CartController::setQuantity(const std::string& lineId, std::int64_t quantity) {
    _cart.set(read().setQuantity(lineId, quantity));
}

void CartController::setPrice(const std::string& lineId, Kobo unitPriceKobo) {
    _cart.set(read().setPrice(lineId, unitPriceKobo));
}

void CartController::remove(const std::string& lineId) {
    _cart.set(read().remove(lineId));
}

void CartController::setDiscount(Kobo discountKobo) {
    _cart.set(read().copyWith({.discountKobo = discountKobo}));
}

void CartController::setDiscountPercent(std::int64_t discountBp) {
    _cart.set(read().copyWith({.discountBp = discountBp}));
}

void CartController::setCustomer(std::optional<std::string> customerId,
                                 std::optional<std::string> priceList) {
    Cart::Changes changes;
    changes.customerId = customerId;
    // An absent id in the changes means "leave the customer alone", as in the other setters, so
    // clearing needs its own flag. With a price list given, watchers see two carts: the new
    // customer first, then the new prices.
    changes.clearCustomer = !customerId;
    _cart.set(read().copyWith(std::move(changes)));
    if (priceList) setPriceList(std::move(priceList));
}

void CartController::setPriceList(std::optional<std::string> priceList) {
    _cart.set(reprice(read(), _book(), std::move(priceList)));
}

void CartController::setFulfilment(std::string fulfilment) {
    _cart.set(read().copyWith({.fulfilment = std::move(fulfilment)}));
}

void CartController::setKitchen(bool sendToKitchen) {
    _cart.set(read().copyWith({.sendToKitchen = sendToKitchen}));
}

void CartController::clear() {
    _cart.set(_fresh());
}

void CartController::staffChanged(const std::optional<std::string>& previous,
                                  const std::optional<std::string>& next) {
    // A cart rung up while nobody was signed in has no owner to park it under, so it is dropped.
    if (previous && !read().isEmpty()) _parked.insert_or_assign(*previous, read());
    if (!next) {
        _cart.set(_fresh());
        return;
    }
    auto it = _parked.find(*next);
    if (it == _parked.end()) {
        _cart.set(_fresh());
        return;
    }
    Cart parked = std::move(it->second);
    // Taken out of the map on return: a copy left there would come back at a later sign-in, even
    // after this cart had been sold and cleared.
    _parked.erase(it);
    _cart.set(std::move(parked));
}

} // namespace movani
