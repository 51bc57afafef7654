/*
 * Checks how typed or scanned text becomes products, and how products and categories are shown.
 * One book, the shared fixture's plus a rice dish and a juice, feeds the search, the category
 * chips, the price tiles and the decision whether a pick needs a dialog. resolveSearch tries codes
 * first and falls back to a search that must leave one product. The last suite covers the step
 * that splits a count such as 6* from the code or search text behind it.
 */
#include "ui/sell/catalogue_model.h"
#include "ui/sell/scan_quantity.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

// Keeps the order of the products, so comparing ids also checks the order of the results.
std::vector<std::string> ids(const std::vector<const Product*>& products) {
    std::vector<std::string> out;
    for (const Product* product : products)
        out.push_back(product->id);
    return out;
}

// The kitchen's book with a few products that make searching interesting.
Json bookBody() {
    // Records are arrays read by position. In a product, 1 is the name, 2 the category, 4 the SKU,
    // 5 the barcode and 12 the variants; in a variant, 2 is the SKU, 3 the barcode and 4 the
    // price.
    Json body = test::priceBookBody();
    Json rice = test::productRecord("p-ofada", 300000);
    rice[1] = "Ofada RICE with Ayamase";
    rice[2] = "c-rice";
    rice[4] = "OFA-1";
    body["products"].push_back(rice);
    // The juice has its own price of 90000 and one variant at 120000. The tile test expects "from
    // ₦1,200", so the variant's price is the one shown.
    Json juice = test::productRecord("p-juice", 90000);
    juice[1] = "Orange juice";
    juice[2] = "c-drinks";
    juice[5] = "ABC123";
    juice[12] = Json::array(
        {Json::array({"v-juice-big", "Big", "Jc-BIG", "7700", 120000, nullptr, "btl"})});
    body["products"].push_back(juice);
    return body;
}

class CatalogueTest : public testing::Test {
protected:
    // Must stay above search, which is built from it: members are initialised in the order they
    // are declared.
    std::shared_ptr<const PriceBook> book = PriceBook::from(bookBody());
    ProductSearch search{book};
};

TEST_F(CatalogueTest, SearchMatchesEveryWordInNamesSkusAndBarcodes) {
    struct Case {
        std::string query;
        std::optional<std::string> category;
        std::vector<std::string> found;
    };
    // A query that is empty or only blanks keeps every product in book order, with the two added
    // ones last.
    const std::vector<std::string> all = {"p-jollof", "p-chapman", "p-akara", "p-suya",
                                          "p-zobo",   "p-ofada",   "p-juice"};
    const Case cases[] = {
        {"", {}, all},
        {" \t ", {}, all},
        {"rice", {}, {"p-jollof", "p-ofada"}},
        // Two words: both must be found, in any field and any order.
        {"RICE ayamase", {}, {"p-ofada"}},
        {"  ayamase   ofa-1 ", {}, {"p-ofada"}},
        {"rice chapman", {}, {}},
        // A variant's barcode and SKU find the product; variant names are not searched.
        {"6151100000028", {}, {"p-jollof"}},
        {"jol-l", {}, {"p-jollof"}},
        {"jc-big", {}, {"p-juice"}},
        {"large", {}, {}},
        // Barcodes are matched as stored, so a lowered word misses one written in capitals.
        {"abc123", {}, {}},
        {"7700", {}, {"p-juice"}},
        // A category narrows what is considered.
        {"", "c-drinks", {"p-chapman", "p-zobo", "p-juice"}},
        {"orange", "c-rice", {}},
        // A word cannot run from one field into the next.
        {"ayamase\nofa", {}, {"p-ofada"}},
        {"ayamaseofa", {}, {}},
    };
    for (const Case& c : cases) {
        // The view does not own its text. It points into the case, which outlives the call.
        std::optional<std::string_view> category;
        if (c.category) category = *c.category;
        EXPECT_EQ(ids(searchProducts(search, c.query, category)), c.found) << c.query;
    }
}

TEST_F(CatalogueTest, TheChipNarrowsOnlyTheUnsearchedList) {
    const std::optional<std::string> drinks = "c-drinks";
    EXPECT_EQ(ids(catalogueProducts(search, "", drinks)),
              (std::vector<std::string>{"p-chapman", "p-zobo", "p-juice"}));
    // Typing searches every category; clearing the text shows the category again.
    EXPECT_EQ(ids(catalogueProducts(search, "rice", drinks)),
              (std::vector<std::string>{"p-jollof", "p-ofada"}));
    // Blanks alone count as no search, so the category still applies and gives its three drinks.
    EXPECT_EQ(ids(catalogueProducts(search, "  ", drinks)).size(), 3u);
}

TEST_F(CatalogueTest, ChipsAreShownCategoriesWithProductsBySort) {
    Json body = bookBody();
    // The sort of -5 would put this category ahead of Breakfast's 0, so its absence from the list
    // shows that a category without products is dropped.
    body["categories"].push_back(Json::array({"c-empty", "Empty", nullptr, -5, true}));
    auto withEmpty = PriceBook::from(body);
    std::vector<std::string> names;
    for (const Category* category : categoryChips(*withEmpty))
        names.push_back(category->name);
    // Breakfast has no sort (0); Staff meals is hidden; Empty holds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"Breakfast", "Rice & swallow", "Drinks"}));
}

