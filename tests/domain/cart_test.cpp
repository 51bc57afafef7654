/*
 * Checks the cart's arithmetic and its rules for telling items apart, against a price book built
 * in memory. Lines come from buildLine, which combines book records, picked options and an
 * optional price list; Cart operations then return a changed copy and leave the cart they were
 * called on as it was, so results have to be assigned or chained. Amounts are whole kobo in 64
 * bits, and the limit tests show that a cart grown too large is refused with AmountTooLarge at the
 * change itself, before totals are asked for. The fixture holds the book and the records that the
 * tests share.
 */
#include "domain/cart.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

constexpr Kobo kMax = std::numeric_limits<Kobo>::max();

// The kitchen's book, plus products priced at the edge of what a sale can hold.
Json bookBody() {
    Json body = test::priceBookBody();
    // One of these fits in a cart, two do not: 3e18 is below half the 64-bit range (about 4.6e18),
    // while 6e18 is above it though still below kMax.
    body["products"].push_back(test::productRecord("p-huge", 3'000'000'000'000'000'000));
    body["products"].push_back(test::productRecord("p-half", kMax / 2));
    Json dearest = test::productRecord("p-max", kMax);
    // Gives p-max an options group, so that picking m-egg on it can push a price already at kMax
    // over the edge.
    dearest[13] = Json::array({"g-extras"});
    body["products"].push_back(dearest);
    return body;
}

// GoogleTest builds a new fixture object for each test, so a test may reset these members without
// disturbing the others.
class CartTest : public testing::Test {
protected:
    // The order of these members matters: they are initialised from top to bottom, and the records
    // below are looked up through book and jollof. Moving book down would make them read an unset
    // pointer.
    std::shared_ptr<const PriceBook> book = PriceBook::from(bookBody());
    std::shared_ptr<const Product> jollof = book->productById("p-jollof");
    std::shared_ptr<const Variant> regular = book->share(jollof->variants[0]);
    std::shared_ptr<const Variant> large = book->share(jollof->variants[1]);
    std::shared_ptr<const Product> chapman = book->productById("p-chapman");

    CartLine line(const std::shared_ptr<const Product>& product,
                  const std::shared_ptr<const Variant>& variant = nullptr,
                  const std::vector<std::string>& picks = {}, std::optional<std::string> list = {},
                  std::int64_t quantity = 1) const {
        return buildLine(*book, product, variant, picks, std::move(list), quantity);
    }
    // Two calls give the same item with different line ids, which is what the merge tests need:
    // the lines can merge, and the surviving id tells which one was kept.
    CartLine drink(std::int64_t quantity = 1) const {
        return line(chapman, nullptr, {}, {}, quantity);
    }

    static std::vector<std::int64_t> quantities(const Cart& cart) {
        std::vector<std::int64_t> out;
        for (const CartLine& l : cart.lines())
            out.push_back(l.quantity);
        return out;
    }
};

