// The catalogue's search as a cashier types, over a book of 10,000 products with two variants
// each: one search per keystroke of "jollof rice l", against two anchors, each interleaved with
// it: the same rules lowering every name and SKU on each keystroke (what the search does without
// its prepared text), and a bare case-sensitive scan of the names alone (the least any scan
// costs). And what Enter does with a scanned variant barcode, against the code lookup alone.
// Every iteration checks what it found.
#include <string>
#include <vector>

#include <QString>
#include <benchmark/benchmark.h>

#include "interleaved.h"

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

// How many products each prefix of the typed text finds, summed over the keystrokes.
std::size_t searchEveryKeystroke(const movani::ProductSearch& search) {
    std::size_t found = 0;
    for (std::size_t n = 1; n <= kTyped.size(); ++n)
        found += search.find(std::string_view(kTyped).substr(0, n)).size();
    return found;
}

// The same rules, lowering every name and SKU on every keystroke.
std::size_t lowerEveryKeystroke() {
    const auto& products = book()->products();
    std::size_t found = 0;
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
    return found;
}

// One case-sensitive find in each name, nothing else: the least any scan costs. How many names
// it looked at.
std::size_t scanNamesEveryKeystroke() {
    const auto& products = book()->products();
    std::size_t looked = 0;
    for (std::size_t n = 1; n <= kTyped.size(); ++n) {
        const std::string_view typed = std::string_view(kTyped).substr(0, n);
        for (const auto& product : products) {
            benchmark::DoNotOptimize(product.name.find(typed));
            ++looked;
        }
    }
    return looked;
}

// The search per keystroke against the same rules lowering the texts each time; both must find
// the same products.
void BM_SearchAgainstLoweringEachTime(benchmark::State& state) {
    const movani::ProductSearch search(book());
    const std::size_t expected = lowerEveryKeystroke();
    movani::bench::check(expected > 0, "the typed text finds something");
    movani::bench::alternate(
        state,
        [&] { movani::bench::check(searchEveryKeystroke(search) == expected, "search results"); },
        [&] { movani::bench::check(lowerEveryKeystroke() == expected, "anchor results"); });
    state.counters["found_per_pass"] = static_cast<double>(expected);
}
BENCHMARK(BM_SearchAgainstLoweringEachTime)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The search per keystroke against a bare scan of the names.
void BM_SearchAgainstNamesOnly(benchmark::State& state) {
    const movani::ProductSearch search(book());
    const std::size_t expected = searchEveryKeystroke(search);
    movani::bench::alternate(
        state,
        [&] { movani::bench::check(searchEveryKeystroke(search) == expected, "search results"); },
        [&] {
            movani::bench::check(scanNamesEveryKeystroke() == kProducts * kTyped.size(),
                                 "anchor looked at every name");
        });
}
BENCHMARK(BM_SearchAgainstNamesOnly)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// Enter after a scan of the last product's large variant: the whole resolution, against the code
// lookup alone; both must name that variant.
void BM_ResolveScanAgainstByCode(benchmark::State& state) {
    const movani::ProductSearch search(book());
    const std::string code = barcode(kProducts - 1, 2);
    const std::string variant = "p-" + std::to_string(kProducts - 1) + "-v2";
    movani::bench::alternate(
        state,
        [&] {
            const movani::SearchResolution resolved = movani::resolveSearch(search, code);
            movani::bench::check(resolved.kind == movani::SearchResolution::Kind::pick &&
                                     resolved.variant && resolved.variant->id == variant,
                                 "scan resolved");
        },
        [&] {
            const auto match = book()->byCode(code);
            movani::bench::check(match && match->variant && match->variant->id == variant,
                                 "code found");
        });
}
BENCHMARK(BM_ResolveScanAgainstByCode)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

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
