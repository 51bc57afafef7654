// parseJson over text that is nearly all object members, at 1 MB and 16 MB, against nlohmann's
// plain parse of an array of the same size and shape (its builder appends to arrays without
// looking anything up), interleaved in one run. Reading must stay linear in the size: the cost
// per byte at 16 MB within 2x of the one at 1 MB, and near the anchor's. The ordered builder this
// replaced looked every member name up in a list, so an object of n members cost n^2 / 2
// comparisons; its figure for objects of 10,000 members is shown beside them.
#include "core/json.h"

#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using movani::Json;

constexpr std::size_t kMembersPerObject = 10'000;

// A list of objects of kMembersPerObject members each, `bytes` long or a little more: members as
// a price list holds them ("p-123": [150000, null]). As an array instead, the same members are
// written as two-element lists in one flat list.
std::string text(std::size_t bytes, bool asArray) {
    std::string out = "[";
    std::size_t member = 0;
    while (out.size() < bytes) {
        if (member % kMembersPerObject == 0) {
            if (member > 0) out += asArray ? "," : "},";
            if (!asArray) out += "{";
        } else {
            out += ",";
        }
        const std::string name = "\"p-" + std::to_string(member) + "\"";
        const std::string price = std::to_string(150000 + member % 1000);
        out += asArray ? "[" + name + ",[" + price + ",null]]" : name + ":[" + price + ",null]";
        ++member;
    }
    out += asArray ? "]" : "}]";
    return out;
}

std::size_t membersIn(const Json& list) {
    std::size_t count = 0;
    for (const Json& object : list)
        count += object.size();
    return count;
}

void BM_ParseJsonMembers(benchmark::State& state) {
    const std::string input = text(static_cast<std::size_t>(state.range(0)) << 20, false);
    std::size_t members = 0;
    for (auto _ : state) {
        Json value = movani::parseJson(input);
        members = membersIn(value);
        benchmark::DoNotOptimize(value);
    }
    // The work was done: every member read, and the last one is where it should be.
    if (members == 0 || movani::parseJson(input).back().back().size() != 2)
        state.SkipWithError("the members were not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["members"] = static_cast<double>(members);
}

// The anchor: nlohmann's own parse of the same members written as a flat array.
void BM_AnchorParseArray(benchmark::State& state) {
    const std::string input = text(static_cast<std::size_t>(state.range(0)) << 20, true);
    std::size_t elements = 0;
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(input);
        elements = value.size();
        benchmark::DoNotOptimize(value);
    }
    if (elements == 0) state.SkipWithError("the array was not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["elements"] = static_cast<double>(elements);
}

// What the ordered builder did with the same 1 MB (not run at 16 MB: it would take minutes).
void BM_BeforeOrderedParse(benchmark::State& state) {
    const std::string input = text(static_cast<std::size_t>(state.range(0)) << 20, false);
    std::size_t members = 0;
    for (auto _ : state) {
        Json value = Json::parse(input);
        members = membersIn(value);
        benchmark::DoNotOptimize(value);
    }
    if (members == 0) state.SkipWithError("the members were not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Interleaved: anchor and ours at each size, in turn.
BENCHMARK(BM_AnchorParseArray)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonMembers)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorParseArray)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJsonMembers)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforeOrderedParse)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
