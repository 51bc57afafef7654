// The catalogue's search as a cashier types, over a book of 10,000 products with two variants
// each: one search per keystroke of "jollof rice l", against two anchors in the same run: the
// same rules lowering every name and SKU on each keystroke (what the search does without its
// prepared text), and a bare case-sensitive scan of the names alone (the least any scan costs).
// And what Enter does with a scanned variant barcode, against the code lookup alone.
#include <string>
#include <vector>

#include <QString>
#include <benchmark/benchmark.h>

#include "core/json.h"
#include "data/price_book.h"
#include "ui/sell/catalogue_model.h"
#include "ui/sell/product_search.h"

namespace {

using movani::Json;

constexpr int kProducts = 10000;
const char* const kWords[] = {"Jollof", "Fried", "Ofada",  "Rice",  "Beans", "Plantain", "Chicken",
                              "Beef",   "Fish",  "Pepper", "Soup",  "Egusi", "Yam",      "Chapman",
                              "Zobo",   "Malt",  "Water",  "Large", "Small", "Spicy"};

std::string barcode(int product, int variant) {
    return std::to_string(6150000000000LL + product * 10 + variant);
}

const std::shared_ptr<const movani::PriceBook>& book() {
    static const auto made = [] {
        Json products = Json::array();
        for (int p = 0; p < kProducts; ++p) {
            const std::string id = "p-" + std::to_string(p);
            const std::string name = std::string(kWords[p % 20]) + " " + kWords[(p / 20) % 20] +
                                     " " + kWords[(p / 400) % 20] + " " + std::to_string(p);
            Json variants = Json::array();
            for (int v = 1; v <= 2; ++v) {
                variants.push_back({id + "-v" + std::to_string(v), v == 1 ? "Regular" : "Large",
                                    "SKU" + std::to_string(p) + "-" + std::to_string(v),
                                    barcode(p, v), 100000 * v + p, nullptr, nullptr});
            }
            products.push_back({id, name, "c-" + std::to_string(p % 40), "single",
                                "SKU" + std::to_string(p), barcode(p, 0), 150000 + p, nullptr,
                                nullptr, nullptr, true, nullptr, variants, Json::array()});
        }
        return movani::PriceBook::from(Json{{"products", products}});
    }();
    return made;
}

const std::string kTyped = "jollof rice l";

void BM_SearchPerKeystroke(benchmark::State& state) {
    const movani::ProductSearch search(book());
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= kTyped.size(); ++n)
            found += search.find(std::string_view(kTyped).substr(0, n)).size();
    }
    benchmark::DoNotOptimize(found);
    state.counters["per_keystroke"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTyped.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMillisecond);

// Anchor: the same rules, lowering the texts on every keystroke.
void BM_SearchLoweringEachTime(benchmark::State& state) {
    const auto& products = book()->products();
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= kTyped.size(); ++n) {
            const auto words = movani::queryWords(std::string_view(kTyped).substr(0, n));
            for (const auto& product : products) {
                const std::string name = movani::lowered(product.name);
                const std::string sku = movani::lowered(product.sku);
                bool all = true;
                for (const auto& word : words) {
                    bool hit = name.find(word) != std::string::npos ||
                               sku.find(word) != std::string::npos ||
                               product.barcode.find(word) != std::string::npos;
                    for (const auto& variant : product.variants) {
                        hit = hit || variant.barcode.find(word) != std::string::npos ||
                              movani::lowered(variant.sku).find(word) != std::string::npos;
                    }
                    if (!hit) {
                        all = false;
                        break;
                    }
                }
                found += all ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["per_keystroke"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTyped.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchLoweringEachTime)->Unit(benchmark::kMillisecond);

// Anchor: one case-sensitive find in each name, nothing else.
void BM_ScanNamesOnly(benchmark::State& state) {
    const auto& products = book()->products();
    std::size_t found = 0;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= kTyped.size(); ++n) {
            const std::string_view typed = std::string_view(kTyped).substr(0, n);
            for (const auto& product : products)
                found += product.name.find(typed) != std::string::npos ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["per_keystroke"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kTyped.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanNamesOnly)->Unit(benchmark::kMillisecond);

// Enter after a scan of the last product's large variant: the whole resolution.
void BM_ResolveScan(benchmark::State& state) {
    const movani::ProductSearch search(book());
    const std::string code = barcode(kProducts - 1, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(movani::resolveSearch(search, code));
}
BENCHMARK(BM_ResolveScan);

// Anchor: the code lookup alone.
void BM_ByCode(benchmark::State& state) {
    const std::string code = barcode(kProducts - 1, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(book()->byCode(code));
}
BENCHMARK(BM_ByCode);

// Preparing the search when a new pack arrives.
void BM_PrepareSearch(benchmark::State& state) {
    for (auto _ : state) {
        movani::ProductSearch search(book());
        benchmark::DoNotOptimize(search);
    }
}
BENCHMARK(BM_PrepareSearch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