// Options raise the price and the floor by the same amount: the regular jollof is 250000 with a
// floor of 220000, and chicken adds 150000 to both, giving 400000 and 370000. An item without a
// floor must not gain one from its options.
TEST_F(CartTest, BuildLinePricesBaseAndOptionsUnderTheList) {
    struct Case {
        std::string what;
        std::shared_ptr<const Variant> variant;
        bool isJollof;
        std::vector<std::string> picks;
        std::optional<std::string> list;
        Kobo listPrice;
        std::optional<Kobo> floor;
        std::string title;
        std::string options;
        std::optional<std::string> quoteError;
    };
    // A list that lacks the item falls back to the item's own price, but the line still records
    // the list's name: under "vip" the chapman stays at 150000 and priceList is "vip". Under
    // "staff" the large jollof with chicken drops from 500000 to 450000.
    const Case cases[] = {
        {"plain product", nullptr, false, {}, {}, 150000, {}, "Chapman", "", {}},
        {"product under a list", nullptr, false, {}, "trade", 120000, 100000, "Chapman", "", {}},
        {"a list that lacks the product", nullptr, false, {}, "vip", 150000, {}, "Chapman", "", {}},
        {"variant with an option",
         regular,
         true,
         {"m-chicken"},
         {},
         400000,
         370000,
         "Jollof rice (Regular)",
         "Chicken",
         {}},
        {"no floor stays no floor",
         large,
         true,
         {"m-beef", "m-plantain", "m-plantain"},
         {},
         570000,
         {},
         "Jollof rice (Large)",
         "Beef, Plantain ×2",
         {}},
        {"variant key in the list",
         large,
         true,
         {"m-chicken"},
         "staff",
         450000,
         {},
         "Jollof rice (Large)",
         "Chicken",
         {}},
        // "trade" prices only "p-jollof": a variant keeps its own price.
        {"no fall back to the product key",
         regular,
         true,
         {"m-chicken"},
         "trade",
         400000,
         370000,
         "Jollof rice (Regular)",
         "Chicken",
         {}},
        {"a broken quote is priced without options",
         regular,
         true,
         {"m-egg"},
         {},
         250000,
         220000,
         "Jollof rice (Regular)",
         "",
         "Pick at least 1 for Protein."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Quantity 2 proves that the prices checked below are per unit: a line total would come
        // out doubled.
        const CartLine l = line(c.isJollof ? jollof : chapman, c.variant, c.picks, c.list, 2);
        EXPECT_EQ(l.listPriceKobo, c.listPrice);
        EXPECT_EQ(l.unitPriceKobo, c.listPrice);
        EXPECT_EQ(l.floorKobo, c.floor);
        EXPECT_EQ(l.title(), c.title);
        EXPECT_EQ(l.optionsText(), c.options);
        // A broken quote does not throw. The line is still built and carries the reason here, so
        // callers have to look at quote.error to know that the options were dropped.
        EXPECT_EQ(l.quote.error, c.quoteError);
        EXPECT_EQ(l.priceList, c.list);
        EXPECT_EQ(l.quantity, 2);
    }
}

TEST_F(CartTest, BuildLineGivesEveryLineItsOwnIdAndRefusesNonsense) {
    const CartLine a = drink(), b = drink();
    EXPECT_EQ(a.lineId.size(), 36u);
    EXPECT_NE(a.lineId, b.lineId);

    // A line can never hold a quantity of zero, whether it is built or copied. Cart::setQuantity
    // is different: there zero means that the line is removed.
    EXPECT_THROW(drink(0), std::invalid_argument);
    EXPECT_THROW(a.copyWith({.quantity = 0}), std::invalid_argument);
    EXPECT_THROW(buildLine(*book, nullptr, nullptr, {}, {}, 1), std::invalid_argument);
    // The dearest product with one more option does not fit in 64 bits.
    EXPECT_THROW(line(book->productById("p-max"), nullptr, {"m-egg"}), AmountTooLarge);
}

TEST_F(CartTest, AddMergesOnlyTheSameItem) {
    struct Case {
        std::string what;
        std::function<std::vector<CartLine>()> lines;
        // Applied to the first line before the others are added.
        std::optional<Kobo> firstPrice;
        std::vector<std::int64_t> quantities;
    };
    // These two differ only in the order of the last two picks. That alone keeps the lines apart,
    // since merging compares the options as a sequence and not as a set.
    const std::vector<std::string> chickenPlantainEgg = {"m-chicken", "m-plantain", "m-egg"};
    const std::vector<std::string> chickenEggPlantain = {"m-chicken", "m-egg", "m-plantain"};
    const Case cases[] = {
        {"the same product twice",
         [&] {
             return std::vector{drink(), drink()};
         },
         {},
         {2}},
        {"quantities add up",
         [&] {
             return std::vector{drink(2), drink(3)};
         },
         {},
         {5}},
        {"the same options in the same order",
         [&] {
             return std::vector{line(jollof, regular, chickenPlantainEgg),
                                line(jollof, regular, chickenPlantainEgg)};
         },
         {},
         {2}},
        {"the same options in another order",
         [&] {
             return std::vector{line(jollof, regular, chickenPlantainEgg),
                                line(jollof, regular, chickenEggPlantain)};
         },
         {},
         {1, 1}},
        {"another variant",
         [&] {
             return std::vector{line(jollof, regular, {"m-chicken"}),
                                line(jollof, large, {"m-chicken"})};
         },
         {},
         {1, 1}},
        {"after the first line's price was changed",
         [&] {
             return std::vector{drink(), drink()};
         },
         140000,
         {1, 1}},
        {"a changed price that equals the list price merges",
         [&] {
             return std::vector{drink(), drink()};
         },
         150000,
         {2}},
        // Same price, different list.
        {"another price list",
         [&] {
             return std::vector{drink(), line(chapman, {}, {}, "vip")};
         },
         {},
         {1, 1}},
        {"into the first same item",
         [&] {
             // The second drink joins the first across the rice between them, 1 + 4 = 5, and the
             // merged line keeps its place at the front. Looking only at the last line would give
             // three lines here.
             return std::vector{drink(), line(jollof, large, {"m-fish"}), drink(4)};
         },
         {},
         {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called once and kept, because another call would build lines with new ids, and both
        // setPrice and the id check below need the ids that went into the cart.
        const std::vector<CartLine> lines = c.lines();
        Cart cart = Cart().add(lines[0]);
        // The price has to change before the other lines are added. Done afterwards, the lines
        // would already have merged and the case would show nothing.
        if (c.firstPrice) cart = cart.setPrice(lines[0].lineId, *c.firstPrice);
        for (std::size_t i = 1; i < lines.size(); ++i)
            cart = cart.add(lines[i]);
        EXPECT_EQ(quantities(cart), c.quantities);
        // A merged line keeps its own id and price.
        EXPECT_EQ(cart.lines()[0].lineId, lines[0].lineId);
        EXPECT_EQ(cart.lines()[0].unitPriceKobo, c.firstPrice.value_or(lines[0].unitPriceKobo));
    }
}

TEST_F(CartTest, QuantityPriceAndRemoveByLineId) {
    // List price 250000 + 150000 for chicken + 30000 for egg = 430000. The cart below sells it at
    // 380000, so the checks can tell the charged price from the list price after a quantity
    // change.
    const CartLine rice = line(jollof, regular, {"m-chicken", "m-egg"});
    const Cart cart = Cart().add(rice).add(drink()).setPrice(rice.lineId, 380000);

    const Cart five = cart.setQuantity(rice.lineId, 5);
    ASSERT_EQ(quantities(five), (std::vector<std::int64_t>{5, 1}));
    EXPECT_EQ(five.lines()[0].lineId, rice.lineId);
    EXPECT_EQ(five.lines()[0].unitPriceKobo, 380000);
    EXPECT_EQ(five.lines()[0].listPriceKobo, 430000);
    EXPECT_EQ(five.lines()[0].optionsText(), "Chicken, Boiled egg");
    EXPECT_EQ(five.itemCount(), 6);

    // Zero and negative quantities take the line out instead of throwing. Both passes start from
    // the same two-line cart, which setQuantity leaves untouched.
    for (std::int64_t gone : {0, -1}) {
        const Cart after = cart.setQuantity(rice.lineId, gone);
        // Fatal on purpose: the next line reads lines()[0], which must not happen on an empty
        // cart.
        ASSERT_EQ(after.lines().size(), 1u) << gone;
        EXPECT_EQ(after.lines()[0].title(), "Chapman");
    }
    EXPECT_EQ(cart.remove(rice.lineId).lines().size(), 1u);
    EXPECT_EQ(cart.remove(rice.lineId).lines()[0].title(), "Chapman");

    // An id no line has changes nothing.
    EXPECT_EQ(cart.setPrice("no-such-line", 1), cart);
    EXPECT_EQ(cart.setQuantity("no-such-line", 9), cart);
    EXPECT_EQ(cart.remove("no-such-line"), cart);
}

TEST_F(CartTest, CopyWithReplacesWhatIsGivenAndClearingWins) {
    const Cart fresh = Cart::fresh(true);
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_TRUE(fresh.sendToKitchen());
    EXPECT_EQ(fresh.fulfilment(), "pickup");
    EXPECT_FALSE(Cart().sendToKitchen());

    // sendToKitchen starts as true here, so this also shows that a given false replaces it and is
    // not taken for a field left out.
    const Cart set = fresh.copyWith({.discountKobo = 500,
                                     .customerId = "cu-eko",
                                     .priceList = "trade",
                                     .sendToKitchen = false,
                                     .fulfilment = "dine_in"});
    EXPECT_EQ(set.discountKobo(), 500);
    EXPECT_EQ(set.customerId(), "cu-eko");
    EXPECT_EQ(set.priceList(), "trade");
    EXPECT_FALSE(set.sendToKitchen());
    EXPECT_EQ(set.fulfilment(), "dine_in");

    // A field left out keeps its old value, as the discount and fulfilment checks below show, so
    // emptying one needs a flag of its own. When a value and its clear flag are both given, the
    // flag wins.
    const Cart cleared = set.copyWith({.customerId = "cu-ade",
                                       .priceList = "staff",
                                       .clearCustomer = true,
                                       .clearPriceList = true});
    EXPECT_EQ(cleared.customerId(), std::nullopt);
    EXPECT_EQ(cleared.priceList(), std::nullopt);
    EXPECT_EQ(cleared.discountKobo(), 500);
    EXPECT_EQ(cleared.fulfilment(), "dine_in");
}

TEST_F(CartTest, TotalsOfTheLinesWithTheDiscountAsEntered) {
    const CartLine rice = line(jollof, large, {"m-beef", "m-plantain", "m-plantain"}, {}, 2);
    const CartLine cold = drink(3);
    const Cart cart = Cart().add(rice).add(cold).setPrice(cold.lineId, 1500);
    EXPECT_EQ(cart.itemCount(), 5);
    // 2 x 570000 + 3 x 1500 = 1144500; less 44500 is 1100000, plus 7.5 %.
    EXPECT_EQ(cart.copyWith({.discountKobo = 44500}).totals(true, false, 750),
              (Totals{1144500, 44500, 82500, 1182500, false}));

    // A discount above the subtotal is kept as entered; only the totals cut it down.
    const Cart generous = cart.copyWith({.discountKobo = 2'000'000});
    EXPECT_EQ(generous.discountKobo(), 2'000'000);
    // The discount of 2000000 is cut to the subtotal of 1144500, so VAT is worked on nothing and
    // the total stops at 0 instead of going negative.
    EXPECT_EQ(generous.totals(true, true, 750), (Totals{1144500, 1144500, 0, 0, true}));

    EXPECT_EQ(Cart().totals(true, false, 750), (Totals{0, 0, 0, 0, false}));
    EXPECT_EQ(Cart().itemCount(), 0);
}

TEST_F(CartTest, APercentageDiscountIsTakenOfTheSubtotalToTheNearestKobo) {
    const CartLine cold = drink(1);
    const Cart one = Cart().add(cold);
    struct Case {
        std::string what;
        Kobo price;
        // In hundredths of a percent, so 10000 is the whole subtotal: 1004 x 1250 / 10000 = 125.5,
        // which rounds to 126.
        std::int64_t bp;
        Kobo discount;
    };
    const Case cases[] = {
        {"a third of 1000 kobo is 333.3, so 333", 1000, 3333, 333},
        {"12.5 % of 1004 is exactly 125.5: halves go away from zero", 1004, 1250, 126},
        {"100 % takes the whole sale", 150000, 10000, 150000},
        {"0 % takes nothing", 150000, 0, 0},
        {"above 100 % is held at 100 %", 150000, 20000, 150000},
    };
    for (const Case& c : cases) {
        // Setting the price by hand gives subtotals such as 1004 that no product in the book has,
        // so the rounding can be tested at an exact half.
        const Cart cart = one.setPrice(cold.lineId, c.price).copyWith({.discountBp = c.bp});
        // With a VAT rate of 0 the total is simply the price less the discount, which keeps tax
        // rounding out of these cases.
        const Totals totals = cart.totals(false, true, 0);
        EXPECT_EQ(totals.discountKobo, c.discount) << c.what;
        EXPECT_EQ(totals.totalKobo, c.price - c.discount) << c.what;
    }

    // The share follows the lines: a second drink doubles it.
    const Cart tenth = one.copyWith({.discountBp = 1000});
    EXPECT_EQ(tenth.totals(false, true, 0).discountKobo, 15000);
    EXPECT_EQ(tenth.add(drink(1)).totals(false, true, 0).discountKobo, 30000);
    // VAT is worked on what is left: 300000 less 10 % is 270000, plus 7.5 %.
    EXPECT_EQ(tenth.add(drink(1)).totals(true, false, 750),
              (Totals{300000, 30000, 20250, 290250, false}));

    // One discount at a time: an amount replaces the share and a share the amount.
    const Cart amount = tenth.copyWith({.discountKobo = 500});
    EXPECT_FALSE(amount.discountBp().has_value());
    EXPECT_EQ(amount.totals(false, true, 0).discountKobo, 500);
    // The amount of 500 has to return to 0 when a share is set. If both stayed, totals() would
    // have two discounts to choose from.
    EXPECT_EQ(amount.copyWith({.discountBp = 1000}).discountKobo(), 0);
    EXPECT_TRUE(tenth.hasDiscount());
    // A share of 0 is a value that was given, yet it does not count as a discount.
    EXPECT_FALSE(one.copyWith({.discountBp = 0}).hasDiscount());
}

TEST_F(CartTest, PayloadKeysInOrder) {
    const CartLine full =
        line(jollof, large, {"m-plantain", "m-chicken", "m-plantain"}, "staff", 3);
    // Compared as text, so the order of the keys is checked along with their values. The ids
    // follow the order of the quote and not of the picks: chicken was picked second and comes
    // first, and plantain is repeated once per portion. The total is 3 x 550000 = 1650000.
    EXPECT_EQ(
        full.toPayload().dump(),
        R"({"line_id":")" + full.lineId +
            R"(","product_id":"p-jollof","variant_id":"v-jollof-lrg","quantity":3,)"
            R"("unit_price_kobo":550000,"total_kobo":1650000,)"
            R"("modifier_ids":["m-chicken","m-plantain","m-plantain"],"price_list":"staff"})");

    // The payload carries the charged price, 3 x 1500 = 4500, not the list price of 150000. A
    // missing variant is written as null and empty options as [], while price_list is left out
    // altogether.
    const CartLine plain = drink(3).copyWith({.unitPriceKobo = 1500});
    EXPECT_EQ(plain.toPayload().dump(),
              R"({"line_id":")" + plain.lineId +
                  R"(","product_id":"p-chapman","variant_id":null,"quantity":3,)"
                  R"("unit_price_kobo":1500,"total_kobo":4500,"modifier_ids":[]})");
}

