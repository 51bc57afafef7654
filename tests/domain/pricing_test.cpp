/*
 * Tests the pricing of a sale, from the options picked for a product to the final totals.
 * quoteModifiers checks picks against the product's groups in a PriceBook and gives a charge for
 * each; groupCharge applies a group's rule to the prices picked in it; computeTotals adds up
 * lines, takes off the discount and works out VAT. Tables fix the exact figures and messages, and
 * a random test checks that averaged shares lose no kobo. Amounts that do not fit in 64 bits must
 * be refused with AmountTooLarge.
 */
#include "domain/pricing.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

constexpr Kobo kMax = std::numeric_limits<Kobo>::max();

// Products are positional arrays: the name sits at index 1 and the group ids at 13. The other
// places keep the values of the shared fixture, so a change in the record's layout has to be
// followed here.
Json product(const std::string& id, const std::string& name, Json groupIds) {
    Json record = test::productRecord(id);
    record[1] = name;
    record[13] = std::move(groupIds);
    return record;
}

// The order of the elements is the format PriceBook::from reads, so it must not be rearranged.
Json group(const std::string& id, const std::string& name, int min, int max,
           const std::string& charge, bool repeatable, Json modifiers) {
    return Json::array({id, name, min, max, charge, repeatable, std::move(modifiers)});
}

