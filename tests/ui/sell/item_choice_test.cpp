/*
 * Checks the model behind the dialog where a variant, options and a quantity are chosen for one
 * product. Each test opens a model on a product of the book, taps options or changes the quantity,
 * and reads back the picks, the error and the label of the add button. The book is the shared
 * fixture's with extra groups and products, so that required, optional, single and multiple
 * choices all occur. Adding is enabled only once the variant, the group limits and the amount are
 * all in order.
 */
#include "ui/sell/item_choice.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

// Groups of every kind of limit, and products that use them.
Json bookBody() {
    Json body = test::priceBookBody();
    // The numbers after the name are the least and the most picks, so Sides needs 1 to 3 and the
    // group below allows 0 to 2. The flag after "each" says whether one option may be picked
    // repeatedly.
    body["groups"].push_back(Json::parse(R"(["g-sides", "Sides", 1, 3, "each", false,
        [["m-salad", "Salad", 0, false], ["m-moin", "Moin moin", 40000, false],
         ["m-dodo", "Dodo", 30000, false]]])"));
    body["groups"].push_back(Json::parse(R"(["g-two", "Two at most", 0, 2, "each", false,
        [["m-a", "A", 100, false], ["m-b", "B", 100, false], ["m-c", "C", 100, false]]])"));
    Json plate = test::productRecord("p-plate", 100000);
    plate[1] = "Plate";
    // One id the book does not have and one listed twice, for the check that each known group
    // appears once.
    plate[13] = Json::array({"g-sides", "g-two", "g-gone", "g-two"});
    body["products"].push_back(plate);
    Json single = test::productRecord("p-single", 100000);
    // The only variant costs 90000, and that price replaces the product's 100000 in the add label.
    single[12] = Json::array({test::variantRecord("v-only", 90000)});
    body["products"].push_back(single);
    return body;
}

class ItemChoiceTest : public testing::Test {
protected:
    std::shared_ptr<const PriceBook> book = PriceBook::from(bookBody());
    // Without a given variant the model opens as for a tapped product; with one, as for a scanned
    // variant.
    ItemChoiceModel open(const std::string& id, std::shared_ptr<const Variant> given = nullptr) {
        return ItemChoiceModel(book->productById(id), book, std::move(given));
    }
    static const Modifier& option(const ModifierGroup& group, const std::string& id) {
        for (const Modifier& m : group.modifiers)
            if (m.id == id) return m;
        // A mistyped id throws, which fails the test at once, since there is no option to return a
        // reference to.
        throw std::logic_error("no option " + id);
    }
};

TEST_F(ItemChoiceTest, OpensWithTheOnlyVariantAndPreselectedOptions) {
    ItemChoiceModel single = open("p-single");
    ASSERT_NE(single.variant(), nullptr);
    EXPECT_EQ(single.variant()->id, "v-only");
    EXPECT_TRUE(single.addEnabled());
    EXPECT_EQ(single.addLabel(), "Add ₦900.00");

    ItemChoiceModel jollof = open("p-jollof");
    EXPECT_EQ(jollof.variant(), nullptr);
    EXPECT_EQ(jollof.picks(), (std::vector<std::string>{"m-chicken"}));
    EXPECT_EQ(jollof.addLabel(), "Pick a size or pack");
    EXPECT_FALSE(jollof.addEnabled());
    // The groups the book has, in the product's order, each once.
    ASSERT_EQ(jollof.groups().size(), 2u);
    // Plate lists four ids: the unknown one is dropped and the repeated one counts once, which
    // leaves two.
    EXPECT_EQ(open("p-plate").groups().size(), 2u);

    const Product& product = jollof.product();
    EXPECT_EQ(jollof.variantLabel(product.variants[0]), "Regular (plate)  ₦2,500.00");
    // A unit the book lacks is shown by its id.
    EXPECT_EQ(jollof.variantLabel(product.variants[1]), "Large (tray)  ₦3,500.00");

    // The scanned variant is already set and the chicken is preselected, so adding is ready at
    // once: 350000 + 150000 = 500000.
    ItemChoiceModel scanned = open("p-jollof", book->share(product.variants[1]));
    EXPECT_EQ(scanned.variant()->id, "v-jollof-lrg");
    EXPECT_EQ(scanned.addLabel(), "Add ₦5,000.00");
}

TEST_F(ItemChoiceTest, GroupHeadingsStateTheirLimits) {
    const auto heading = [&](const std::string& id) {
        return ItemChoiceModel::groupHeading(*book->groupById(id));
    };
    EXPECT_EQ(heading("g-extras"), "Extras  up to 3");
    EXPECT_EQ(heading("g-protein"), "Protein  pick 1");
    EXPECT_EQ(heading("g-sides"), "Sides  pick 1 to 3");
    EXPECT_EQ(heading("g-two"), "Two at most  up to 2");
}