TEST_F(CartTest, RepricingRebuildsEveryLineUnderTheNewList) {
    const CartLine rice = line(jollof, large, {"m-chicken"}, {}, 2);
    const CartLine haggled = drink();
    const CartLine listed = drink(2);
    // The haggled drink gets its price before the second drink is added. Otherwise the two would
    // merge and the cart would have two lines instead of the three the test needs.
    const Cart cart = Cart()
                          .add(rice)
                          .add(haggled)
                          .setPrice(haggled.lineId, 130000)
                          .add(listed)
                          .copyWith({.customerId = "cu-eko"});
    ASSERT_EQ(cart.lines().size(), 3u);

    struct Case {
        std::optional<std::string> list;
        std::vector<Kobo> prices;
    };
    const Case cases[] = {
        // "staff" prices the large jollof; the chapman's changed price goes back to its own.
        {"staff", {450000, 150000, 150000}},
        // "trade" prices the chapman; both chapman lines now match and still stay apart.
        {"trade", {500000, 120000, 120000}},
        {std::nullopt, {500000, 150000, 150000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.value_or("(none)"));
        // Starting from "vip" shows that the new list comes from the argument: it must replace the
        // cart's list, and with nullopt it must clear it.
        const Cart after = reprice(cart.copyWith({.priceList = "vip"}), *book, c.list);
        EXPECT_EQ(after.priceList(), c.list);
        EXPECT_EQ(after.customerId(), "cu-eko");
        ASSERT_EQ(after.lines().size(), 3u);
        EXPECT_EQ(quantities(after), (std::vector<std::int64_t>{2, 1, 2}));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(after.lines()[i].unitPriceKobo, c.prices[i]) << i;
            // The charged price equals the list price again, so a price agreed by hand, such as
            // the 130000 above, is lost on repricing.
            EXPECT_EQ(after.lines()[i].listPriceKobo, c.prices[i]) << i;
            EXPECT_EQ(after.lines()[i].priceList, c.list) << i;
            // Rebuilt lines get new ids. An id remembered from before repricing matches no line
            // afterwards, and using it would silently change nothing.
            EXPECT_NE(after.lines()[i].lineId, cart.lines()[i].lineId) << i;
        }
        EXPECT_EQ(after.lines()[0].optionsText(), "Chicken");
    }
}

