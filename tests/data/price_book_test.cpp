/*
 * Checks how PriceBook turns stored JSON into products, categories, modifier groups, windows,
 * lists and units, and how it answers lookups, prices and opening hours from them. Most records
 * are stored as lists whose positions have fixed meanings, so the tests alter a sample body by
 * index and build a book from the result. The sample comes from the pack fixture, and tests that
 * need exact control assemble small records of their own. The last test covers ownership: a record
 * handed out keeps its whole book alive.
 */
#include "data/price_book.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

using test::priceBookBody;
using test::productRecord;
using test::variantRecord;
using test::windowRecord;

// Weekdays as CivilTime counts them.
enum Day { Mon = 1, Tue, Wed, Thu, Fri, Sat, Sun };

// Sets only the weekday and the time of day, which is all that the window rules look at in these
// tests. Any other member keeps its default.
CivilTime at(int weekday, int hour, int minute) {
    return CivilTime{.hour = hour, .minute = minute, .weekday = weekday};
}

// Without an argument the book is built from the shared sample body. A malformed body makes
// PriceBook::from throw a FormatError, so there is never a half-read book to return.
std::shared_ptr<const PriceBook> book(const Json& stored = priceBookBody()) {
    return PriceBook::from(stored);
}

TEST(PriceBookReading, EveryPositionLandsInItsField) {
    auto b = book();
    ASSERT_EQ(b->products().size(), 5u);
    // Compared as a whole record, so two swapped positions cannot go unnoticed. The large variant
    // has no floor, which must be read as absent and not as 0, and the id "g-gone" is kept
    // although no group has it.
    EXPECT_EQ(b->products()[0],
              (Product{.id = "p-jollof",
                       .name = "Jollof rice",
                       .categoryId = "c-rice",
                       .sku = "JOL",
                       .barcode = "",
                       .priceKobo = 250000,
                       .floorKobo = 220000,
                       .active = true,
                       .variants = {Variant{"v-jollof-reg", "Regular", "JOL-R", "6151100000011",
                                            250000, 220000, "plate"},
                                    Variant{"v-jollof-lrg", "Large", "JOL-L", "6151100000028",
                                            350000, std::nullopt, "tray"}},
                       .groupIds = {"g-protein", "g-extras", "g-gone"}}));
    // Null where a list is allowed is an empty list; unread positions may hold anything.
    const Product& akara = b->products()[2];
    EXPECT_FALSE(akara.hasVariants());
    EXPECT_TRUE(akara.groupIds.empty());
    EXPECT_EQ(b->products()[1].barcode, "6151100000035");
    EXPECT_EQ(b->products()[3].categoryId, std::nullopt);
    EXPECT_FALSE(b->products()[4].active);

    EXPECT_EQ(b->categories(), (std::vector<Category>{{"c-rice", "Rice & swallow", 1, true},
                                                      {"c-drinks", "Drinks", 2, true},
                                                      {"c-breakfast", "Breakfast", 0, true},
                                                      {"c-staff", "Staff meals", 9, false}}));
    ASSERT_NE(b->groupById("g-protein"), nullptr);
    EXPECT_EQ(*b->groupById("g-protein"), (ModifierGroup{"g-protein",
                                                         "Protein",
                                                         1,
                                                         1,
                                                         "highest",
                                                         false,
                                                         {{"m-chicken", "Chicken", 150000, true},
                                                          {"m-beef", "Beef", 120000, false},
                                                          {"m-fish", "Fish", 180000, false}}}));
    EXPECT_TRUE(b->groupById("g-extras")->repeatable);
    // A product may name a group that the book does not contain. The lookup then gives null, so
    // whoever follows groupIds has to check for it.
    EXPECT_EQ(b->groupById("g-gone"), nullptr);
    EXPECT_EQ(b->windows()[1], (SaleWindow{"p-suya", std::nullopt, "45", "22:00", "02:00"}));
    EXPECT_TRUE(b->haggling());
}

