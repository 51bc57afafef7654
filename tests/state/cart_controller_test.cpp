// The cart controller: operations publish a new cart, carts are parked per person when the
// signed-in person changes, and a fresh cart takes the pack's kitchen default.
#include "state/cart_controller.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/pack_fixture.h"

namespace movani {
namespace {

class CartControllerTest : public testing::Test {
protected:
    std::shared_ptr<const RosterPack> pack = std::make_shared<RosterPack>(test::packBody());
    CartController controller{[this] { return pack; }};
    QObject watcher;

    std::shared_ptr<const Product> product(const std::string& id) {
        return pack->priceBook()->productById(id);
    }
    void usePack(Json body) { pack = std::make_shared<RosterPack>(std::move(body)); }
};

TEST_F(CartControllerTest, EachOperationPublishesTheNewCart) {
    int told = 0;
    controller.watch(&watcher, [&](const Cart&) { ++told; });
    controller.addItem(product("p-chapman"), nullptr, {});
    controller.addItem(product("p-chapman"), nullptr, {});
    ASSERT_EQ(controller.read().lines().size(), 1u);
    EXPECT_EQ(controller.read().lines()[0].quantity, 2);
    const std::string lineId = controller.read().lines()[0].lineId;
    controller.setPrice(lineId, 140000);
    controller.setDiscount(5000);
    controller.setFulfilment("dine_in");
    controller.setKitchen(true);
    EXPECT_EQ(told, 6);
    EXPECT_EQ(controller.read().discountKobo(), 5000);
    EXPECT_EQ(controller.read().fulfilment(), "dine_in");
    EXPECT_TRUE(controller.read().sendToKitchen());

    // The customer's list prices every line again; clearing the customer keeps the list.
    controller.setCustomer("cu-eko", "trade");
    EXPECT_EQ(controller.read().customerId(), "cu-eko");
    EXPECT_EQ(controller.read().priceList(), "trade");
    EXPECT_EQ(controller.read().lines()[0].unitPriceKobo, 120000);
    EXPECT_NE(controller.read().lines()[0].lineId, lineId);
    controller.setCustomer(std::nullopt, std::nullopt);
    EXPECT_EQ(controller.read().customerId(), std::nullopt);
    EXPECT_EQ(controller.read().priceList(), "trade");

    controller.setQuantity(controller.read().lines()[0].lineId, 0);
    EXPECT_TRUE(controller.read().isEmpty());
    controller.clear();
    EXPECT_EQ(controller.read(), Cart::fresh(false));
}

TEST_F(CartControllerTest, CartsAreParkedPerPersonAndGivenBack) {
    controller.staffChanged(std::nullopt, "u-ada");
    controller.addItem(product("p-chapman"), nullptr, {});
    const Cart adas = controller.read();

    // Ada locks; Tunde signs in to a fresh cart, then locks with an empty one.
    controller.staffChanged("u-ada", std::nullopt);
    EXPECT_TRUE(controller.read().isEmpty());
    controller.staffChanged(std::nullopt, "u-tunde");
    EXPECT_TRUE(controller.read().isEmpty());
    controller.staffChanged("u-tunde", "u-ada");
    EXPECT_EQ(controller.read(), adas);

    // Taken back out: signing in again after an empty hand-over gives a fresh cart.
    controller.clear();
    controller.staffChanged("u-ada", std::nullopt);
    controller.staffChanged(std::nullopt, "u-ada");
    EXPECT_TRUE(controller.read().isEmpty());
}

TEST_F(CartControllerTest, AFreshCartTakesTheCurrentPacksKitchenDefault) {
    EXPECT_FALSE(controller.read().sendToKitchen());
    Json body = test::packBody();
    body["features"]["kitchen"] = true;
    usePack(body);
    controller.staffChanged(std::nullopt, "u-ada");
    EXPECT_TRUE(controller.read().sendToKitchen());
    pack.reset();
    controller.clear();
    EXPECT_FALSE(controller.read().sendToKitchen());
    EXPECT_THROW(controller.addItem(nullptr, nullptr, {}), UserError);
}

} // namespace
} // namespace movani