TEST_F(CatalogueTest, TilesShowFromPricesAndWhatIsNotOnSale) {
    // Weekdays: 1 Monday .. 7 Sunday.
    const CivilTime mondayNoon{.year = 2024, .hour = 12, .weekday = 1};
    // Differs from noon only in the hour. Akara is on sale at 8 and not at 12, so it appears twice
    // in the cases below.
    const CivilTime mondayMorning{.year = 2024, .hour = 8, .weekday = 1};
    struct Case {
        std::string id;
        CivilTime at;
        TileView view;
    };
    // The first flag is false exactly where "Not on sale now" stands in place of a price. The
    // second is true for the two products whose price reads "from".
    const Case cases[] = {
        {"p-jollof", mondayNoon, {"Jollof rice", "from ₦2,500", true, true}},
        {"p-chapman", mondayNoon, {"Chapman", "₦1,500", true, false}},
        {"p-akara", mondayNoon, {"Akara & pap", "Not on sale now", false, false}},
        {"p-akara", mondayMorning, {"Akara & pap", "₦1,200", true, false}},
        {"p-zobo", mondayNoon, {"Zobo", "Not on sale now", false, false}},
        {"p-juice", mondayNoon, {"Orange juice", "from ₦1,200", true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tileView(*book, *book->productById(c.id), c.at), c.view) << c.id;
    Json body = bookBody();
    // The second variant is made one kobo cheaper than the first, so "from" must pick the lowest
    // price and not the first. The tile drops the kobo from whole naira amounts but has to show
    // the 49 here.
    body["products"][0][12][0][4] = 250050;
    body["products"][0][12][1][4] = 250049;
    auto odd = PriceBook::from(body);
    EXPECT_EQ(tileView(*odd, *odd->productById("p-jollof"), mondayNoon).price, "from ₦2,500.49");
}

TEST_F(CatalogueTest, EnterResolvesCodesThenASingleMatch) {
    struct Case {
        std::string text;
        SearchResolution::Kind kind;
        std::string product;
        std::string variant;
        std::string message;
    };
    using K = SearchResolution::Kind;
    // The jollof barcode belongs to a variant and returns it too, while Chapman's names only the
    // product. "ayamase" is no code but leaves one product, so it is picked; "rice" leaves two and
    // nothing happens. Codes match with blanks around them, yet the message quotes the text as
    // typed.
    const Case cases[] = {
        {"6151100000028", K::pick, "p-jollof", "v-jollof-lrg", ""},
        {" 6151100000035 ", K::pick, "p-chapman", "", ""},
        {"JOL", K::pick, "p-jollof", "", ""},
        // Not on sale now and inactive products are still found by scanning.
        {"6151100000042", K::pick, "p-zobo", "", ""},
        {"ayamase", K::pick, "p-ofada", "", ""},
        {"rice", K::nothing, "", "", ""},
        {"", K::nothing, "", "", ""},
        {"   ", K::nothing, "", "", ""},
        {" xyz ", K::noMatch, "", "", "Nothing matches \" xyz \"."},
    };
    for (const Case& c : cases) {
        const SearchResolution got = resolveSearch(search, c.text);
        EXPECT_EQ(got.kind, c.kind) << c.text;
        // A result without a product or variant holds a null pointer, which is compared as an
        // empty id.
        EXPECT_EQ(got.product ? got.product->id : "", c.product) << c.text;
        EXPECT_EQ(got.variant ? got.variant->id : "", c.variant) << c.text;
        EXPECT_EQ(got.message, c.message) << c.text;
    }
}

TEST_F(CatalogueTest, PickAsksOnlyWhenThereIsAChoice) {
    Json body = bookBody();
    // Position 13 lists the option groups. The only id left is one the book does not have, so the
    // variant is the only choice remaining.
    body["products"][0][13] = Json::array({"g-gone"});
    auto noGroups = PriceBook::from(body);
    const Product& jollof = *noGroups->productById("p-jollof");
    EXPECT_TRUE(needsItemDialog(*noGroups, jollof, nullptr));
    // A scanned variant with no option groups the book has goes straight in.
    EXPECT_FALSE(needsItemDialog(*noGroups, jollof, &jollof.variants[1]));
    EXPECT_FALSE(needsItemDialog(*book, *book->productById("p-chapman"), nullptr));
    const Product& withGroups = *book->productById("p-jollof");
    // Scanning settles the variant, but the option groups still have to be asked about.
    EXPECT_TRUE(needsItemDialog(*book, withGroups, &withGroups.variants[0]));
}

} // namespace
} // namespace movani

namespace movani {
namespace {

TEST(ScanQuantityTest, ACountBeforeTheStarIsReadOffTheCode) {
    const std::string refused = "Type a count from 1 to 9999 before the *, for example 6*.";
    struct Case {
        std::string typed;
        ScanQuantity read;
    };
    // restFrom is the index in the typed text where the rest begins, counting a leading blank: "
    // 9999*x" gives 6. A count out of range still splits the text but carries the error and leaves
    // the quantity at its default. The 24-digit count would not fit in 64 bits and must be refused
    // like 10000.
    const Case cases[] = {
        {"6*6151100000035", {.quantity = 6, .restFrom = 2, .rest = "6151100000035"}},
        {"12*chap", {.quantity = 12, .restFrom = 3, .rest = "chap"}},
        {"6*", {.quantity = 6, .restFrom = 2, .rest = ""}},
        {" 9999*x", {.quantity = 9999, .restFrom = 6, .rest = "x"}},
        {"0*x", {.restFrom = 2, .rest = "x", .error = refused}},
        {"10000*x", {.restFrom = 6, .rest = "x", .error = refused}},
        {"999999999999999999999999*x", {.restFrom = 25, .rest = "x", .error = refused}},
        // No count, or a star elsewhere: all of it is the code or search.
        {"6151100000035", {.rest = "6151100000035"}},
        {"*6*", {.rest = "*6*"}},
        {"6 *x", {.rest = "6 *x"}},
        {"chap*2", {.rest = "chap*2"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitScanQuantity(c.typed), c.read) << "'" << c.typed << "'";
}

} // namespace
} // namespace movani
