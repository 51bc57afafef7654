// Taking a roster pack into use: building RosterPack (the whole pack read, price book included)
// from a verified body of 10,000 products with two variants each, 50 modifier groups and 30 staff,
// against copying that body (the pack keeps it as received). And byCode over that book, against a
// plain walk over the products in stored order, which is what a lookup without the code index would
// do.
#include "data/roster_pack.h"

#include <string>

#include <benchmark/benchmark.h>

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

void BM_CopyBody(benchmark::State& state) {
    for (auto _ : state) {
        Json copy = body();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyBody)->Unit(benchmark::kMillisecond);

// Copy included: the pack keeps its own body.
void BM_RosterPack(benchmark::State& state) {
    for (auto _ : state) {
        movani::RosterPack pack(body());
        benchmark::DoNotOptimize(pack.priceBook());
    }
}
BENCHMARK(BM_RosterPack)->Unit(benchmark::kMillisecond);

void BM_PriceBookFrom(benchmark::State& state) {
    const Json& stored = body()["price_book"];
    for (auto _ : state) {
        auto book = movani::PriceBook::from(stored);
        benchmark::DoNotOptimize(book);
    }
}
BENCHMARK(BM_PriceBookFrom)->Unit(benchmark::kMillisecond);

// Getters as screens and the PIN gate call them: the last of 30 staff by id, the whole staff list,
// a switch. Against BM_CopyBody's anchor in the same run.
void BM_StaffById(benchmark::State& state) {
    const movani::RosterPack pack(body());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.staffById("u-29"));
    }
}
BENCHMARK(BM_StaffById);

void BM_StaffList(benchmark::State& state) {
    const movani::RosterPack pack(body());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.staff().size());
    }
}
BENCHMARK(BM_StaffList);

void BM_MaxPinAttempts(benchmark::State& state) {
    const movani::RosterPack pack(body());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.maxPinAttempts());
    }
}
BENCHMARK(BM_MaxPinAttempts);

// Codes: the first product's barcode, the last product's large variant, one nobody has.
std::string codeFor(int which) {
    switch (which) {
    case 0:
        return barcode(0, 0);
    case 1:
        return barcode(kProducts - 1, 2);
    default:
        return "0000000000000";
    }
}

void BM_ByCode(benchmark::State& state) {
    const movani::RosterPack pack(body());
    const auto& book = *pack.priceBook();
    const std::string code = codeFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.byCode(code));
    }
}
BENCHMARK(BM_ByCode)->Arg(0)->Arg(1)->Arg(2);

// Baseline: the same rules as a walk over the products in stored order.
void BM_ByCodeWalk(benchmark::State& state) {
    const movani::RosterPack pack(body());
    const auto& book = *pack.priceBook();
    const std::string code = codeFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const movani::Product* found = nullptr;
        const movani::Variant* variant = nullptr;
        for (const auto& product : book.products()) {
            for (const auto& v : product.variants) {
                if (v.barcode == code || (!v.sku.empty() && v.sku == code)) {
                    found = &product;
                    variant = &v;
                    break;
                }
            }
            if (found != nullptr) break;
            if (product.barcode == code || (!product.sku.empty() && product.sku == code)) {
                found = &product;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(variant);
    }
}
BENCHMARK(BM_ByCodeWalk)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