TEST_F(CartTest, RepricingUnderANewerBookKeepsTheLinesRecords) {
    const Cart cart = Cart().add(line(jollof, large, {"m-chicken"}));
    // The next pack wants two proteins: the old pick no longer quotes.
    Json body = bookBody();
    // With these raised to 2, the single chicken pick no longer satisfies the protein group, which
    // leads to the error checked at the end.
    body["groups"][0][2] = 2;
    body["groups"][0][3] = 2;
    auto newer = PriceBook::from(body);
    // A weak pointer watches the old book without keeping it alive. The resets below drop the
    // fixture's own holds, so if it has not expired, the records inside the cart are what keeps
    // it.
    std::weak_ptr<const PriceBook> older = book;
    book.reset();
    jollof.reset();
    regular.reset();
    large.reset();
    chapman.reset();
    ASSERT_FALSE(older.expired()); // the cart's records keep the book they came from

    const Cart after = reprice(cart, *newer, std::nullopt);
    const CartLine& l = after.lines()[0];
    // The line is priced by the newer book but still refers to the product record it was first
    // built from, so its title does not depend on what the newer book says.
    EXPECT_EQ(l.product, cart.lines()[0].product);
    EXPECT_EQ(l.title(), "Jollof rice (Large)");
    EXPECT_EQ(l.optionsText(), "");
    EXPECT_EQ(l.quote.error, "Pick at least 2 for Protein.");
    // The large jollof alone: the pick no longer quotes, so the 150000 for chicken is dropped from
    // the earlier 500000.
    EXPECT_EQ(l.unitPriceKobo, 350000);
}

