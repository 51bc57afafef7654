// What every benchmark here shares: a loud stop when one no longer does its work, and a step run
// beside its anchor iteration by iteration, so both figures come from the same moments of the same
// machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace movani::bench {

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "benchmark broken: %s\n", what.c_str());
    std::abort();
}

inline void check(bool ok, const std::string& what) {
    if (!ok) broken(what);
}

// Medians of the two series and their ratio, as counters beside the main column.
inline void report(benchmark::State& state, std::vector<double>& project,
                   std::vector<double>& anchor) {
    check(!project.empty() && project.size() == anchor.size(), "unequal series");
    std::sort(project.begin(), project.end());
    std::sort(anchor.begin(), anchor.end());
    const double p = project[project.size() / 2];
    const double a = anchor[anchor.size() / 2];
    state.counters["med_us"] = p;
    state.counters["anchor_med_us"] = a;
    state.counters["ratio"] = p / a;
}

// Runs the project's step and the anchor's once each per iteration; the iteration's time is the
// project's (use UseManualTime). Each side checks its own result.
template <typename Project, typename Anchor>
void alternate(benchmark::State& state, Project project, Anchor anchor) {
    using Stopwatch = std::chrono::steady_clock;
    auto micros = [](Stopwatch::time_point since) {
        return std::chrono::duration<double, std::micro>(Stopwatch::now() - since).count();
    };
    std::vector<double> projected, anchored;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        project();
        const double spent = micros(start);
        state.SetIterationTime(spent / 1e6);
        projected.push_back(spent);

        start = Stopwatch::now();
        anchor();
        anchored.push_back(micros(start));
    }
    report(state, projected, anchored);
}

} // namespace movani::bench
