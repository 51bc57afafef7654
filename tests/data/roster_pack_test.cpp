/*
 * Checks how a RosterPack turns one JSON body into typed getters, and how a Lease reads its end
 * time. Tests build a body, often the fixture from packBody() with one member changed, construct a
 * pack from it and compare either the getters or the text of the FormatError thrown. Construction
 * is where reading and refusal happen, so the failure tests call no getter at all. The remaining
 * tests pin the rules for defaults, switches, stock keys, staff lookup and records that outlive
 * their pack.
 */
#include "data/roster_pack.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/pack_fixture.h"

namespace movani {
namespace {

using test::packBody;

// Compares the getters with the fixture body. The limits differ from the defaults (3 and 2 here, 5
// and 5 for an empty body), so a getter that ignored the body would fail.
TEST(RosterPackGetters, ReadTheFixturePack) {
    const RosterPack pack(packBody());
    EXPECT_EQ(pack.tenantId(), "t-mama");
    EXPECT_EQ(pack.tenantName(), "Mama Nkechi Kitchens");
    EXPECT_EQ(pack.timezone(), "Africa/Lagos");
    EXPECT_EQ(pack.branchCode(), "LEK");
    EXPECT_EQ(pack.branchName(), "Lekki Phase 1");
    EXPECT_EQ(pack.branchAddress(), "12 Admiralty Way, Lekki");
    EXPECT_EQ(pack.branchPhone(), "+234 803 555 0101");
    EXPECT_EQ(pack.stationId(), "st-lek-1");
    EXPECT_EQ(pack.stationCode(), "C1");
    EXPECT_TRUE(pack.caCertPem().starts_with("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_TRUE(pack.creditOn());
    EXPECT_FALSE(pack.kitchenOn());
    EXPECT_TRUE(pack.vatEnabled());
    EXPECT_FALSE(pack.vatInclusive());
    EXPECT_EQ(pack.vatRateBp(), 750);
    EXPECT_EQ(pack.maxPinAttempts(), 3);
    EXPECT_EQ(pack.idleLockMinutes(), 2);
    EXPECT_EQ(pack.receiptUrlBase(), "https://r.movani.example/LEK/");
    EXPECT_EQ(pack.version(), 42);

    const auto staff = pack.staff();
    // ASSERT ends the test on a wrong size, because the indexing below would otherwise read past
    // the end of the vector.
    ASSERT_EQ(staff.size(), 3u);
    EXPECT_EQ(staff[0].userId, "u-ada");
    EXPECT_EQ(staff[0].name, "Adaeze Okafor");
    // Must be an ASSERT too: the next line dereferences the optional.
    ASSERT_TRUE(staff[0].pinVerifier);
    EXPECT_EQ((*staff[0].pinVerifier)["m"], 19456);
    EXPECT_EQ(staff[1].pinVerifier, std::nullopt) << "\"pin\": null has no verifier";
    EXPECT_EQ(staff[2].name, "Staff") << "a staff entry without a name";
    EXPECT_TRUE(staff[2].capabilities.empty());

    // Comparing whole Peer values covers their fields and their order in one step. The two
    // adjacent literals join into a single fingerprint.
    EXPECT_EQ(pack.peers(), (std::vector<Peer>{{"st-lek-2", "C2", "Counter 2", "3A9F01",
                                                "5d41402abc4b2a76b9719d911017c592ae4f0e5b9c3a1c2b7"
                                                "e0f6d4a8b2c1e90"}}));
    // A set, so the order of serials in the body does not matter here. The std::less<> comparator
    // is part of the type and has to match the getter's for the comparison to compile.
    EXPECT_EQ(pack.revokedSerials(), (std::set<std::string, std::less<>>{"0911AA", "0911AB"}));
    EXPECT_EQ(pack.creditCustomers(),
              (std::vector<CreditCustomer>{{"cu-eko", "Eko Hotels", "trade"},
                                           {"cu-ade", "Mr Adewale", std::nullopt}}));
    // The key is the product id alone for a row without a variant, and product id, colon, variant
    // id for a row with one: "p-jollof" and "v-jollof-lrg" give "p-jollof:v-jollof-lrg".
    EXPECT_EQ(pack.stockLevels(), (StockLevels{{"p-chapman", 30}, {"p-jollof:v-jollof-lrg", 12}}));
    EXPECT_EQ(pack.priceBook()->products().size(), 5u);
    // Read once: the lists are the pack's own, not rebuilt per call.
    EXPECT_EQ(&pack.staff(), &pack.staff());
    // Taking the address compiles only while the getter returns a reference, so a change to return
    // by value breaks the build here.
    EXPECT_EQ(&pack.creditCustomers(), &pack.creditCustomers());
}

// Missing data is not an error: the pack is still built and falls back to defaults. Wrong types
// are handled differently, as the construction tests show.
TEST(RosterPackGetters, AnEmptyBodyGivesEveryDefault) {
    // Absent, and null, keys and grouping objects read the same.
    const Json nulls = Json::parse(
        R"({"tenant":null,"branch":null,"station":{"id":null,"code":null},"authority":null,
            "features":{"credit":null},"tax":{"vat_enabled":null,"vat_inclusive":null,
            "vat_rate_bp":null},"prefs":{"max_pin_attempts":null,"idle_lock_minutes":null},
            "staff":null,"peers":null,"revoked_serials":null,"customers":null,"stock":null,
            "price_book":null,"receipt_url_base":null,"pack_version":null})");
    // Runs the same checks on a body with no keys and on one whose keys are present but null. The
    // streamed body tells which of the two failed.
    for (const Json& body : {Json::object(), nulls}) {
        const RosterPack pack(body);
        for (const std::string& text :
             {pack.tenantId(), pack.tenantName(), pack.branchCode(), pack.branchName(),
              pack.branchAddress(), pack.branchPhone(), pack.stationId(), pack.stationCode(),
              pack.caCertPem(), pack.receiptUrlBase()}) {
            EXPECT_EQ(text, "") << body;
        }
        // Unlike the texts above, the timezone is optional, so a caller can tell that none was
        // given.
        EXPECT_EQ(pack.timezone(), std::nullopt) << body;
        EXPECT_FALSE(pack.creditOn());
        EXPECT_FALSE(pack.kitchenOn());
        EXPECT_FALSE(pack.vatEnabled());
        // The one switch that defaults to true; the other three default to false.
        EXPECT_TRUE(pack.vatInclusive()) << body;
        EXPECT_EQ(pack.vatRateBp(), 0);
        EXPECT_EQ(pack.maxPinAttempts(), 5) << body;
        EXPECT_EQ(pack.idleLockMinutes(), 5) << body;
        EXPECT_EQ(pack.version(), 0);
        EXPECT_TRUE(pack.staff().empty());
        EXPECT_TRUE(pack.peers().empty());
        EXPECT_TRUE(pack.revokedSerials().empty());
        EXPECT_TRUE(pack.creditCustomers().empty());
        // No stock list gives nullopt, not an empty map. The difference matters because an empty
        // list in the body does give an empty map.
        EXPECT_EQ(pack.stockLevels(), std::nullopt) << body;
        // The price book can be dereferenced even when the body has none: the pack then holds an
        // empty book.
        EXPECT_TRUE(pack.priceBook()->products().empty());
        EXPECT_TRUE(pack.priceBook()->lists().empty());
        EXPECT_FALSE(pack.priceBook()->haggling());
    }
}

// Switches are lenient where other members are strict: a value of another type is not refused but
// counts as missing. The text "true" therefore leaves credit off and keeps VAT inclusive, and so
// does the number 0, which does not count as false.
TEST(RosterPackGetters, SwitchesCountOnlyWhenExactlyTrueAndInclusiveUnlessExactlyFalse) {
    struct Case {
        Json stored; // nullptr stands for absent too: both read as missing
        bool on;
        bool inclusive;
    };
    const Case cases[] = {
        {true, true, true}, {false, false, false}, {nullptr, false, true}, {"true", false, true},
        {0, false, true},   {"no", false, true},   {1, false, true},
    };
    for (const auto& c : cases) {
        Json body = Json::object();
        // One stored value goes into four switches, so a single row checks both the rule for "on"
        // and the opposite default of vat_inclusive.
        body["features"] = Json{{"credit", c.stored}, {"kitchen", c.stored}};
        body["tax"] = Json{{"vat_enabled", c.stored}, {"vat_inclusive", c.stored}};
        const RosterPack pack(body);
        EXPECT_EQ(pack.creditOn(), c.on) << c.stored;
        EXPECT_EQ(pack.kitchenOn(), c.on) << c.stored;
        EXPECT_EQ(pack.vatEnabled(), c.on) << c.stored;
        EXPECT_EQ(pack.vatInclusive(), c.inclusive) << c.stored;
    }
}

// The whole pack is read when it is taken in, so a wrong type anywhere refuses it then, and no
// getter of a pack in use can fail later.
TEST(RosterPackConstruction, AWrongTypeAnywhereRefusesThePack) {
    struct Case {
        const char* what;
        // Changes one member of an otherwise valid body in place, so the error can only come from
        // that member.
        std::function<void(Json&)> spoil;
        const char* message; // nullptr: any sentence
    };
    // Messages count entries and rows from 1 but positions inside a row from 0: spoiling staff[1]
    // reports "Staff entry 2", while stock[0][2] reports row 1, position 2. The id in parentheses
    // appears when position 0 holds a text; with null or 7 there, the message names the row by
    // number alone.
    const Case cases[] = {
        {"tenant a text", [](Json& b) { b["tenant"] = "t"; },
         "The roster pack: the member \"tenant\" must be an object."},
        {"tenant id a number", [](Json& b) { b["tenant"]["id"] = 5; },
         "The roster pack's \"tenant\": the member \"id\" must be a text."},
        {"timezone a number", [](Json& b) { b["tenant"]["timezone"] = 1; }, nullptr},
        {"branch a list", [](Json& b) { b["branch"] = Json::array(); }, nullptr},
        {"ca cert an object", [](Json& b) { b["authority"]["ca_cert_pem"] = Json::object(); },
         nullptr},
        {"vat rate a text", [](Json& b) { b["tax"]["vat_rate_bp"] = "750"; },
         "The roster pack's \"tax\": the member \"vat_rate_bp\" must be a whole number."},
        {"pin attempts a float", [](Json& b) { b["prefs"]["max_pin_attempts"] = 5.0; }, nullptr},
        {"idle lock a text", [](Json& b) { b["prefs"]["idle_lock_minutes"] = "5"; }, nullptr},
        {"pack version a text", [](Json& b) { b["pack_version"] = "42"; },
         "The roster pack: the member \"pack_version\" must be a whole number."},
        {"receipt url a number", [](Json& b) { b["receipt_url_base"] = 1; }, nullptr},
        {"staff an object", [](Json& b) { b["staff"] = Json::object(); },
         "The roster pack: the member \"staff\" must be a list."},
        {"staff entry a text", [](Json& b) { b["staff"][1] = "u-tunde"; },
         "Staff entry 2 of the roster pack: it must be an object."},
        {"staff entry without user id", [](Json& b) { b["staff"][2].erase("user_id"); },
         "Staff entry 3 of the roster pack: the member \"user_id\" is missing."},
        {"staff name a number", [](Json& b) { b["staff"][0]["name"] = 1; }, nullptr},
        {"capability a number", [](Json& b) { b["staff"][0]["capabilities"][2] = 3; },
         "Staff entry 1 of the roster pack: the member \"capabilities\" must be a list of texts."},
        {"pin a text", [](Json& b) { b["staff"][0]["pin"] = "1234"; },
         "Staff entry 1 of the roster pack: the member \"pin\" must be an object."},
        {"peer without station id", [](Json& b) { b["peers"][0].erase("station_id"); },
         "Peer entry 1 of the roster pack: the member \"station_id\" is missing."},
        {"peer device id a number", [](Json& b) { b["peers"][0]["device_id"] = 2; }, nullptr},
        {"peer fingerprint a list", [](Json& b) { b["peers"][0]["cert_fingerprint"] = {1}; },
         nullptr},
        {"revoked serial a number", [](Json& b) { b["revoked_serials"][1] = 911; },
         "The roster pack: the member \"revoked_serials\" must be a list of texts."},
        {"customer row of four", [](Json& b) { b["customers"][1].erase(4); },
         "Customer row 2 (\"cu-ade\") of the roster pack: the record must be a list of at least "
         "5 elements; it has 4."},
        {"customer without id", [](Json& b) { b["customers"][0][0] = nullptr; },
         "Customer row 1 of the roster pack: position 0 is missing."},
        {"customer position 2 a number", [](Json& b) { b["customers"][0][2] = 1; }, nullptr},
        {"customer position 3 a text", [](Json& b) { b["customers"][0][3] = "0"; }, nullptr},
        {"customer position 4 a text", [](Json& b) { b["customers"][1][4] = "x"; },
         "Customer row 2 (\"cu-ade\") of the roster pack: position 4 must be a whole number."},
        {"customer price list a number", [](Json& b) { b["customers"][0][5] = 1; }, nullptr},
        {"customers an object", [](Json& b) { b["customers"] = Json::object(); }, nullptr},
        {"stock row of two",
         [](Json& b) {
             // A stock row needs product, variant and count. The length is reported as the fault,
             // not position 2 as missing, so the size check comes before the count is read.
             b["stock"][1] = Json::array({"p-jollof", nullptr});
         },
         "Stock row 2 (\"p-jollof\") of the roster pack: the record must be a list of at least 3 "
         "elements; it has 2."},
        {"stock count a text", [](Json& b) { b["stock"][0][2] = "30"; },
         "Stock row 1 (\"p-chapman\") of the roster pack: position 2 must be a whole number."},
        {"stock product a number without variant", [](Json& b) { b["stock"][0][0] = 7; },
         "Stock row 1 of the roster pack: position 0 must be a text."},
        {"stock variant an object", [](Json& b) { b["stock"][1][1] = Json::object(); },
         "Stock row 2 (\"p-jollof\") of the roster pack: position 1 must be a text or a whole "
         "number."},
    };
    for (const auto& c : cases) {
        // A fresh body for each case, otherwise the members spoiled earlier would still be there
        // and could raise the wrong message.
        Json body = packBody();
        c.spoil(body);
        try {
            // The braces matter: with parentheses this statement would declare a new variable
            // named body instead of building a pack from the existing one.
            RosterPack{body};
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FormatError& e) {
            // Without a message the case still demands a FormatError; an exception of an unrelated
            // type is not caught here and fails the test.
            if (c.message != nullptr) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
    }
}

TEST(RosterPackConstruction, KeepsTheBodyAndBuildsThePriceBookOnce) {
    Json body = packBody();
    // A key the pack has no getter for, with members out of alphabetical order and a float that
    // equals a whole number. Dropping it, sorting it or writing 2.0 as 2 would show in the dump.
    body["later_key"] = Json{{"z", 1}, {"a", 2.0}};
    const RosterPack pack(body);
    EXPECT_EQ(pack.body().dump(), body.dump()) << "as received, member order included";
    EXPECT_EQ(pack.priceBook(), pack.priceBook());

    struct Case {
        const char* what;
        Json body;
        const char* message;
    };
    Json badBook = packBody();
    // The price book is parsed during construction as well, so a fault deep inside it refuses the
    // whole pack, with the book's own message.
    badBook["price_book"]["products"][0][6] = "free";
    // Bodies holding only price_book are enough here, since the other sections may be absent. A
    // list as the body is refused outright, not read as an empty pack.
    const Case cases[] = {
        {"price book a list", Json{{"price_book", Json::array()}},
         "The roster pack: the member \"price_book\" must be an object."},
        {"price book a text", Json{{"price_book", "{}"}},
         "The roster pack: the member \"price_book\" must be an object."},
        {"malformed price book", badBook,
         "Product 1 (\"p-jollof\") of the price book: position 6 must be a whole number."},
        {"body a list", Json::array(), "The roster pack must be an object."},
    };
    for (const auto& c : cases) {
        try {
            RosterPack{c.body};
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

// A line found in one pack must stay usable after that pack is replaced, for example when a newer
// one arrives in the middle of a sale.
TEST(RosterPackOwnership, ARecordOutlivesThePackReplacingIt) {
    auto current = std::make_unique<RosterPack>(packBody());
    auto line = current->priceBook()->byCode("6151100000028");
    ASSERT_TRUE(line);
    Json newer = packBody();
    // Reaches the price of the second variant of the first product, the one the code above finds:
    // 350000 becomes 400000 in the newer pack only.
    newer["price_book"]["products"][0][12][1][4] = 400000;
    // The assignment destroys the first pack. From here on, line is valid only because it shares
    // ownership of its records and does not merely point into the old book.
    current = std::make_unique<RosterPack>(newer);
    EXPECT_EQ(line->variant->priceKobo, 350000) << "the line keeps the record it was built from";
    EXPECT_EQ(current->priceBook()->byCode("6151100000028")->variant->priceKobo, 400000);
    EXPECT_NE(line->product, current->priceBook()->productById("p-jollof"));
}

TEST(RosterPackStaff, LookupAndCapabilities) {
    Json body = packBody();
    // A repeated user_id does not refuse the pack; both entries are kept and the lookup returns
    // the earlier one.
    body["staff"].push_back(Json{{"user_id", "u-ada"}, {"name", "Second Ada"}});
    const RosterPack pack(body);
    EXPECT_EQ(pack.staffById("u-ada")->name, "Adaeze Okafor") << "the first of two";
    EXPECT_EQ(pack.staffById("u-nobody"), std::nullopt);
    EXPECT_EQ(pack.staffById("U-ADA"), std::nullopt);

    // Copied into named locals because the cases below hold references to them, which must stay
    // valid through the loop.
    const StaffMember ada = *pack.staffById("u-ada");
    const StaffMember tunde = *pack.staffById("u-tunde");
    struct Case {
        const StaffMember& who;
        const char* capability;
        bool can;
    };
    // A capability has to match in full and in case: tunde has "station.close_shift", yet
    // "station.close" and "Station.close_shift" are both denied.
    const Case cases[] = {
        {ada, "core.manage_stations", true},  {ada, "orders.override_price", true},
        {tunde, "station.close_shift", true}, {tunde, "station.void_sale", false},
        {tunde, "reports.view", true},        {tunde, "Station.close_shift", false},
        {tunde, "station.close", false},      {tunde, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.who.can(c.capability), c.can) << c.who.userId << " " << c.capability;
    }
}

TEST(RosterPackStaff, Initials) {
    // Takes the first letter of the first and of the last word, upper-cased, so "Mary Jane Ann
    // Smith" gives MS; a single word gives one letter and a blank name "?". The last row needs
    // whole UTF-8 characters: a three-byte and a two-byte letter are each upper-cased, not cut to
    // one byte. Its letters are spelled as escapes because a plain "d" after \xA0 would be read as
    // part of that escape.
    const std::pair<const char*, const char*> cases[] = {
        {"Adaeze Okafor", "AO"},
        {"  ngozi  ", "N"},
        {"chukwuemeka ike  obi", "CO"},
        {"Mary Jane Ann Smith", "MS"},
        {"a\tb\nc", "AC"},
        {"", "?"},
        {" \t ", "?"},
        {"\xE1\xBB\x8D\x6C\xC3\xA1 \xC3\xA0\x64\xC3\xA9", "\xE1\xBB\x8C\xC3\x80"}, // ọlá àdé: ỌÀ
    };
    for (const auto& [name, initials] : cases) {
        StaffMember who;
        who.name = name;
        EXPECT_EQ(who.initials(), initials) << name;
    }
}

TEST(RosterPackRows, StockKeysAndCounts) {
    struct Case {
        const char* what;
        Json stock;
        std::optional<StockLevels> levels;
    };
    // A null count reads as 0 and negative counts are kept. Numeric ids are accepted with a
    // variant, 12 and 3 becoming "12:3", though a numeric product without one is refused at
    // construction. Repeated keys do not add up: 4 and then 9 gives 9. A stock member that is not
    // a list reads as absent instead of raising an error.
    const Case cases[] = {
        {"product without variant", Json::parse(R"([["A1", null, 4]])"), StockLevels{{"A1", 4}}},
        {"variant with null count", Json::parse(R"([["A1", "B7", null]])"),
         StockLevels{{"A1:B7", 0}}},
        {"numeric ids with a variant", Json::parse(R"([[12, 3, -2]])"), StockLevels{{"12:3", -2}}},
        {"later row wins", Json::parse(R"([["A1", null, 4], ["A1", null, 9], ["A1", "B7", 1]])"),
         StockLevels{{"A1", 9}, {"A1:B7", 1}}},
        {"extra positions ignored", Json::parse(R"([["A1", null, 4, "x"]])"),
         StockLevels{{"A1", 4}}},
        {"empty list counts stock", Json::array(), StockLevels{}},
        {"absent", nullptr, std::nullopt},
        {"not a list", Json{{"A1", 4}}, std::nullopt},
        {"a text", "A1", std::nullopt},
    };
    for (const auto& c : cases) {
        Json body = Json::object();
        // Leaves the key out entirely for the "absent" case, instead of storing a null.
        if (!c.stock.is_null()) body["stock"] = c.stock;
        EXPECT_EQ(RosterPack(body).stockLevels(), c.levels) << c.what;
    }
}

// Rows need five elements, and the price list is an optional sixth at position 5. A null there
// equals none, and elements after it are ignored.
TEST(RosterPackRows, CustomerPriceListOnlyFromASixthElement) {
    struct Case {
        Json row;
        std::optional<std::string> priceList;
    };
    const Case cases[] = {
        {Json::parse(R"(["c1", "Ade", "", 0, null])"), std::nullopt},
        {Json::parse(R"(["c1", "Ade", "", 0, null, null])"), std::nullopt},
        {Json::parse(R"(["c1", "Ade", "", 0, 5000, "trade"])"), "trade"},
        {Json::parse(R"(["c1", null, null, null, null, "trade", "extra"])"), "trade"},
    };
    for (const auto& c : cases) {
        // The list must be copied: the getter returns a reference into a temporary pack that is
        // gone after this statement, so const auto& would dangle.
        const auto customers =
            RosterPack(Json{{"customers", Json::array({c.row})}}).creditCustomers();
        ASSERT_EQ(customers.size(), 1u);
        EXPECT_EQ(customers[0].id, "c1");
        EXPECT_EQ(customers[0].priceList, c.priceList) << c.row;
    }
    // A null name reads as empty.
    const Json bare =
        Json{{"customers", Json::array({Json::parse(R"(["c1",null,null,null,null])")})}};
    // Positions 1 to 4 must exist but may be null; only the id at position 0 has to hold a value.
    EXPECT_EQ(RosterPack(bare).creditCustomers()[0].name, "");
}

// The end time is exclusive: one microsecond before it the lease is valid, at that very instant it
// no longer is.
TEST(LeaseTest, ValidStrictlyBeforeValidUntil) {
    const Lease lease(Json{{"station_id", "st-lek-1"},
                           {"device_id", "d-1"},
                           {"valid_until", "2024-06-01T01:00:00+01:00"}});
    // The same instant written in UTC: 01:00 at offset +01:00 is 00:00Z, so the comparison fails
    // if the offset is ignored.
    const Instant until = *parseIso("2024-06-01T00:00:00Z");
    EXPECT_EQ(lease.validUntil(), until);
    EXPECT_TRUE(lease.validAt(until - std::chrono::microseconds(1)));
    EXPECT_FALSE(lease.validAt(until));
    EXPECT_FALSE(lease.validAt(until + std::chrono::hours(1)));
    EXPECT_EQ(lease.json()["device_id"], "d-1");

    // The time is parsed in the constructor, so a bad valid_until is refused there and validAt
    // never has to deal with one.
    const std::pair<Json, const char*> malformed[] = {
        {Json::object(), "The lease: the member \"valid_until\" is missing."},
        {Json{{"valid_until", 1717200000}},
         "The lease: the member \"valid_until\" must be a text."},
        {Json{{"valid_until", "next week"}},
         "The lease: the member \"valid_until\" must be an ISO-8601 date and time."},
    };
    for (const auto& [stored, message] : malformed) {
        try {
            Lease{stored};
            ADD_FAILURE() << stored << ": no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), message) << stored;
        }
    }
}

} // namespace
} // namespace movani
