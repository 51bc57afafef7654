// A realistic small roster pack body for one branch, and builders of price-book records with every
// position present (tests change single positions to suit a case).
#pragma once

#include <string>

#include "core/json.h"
#include "core/money.h"

namespace movani::test {

// Fourteen positions, in the same order as the products of priceBookBody. A test changes one by
// its index, for instance 2 for the category id, 6 for the price, 12 for the variants or 13 for
// the ids of the choice groups, so adding or dropping a position here shifts the ones after it.
inline Json productRecord(const std::string& id, Kobo price = 50000) {
    return Json::array({id, "Product " + id, nullptr, "single", "", "", price, nullptr, nullptr,
                        nullptr, true, nullptr, Json::array(), Json::array()});
}

// Seven positions, made to go into the list at index 12 of a product. The price sits at index 4
// here, not at 6 as in a product.
inline Json variantRecord(const std::string& id, Kobo price = 50000) {
    return Json::array({id, "Variant " + id, "", "", price, nullptr, nullptr});
}

// [product id, category id, days, start, end]
inline Json windowRecord(Json productId, Json categoryId, const std::string& days,
                         const std::string& start, const std::string& end) {
    // The ids are taken as Json so that either can be null: a window in priceBookBody names a
    // product or a category, not both. Days are digits counted from Monday as 0, so "45" is Friday
    // and Saturday, and an end earlier than the start, as in 22:00 to 02:00, runs past midnight.
    return Json::array({std::move(productId), std::move(categoryId), days, start, end});
}

// A Lagos kitchen's price book: rice plates in two sizes with a protein choice and extras, drinks,
// breakfast sold only in the morning, suya only on Friday and Saturday nights, two price lists.
inline Json priceBookBody() {
    // Full and sparse forms stand side by side here, so keep both when editing: akara has null
    // where chapman has empty lists, the staff list has no name or customer type, and jollof
    // refers to g-gone, which is not among the groups. A list prices a whole product by its id or
    // one size by "product:variant"; the large jollof costs 350000 by its own record and 300000 on
    // the staff list.
    return Json::parse(R"({
      "lists": {
        "trade": {"name": "Trade customers", "customer_type": "business",
                  "prices": {"p-jollof": [230000, null], "p-chapman": [120000, 100000]}},
        "staff": {"prices": {"p-jollof:v-jollof-lrg": [300000, null]}}
      },
      "groups": [
        ["g-protein", "Protein", 1, 1, "highest", false,
          [["m-chicken", "Chicken", 150000, true], ["m-beef", "Beef", 120000, false],
           ["m-fish", "Fish", 180000, null]]],
        ["g-extras", "Extras", 0, 3, "each", true,
          [["m-plantain", "Plantain", 50000, false], ["m-egg", "Boiled egg", 30000, false]]]
      ],
      "haggling": true,
      "categories": [
        ["c-rice", "Rice & swallow", null, 1, true],
        ["c-drinks", "Drinks", "#1e88e5", 2, null],
        ["c-breakfast", "Breakfast", null, null, true],
        ["c-staff", "Staff meals", null, 9, false]
      ],
      "products": [
        ["p-jollof", "Jollof rice", "c-rice", "single", "JOL", "", 250000, 220000, null, null, true,
          null,
          [["v-jollof-reg", "Regular", "JOL-R", "6151100000011", 250000, 220000, "plate"],
           ["v-jollof-lrg", "Large", "JOL-L", "6151100000028", 350000, null, "tray"]],
          ["g-protein", "g-extras", "g-gone"]],
        ["p-chapman", "Chapman", "c-drinks", "single", "CHAP", "6151100000035", 150000, null,
          "Cold", {"shelf": 2}, true, 7, [], []],
        ["p-akara", "Akara & pap", "c-breakfast", "single", "", "", 120000, null, null, null, true,
          null, null, null],
        ["p-suya", "Suya", null, "single", "SUY", "", 200000, 180000, null, null, true, null, [],
          []],
        ["p-zobo", "Zobo", "c-drinks", "single", "ZOB", "6151100000042", 80000, null, null, null,
          false, null, [], []]
      ],
      "windows": [
        [null, "c-breakfast", "0123456", "07:00", "11:00"],
        ["p-suya", null, "45", "22:00", "02:00"]
      ],
      "units": [["plate", "plate"], ["btl", "35cl bottle"]]
    })");
}

// The body of a verified roster pack for counter C1 of the Lekki branch.
inline Json packBody() {
    // Each call parses a new body, so a test may change its copy freely, as FakeStation::sell does
    // with the idle minutes. The station id, counter code and branch code equal those in counterC1
    // and have to change together with them. The staff cover a full PIN record, a null one and a
    // member with neither name nor PIN. In the raw string the \n of the certificate reaches the
    // JSON parser as an escape and becomes a line break there.
    Json body = Json::parse(R"({
      "pack_version": 42,
      "tenant": {"id": "t-mama", "name": "Mama Nkechi Kitchens", "timezone": "Africa/Lagos"},
      "branch": {"code": "LEK", "name": "Lekki Phase 1", "address": "12 Admiralty Way, Lekki",
                 "phone": "+234 803 555 0101"},
      "station": {"id": "st-lek-1", "code": "C1"},
      "authority": {"ca_cert_pem": "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ\n-----END CERTIFICATE-----\n"},
      "features": {"credit": true, "kitchen": false},
      "tax": {"vat_enabled": true, "vat_inclusive": false, "vat_rate_bp": 750},
      "prefs": {"max_pin_attempts": 3, "idle_lock_minutes": 2},
      "staff": [
        {"user_id": "u-ada", "name": "Adaeze Okafor",
         "capabilities": ["orders.override_price", "station.void_sale", "station.open_shift",
                          "station.close_shift", "books.post_expense", "core.manage_stations"],
         "pin": {"alg": "argon2id", "v": 19, "m": 19456, "t": 2, "p": 1, "len": 32,
                 "salt": "c2FsdHNhbHRzYWx0c2FsdA==",
                 "hash": "q1Uy0h2b3NBvUtgYh5qQqY6n4nqM3yYk3Hn1xUq0Y8o="}},
        {"user_id": "u-tunde", "name": "Tunde Bakare",
         "capabilities": ["station.open_shift", "station.close_shift", "reports.view"],
         "pin": null},
        {"user_id": "u-chi", "capabilities": []}
      ],
      "peers": [
        {"station_id": "st-lek-2", "device_id": "d-2", "code": "C2", "name": "Counter 2",
         "cert_serial": "3A9F01", "cert_fingerprint": "5d41402abc4b2a76b9719d911017c592ae4f0e5b9c3a1c2b7e0f6d4a8b2c1e90"}
      ],
      "revoked_serials": ["0911AA", "0911AB"],
      "customers": [
        ["cu-eko", "Eko Hotels", "hotel", 50000000, null, "trade"],
        ["cu-ade", "Mr Adewale", "", 0, 1200000]
      ],
      "stock": [["p-chapman", null, 30], ["p-jollof", "v-jollof-lrg", 12]],
      "layouts": [],
      "printers": [],
      "receipt_url_base": "https://r.movani.example/LEK/"
    })");
    // Ids above point into this book: the customer Eko Hotels names the "trade" list, and the
    // stock rows name p-chapman and the large size of p-jollof. Renaming one of them in
    // priceBookBody means renaming it above too.
    body["price_book"] = priceBookBody();
    return body;
}

} // namespace movani::test
