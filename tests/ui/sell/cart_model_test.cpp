/*
 * Checks the text and numbers the sell screen derives from a cart: total rows, button and field
 * labels, typed discounts and percentages, line prices, the sale message and the rules for saving
 * an edited line. A fixture builds one price book and takes two products from it, and the tests
 * turn those into cart lines with buildLine and pass them to plain functions. Money is in kobo, so
 * 150000 is ₦1,500.00. The expected sentences are compared word for word, so rewording one in the
 * model fails the test here.
 */
#include "ui/sell/cart_model.h"

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"
#include "ui/sell/line_rules.h"

namespace movani {
namespace {

class CartModelTest : public testing::Test {
protected:
    // The book is declared first because the two products below are looked up in it, and members
    // are initialised in the order they are declared.
    std::shared_ptr<const PriceBook> book = PriceBook::from(test::priceBookBody());
    std::shared_ptr<const Product> jollof = book->productById("p-jollof");
    std::shared_ptr<const Product> chapman = book->productById("p-chapman");

    // Regular jollof with chicken: list ₦4,000, floor ₦3,700.
    CartLine haggled() const {
        // The first variant costs ₦2,500 and the chicken ₦1,500, which gives the ₦4,000 list
        // price. No quantity is passed, and the tests below rely on the line then holding one.
        return buildLine(*book, jollof, book->share(jollof->variants[0]), {"m-chicken"}, {});
    }
};

TEST_F(CartModelTest, TotalsListOnlyWhatApplies) {
    struct Case {
        std::string what;
        Totals totals;
        // Row order counts, since whole vectors are compared. The third member of a row is set for
        // "Total" and left at its default for the rest.
        std::vector<TotalRow> rows;
    };
    // Inclusive VAT is already inside the subtotal, so 10750 stays 10750 and the 750 is only
    // reported. VAT on top is added, 10000 + 750 = 10750, and there the subtotal gets its own row.
    // A discount is shown as a negative amount, and rows that would say nothing are left out.
    const Case cases[] = {
        {"inclusive VAT, no discount",
         {.subtotalKobo = 10750, .vatKobo = 750, .totalKobo = 10750, .vatInclusive = true},
         {{"Includes VAT", 750}, {"Total", 10750, true}}},
        {"VAT on top",
         {.subtotalKobo = 10000, .vatKobo = 750, .totalKobo = 10750, .vatInclusive = false},
         {{"Subtotal", 10000}, {"VAT", 750}, {"Total", 10750, true}}},
        {"discount above the subtotal is held at it",
         {.subtotalKobo = 10000, .discountKobo = 10000, .totalKobo = 0},
         {{"Subtotal", 10000}, {"Discount", -10000}, {"Total", 0, true}}},
        {"nothing but the total", {.subtotalKobo = 500, .totalKobo = 500}, {{"Total", 500, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(totalRows(c.totals), c.rows) << c.what;
}

TEST_F(CartModelTest, LabelsOfTheCartAndItsButtons) {
    const Cart empty;
    EXPECT_EQ(payLabel(0), "Pay ₦0.00  (F12)");
    EXPECT_EQ(cartBarLabel(empty, 0), "Cart is empty");
    EXPECT_EQ(discountButtonLabel(empty), "Add a discount");
    EXPECT_EQ(discountFieldText(empty), "");

    // One line of three drinks: 3 x 150000 = 450000, less 123456 leaves the 326544 passed below.
    // The label says 3 items, so it counts quantities and not lines.
    const Cart cart =
        empty.add(buildLine(*book, chapman, nullptr, {}, {}, 3)).copyWith({.discountKobo = 123456});
    EXPECT_EQ(cartBarLabel(cart, 326544), "Cart, 3 items, ₦3,265.44");
    EXPECT_EQ(cartBarLabel(empty.add(buildLine(*book, chapman, nullptr, {}, {}, 1)), 150000),
              "Cart, 1 item, ₦1,500.00");
    EXPECT_EQ(discountButtonLabel(cart), "Change discount");
    EXPECT_EQ(discountFieldText(cart), "1,234.56");
    // The field's own text, with its thousands comma, must read back to the same amount. Text that
    // is not a number gives 0, the same as an empty field.
    EXPECT_EQ(discountFromText("1,234.56"), 123456);
    EXPECT_EQ(discountFromText("twelve"), 0);
    EXPECT_EQ(discountFromText(""), 0);
}

TEST_F(CartModelTest, APercentageInTheDiscountFieldIsReadOrRefusedWithASentence) {
    const Cart cart = Cart().add(buildLine(*book, chapman, nullptr, {}, {}, 1));
    // A percentage is held in hundredths of a percent, so 1250 is shown as 12.5. A stored 0 leaves
    // the field empty, as if no percentage had been set.
    EXPECT_EQ(discountFieldText(cart.copyWith({.discountBp = 1250})), "12.5");
    EXPECT_EQ(discountButtonLabel(cart.copyWith({.discountBp = 1250})), "Change discount");
    EXPECT_EQ(discountFieldText(cart.copyWith({.discountBp = 0})), "");

    using Read = std::variant<std::int64_t, std::string>;
    // The reader returns either the hundredths of a percent or this sentence. Blank text counts as
    // 0 and is not refused, while 150 is out of range and 1.234 has a third decimal that
    // hundredths cannot hold.
    const std::string help = "Enter a percentage from 0 to 100, for example 10 or 12.5.";
    EXPECT_EQ(discountPercentFromText("33.33"), Read(std::int64_t{3333}));
    EXPECT_EQ(discountPercentFromText("  "), Read(std::int64_t{0}));
    EXPECT_EQ(discountPercentFromText("150"), Read(help));
    EXPECT_EQ(discountPercentFromText("1.234"), Read(help));

    // 100000 x 3333 / 10000 is exactly 33330 kobo. The next amount does not come out even: 1000 x
    // 3333 / 10000 is 333.3, which becomes 333 kobo.
    EXPECT_EQ(percentPreview(100000, "33.33"),
              "33.33% of ₦1,000.00 is ₦333.30, to the nearest kobo.");
    EXPECT_EQ(percentPreview(1000, "33.33"), "33.33% of ₦10.00 is ₦3.33, to the nearest kobo.");
    EXPECT_EQ(percentPreview(1000, "abc"), "");
}

TEST_F(CartModelTest, PercentOffALineIsTakenOfItsListPrice) {
    const CartLine line = buildLine(*book, chapman, nullptr, {}, {}, 1); // ₦1,500
    // The result is the new price and not the amount taken off: 150000 - 15000 = 135000. A price
    // of 0 is a valid answer for 100 percent, so a refusal has to be nullopt and cannot be 0.
    EXPECT_EQ(percentOffPrice(line, "10"), 135000);
    EXPECT_EQ(percentOffPrice(line, "33.33%"), 100005); // 49995 off, exactly
    EXPECT_EQ(percentOffPrice(line, "100"), 0);
    EXPECT_EQ(percentOffPrice(line, "0"), 150000);
    EXPECT_EQ(percentOffPrice(line, "120"), std::nullopt);
}

TEST_F(CartModelTest, ALineBelowItsListPriceSaysWhatItWas) {
    const CartLine line = haggled();
    // The flag is set only for a price under the list price. A raised price shows neither the flag
    // nor the old price.
    EXPECT_EQ(linePriceText(line), (LinePriceText{"₦4,000.00 each", false}));
    EXPECT_EQ(linePriceText(line.copyWith({.unitPriceKobo = 380000})),
              (LinePriceText{"₦3,800.00 each (was ₦4,000.00)", true}));
    EXPECT_EQ(linePriceText(line.copyWith({.unitPriceKobo = 450000})),
              (LinePriceText{"₦4,500.00 each", false}));
}

TEST_F(CartModelTest, AdjustLastStepsTheLineAppendedLast) {
    EXPECT_EQ(adjustLast(Cart(), 1), std::nullopt);
    const CartLine drink = buildLine(*book, chapman, nullptr, {}, {});
    const CartLine plate = haggled();
    // Chapman again merges into the first line; the last line is still the plate.
    const Cart cart = Cart().add(drink).add(plate).add(buildLine(*book, chapman, nullptr, {}, {}));
    ASSERT_EQ(cart.lines().size(), 2u);
    // The answer carries the quantity to set and not the step: 1 + 1 = 2 here. Stepping down from
    // 1 gives 0, which is still an answer and not nullopt.
    EXPECT_EQ(adjustLast(cart, 1), (LineQuantity{plate.lineId, 2}));
    EXPECT_EQ(adjustLast(cart, -1), (LineQuantity{plate.lineId, 0}));
    // A price of 0 keeps the line's amount at 0 even at the largest quantity, so the only thing
    // that can overflow is the quantity itself when one more is added.
    Json body = test::priceBookBody();
    body["products"].push_back(test::productRecord("p-free", 0));
    auto freeBook = PriceBook::from(body);
    const Cart full = Cart().add(buildLine(*freeBook, freeBook->productById("p-free"), nullptr, {},
                                           {}, std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(adjustLast(full, 1), std::nullopt);
}

TEST_F(CartModelTest, TheSaleMessageNamesChangeAndPrintProblems) {
    // No change means no change sentence, and a single kobo is still named. Print problems follow
    // in the order given and set the flag.
    EXPECT_EQ(saleMessage("C1-0007", 0, {}), (SaleMessage{"Sale C1-0007 done.", false}));
    EXPECT_EQ(saleMessage("C1-0007", 75000, {}),
              (SaleMessage{"Sale C1-0007 done. Change ₦750.00.", false}));
    EXPECT_EQ(saleMessage("C1-0008", 1, {"The printer is out of paper.", "Kitchen is off."}),
              (SaleMessage{"Sale C1-0008 done. Change ₦0.01. Receipt not printed. The printer is "
                           "out of paper. Kitchen is off.",
                           true}));
}

TEST_F(CartModelTest, SavingTheLineFollowsThePriceRules) {
    const CartLine line = haggled();
    // The second jollof variant has no floor price, so even a user with every permission cannot
    // lower it.
    const CartLine noFloor =
        buildLine(*book, jollof, book->share(jollof->variants[1]), {"m-chicken"}, {});
    const CartLine lowered = line.copyWith({.unitPriceKobo = 380000});
    const LineRules allowed{.haggling = true, .canOverride = true};
    const LineRules cashier{.haggling = true, .canOverride = false};
    const LineRules noHaggling{.haggling = false, .canOverride = true};
    using Result = std::variant<LineSave, std::string>;
    struct Case {
        std::string what;
        // A reference, so the lines above must stay alive until the loop at the end has run.
        const CartLine& line;
        std::string quantity;
        std::string price;
        LineRules rules;
        Result result;
    };
    // The floor itself is allowed, 370000, and one kobo less, 369999, is refused. Raising a price
    // needs no override, so the cashier may go from 400000 to 450000. Spaces around the quantity
    // and the ₦ sign in the price are accepted. The twenty-digit quantity is past the int64 range
    // and gets the same sentence as text that is not a number.
    const Case cases[] = {
        {"lowered within the floor", line, "2", "3,800", allowed, LineSave{2, 380000}},
        {"at the floor", line, "1", "3700", allowed, LineSave{1, 370000}},
        {"below the floor", line, "1", "3699.99", allowed,
         std::string("That is below the lowest price allowed.")},
        {"raised by anyone", line, " 4 ", "₦4,500", cashier, LineSave{4, 450000}},
        {"lowered without permission", line, "1", "3800", cashier,
         std::string("You do not have permission to change prices.")},
        {"haggling off", line, "1", "3800", noHaggling,
         std::string("Price changes are switched off at this branch.")},
        {"no floor", noFloor, "1", "100", allowed,
         std::string("This item has no floor price, so it sells at the list price.")},
        {"quantity 0", line, "0", "4000", allowed, std::string("Enter a quantity of 1 or more.")},
        {"quantity empty", line, "", "4000", allowed,
         std::string("Enter a quantity of 1 or more.")},
        {"quantity not a number", line, "2x", "4000", allowed,
         std::string("Enter a quantity of 1 or more.")},
        {"quantity too long", line, "99999999999999999999", "4000", allowed,
         std::string("Enter a quantity of 1 or more.")},
        {"three decimals", line, "1", "1.234", allowed,
         std::string("Enter the price, for example 1500.")},
        {"price empty", line, "1", "", allowed, std::string("Enter the price, for example 1500.")},
        // A price lowered earlier stays in the field: a cashier changing only the quantity is
        // refused.
        {"earlier lowered price, cashier", lowered, "3", priceText(lowered), cashier,
         std::string("You do not have permission to change prices.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saveLine(c.line, c.quantity, c.price, c.rules), c.result) << c.what;
}

TEST_F(CartModelTest, ThePriceFieldOpensOnlyWithAllThreeConditions) {
    const CartLine line = haggled();
    const CartLine noFloor = buildLine(*book, chapman, nullptr, {}, {});
    // Each refusal below drops one condition: haggling, then the override permission, then the
    // floor price.
    EXPECT_TRUE(priceEditable(line, {.haggling = true, .canOverride = true}));
    EXPECT_FALSE(priceEditable(line, {.haggling = false, .canOverride = true}));
    EXPECT_FALSE(priceEditable(line, {.haggling = true, .canOverride = false}));
    EXPECT_FALSE(priceEditable(noFloor, {.haggling = true, .canOverride = true}));
    EXPECT_EQ(priceNote(line, {.haggling = true, .canOverride = true}),
              "List price ₦4,000.00, lowest ₦3,700.00.");
    // With default rules the price cannot be changed, so the note leaves out the lowest price.
    EXPECT_EQ(priceNote(line, {}), "Sells at the list price ₦4,000.00.");
    EXPECT_EQ(quantityText(line), "1");
    EXPECT_EQ(priceText(line), "4,000.00");
}

} // namespace
} // namespace movani