// The kitchen's protein and extras groups, plus groups that make single rules visible.
std::shared_ptr<const PriceBook> quotingBook() {
    Json body = test::priceBookBody();
    Json& groups = body["groups"];
    groups.push_back(group("g-sauce", "Sauce", 0, 2, "highest", false,
                           Json::parse(R"([["m-pepper", "Pepper sauce", 20000, false],
                                           ["m-stew", "Stew", 20000, false],
                                           ["m-ofada", "Ofada sauce", 30000, false]])")));
    // Holds an option with the id of one in "Protein".
    groups.push_back(group("g-again", "Again", 0, 1, "each", false,
                           Json::parse(R"([["m-chicken", "Chicken wing", 5000, false]])")));
    // p-twice lists one group two times, and p-clash combines two groups that both hold m-chicken,
    // with g-again later in its list.
    Json& products = body["products"];
    products.push_back(product("p-plain", "Plain rice", Json::array()));
    products.push_back(product("p-sauced", "Sauced rice", Json::array({"g-sauce"})));
    products.push_back(product("p-twice", "Twice asked", Json::array({"g-sauce", "g-sauce"})));
    products.push_back(product("p-clash", "Clash", Json::array({"g-protein", "g-again"})));
    return PriceBook::from(body);
}

// Picks as (option id, charge), the way a quote lists them.
using Charged = std::vector<std::pair<std::string, Kobo>>;

// Reduces a quote to plain values, so that a failed comparison shows ids and charges instead of
// pointers.
Charged charged(const ModifierQuote& quote) {
    Charged out;
    for (const ModifierCharge& line : quote.lines)
        out.emplace_back(line.modifier->id, line.chargeKobo);
    return out;
}

TEST(QuoteModifiers, RulesAndChargesInOrder) {
    const auto book = quotingBook();
    struct Case {
        std::string what;
        std::string productId;
        std::vector<std::string> picks;
        std::optional<std::string> error;
        Charged lines;
    };
    // For p-jollof the cases rely on the fixture's Protein taking exactly one pick and Extras up
    // to three, with repeats allowed. Four eggs therefore break Extras too, but Protein comes
    // first and gives the message. Cases with an error expect no lines at all, even if some of the
    // picks were valid.
    const Case cases[] = {
        {"no groups, no picks", "p-plain", {}, {}, {}},
        {"a pick on a product without groups",
         "p-plain",
         {"m-chicken"},
         "That option is not offered on Plain rice.",
         {}},
        {"a pick of another product's group",
         "p-sauced",
         {"m-pepper", "m-egg"},
         "That option is not offered on Sauced rice.",
         {}},
        {"below the minimum", "p-jollof", {}, "Pick at least 1 for Protein.", {}},
        {"above the maximum",
         "p-jollof",
         {"m-chicken", "m-beef"},
         "Pick at most 1 for Protein.",
         {}},
        {"above the maximum of a later group",
         "p-jollof",
         {"m-egg", "m-chicken", "m-egg", "m-plantain", "m-egg"},
         "Pick at most 3 for Extras.",
         {}},
        {"picked twice where options are picked once",
         "p-sauced",
         {"m-pepper", "m-pepper"},
         "Each option in Sauce can be picked once.",
         {}},
        // Groups are grouped in the product's order; repeatable options are charged per pick.
        {"repeatable picked twice",
         "p-jollof",
         {"m-plantain", "m-fish", "m-egg", "m-plantain"},
         {},
         Charged{
             {"m-fish", 180000}, {"m-plantain", 50000}, {"m-egg", 30000}, {"m-plantain", 50000}}},
        {"highest charges the dearest pick only",
         "p-sauced",
         {"m-pepper", "m-ofada"},
         {},
         Charged{{"m-pepper", 0}, {"m-ofada", 30000}}},
        // Precedence: every pick is checked as offered before any group; groups in order; in a
        // group the minimum, then the maximum, then the repeat rule.
        {"not offered wins over a group rule",
         "p-jollof",
         {"m-nope"},
         "That option is not offered on Jollof rice.",
         {}},
        {"an earlier group fails first",
         "p-jollof",
         {"m-egg", "m-egg", "m-egg", "m-egg"},
         "Pick at least 1 for Protein.",
         {}},
        {"maximum before repeat",
         "p-sauced",
         {"m-pepper", "m-pepper", "m-stew"},
         "Pick at most 2 for Sauce.",
         {}},
        // An id held by two groups belongs to the later one, so Protein gets no pick.
        {"an id in two groups", "p-clash", {"m-chicken"}, "Pick at least 1 for Protein.", {}},
        {"an id in two groups, both picked",
         "p-clash",
         {"m-beef", "m-chicken"},
         {},
         Charged{{"m-beef", 120000}, {"m-chicken", 5000}}},
        // A group listed twice is asked once, not charged twice.
        {"a group listed twice", "p-twice", {"m-ofada"}, {}, Charged{{"m-ofada", 30000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModifierQuote quote = quoteModifiers(*book->productById(c.productId), c.picks, *book);
        EXPECT_EQ(quote.error, c.error);
        EXPECT_EQ(quote.ok(), !c.error.has_value());
        EXPECT_EQ(charged(quote), c.lines);
        Kobo total = 0;
        for (const auto& [id, charge] : c.lines)
            total += charge;
        // A refused quote has no lines, so its total must be 0.
        EXPECT_EQ(quote.totalKobo(), total);
    }
}

TEST(QuoteModifiers, OptionsAreTheBooksOwnRecordsAndKeepItAlive) {
    auto book = quotingBook();
    const ModifierQuote quote = quoteModifiers(*book->productById("p-jollof"), {"m-beef"}, *book);
    ASSERT_EQ(quote.lines.size(), 1u);
    // Comparing addresses shows that the line points into the book itself and not at a copy.
    EXPECT_EQ(quote.lines[0].modifier.get(), &book->groups().at("g-protein").modifiers[1]);

    // The quote is now the only holder left. If its pointers did not share ownership of the book,
    // the book would be destroyed by the reset and the name read below would be gone.
    std::weak_ptr<const PriceBook> watch = book;
    book.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(quote.lines[0].modifier->name, "Beef");
}

// Each charge of kMax fits by itself, so the quote is fine; only adding the two in totalKobo goes
// beyond the range and throws.
TEST(QuoteModifiers, ChargesThatDoNotFitAreRefused) {
    Json body = test::priceBookBody();
    body["groups"].push_back(group("g-gold", "Gold leaf", 0, 5, "each", true,
                                   Json::array({Json::array({"m-gold", "Gold", kMax, false})})));
    body["products"].push_back(product("p-gold", "Gold rice", Json::array({"g-gold"})));
    const auto book = PriceBook::from(body);
    const ModifierQuote quote =
        quoteModifiers(*book->productById("p-gold"), {"m-gold", "m-gold"}, *book);
    ASSERT_TRUE(quote.ok());
    EXPECT_THROW((void)quote.totalKobo(), AmountTooLarge);
}

// "highest" charges the dearest pick, the first one on a tie, and 0 for the rest. "average" rounds
// sum / count to a target, gives each pick its price / count, and hands out the missing kobo by
// largest remainder. For 100, 100, 101 the target is 100 and the shares start at 33 each; the last
// has remainder 2 against 1, so it becomes 34. Names are case-sensitive, and an unknown or empty
// one charges each pick in full.
TEST(GroupCharge, EachRule) {
    struct Case {
        std::string charge;
        std::vector<Kobo> prices;
        std::vector<Kobo> expected;
    };
    // Halves round away from zero, also below it: -5 and 2 average -1.5, so the target is -2,
    // shared as -3 and 1.
    const Case cases[] = {
        {"highest", {500, 800, 800}, {0, 800, 0}},
        {"highest", {300, 300, 300}, {300, 0, 0}},
        {"highest", {700}, {700}},
        {"average", {1001, 1500}, {501, 750}},
        {"average", {100, 100, 101}, {33, 33, 34}},
        // 499.5 goes to 500; the leftover kobo goes to the pick whose price lost the most.
        {"average", {0, 999}, {0, 500}},
        {"average", {999, 0}, {500, 0}},
        {"average", {700}, {700}},
        // The largest remainder first, not the earliest pick: 12/3 -> target 4, shares 1, 1, 1.
        {"average", {3, 5, 4}, {1, 2, 1}},
        // Equal remainders: earlier picks first. 9/5 -> target 2, shares 0, two kobo left over.
        {"average", {2, 2, 2, 2, 1}, {1, 1, 0, 0, 0}},
        // Negative option prices ("no rice") still share out to the target exactly.
        {"average", {-1, -1}, {-1, 0}},
        {"average", {-5, 2}, {-3, 1}},
        // Sums beyond 64 bits.
        {"average", {kMax, kMax}, {kMax / 2 + 1, kMax / 2}},
        {"each", {500, 800, 800}, {500, 800, 800}},
        {"", {500, 800}, {500, 800}},
        {"Highest", {500, 800}, {500, 800}},
        {"highest", {}, {}},
        {"average", {}, {}},
        {"each", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("charge \"" + c.charge + "\"");
        EXPECT_EQ(groupCharge(chargeRuleFrom(c.charge), c.prices), c.expected)
            << testing::PrintToString(c.prices);
    }
}

// Unknown names read as each, so a wire name for highest or average that chargeRuleFrom did not
// know would come back as a different rule and fail here.
TEST(GroupCharge, RulesRoundTripThroughTheirWireNames) {
    for (const ChargeRule rule : {ChargeRule::highest, ChargeRule::average, ChargeRule::each})
        EXPECT_EQ(chargeRuleFrom(wireName(rule)), rule) << wireName(rule);
}

// The shares of an average always add up to the rounded average, whatever the prices and count.
TEST(GroupCharge, AverageSharesAddUpToTheTarget) {
    // The fixed seed lets a failing set of prices come up again on the next run.
    std::mt19937_64 random(20250303);
    const std::pair<Kobo, Kobo> ranges[] = {
        {0, 5},                  // many equal remainders
        {0, 1'000'000},          // menu prices
        {-1'000'000, 1'000'000}, // discounts among the options
        {-kMax / 16, kMax / 16}, // huge, with sums still inside 64 bits
    };
    // The four ranges take turns, which gives each of them 5000 rounds.
    for (int round = 0; round < 20000; ++round) {
        const auto [low, high] = ranges[round % 4];
        std::uniform_int_distribution<Kobo> price(low, high);
        // At most 15 prices of up to kMax / 16 each keep the plain sum below inside 64 bits; a
        // higher count would need a narrower range.
        const auto n = std::uniform_int_distribution<std::size_t>(1, 15)(random);
        std::vector<Kobo> prices(n);
        Kobo sum = 0;
        for (Kobo& p : prices) {
            p = price(random);
            sum += p;
        }
        const std::vector<Kobo> shares = groupCharge(ChargeRule::average, prices);
        ASSERT_EQ(shares.size(), n);
        Kobo shared = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Each pick pays its own price divided by n, give or take one kobo.
            const Kobo own = prices[i] / static_cast<Kobo>(n);
            ASSERT_LE(shares[i] - own, 1) << testing::PrintToString(prices);
            ASSERT_GE(shares[i] - own, -1) << testing::PrintToString(prices);
            shared += shares[i];
        }
        // ratioOf supplies the rounded average independently of the shares, so a kobo lost or
        // added while sharing out shows up here.
        ASSERT_EQ(shared, ratioOf(sum, 1, static_cast<std::int64_t>(n)))
            << testing::PrintToString(prices);
    }
}

// The discount is held between 0 and the subtotal, then VAT is taken on what remains. Exclusive
// VAT is added: 110000 less 10000 leaves 100000, and 750 basis points make 7500, for a total of
// 107500. Inclusive VAT is already in the price and is only worked out: 107500 x 750 / 10750 =
// 7500, with the total unchanged.
TEST(ComputeTotals, DiscountThenVatOnceOnTheWholeSale) {
    struct Case {
        std::string what;
        Kobo discount;
        std::vector<Kobo> lines;
        bool vatEnabled;
        bool vatInclusive;
        std::int64_t rateBp;
        Totals expected;
    };
    // The inclusive flag comes back as it was passed, even with VAT off or at rate 0. In the sale
    // below nothing, 7.5 % of -500 is -37.5, which rounds away from zero to -38.
    const Case cases[] = {
        {"inclusive 7.5 %", 0, {107500}, true, true, 750, {107500, 0, 7500, 107500, true}},
        {"exclusive 7.5 %", 0, {100000}, true, false, 750, {100000, 0, 7500, 107500, false}},
        {"inclusive rounds to the nearest kobo",
         0,
         {1000},
         true,
         true,
         750,
         {1000, 0, 70, 1000, true}},
        // Per line this would be 3 x 70 = 210; on the whole sale it is 209.30.
        {"VAT on the sale, not per line",
         0,
         {1000, 1000, 1000},
         true,
         true,
         750,
         {3000, 0, 209, 3000, true}},
        {"VAT after the discount",
         10000,
         {60000, 50000},
         true,
         false,
         750,
         {110000, 10000, 7500, 107500, false}},
        {"discount above the subtotal",
         500000,
         {60000, 50000},
         true,
         false,
         750,
         {110000, 110000, 0, 0, false}},
        {"negative discount", -5000, {60000}, false, true, 0, {60000, 0, 0, 60000, true}},
        {"rate 0 keeps inclusive off", 0, {60000}, true, false, 0, {60000, 0, 0, 60000, false}},
        {"rate 0 keeps inclusive on", 0, {60000}, true, true, 0, {60000, 0, 0, 60000, true}},
        {"VAT switched off", 0, {60000}, false, false, 750, {60000, 0, 0, 60000, false}},
        {"no lines", 2500, {}, true, false, 750, {0, 0, 0, 0, false}},
        {"a sale below nothing takes no discount",
         100,
         {-500},
         true,
         false,
         750,
         {-500, 0, -38, -538, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Totals t = computeTotals(c.discount, c.lines, c.vatEnabled, c.vatInclusive, c.rateBp);
        EXPECT_EQ(t.subtotalKobo, c.expected.subtotalKobo);
        EXPECT_EQ(t.discountKobo, c.expected.discountKobo);
        EXPECT_EQ(t.vatKobo, c.expected.vatKobo);
        EXPECT_EQ(t.totalKobo, c.expected.totalKobo);
        EXPECT_EQ(t.vatInclusive, c.expected.vatInclusive);
    }
}

// The exception's text is meant for the person at the till, so it is compared word for word
// whichever step ran out of range.
TEST(ComputeTotals, FiguresThatDoNotFitAreRefusedWithASentence) {
    struct Case {
        std::string what;
        std::vector<Kobo> lines;
        bool vatInclusive;
        std::int64_t rateBp;
    };
    // Each case overflows at a different step: the sum of the lines, the total once VAT is added,
    // the VAT amount itself, and the inclusive divisor. In the last, the VAT would be below 10
    // kobo, but 10000 + kMax does not fit in 64 bits.
    const Case cases[] = {
        {"subtotal", {kMax, 1}, true, 0},
        {"VAT added on top", {kMax - 10}, false, 750},
        {"VAT at an absurd rate", {1'000'000}, false, kMax},
        {"inclusive VAT at an absurd rate", {10}, true, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)computeTotals(0, c.lines, true, c.vatInclusive, c.rateBp);
            ADD_FAILURE() << "no error";
        } catch (const AmountTooLarge& error) {
            EXPECT_EQ(std::string(error.what()),
                      "This sale is too large to total; split it into smaller sales.");
        }
    }
    // Line totals of opposite signs may pass the 64-bit range on the way and still fit.
    EXPECT_EQ(computeTotals(0, {kMax, 1, -2}, false, true, 0).subtotalKobo, kMax - 1);
}

} // namespace
} // namespace movani
