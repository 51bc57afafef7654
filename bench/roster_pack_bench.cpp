// Taking a roster pack into use: building RosterPack (the whole pack read, price book included)
// from a verified body of 10,000 products with two variants each, 50 modifier groups and 30 staff,
// against copying that body (the pack keeps it as received). And byCode over that book, against a
// hash map of the same codes. Each beside its anchor in the same iterations, each checked.
#include "data/roster_pack.h"

#include <string>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "interleaved.h"

namespace {

using movani::Json;

constexpr int kProducts = 10000;

std::string barcode(int product, int variant) {
    return std::to_string(6150000000000LL + product * 10 + variant);
}

const Json& body() {
    static const Json pack = [] {
        Json groups = Json::array();
        for (int g = 0; g < 50; ++g) {
            Json modifiers = Json::array();
            for (int m = 0; m < 4; ++m) {
                modifiers.push_back({"m-" + std::to_string(g) + "-" + std::to_string(m),
                                     "Option " + std::to_string(m), 10000 * m, m == 0});
            }
            groups.push_back({"g-" + std::to_string(g), "Group " + std::to_string(g), 0, 2,
                              g % 3 == 0 ? "highest" : "each", g % 2 == 0, modifiers});
        }
        Json categories = Json::array();
        for (int c = 0; c < 40; ++c) {
            categories.push_back(
                {"c-" + std::to_string(c), "Category " + std::to_string(c), nullptr, c, true});
        }
        Json products = Json::array();
        Json trade = Json::object();
        for (int p = 0; p < kProducts; ++p) {
            const std::string id = "p-" + std::to_string(p);
            Json variants = Json::array();
            for (int v = 1; v <= 2; ++v) {
                variants.push_back({id + "-v" + std::to_string(v), v == 1 ? "Regular" : "Large",
                                    "SKU" + std::to_string(p) + "-" + std::to_string(v),
                                    barcode(p, v), 100000 * v + p, nullptr, "plate"});
            }
            products.push_back({id, "Product number " + std::to_string(p),
                                "c-" + std::to_string(p % 40), "single", "SKU" + std::to_string(p),
                                barcode(p, 0), 150000 + p, p % 4 == 0 ? Json(100000) : Json(),
                                nullptr, nullptr, true, nullptr, variants,
                                Json::array({"g-" + std::to_string(p % 50),
                                             "g-" + std::to_string((p + 7) % 50)})});
            if (p % 5 == 0) trade[id + ":" + id + "-v1"] = Json::array({90000 + p, nullptr});
        }
        Json windows = Json::array();
        for (int w = 0; w < 20; ++w) {
            windows.push_back({nullptr, "c-" + std::to_string(w), "0123456", "07:00", "22:00"});
        }
        Json staff = Json::array();
        for (int s = 0; s < 30; ++s) {
            staff.push_back({{"user_id", "u-" + std::to_string(s)},
                             {"name", "Staff Member " + std::to_string(s)},
                             {"capabilities", {"station.open_shift", "station.close_shift"}},
                             {"pin", {{"alg", "argon2id"}, {"salt", "c2FsdA=="}}}});
        }
        return Json{
            {"pack_version", 7},
            {"tenant", {{"id", "t-1"}, {"name", "Tenant"}, {"timezone", "Africa/Lagos"}}},
            {"staff", staff},
            {"price_book",
             {{"lists", {{"trade", {{"name", "Trade"}, {"prices", trade}}}}},
              {"groups", groups},
              {"haggling", true},
              {"categories", categories},
              {"products", products},
              {"windows", windows},
              {"units", Json::array({Json::array({"plate", "Plate"})})}}},
        };
    }();
    return pack;
}

// Taking the pack into use, against copying its body (the pack keeps it as received), in the same
// iterations. Both are checked.
void BM_RosterPackAgainstCopy(benchmark::State& state) {
    movani::bench::alternate(
        state,
        [] {
            const movani::RosterPack pack(body());
            movani::bench::check(pack.staff().size() == 30 &&
                                     pack.priceBook()->products().size() == kProducts,
                                 "pack read whole");
        },
        [] {
            const Json copy = body();
            movani::bench::check(copy.at("price_book").at("products").size() == kProducts,
                                 "body copied");
        });
}
BENCHMARK(BM_RosterPackAgainstCopy)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Reading the price book alone, against the same copy.
void BM_PriceBookAgainstCopy(benchmark::State& state) {
    const Json& stored = body()["price_book"];
    movani::bench::alternate(
        state,
        [&] {
            movani::bench::check(movani::PriceBook::from(stored)->products().size() == kProducts,
                                 "book read whole");
        },
        [&] {
            const Json copy = stored;
            movani::bench::check(copy.at("products").size() == kProducts, "book copied");
        });
}
BENCHMARK(BM_PriceBookAgainstCopy)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Codes: the first product's barcode, the last product's large variant, one nobody has; and the
// variant each names (empty: the product itself, or nothing).
struct Code {
    std::string code;
    std::string product;
    std::string variant;
};
Code codeFor(int which) {
    switch (which) {
    case 0:
        return {barcode(0, 0), "p-0", ""};
    case 1:
        return {barcode(kProducts - 1, 2), "p-" + std::to_string(kProducts - 1),
                "p-" + std::to_string(kProducts - 1) + "-v2"};
    default:
        return {"0000000000000", "", ""};
    }
}

// byCode, against the plain physical lookup: a hash map from each code to its product and
// variant, built once.
void BM_ByCodeAgainstHashMap(benchmark::State& state) {
    const movani::RosterPack pack(body());
    const auto& book = *pack.priceBook();
    std::unordered_map<std::string, std::pair<const movani::Product*, const movani::Variant*>>
        codes;
    for (const auto& product : book.products()) {
        codes.emplace(product.barcode, std::pair{&product, nullptr});
        for (const auto& variant : product.variants)
            codes.emplace(variant.barcode, std::pair{&product, &variant});
    }
    const Code wanted = codeFor(static_cast<int>(state.range(0)));
    movani::bench::alternate(
        state,
        [&] {
            const auto match = book.byCode(wanted.code);
            movani::bench::check(match ? match->product->id == wanted.product &&
                                             (match->variant ? match->variant->id : "") ==
                                                 wanted.variant
                                       : wanted.product.empty(),
                                 "byCode found " + wanted.code);
        },
        [&] {
            const auto found = codes.find(wanted.code);
            movani::bench::check(found == codes.end() ? wanted.product.empty()
                                                      : found->second.first->id == wanted.product,
                                 "hash map found " + wanted.code);
        });
}
BENCHMARK(BM_ByCodeAgainstHashMap)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