TEST(PriceBookReading, PriceListsAndUnits) {
    auto b = book();
    ASSERT_EQ(b->lists().size(), 2u);
    const PriceList* trade = b->priceList("trade");
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(trade->name, "Trade customers");
    // The entry has a price but no floor, and that absence is kept. It matters later, because a
    // list entry replaces the product's own floor too.
    EXPECT_EQ(trade->prices.at("p-jollof"), (Price{230000, std::nullopt}));
    EXPECT_EQ(trade->prices.at("p-chapman"), (Price{120000, 100000}));
    EXPECT_EQ(b->priceList("staff")->name, "staff") << "a list without a name is named by its key";
    EXPECT_EQ(b->priceList("retail"), nullptr);

    EXPECT_EQ(b->unitLabel("btl"), "35cl bottle");
    EXPECT_EQ(b->unitLabel("tray"), "tray") << "an unknown unit shows its id";
}

TEST(PriceBookReading, EmptyOrNullMembersGiveAnEmptyBook) {
    // A member that is missing and one that is null must both read as empty, and a member the
    // reader does not know, here "other", is ignored.
    for (const char* stored :
         {"{}", R"({"lists":null,"groups":null,"haggling":null,"categories":null,)"
                R"("products":null,"windows":null,"units":null,"other":[1,2]})"}) {
        auto b = book(Json::parse(stored));
        EXPECT_TRUE(b->products().empty()) << stored;
        EXPECT_TRUE(b->lists().empty()) << stored;
        EXPECT_TRUE(b->groups().empty()) << stored;
        EXPECT_TRUE(b->categories().empty()) << stored;
        EXPECT_TRUE(b->windows().empty()) << stored;
        EXPECT_TRUE(b->units().empty()) << stored;
        EXPECT_FALSE(b->haggling()) << stored;
        EXPECT_EQ(b->byCode("x"), std::nullopt);
    }
}

