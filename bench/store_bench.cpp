// The log on real files, with sale-sized rows (about 1.2 KB). Every measurement runs beside an
// anchor of plain SQLite work on the same file, alternating iteration by iteration, so the two
// figures in a row of the report come from the same moments of the same machine. The main column
// is the store's time; the counters give both medians and their ratio. Every iteration checks
// what it got, so a benchmark that stopped working fails loudly instead of timing nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/ids.h"
#include "data/command_log.h"
#include "data/drift_store.h"
#include "interleaved.h"
#include "support/run_task.h"

using namespace movani;
using bench::alternate;
using bench::broken;
using bench::check;
using Stopwatch = std::chrono::steady_clock;

namespace {

QTemporaryDir* folder = nullptr;

std::string fileNamed(const std::string& name) {
    return folder->filePath(QString::fromStdString(name)).toStdString();
}

double micros(Stopwatch::time_point since) {
    return std::chrono::duration<double, std::micro>(Stopwatch::now() - since).count();
}

// A sale of six lines with a cash payment: about 1.2 KB of JSON, as the counter records them.
Json salePayload() {
    Json lines = Json::array();
    for (int i = 0; i < 6; ++i) {
        Json line = Json::object();
        line["product_id"] = "prod-" + std::to_string(1000 + i);
        line["name"] = "Jollof rice with grilled chicken, large";
        line["group"] = "Mains";
        line["qty"] = 2;
        line["unit_kobo"] = 250000;
        line["line_kobo"] = 500000;
        line["modifiers"] = Json::array({"extra pepper", "no onions"});
        lines.push_back(line);
    }
    Json payment = Json::object();
    payment["method"] = "cash";
    payment["amount_kobo"] = 3000000;
    Json payload = Json::object();
    payload["receipt_code"] = "LAG-01-240501-0042";
    payload["order_no"] = 42;
    payload["lines"] = lines;
    payload["payments"] = Json::array({payment});
    payload["subtotal_kobo"] = 3000000;
    payload["total_kobo"] = 3000000;
    payload["customer"] = nullptr;
    return payload;
}

const std::string& salePayloadText() {
    static const std::string text = salePayload().dump();
    return text;
}

// A plain connection on the same file: the anchor's side.
class Plain {
public:
    explicit Plain(const std::string& path) {
        check(sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
              "open " + path);
        sqlite3_busy_timeout(_db, 5000);
    }
    ~Plain() { sqlite3_close(_db); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            broken(std::string("prepare: ") + sqlite3_errmsg(_db));
        }
        return statement;
    }
    void exec(const char* sql) {
        if (sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            broken(std::string(sql) + ": " + sqlite3_errmsg(_db));
        }
    }
    // Steps to the end; the number of rows, every column read as the store reads them, and the
    // two JSON columns of a log row (payload, server_out) parsed as the store must.
    int rows(sqlite3_stmt* statement) {
        int count = 0;
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                std::string_view name = sqlite3_column_name(statement, i);
                if (name == "payload" || name == "server_out") {
                    benchmark::DoNotOptimize(Json::parse(text));
                } else {
                    benchmark::DoNotOptimize(text);
                }
            }
            ++count;
        }
        if (rc != SQLITE_DONE) broken(std::string("step: ") + sqlite3_errmsg(_db));
        sqlite3_reset(statement);
        return count;
    }
    // One sale in its own transaction, as a recording is; checks that it was stored.
    void insertSale(sqlite3_stmt* insert, const std::string& station, std::int64_t seq) {
        exec("BEGIN IMMEDIATE");
        std::string id = newId();
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, station.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, seq);
        sqlite3_bind_text(insert, 4, salePayloadText().c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            broken(std::string("insert: ") + sqlite3_errmsg(_db));
        sqlite3_reset(insert);
        check(sqlite3_changes(_db) == 1, "insert stored nothing");
        exec("COMMIT");
    }
    // One more than the highest number stored for `station`: repeated runs never collide.
    std::int64_t nextSeq(const std::string& station) {
        sqlite3_stmt* top = prepare("SELECT COALESCE(MAX(seq), 0) FROM log WHERE station_id = ?");
        sqlite3_bind_text(top, 1, station.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(top) == SQLITE_ROW, "max seq");
        std::int64_t next = sqlite3_column_int64(top, 0) + 1;
        sqlite3_finalize(top);
        return next;
    }

private:
    sqlite3* _db = nullptr;
};

constexpr const char* kPlainInsert =
    "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, pack_etag, "
    "payload) VALUES (?, ?, ?, 'sale', 'staff-1', '2024-05-01T09:30:12.345Z', 1714555812345, "
    "'etag', ?)";

constexpr int kStations = 4;
const std::int64_t kDay0 = 1704067200000; // 2024-01-01, then 1,000 entries a day

