// The log on a real file: record latency against plain single-row INSERT transactions on the same
// file, a day's entries inside a log of a million, and a peer batch of a thousand.
#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/ids.h"
#include "data/command_log.h"
#include "data/drift_store.h"
#include "support/run_task.h"

using namespace movani;
using Stopwatch = std::chrono::steady_clock;

namespace {

QTemporaryDir* folder = nullptr;

std::string fileNamed(const char* name) {
    return folder->filePath(name).toStdString();
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_Record(benchmark::State& state) {
    DriftStore store(std::make_shared<StationDatabase>(fileNamed("record.sqlite")));
    CommandLog log(store, "own");
    const Json payload{{"total_kobo", 150000}, {"lines", Json::array({Json{{"name", "Tea"}}})}};
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        benchmark::DoNotOptimize(test::runTask(log.record("sale", payload, "etag", "staff-1")));
        micros.push_back(
            std::chrono::duration<double, std::micro>(Stopwatch::now() - start).count());
    }
    reportLatencies(state, micros);
}
BENCHMARK(BM_Record)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The floor: one INSERT in its own transaction, on the calling thread, same file settings.
void BM_PlainInsertTransaction(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(fileNamed("record.sqlite").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, "
                       "occurred_ms, pack_etag, payload) VALUES (?, 'plain', ?, 'sale', 'staff-1', "
                       "'2024-05-01T09:30:12.345Z', 0, 'etag', '{\"total_kobo\":150000}')",
                       -1, &insert, nullptr);
    std::vector<double> micros;
    std::int64_t seq = 0;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        std::string id = newId();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, ++seq);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        micros.push_back(
            std::chrono::duration<double, std::micro>(Stopwatch::now() - start).count());
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    reportLatencies(state, micros);
}
BENCHMARK(BM_PlainInsertTransaction)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// A million entries over 1,000 days (1,000 a day), written straight into the schema.
std::shared_ptr<StationDatabase> millionLog() {
    static std::shared_ptr<StationDatabase> db;
    if (db) return db;
    db = std::make_shared<StationDatabase>(fileNamed("million.sqlite"));
    auto fill = [](Connection& c) {
        inTransaction(c, [&] {
            Statement insert = c.prepare(
                "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
                "pack_etag, payload) VALUES (?, ?, ?, 'sale', 'staff-1', ?, ?, 'etag', "
                "'{\"total_kobo\":150000}')");
            const std::int64_t day0 = 1704067200000; // 2024-01-01
            for (std::int64_t i = 0; i < 1'000'000; ++i) {
                std::int64_t ms = day0 + (i / 1000) * 86'400'000 + (i % 1000) * 60'000;
                Instant at{std::chrono::milliseconds(ms)};
                insert.bind(1, newId())
                    .bind(2, "s" + std::to_string(i % 4))
                    .bind(3, i / 4 + 1)
                    .bind(4, isoUtc(at))
                    .bind(5, ms);
                insert.step();
                insert.reset();
            }
        });
    };
    test::runTask([](std::shared_ptr<StationDatabase> target, auto job) -> QCoro::Task<> {
        co_await target->run(std::move(job));
    }(db, fill));
    return db;
}

void BM_EntriesSinceOneDayOfAMillion(benchmark::State& state) {
    DriftStore store(millionLog());
    // The last day: 1,000 entries.
    std::size_t found = 0;
    for (auto _ : state) {
        found = test::runTask(store.entriesSince("2026-09-26T00:00:00.000Z")).size();
    }
    state.counters["entries"] = static_cast<double>(found);
}
BENCHMARK(BM_EntriesSinceOneDayOfAMillion)->Unit(benchmark::kMillisecond);

void BM_InsertManyThousandForeign(benchmark::State& state) {
    DriftStore store(std::make_shared<StationDatabase>(fileNamed("peers.sqlite")));
    int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<LogEntry> entries;
        std::string station = "peer-" + std::to_string(batch++);
        for (std::int64_t seq = 1; seq <= 1000; ++seq) {
            LogEntry e;
            e.id = newId();
            e.stationId = station;
            e.seq = seq;
            e.kind = "sale";
            e.occurredAt = "2024-05-01T09:30:12.345Z";
            e.payload = Json{{"total_kobo", 150000}};
            entries.push_back(std::move(e));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(test::runTask(store.insertMany(std::move(entries))));
    }
}
BENCHMARK(BM_InsertManyThousandForeign)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