TEST(PriceBookReading, SwitchesAreComparedWithTrueNeverRejected) {
    struct Case {
        Json stored;
        bool on;
    };
    // Only the JSON value true switches something on. The text "true" and the number 1 leave it
    // off, without an error.
    const Case cases[] = {
        {true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
    for (const auto& c : cases) {
        Json stored = priceBookBody();
        stored["haggling"] = c.stored;
        // The same value goes into four switches at once: haggling, the product's active flag at
        // position 10, the group's repeatable flag at position 5 and the modifier's preselected
        // flag at position 3.
        stored["products"][0][10] = c.stored;
        stored["groups"][1][5] = c.stored;
        stored["groups"][0][6][1][3] = c.stored;
        auto b = book(stored);
        EXPECT_EQ(b->haggling(), c.on) << c.stored;
        EXPECT_EQ(b->products()[0].active, c.on) << c.stored;
        EXPECT_EQ(b->groupById("g-extras")->repeatable, c.on) << c.stored;
        EXPECT_EQ(b->groupById("g-protein")->modifiers[1].preselected, c.on) << c.stored;
    }
    // A category is shown unless the value is exactly false.
    for (const auto& [stored, shown] : std::vector<std::pair<Json, bool>>{
             {true, true}, {false, false}, {"false", true}, {0, true}, {nullptr, true}}) {
        Json body = priceBookBody();
        // The category flag works the other way round from the switches above: a damaged or
        // missing value leaves the category visible, so "false" as a text, 0 and null all show it.
        body["categories"][0][4] = stored;
        EXPECT_EQ(book(body)->categories()[0].shown, shown) << stored;
    }
}

TEST(PriceBookReading, LaterGroupWithTheSameIdReplacesTheEarlier) {
    Json stored = priceBookBody();
    // The new record replaces the old one completely and nothing is merged: its null modifier list
    // leaves the group with none, where the earlier "g-protein" had three.
    stored["groups"].push_back(Json::array({"g-protein", "Meat", 0, 2, "average", false, nullptr}));
    auto b = book(stored);
    EXPECT_EQ(b->groups().size(), 2u);
    EXPECT_EQ(b->groupById("g-protein")->name, "Meat");
    EXPECT_TRUE(b->groupById("g-protein")->modifiers.empty());
}

// Stored order, not the order of the ids; a replaced group keeps its first place.
TEST(PriceBookReading, GroupOrderIsTheStoredOrder) {
    Json stored = priceBookBody();
    // "g-drinks" is added before the second "g-protein", so a replacement that moved to its new
    // place would end up last and the expected order would fail.
    stored["groups"].push_back(Json::array({"g-drinks", "Drinks", 0, 1, "each", false, nullptr}));
    stored["groups"].push_back(Json::array({"g-protein", "Meat", 0, 2, "average", false, nullptr}));
    auto b = book(stored);
    std::vector<std::string> order;
    for (const ModifierGroup* group : b->groupOrder())
        order.push_back(group->id + " " + group->name);
    EXPECT_EQ(order,
              (std::vector<std::string>{"g-protein Meat", "g-extras Extras", "g-drinks Drinks"}));
    EXPECT_TRUE(book(Json::object())->groupOrder().empty());
}

// The whole book fails on the first malformed record, and the sentence names it.
TEST(PriceBookReading, MalformedInputIsRejectedWholeWithASentenceNamingTheRecord) {
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
        const char* message;
    };
    // In the messages records are counted from 1 and positions from 0, so products[1][6] is
    // position 6 of product 2. The id is quoted when it can be read; with the id itself missing,
    // product 3 is named by its number alone. Faults inside a variant, modifier or list price name
    // the outer record first and then the inner one.
    const Case cases[] = {
        {"product price as text", [](Json& s) { s["products"][0][6] = "250000"; },
         "Product 1 (\"p-jollof\") of the price book: position 6 must be a whole number."},
        {"product price as a float", [](Json& s) { s["products"][1][6] = 1500.0; },
         "Product 2 (\"p-chapman\") of the price book: position 6 must be a whole number."},
        {"product price missing", [](Json& s) { s["products"][1][6] = nullptr; },
         "Product 2 (\"p-chapman\") of the price book: position 6 is missing."},
        {"product id missing", [](Json& s) { s["products"][2][0] = nullptr; },
         "Product 3 of the price book: position 0 is missing."},
        {"product name a number", [](Json& s) { s["products"][0][1] = 7; },
         "Product 1 (\"p-jollof\") of the price book: position 1 must be a text."},
        {"product record short", [](Json& s) { s["products"][1].erase(13); },
         "Product 2 (\"p-chapman\") of the price book: the record must be a list of at least 14 "
         "elements; it has 13."},
        {"product an object",
         [](Json& s) {
             // An object has no positions to count, so this message ends without the "it has" part
             // that short lists get.
             s["products"][0] = Json{{"id", "p-x"}};
         },
         "Product 1 of the price book: the record must be a list of at least 14 elements."},
        {"product category a number", [](Json& s) { s["products"][0][2] = 3; },
         "Product 1 (\"p-jollof\") of the price book: position 2 must be a text."},
        {"product kind a boolean", [](Json& s) { s["products"][0][3] = true; },
         "Product 1 (\"p-jollof\") of the price book: position 3 must be a text."},
        {"product floor a text", [](Json& s) { s["products"][0][7] = "x"; },
         "Product 1 (\"p-jollof\") of the price book: position 7 must be a whole number."},
        {"product position 8 a number", [](Json& s) { s["products"][0][8] = 1; },
         "Product 1 (\"p-jollof\") of the price book: position 8 must be a text."},
        {"variants an object", [](Json& s) { s["products"][0][12] = Json::object(); },
         "Product 1 (\"p-jollof\") of the price book: position 12 must be a list."},
        {"group ids with a number",
         [](Json& s) {
             s["products"][0][13] = Json::array({"g", 2});
         },
         "Product 1 (\"p-jollof\") of the price book: position 13 must be a list of texts."},
        {"variant price missing", [](Json& s) { s["products"][0][12][1][4] = nullptr; },
         "Product 1 (\"p-jollof\") of the price book: variant 2 (\"v-jollof-lrg\"): position 4 is "
         "missing."},
        {"variant short", [](Json& s) { s["products"][0][12][0].erase(6); },
         "Product 1 (\"p-jollof\") of the price book: variant 1 (\"v-jollof-reg\"): the record "
         "must be a list of at least 7 elements; it has 6."},
        {"variant unit a number", [](Json& s) { s["products"][0][12][0][6] = 1; },
         "Product 1 (\"p-jollof\") of the price book: variant 1 (\"v-jollof-reg\"): position 6 "
         "must be a text."},
        {"category name missing", [](Json& s) { s["categories"][1][1] = nullptr; },
         "Category 2 (\"c-drinks\") of the price book: position 1 is missing."},
        {"category colour a number", [](Json& s) { s["categories"][0][2] = 5; },
         "Category 1 (\"c-rice\") of the price book: position 2 must be a text."},
        {"category sort a text", [](Json& s) { s["categories"][0][3] = "1"; },
         "Category 1 (\"c-rice\") of the price book: position 3 must be a whole number."},
        {"category short", [](Json& s) { s["categories"][3].erase(4); },
         "Category 4 (\"c-staff\") of the price book: the record must be a list of at least 5 "
         "elements; it has 4."},
        {"group max a text", [](Json& s) { s["groups"][0][3] = "1"; },
         "Modifier group 1 (\"g-protein\") of the price book: position 3 must be a whole number."},
        {"group charge missing", [](Json& s) { s["groups"][1][4] = nullptr; },
         "Modifier group 2 (\"g-extras\") of the price book: position 4 is missing."},
        {"modifier price a text", [](Json& s) { s["groups"][0][6][2][2] = "180000"; },
         "Modifier group 1 (\"g-protein\") of the price book: modifier 3 (\"m-fish\"): position 2 "
         "must be a whole number."},
        {"modifier short", [](Json& s) { s["groups"][1][6][0].erase(3); },
         "Modifier group 2 (\"g-extras\") of the price book: modifier 1 (\"m-plantain\"): the "
         "record must be a list of at least 4 elements; it has 3."},
        {"window start missing", [](Json& s) { s["windows"][0][3] = nullptr; },
         "Sale window 1 of the price book: position 3 is missing."},
        {"window days a number", [](Json& s) { s["windows"][1][2] = 45; },
         "Sale window 2 (\"p-suya\") of the price book: position 2 must be a text."},
        {"window short", [](Json& s) { s["windows"][1].erase(4); },
         "Sale window 2 (\"p-suya\") of the price book: the record must be a list of at least 5 "
         "elements; it has 4."},
        {"unit without label", [](Json& s) { s["units"][1] = Json::array({"btl"}); },
         "Unit 2 (\"btl\") of the price book: the record must be a list of at least 2 elements; "
         "it has 1."},
        {"unit label a number", [](Json& s) { s["units"][0][1] = 1; },
         "Unit 1 (\"plate\") of the price book: position 1 must be a text."},
        {"lists a list", [](Json& s) { s["lists"] = Json::array(); },
         "The price book: the member \"lists\" must be an object."},
        {"products an object", [](Json& s) { s["products"] = Json::object(); },
         "The price book: the member \"products\" must be a list."},
        {"list not an object", [](Json& s) { s["lists"]["trade"] = Json::array(); },
         "Price list \"trade\" of the price book: it must be an object."},
        {"list name a number", [](Json& s) { s["lists"]["trade"]["name"] = 1; },
         "Price list \"trade\" of the price book: the member \"name\" must be a text."},
        {"list customer type a number", [](Json& s) { s["lists"]["staff"]["customer_type"] = 2; },
         "Price list \"staff\" of the price book: the member \"customer_type\" must be a text."},
        {"list price a text", [](Json& s) { s["lists"]["trade"]["prices"]["p-jollof"][0] = "x"; },
         "Price list \"trade\" of the price book: the price of \"p-jollof\": position 0 must be a "
         "whole number."},
        {"list price without floor position",
         [](Json& s) { s["lists"]["trade"]["prices"]["p-chapman"] = Json::array({120000}); },
         "Price list \"trade\" of the price book: the price of \"p-chapman\": the record must be a "
         "list of at least 2 elements; it has 1."},
        {"list floor a float",
         [](Json& s) { s["lists"]["trade"]["prices"]["p-chapman"][1] = 1000.5; },
         "Price list \"trade\" of the price book: the price of \"p-chapman\": position 1 must be a "
         "whole number."},
        {"book a list", [](Json& s) { s = Json::array(); }, "The price book must be an object."},
    };
    for (const auto& c : cases) {
        // Every case starts from a good body, so the message must come from the one fault just
        // planted.
        Json stored = priceBookBody();
        c.spoil(stored);
        try {
            PriceBook::from(stored);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FormatError& e) {
            // The full sentence is compared, so rewording a message in the reader means changing
            // it here too.
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(PriceBookByCode, FindsProductsAndVariantsByExactCode) {
    auto b = book();
    struct Case {
        const char* code;
        const char* product; // nullptr: nothing found
        const char* variant; // nullptr: the product itself
    };
    const Case cases[] = {
        {"6151100000028", "p-jollof", "v-jollof-lrg"}, // a variant's barcode
        {"JOL-R", "p-jollof", "v-jollof-reg"},         // a variant's sku
        {"JOL", "p-jollof", nullptr},                  // the product's own sku
        {"6151100000035", "p-chapman", nullptr},       // the product's own barcode
        {" \t6151100000035\n", "p-chapman", nullptr},  // white space around it
        {"6151100000042", "p-zobo", nullptr},          // found even when not active
        {"jol", nullptr, nullptr},                     // case matters
        {"JOL ", "p-jollof", nullptr},
        {"6151100", nullptr, nullptr}, // no prefix matching
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {"p-jollof", nullptr, nullptr}, // ids are not codes
    };
    for (const auto& c : cases) {
        auto found = b->byCode(c.code);
        if (c.product == nullptr) {
            EXPECT_EQ(found, std::nullopt) << c.code;
            // There is no match to look into, and reading through the empty optional below would
            // be undefined.
            continue;
        }
        ASSERT_TRUE(found) << c.code;
        EXPECT_EQ(found->product->id, c.product) << c.code;
        if (c.variant == nullptr) {
            EXPECT_EQ(found->variant, nullptr) << c.code;
        } else {
            // An assertion that stops the test, because the next line reads through the pointer.
            ASSERT_NE(found->variant, nullptr) << c.code;
            EXPECT_EQ(found->variant->id, c.variant) << c.code;
        }
    }
    // The records found are the book's own, not copies.
    auto large = b->byCode("6151100000028");
    // Compares addresses: the product and variant handed out must be the very objects inside the
    // book's own list.
    EXPECT_EQ(large->product.get(), &b->products()[0]);
    EXPECT_EQ(large->variant.get(), &b->products()[0].variants[1]);
}

TEST(PriceBookByCode, VariantsBeforeTheirProductAndEarlierProductsFirst) {
    // Product "a" holds the code "SAME" three times: as its own sku, as the barcode of its first
    // variant and as the sku of its second. The answer must be a1, since variants are tried before
    // their product and in their stored order.
    Json a = productRecord("a");
    a[4] = "SAME"; // product sku
    a[5] = "111";  // product barcode, shared with b
    a[12] = Json::array({variantRecord("a1"), variantRecord("a2")});
    a[12][0][3] = "SAME"; // first variant's barcode equals the product's sku
    a[12][1][2] = "SAME"; // and so does the second variant's sku
    Json b = productRecord("b");
    b[5] = "111";
    b[12] = Json::array({variantRecord("b1")});
    b[12][0][3] = "222";
    Json c = productRecord("c");
    // The product order outweighs the kind of match: the search finishes with b, variants
    // included, before it looks at c.
    c[4] = "222"; // c's own sku loses to b's variant barcode: b comes first
    Json d = productRecord("d");
    d[12] = Json::array({variantRecord("d1")});
    d[12][0][2] = "D1"; // a variant found by its sku alone
    auto priceBook = book(Json{{"products", Json::array({a, b, c, d})}});

    struct Case {
        const char* code;
        const char* product;
        const char* variant;
    };
    const Case cases[] = {
        {"SAME", "a", "a1"}, {"111", "a", nullptr}, {"222", "b", "b1"}, {"D1", "d", "d1"}};
    for (const auto& cs : cases) {
        auto found = priceBook->byCode(cs.code);
        ASSERT_TRUE(found) << cs.code;
        EXPECT_EQ(found->product->id, cs.product) << cs.code;
        // A missing variant is written as "none" on both sides, so one comparison covers codes
        // that lead to a variant and codes that lead to the product itself.
        EXPECT_EQ(found->variant ? found->variant->id : "none", cs.variant ? cs.variant : "none")
            << cs.code;
    }
}

TEST(PriceBookLookups, ProductByIdGivesTheFirstWithThatId) {
    Json stored = priceBookBody();
    // The twin is added at the end of the list, so the expected record is the earlier one at index
    // 1, not the last one read.
    Json twin = productRecord("p-chapman", 1);
    stored["products"].push_back(twin);
    auto b = book(stored);
    EXPECT_EQ(b->productById("p-chapman").get(), &b->products()[1]);
    EXPECT_EQ(b->productById("p-none"), nullptr);
    EXPECT_EQ(b->productById(""), nullptr);
}

TEST(PriceBookBasePrice, ListEntryElseTheRecordsOwnPrice) {
    auto b = book();
    const Product& jollof = *b->productById("p-jollof");
    const Product& chapman = *b->productById("p-chapman");
    const Variant* regular = &jollof.variants[0];
    const Variant* large = &jollof.variants[1];
    struct Case {
        const char* what;
        // The cases refer to records inside the book instead of copying them, so b has to stay
        // alive until the loop is done.
        const Product& product;
        const Variant* variant;
        std::optional<std::string_view> list;
        Price expected;
    };
    // A list entry replaces price and floor as a pair: jollof goes from 250000 with a floor of
    // 220000 to 230000 with no floor at all. An entry for the product does not reach its variants,
    // which need a key of their own, as v-jollof-lrg has in "staff". Where the list has no entry,
    // or the list is unknown, the record's own pair applies.
    const Case cases[] = {
        {"no list, product", jollof, nullptr, std::nullopt, {250000, 220000}},
        {"no list, variant", jollof, large, std::nullopt, {350000, std::nullopt}},
        {"list entry drops the product's floor", jollof, nullptr, "trade", {230000, std::nullopt}},
        {"list prices only the product: variant keeps its own",
         jollof,
         regular,
         "trade",
         {250000, 220000}},
        {"list entry for the variant key", jollof, large, "staff", {300000, std::nullopt}},
        {"list without the product", jollof, nullptr, "staff", {250000, 220000}},
        {"list entry with a floor", chapman, nullptr, "trade", {120000, 100000}},
        {"unknown list", chapman, nullptr, "retail", {150000, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b->basePrice(c.product, c.variant, c.list), c.expected) << c.what;
    }
}

TEST(SaleWindowContains, DaytimeAndOvernightWindows) {
    // The digits in a window count days from 0 for Monday, while CivilTime starts at 1. "01234" is
    // therefore Monday to Friday, and Friday is digit 4 but weekday 5. The start minute is inside
    // the window and the end minute is not, so 08:00 is open and 11:00 is closed.
    const SaleWindow morning{std::nullopt, "c", "01234", "08:00", "11:00"};
    // When the end is earlier than the start, the window runs past midnight, and the hours after
    // midnight belong to the day on which it opened. Saturday 01:59 is open because Friday is
    // listed; Friday 01:30 is closed because Thursday is not.
    const SaleWindow fridayNight{std::nullopt, "c", "4", "22:00", "02:00"};
    // Covers the step back across the start of the week: for Monday at 01:00 the day before is
    // Sunday, digit 6, and not a day numbered below Monday.
    const SaleWindow sundayNight{std::nullopt, "c", "6", "22:00", "02:00"};
    // Equal times mean a window of no length. Read as an overnight window it would be open around
    // the clock, which is what this case rules out.
    const SaleWindow empty{std::nullopt, "c", "0123456", "10:00", "10:00"};
    // Starts at the first minute of the day and ends later the same day, so it follows the daytime
    // rule and looks at no earlier day.
    const SaleWindow fromMidnight{std::nullopt, "c", "0123456", "00:00", "06:00"};
    struct Case {
        const SaleWindow& window;
        CivilTime time;
        bool open;
        const char* what;
    };
    const Case cases[] = {
        {morning, at(Mon, 8, 0), true, "Monday at opening"},
        {morning, at(Mon, 10, 59), true, "Monday last minute"},
        {morning, at(Mon, 11, 0), false, "Monday at closing"},
        {morning, at(Mon, 7, 59), false, "Monday before opening"},
        {morning, at(Fri, 9, 0), true, "Friday"},
        {morning, at(Sat, 9, 0), false, "Saturday is not a day of it"},
        {fridayNight, at(Fri, 22, 0), true, "Friday at opening"},
        {fridayNight, at(Fri, 23, 59), true, "Friday 23:59"},
        {fridayNight, at(Sat, 0, 0), true, "Saturday midnight"},
        {fridayNight, at(Sat, 1, 59), true, "Saturday 01:59 belongs to Friday"},
        {fridayNight, at(Sat, 2, 0), false, "Saturday at closing"},
        {fridayNight, at(Sat, 23, 0), false, "Saturday night: Saturday is not a day of it"},
        {fridayNight, at(Thu, 23, 0), false, "Thursday night"},
        {fridayNight, at(Fri, 1, 30), false, "early Friday belongs to Thursday"},
        {fridayNight, at(Fri, 21, 59), false, "Friday before opening"},
        {sundayNight, at(Mon, 1, 0), true, "Monday's day before is Sunday"},
        {sundayNight, at(Sun, 1, 0), false, "early Sunday belongs to Saturday"},
        {empty, at(Wed, 10, 0), false, "start equal to end is never open"},
        {fromMidnight, at(Tue, 0, 0), true, "midnight opening"},
        {fromMidnight, at(Tue, 6, 0), false, "closing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.window.contains(c.time), c.open) << c.what;
    }
}

TEST(PriceBookSellable, ActiveAndEveryKindOfWindowOpen) {
    // Product "p" is in category "c"; the windows vary per case.
    struct Case {
        const char* what;
        // Kept as JSON and not as a bool, so that a value such as the text "true" can be put into
        // the record.
        Json active;
        Json windows;
        CivilTime time;
        bool sellable;
    };
    // These windows overlap on purpose: lunch and evening belong to the product, and daytime
    // belongs to its category and closes between the start and end of evening.
    const Json lunch = windowRecord("p", nullptr, "0123456", "12:00", "15:00");
    const Json evening = windowRecord("p", nullptr, "0123456", "18:00", "22:00");
    const Json daytime = windowRecord(nullptr, "c", "0123456", "08:00", "20:00");
    // This window and the two after it are shut at 13:00, the time of the case that uses them. If
    // any of them were wrongly applied to "p", the product would not be sellable.
    const Json otherCategory = windowRecord(nullptr, "d", "0123456", "08:00", "09:00");
    const Json otherProduct = windowRecord("q", nullptr, "0123456", "08:00", "09:00");
    const Json nowhere = windowRecord(nullptr, nullptr, "0123456", "08:00", "09:00");
    // Windows of one kind are alternatives, so at 19:00 evening is enough although lunch is over.
    // The two kinds must both agree: at 21:00 evening is open but daytime closed at 20:00, and at
    // 13:00 it is the other way round, so neither can be sold. A kind without any window for the
    // product sets no limit.
    const Case cases[] = {
        {"active, no windows", true, Json::array(), at(Sun, 3, 0), true},
        {"inactive, no windows", false, Json::array(), at(Mon, 13, 0), false},
        {"active not exactly true", "true", Json::array(), at(Mon, 13, 0), false},
        {"inactive, its window open", false, Json::array({lunch}), at(Mon, 13, 0), false},
        {"product window open", true, Json::array({lunch}), at(Mon, 13, 0), true},
        {"product window closed", true, Json::array({lunch}), at(Mon, 16, 0), false},
        {"one of two product windows open", true, Json::array({lunch, evening}), at(Mon, 19, 0),
         true},
        {"product open, category closed", true, Json::array({evening, daytime}), at(Mon, 21, 0),
         false},
        {"product closed, category open", true, Json::array({evening, daytime}), at(Mon, 13, 0),
         false},
        {"both open", true, Json::array({lunch, daytime}), at(Mon, 13, 0), true},
        {"category window open", true, Json::array({daytime}), at(Mon, 13, 0), true},
        {"category window closed", true, Json::array({daytime}), at(Mon, 21, 0), false},
        {"others' windows do not apply", true, Json::array({otherCategory, otherProduct, nowhere}),
         at(Mon, 13, 0), true},
    };
    for (const auto& c : cases) {
        Json product = productRecord("p");
        product[2] = "c";
        product[10] = c.active;
        // The book holds nothing but this product and the windows of the case, so the sample
        // body's windows cannot influence the answer.
        auto b = book(Json{{"products", Json::array({product})}, {"windows", c.windows}});
        EXPECT_EQ(b->sellable(b->products()[0], c.time), c.sellable) << c.what;
    }
    // A product without a category is untouched by category windows of any kind.
    Json loose = productRecord("p");
    // The category window is closed at 21:00, so this product would be blocked if the window were
    // applied to it.
    auto b = book(Json{{"products", Json::array({loose})}, {"windows", Json::array({daytime})}});
    EXPECT_TRUE(b->sellable(b->products()[0], at(Mon, 21, 0)));
}

TEST(PriceBookSellable, UsesTheBusinessWallClock) {
    auto b = book();
    const Product& suya = *b->productById("p-suya");
    // Friday 21:30 UTC is Friday 22:30 in Lagos: the Friday-night window is open there only.
    const Instant fridayEvening = *parseIso("2024-05-03T21:30:00Z");
    // The suya window runs from 22:00 to 02:00 on Fridays and Saturdays. The same instant is 22:30
    // in Lagos, inside it, and 21:30 in UTC, half an hour before it opens; callers must therefore
    // convert to the business's zone before they ask.
    EXPECT_TRUE(b->sellable(suya, businessTime("Africa/Lagos", fridayEvening)));
    EXPECT_FALSE(b->sellable(suya, businessTime("UTC", fridayEvening)));
}

TEST(PriceBookOwnership, RecordsOutliveTheBookThatHandedThemOut) {
    auto b = book();
    // Takes one record through each way of looking things up, by product id, by code and by group
    // id, because each has to keep the book alive.
    std::shared_ptr<const Product> jollof = b->productById("p-jollof");
    std::optional<CodeMatch> large = b->byCode("JOL-L");
    std::shared_ptr<const ModifierGroup> protein = b->groupById("g-protein");
    EXPECT_EQ(jollof, b->productById("p-jollof")) << "the same record each time";
    // A weak pointer observes the book without holding it, so whether it has expired depends on
    // the other owners alone.
    std::weak_ptr<const PriceBook> watch = b;
    // Gives up the test's own hold. From here on only the records fetched above keep the book in
    // memory, and the reads below go through them.
    b.reset();
    EXPECT_FALSE(watch.expired()) << "records keep their book";
    EXPECT_EQ(jollof->name, "Jollof rice");
    EXPECT_EQ(large->variant->priceKobo, 350000);
    EXPECT_EQ(protein->modifiers[2].name, "Fish");
    // All three have to be released before the book can go, since each holds a share of it; the
    // match found by code holds one through its product and its variant.
    jollof.reset();
    large.reset();
    protein.reset();
    EXPECT_TRUE(watch.expired()) << "and release it with the last record";
}

} // namespace
} // namespace movani