TEST_F(ItemChoiceTest, ToggleKeepsEachGroupWithinItsLimits) {
    ItemChoiceModel jollof = open("p-jollof");
    const ModifierGroup& protein = *book->groupById("g-protein");
    const ModifierGroup& extras = *book->groupById("g-extras");
    // One choice: a second option moves it; tapping the chosen one clears it.
    jollof.toggle(protein, option(protein, "m-beef"));
    EXPECT_EQ(jollof.picks(), (std::vector<std::string>{"m-beef"}));
    jollof.toggle(protein, option(protein, "m-beef"));
    EXPECT_TRUE(jollof.picks().empty());
    EXPECT_EQ(jollof.error(), "Pick at least 1 for Protein.");
    // Choosing the variant is not enough while Protein, which needs one pick, is still empty.
    jollof.chooseVariant(book->share(jollof.product().variants[0]));
    EXPECT_FALSE(jollof.addEnabled());
    jollof.toggle(protein, option(protein, "m-fish"));
    EXPECT_TRUE(jollof.addEnabled());

    // Repeatable with max 3: each tap adds one more until the maximum.
    const Modifier& plantain = option(extras, "m-plantain");
    // Four taps against a maximum of three: the last one changes nothing.
    for (int i = 0; i < 4; ++i)
        jollof.toggle(extras, plantain);
    EXPECT_EQ(jollof.timesPicked("m-plantain"), 3);
    EXPECT_EQ(jollof.chipLabel(plantain), "Plantain +₦500.00 x3");
    // ₦2,500 + fish ₦1,800 + three plantain ₦1,500, twice.
    jollof.more();
    EXPECT_EQ(jollof.addLabel(), "Add ₦11,600.00");

    // Not repeatable with max 2: a tap on a picked option removes it; a third new one is refused.
    ItemChoiceModel plate = open("p-plate");
    const ModifierGroup& two = *book->groupById("g-two");
    const ModifierGroup& sides = *book->groupById("g-sides");
    plate.toggle(two, option(two, "m-a"));
    plate.toggle(two, option(two, "m-b"));
    plate.toggle(two, option(two, "m-c"));
    EXPECT_EQ(plate.picks(), (std::vector<std::string>{"m-a", "m-b"}));
    plate.toggle(two, option(two, "m-a"));
    EXPECT_EQ(plate.picks(), (std::vector<std::string>{"m-b"}));
    // A free option shows no price.
    EXPECT_EQ(plate.chipLabel(option(sides, "m-salad")), "Salad");
    EXPECT_EQ(plate.error(), "Pick at least 1 for Sides.");
    plate.toggle(sides, option(sides, "m-salad"));
    EXPECT_EQ(plate.error(), std::nullopt);
    // Picks stand in the order they were tapped, across groups. The variant is null because Plate
    // has none, and that does not block the choice.
    EXPECT_EQ(plate.choice(), (ItemChoice{nullptr, {"m-b", "m-salad"}, 1}));
}

TEST_F(ItemChoiceTest, QuantityTimesBaseAndOptions) {
    Json body = bookBody();
    // A ₦1,000 variant and ₦200 of options.
    body["products"][0][12][0][4] = 100000;
    // The first option of the first group now costs 20000, and it has to be the preselected one
    // for the label below to come out right.
    body["groups"][0][6][0][2] = 20000;
    auto priced = PriceBook::from(body);
    const auto jollof = priced->productById("p-jollof");
    ItemChoiceModel model(jollof, priced, priced->share(jollof->variants[0]));
    EXPECT_FALSE(model.fewerEnabled());
    // At a quantity of 1 this does nothing, so the count cannot reach 0 even if the disabled
    // button is bypassed.
    model.fewer();
    EXPECT_EQ(model.quantity(), 1);
    model.more();
    model.more();
    EXPECT_TRUE(model.fewerEnabled());
    // 3 x (100000 + 20000) = 360000 kobo.
    EXPECT_EQ(model.addLabel(), "Add ₦3,600.00");
    EXPECT_EQ(model.choice().quantity, 3);
}

TEST_F(ItemChoiceTest, AnAmountTooLargeForALineBlocksAdding) {
    Json body = bookBody();
    // Half the largest amount plus one fits on its own, but twice that is one past the maximum. A
    // quantity of 1 is therefore accepted, and 2 must be caught before the multiplication
    // overflows.
    body["products"][1][6] = std::numeric_limits<Kobo>::max() / 2 + 1;
    auto dear = PriceBook::from(body);
    ItemChoiceModel model(dear->productById("p-chapman"), dear);
    EXPECT_TRUE(model.addEnabled());
    model.more();
    EXPECT_FALSE(model.addEnabled());
    EXPECT_EQ(model.error(), "That is too much for one line. Lower the quantity.");
    EXPECT_EQ(model.addLabel(), "Add");
}

} // namespace
} // namespace movani