TEST_F(CartTest, ACartThatCouldNotBeTotalledIsRefused) {
    const CartLine huge = line(book->productById("p-huge")); // 3e18 kobo
    const Cart cart = Cart().add(huge);
    // The line itself accepts this quantity, since the limit is enforced when it joins a cart. A
    // price of 0 keeps the money at zero, so only the item count can overflow.
    CartLine freebie =
        drink(std::numeric_limits<std::int64_t>::max()).copyWith({.unitPriceKobo = 0});

    struct Case {
        std::string what;
        std::function<Cart()> change;
    };
    // The cart starts at 3e18. Quantity 4 makes 1.2e19, past the 64-bit limit of about 9.2e18,
    // while quantity 2 makes 6e18, which fits but is over half of it. The drinks come to about 150
    // times kMax, so that product must not be allowed to wrap into a small number.
    const Case cases[] = {
        {"merging past 64 bits", [&] { return cart.add(huge.copyWith({.quantity = 3})); }},
        {"a second line past 64 bits",
         [&] { return cart.add(line(book->productById("p-huge"), {}, {}, "vip", 3)); }},
        {"a quantity past 64 bits", [&] { return cart.setQuantity(huge.lineId, 4); }},
        {"a quantity whose product overflows",
         [&] { return cart.setQuantity(huge.lineId, std::numeric_limits<std::int64_t>::max()); }},
        {"a price past 64 bits", [&] { return cart.setPrice(huge.lineId, kMax); }},
        {"a line past 64 bits", [&] { return Cart().add(drink(kMax / 1000)); }},
        // Free lines cost nothing, but their count must still fit.
        {"an item count past 64 bits", [&] { return Cart().add(freebie).add(freebie); }},
        // Room is kept for VAT of up to 100 % on top.
        {"past half the range", [&] { return cart.setQuantity(huge.lineId, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand because EXPECT_THROW checks just the type, and the wording shown to the
        // cashier matters here too.
        try {
            c.change();
            ADD_FAILURE() << "accepted";
        } catch (const AmountTooLarge& error) {
            EXPECT_EQ(std::string(error.what()),
                      "This sale would come to more than the till can count; lower the quantity "
                      "or the price, or split the sale.");
        }
    }

    // The largest sale accepted still totals with 100 % VAT added on top.
    const Cart largest = Cart().add(line(book->productById("p-half")));
    EXPECT_EQ(largest.totals(true, false, 10000).totalKobo, kMax - 1);
}

} // namespace
} // namespace movani
