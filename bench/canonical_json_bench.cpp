// canonicalBytes of a roster-pack-sized document against nlohmann's plain dump() of the same
// document: the canonical writer sorts keys, validates UTF-8 and lays out numbers by hand, and
// should stay within a small factor of the unsorted dump.
#include "core/canonical_json.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "interleaved.h"

namespace {

using movani::Json;

// About 2 MB of canonical text: a price book of a few thousand products with variants, plus the
// staff, peers and settings a pack carries. Members are in build order, not sorted.
const Json& rosterPack() {
    static const Json pack = [] {
        std::mt19937_64 random(42);
        const char* names[] = {"Jollof rice",
                               "Fried plantain (dodo)",
                               "Suya \xE2\x80\x93 beef",
                               "Chapman",
                               "Caf\xC3\xA9 au lait",
                               "Zobo \xF0\x9F\x8D\xB9",
                               "Puff-puff",
                               "Egusi soup",
                               "\xE1\xBB\x8C\xCC\x80gb\xE1\xBA\xB9\xCC\x81"};
        Json products = Json::array();
        for (int i = 0; i < 3600; ++i) {
            const std::string id = "prod-" + std::to_string(100000 + i);
            Json variants = Json::array();
            for (int v = 0; v < 3; ++v) {
                variants.push_back({
                    {"variant_id", id + "-v" + std::to_string(v)},
                    {"label", v == 0   ? "Small"
                              : v == 1 ? "Regular"
                                       : "Large \xE2\x80\x94 family"},
                    {"price_delta", static_cast<std::int64_t>(random() % 50000)},
                    {"portion_kg", 0.25 * (v + 1) + static_cast<double>(random() % 1000) / 1e4},
                    {"default", v == 1},
                });
            }
            products.push_back({
                {"name", std::string(names[i % std::size(names)]) + " #" + std::to_string(i)},
                {"id", id},
                {"category_id", "cat-" + std::to_string(i % 40)},
                {"price", static_cast<std::int64_t>(10000 + random() % 5000000)},
                {"vat_rate_bp", 750},
                {"cost_ratio", static_cast<double>(random() % 100000) / 97.0},
                {"barcode", std::to_string(6000000000000ULL + random() % 999999999ULL)},
                {"tags", {"hot", "kitchen", i % 2 ? "drinks" : "mains"}},
                {"variants", variants},
                {"notes", i % 7 == 0 ? Json("Contains nuts.\nAsk the \"kitchen\"/bar.") : Json()},
                {"active", true},
            });
        }
        Json staff = Json::array();
        for (int i = 0; i < 60; ++i) {
            staff.push_back({{"user_id", "user-" + std::to_string(i)},
                             {"name", "Ad\xC3\xA9\xE1\xBB\x8Dl\xC3\xA1 " + std::to_string(i)},
                             {"capabilities", {"sell", "refund", "cash_up"}},
                             {"pin_verifier", std::string(96, static_cast<char>('A' + i % 26))}});
        }
        return Json{
            {"tenant",
             {{"name", "Mama Put Ltd"}, {"id", "tenant-1"}, {"timezone", "Africa/Lagos"}}},
            {"pack_version", 1234},
            {"tax", {{"vat_rate_bp", 750}, {"vat_inclusive", true}, {"vat_enabled", true}}},
            {"staff", staff},
            {"price_book", {{"products", products}, {"currency", "NGN"}}},
        };
    }();
    return pack;
}

// Every object's members in order, as read from the text (ASCII names: byte order).
bool sortedThroughout(const Json& value) {
    if (value.is_array()) return std::all_of(value.begin(), value.end(), sortedThroughout);
    if (!value.is_object()) return true;
    std::string last;
    bool first = true;
    for (const auto& [name, member] : value.items()) {
        if ((!first && !(last < name)) || !sortedThroughout(member)) return false;
        last = name;
        first = false;
    }
    return true;
}

// canonicalBytes of the pack, and beside it, in the same iterations, nlohmann's compact dump() of
// the same document (no sorting, its own number writer). The canonical text must read back as the
// same document, with its members in order.
void canonicalAgainstDump(benchmark::State& state) {
    const Json& pack = rosterPack();
    const std::vector<std::uint8_t> once = movani::canonicalBytes(pack);
    const std::string text(once.begin(), once.end());
    movani::bench::check(nlohmann::json::parse(text) == nlohmann::json::parse(pack.dump()),
                         "canonical text reads back");
    movani::bench::check(sortedThroughout(Json::parse(text)), "members in order");
    std::size_t canonicalSize = 0;
    std::size_t dumpSize = 0;
    movani::bench::alternate(
        state,
        [&] {
            const auto bytes = movani::canonicalBytes(pack);
            movani::bench::check(bytes.size() == once.size(), "canonical size");
            canonicalSize = bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        },
        [&] {
            const std::string dumped = pack.dump();
            movani::bench::check(dumped.size() > once.size() / 2, "dump size");
            dumpSize = dumped.size();
            benchmark::DoNotOptimize(dumped.data());
        });
    state.counters["canonical_bytes"] = static_cast<double>(canonicalSize);
    state.counters["dump_bytes"] = static_cast<double>(dumpSize);
}
BENCHMARK(canonicalAgainstDump)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