// A log of `size` sale-sized entries over four counters (1,000 a day), written straight into the
// store's schema once per run; `unsent` leaves them all waiting for upload.
std::shared_ptr<StationDatabase> logOf(std::int64_t size, bool unsent) {
    static std::map<std::pair<std::int64_t, bool>, std::shared_ptr<StationDatabase>> made;
    auto& db = made[{size, unsent}];
    if (db) return db;
    db = std::make_shared<StationDatabase>(
        fileNamed("log-" + std::to_string(size) + (unsent ? "-unsent" : "") + ".sqlite"));
    auto fill = [size, unsent](Connection& c) {
        c.exec("PRAGMA synchronous=OFF");
        inTransaction(c, [&] {
            Statement insert = c.prepare(
                "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
                "pack_etag, payload, uploaded) VALUES (?, ?, ?, 'sale', 'staff-1', ?, ?, 'etag', "
                "?, ?)");
            for (std::int64_t i = 0; i < size; ++i) {
                std::int64_t ms = kDay0 + (i / 1000) * 86'400'000 + (i % 1000) * 60'000;
                insert.bind(1, newId())
                    .bind(2, "s" + std::to_string(i % kStations))
                    .bind(3, i / kStations + 1)
                    .bind(4, isoUtc(Instant{std::chrono::milliseconds(ms)}))
                    .bind(5, ms)
                    .bind(6, salePayloadText())
                    .bind(7, std::int64_t{unsent ? 0 : 1});
                insert.step();
                insert.reset();
            }
            c.exec("INSERT INTO heads (station_id, contiguous) SELECT station_id, MAX(seq) FROM "
                   "log GROUP BY station_id");
        });
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        c.exec("PRAGMA synchronous=FULL");
    };
    auto start = Stopwatch::now();
    test::runTask([](std::shared_ptr<StationDatabase> target,
                     auto job) -> QCoro::Task<> { co_await target->run(std::move(job)); }(db, fill),
                  std::chrono::hours(1));
    std::fprintf(stderr, "built a log of %lld entries in %.1f s\n", static_cast<long long>(size),
                 micros(start) / 1e6);
    return db;
}

// --- pendingUpload(500) on a backlog, against reading 500 rows in key order --------------------

void BM_PendingUpload(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    auto db = logOf(size, true);
    DriftStore store(db);
    Plain plain(db->path());
    sqlite3_stmt* read =
        plain.prepare("SELECT * FROM log WHERE rowid > ? ORDER BY rowid LIMIT 500");
    std::int64_t from = 0;
    alternate(
        state,
        [&] {
            auto batch = test::runTask(store.pendingUpload(500));
            check(batch.size() == 500 && batch.front().stationId == "s0" && batch.front().seq == 1,
                  "pendingUpload gave the wrong batch");
        },
        [&] {
            from = (from + 7919) % (size - 500);
            sqlite3_bind_int64(read, 1, from);
            check(plain.rows(read) == 500, "anchor read");
        });
    sqlite3_finalize(read);
}
BENCHMARK(BM_PendingUpload)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- entriesAfter for a peer already in step, against one look-up by id ------------------------

void BM_EntriesAfterInStep(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    auto db = logOf(size, size < 1'000'000);
    DriftStore store(db);
    Vector inStep = test::runTask(store.vector());
    std::string someId = test::runTask(store.entriesAfter({}, 1)).at(0).id;
    Plain plain(db->path());
    sqlite3_stmt* byId = plain.prepare("SELECT * FROM log WHERE id = ?");
    sqlite3_bind_text(byId, 1, someId.c_str(), -1, SQLITE_TRANSIENT);
    alternate(
        state,
        [&] {
            check(test::runTask(store.entriesAfter(inStep, 500)).empty(),
                  "an in-step peer was sent entries");
        },
        [&] { check(plain.rows(byId) == 1, "anchor look-up"); });
    sqlite3_finalize(byId);
}
BENCHMARK(BM_EntriesAfterInStep)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// --- a sale recorded right behind an in-step peer's request, against a plain insert ------------

void BM_RecordBehindEntriesAfter(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    auto db = logOf(size, size < 1'000'000);
    DriftStore store(db);
    CommandLog log(store, "own");
    Vector inStep = test::runTask(store.vector());
    const Json payload = salePayload();
    Plain plain(db->path());
    sqlite3_stmt* insert = plain.prepare(kPlainInsert);
    std::int64_t plainSeq = plain.nextSeq("plain");
    alternate(
        state,
        [&] {
            // The peer's request reaches the store's one worker first; the sale waits behind it.
            auto peer = store.entriesAfter(inStep, 500);
            LogEntry recorded = test::runTask(log.record("sale", payload, "etag", "staff-1"));
            check(test::runTask(std::move(peer)).empty(), "an in-step peer was sent entries");
            check(recorded.seq == (inStep.contains("own") ? inStep.at("own") : 0) + 1,
                  "record seq");
            inStep["own"] = recorded.seq;
        },
        [&] {
            plain.insertSale(insert, "plain", plainSeq);
            inStep["plain"] = plainSeq++;
        });
    sqlite3_finalize(insert);
}
BENCHMARK(BM_RecordBehindEntriesAfter)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// --- a sale and the unsent count shown after it, on a backlog of 100,000 unsent entries, against
// --- a plain single-row INSERT transaction on the same file
// ---------------------------------------

void BM_RecordThenCountBacklog(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    auto db = logOf(size, true);
    DriftStore store(db);
    // Sorts after the backlog's counters, so the batches other benchmarks read stay theirs.
    CommandLog log(store, "till");
    const Json payload = salePayload();
    Plain plain(db->path());
    // Stored as sent: the anchor's rows are not the store's to count.
    sqlite3_stmt* insert = plain.prepare(
        "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
        "pack_etag, payload, uploaded) VALUES (?, ?, ?, 'sale', 'staff-1', "
        "'2024-05-01T09:30:12.345Z', 1714555812345, 'etag', ?, 1)");
    std::int64_t plainSeq = plain.nextSeq("plain-count");
    std::int64_t unsent = test::runTask(store.pendingCount());
    check(unsent >= size, "backlog counted");
    alternate(
        state,
        [&] {
            test::runTask(log.record("sale", payload, "etag", "staff-1"));
            check(test::runTask(store.pendingCount()) == ++unsent, "unsent count");
        },
        [&] { plain.insertSale(insert, "plain-count", plainSeq++); });
    sqlite3_finalize(insert);
}
BENCHMARK(BM_RecordThenCountBacklog)
    ->Arg(100'000)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// --- recording on a small file, against a plain single-row INSERT transaction ------------------

void BM_Record(benchmark::State& state) {
    auto db = std::make_shared<StationDatabase>(fileNamed("record.sqlite"));
    DriftStore store(db);
    test::runTask(db->probe());
    CommandLog log(store, "own");
    const Json payload = salePayload();
    Plain plain(db->path());
    sqlite3_stmt* insert = plain.prepare(kPlainInsert);
    std::int64_t plainSeq = plain.nextSeq("plain");
    std::int64_t expected = test::runTask(store.vector())["own"] + 1;
    alternate(
        state,
        [&] {
            LogEntry recorded = test::runTask(log.record("sale", payload, "etag", "staff-1"));
            check(recorded.seq == expected++, "record seq");
        },
        [&] { plain.insertSale(insert, "plain", plainSeq++); });
    sqlite3_finalize(insert);
}
BENCHMARK(BM_Record)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- one day's entries out of a million, against reading the same 1,000 rows by rowid ----------

void BM_EntriesSinceOneDayOfAMillion(benchmark::State& state) {
    auto db = logOf(1'000'000, false);
    DriftStore store(db);
    Plain plain(db->path());
    sqlite3_stmt* read =
        plain.prepare("SELECT * FROM log WHERE rowid > 999000 AND rowid <= 1000000 ORDER BY rowid");
    alternate(
        state,
        [&] {
            // The last day: entries 999,001 to 1,000,000, and any recorded by other benchmarks.
            auto found = test::runTask(store.entriesSince("2026-09-26T00:00:00.000Z"));
            check(found.size() >= 1000 && found.front().occurredAt == "2026-09-26T00:00:00.000Z",
                  "entriesSince");
        },
        [&] { check(plain.rows(read) == 1000, "anchor read"); });
    sqlite3_finalize(read);
}
BENCHMARK(BM_EntriesSinceOneDayOfAMillion)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- a peer batch of a thousand new entries, against a plain thousand-row transaction ----------

void BM_InsertManyThousandForeign(benchmark::State& state) {
    auto db = std::make_shared<StationDatabase>(fileNamed("peers.sqlite"));
    DriftStore store(db);
    test::runTask(db->probe());
    Plain plain(db->path());
    sqlite3_stmt* insert = plain.prepare(kPlainInsert);
    const Json payload = salePayload();
    // Made before timing starts: the store's side times only the insertion.
    std::vector<std::vector<LogEntry>> batches(static_cast<std::size_t>(state.max_iterations));
    for (std::size_t b = 0; b < batches.size(); ++b) {
        for (std::int64_t seq = 1; seq <= 1000; ++seq) {
            LogEntry e;
            e.id = newId();
            e.stationId = "peer-" + std::to_string(b);
            e.seq = seq;
            e.kind = "sale";
            e.occurredAt = "2024-05-01T09:30:12.345Z";
            e.payload = payload;
            batches[b].push_back(std::move(e));
        }
    }
    std::size_t batch = 0;
    alternate(
        state,
        [&] {
            std::vector<LogEntry> entries = std::move(batches.at(batch));
            std::int64_t stored = test::runTask(store.insertMany(std::move(entries)));
            check(stored == 1000, "insertMany stored " + std::to_string(stored));
        },
        [&] {
            std::string station = "plain-" + std::to_string(batch++);
            plain.exec("BEGIN IMMEDIATE");
            for (std::int64_t seq = 1; seq <= 1000; ++seq) {
                std::string id = newId();
                sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, station.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, seq);
                sqlite3_bind_text(insert, 4, salePayloadText().c_str(), -1, SQLITE_STATIC);
                check(sqlite3_step(insert) == SQLITE_DONE, "anchor insert");
                sqlite3_reset(insert);
            }
            plain.exec("COMMIT");
        });
    sqlite3_finalize(insert);
}
BENCHMARK(BM_InsertManyThousandForeign)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    std::fprintf(stderr, "sale payload: %zu bytes\n", salePayloadText().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
