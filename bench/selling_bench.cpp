// Selling at the counter: completing a sale and bringing today's list up to date, at the start of
// a busy day and deep into it, on the memory store and on a real SQLite file; today's figures over
// a full day; and a sale end to end (number, record, receipt and its ESC/POS bytes) against the
// bare record of the same sale and, on a file, against the plain physical write: one SQLite
// transaction holding the day's counter and the sale's row. Each measured step runs beside its
// anchors, alternating sale by sale, and every iteration checks what it got.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "core/ids.h"
#include "data/drift_store.h"
#include "data/memory_store.h"
#include "domain/figures.h"
#include "interleaved.h"
#include "printing/thermal_layout.h"
#include "support/fake_clock.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"
#include "support/station_desk.h"

using namespace movani;
using Stopwatch = std::chrono::steady_clock;

namespace {

using bench::broken;
using bench::check;

// The calling thread's processor time: beside the wall time, it shows what a step costs when
// other programs share the machine's cores.
double threadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double micros(Stopwatch::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// Lays every document out for an 80 mm roll printer, as the real service does before sending.
class BytesPrinter : public PrintService {
public:
    QCoro::Task<std::vector<std::string>> printDoc(std::shared_ptr<const RosterPack> pack,
                                                   PrintDoc doc, PrintOptions options) override {
        Bytes bytes = thermalBytes(doc, layoutOf(*pack, doc.kind), profile, options.openDrawer);
        check(bytes.size() > 100, "receipt bytes");
        printed += bytes.size();
        co_return std::vector<std::string>{};
    }
    QCoro::Task<std::optional<std::string>> testPage(std::shared_ptr<const RosterPack>,
                                                     PrinterProfile) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::string>> openDrawer(std::shared_ptr<const RosterPack>) override {
        co_return std::nullopt;
    }
    PrinterProfile profile{Json{{"name", "Front"}, {"paper_width", 80}, {"drawer", true}}};
    std::size_t printed = 0;
};

// A sale as a counter records it: two lines, one payment.
LogEntry otherSale(std::int64_t seq, Instant at) {
    LogEntry e;
    e.id = newId();
    e.stationId = "st-lek-2";
    e.seq = seq;
    e.kind = "sale";
    e.staffId = "u-tunde";
    e.occurredAt = isoUtc(at);
    e.packEtag = "etag-42";
    Json line = Json::parse(R"({"line_id":"","product_id":"p-jollof","variant_id":"v-jollof-reg",
        "quantity":2,"unit_price_kobo":400000,"total_kobo":800000,
        "modifier_ids":["m-chicken"]})");
    line["line_id"] = newId();
    Json drink = Json::parse(R"({"line_id":"","product_id":"p-chapman","variant_id":null,
        "quantity":1,"unit_price_kobo":150000,"total_kobo":150000,"modifier_ids":[]})");
    drink["line_id"] = newId();
    e.payload = Json::object();
    e.payload["order_id"] = newId();
    e.payload["number"] = "LEK-C2-250303-" + std::to_string(10000 + seq);
    e.payload["fulfilment"] = "pickup";
    e.payload["needs_preparation"] = false;
    e.payload["customer_id"] = nullptr;
    e.payload["promotion_id"] = nullptr;
    e.payload["subtotal_kobo"] = 950000;
    e.payload["discount_kobo"] = 0;
    e.payload["vat_kobo"] = 71250;
    e.payload["vat_inclusive"] = false;
    e.payload["total_kobo"] = 1021250;
    e.payload["lines"] = Json::array({line, drink});
    e.payload["payments"] = Json::parse(R"([{"method":"cash","amount_kobo":1021250,
        "reference":""}])");
    e.payload["shift_id"] = nullptr;
    e.payload["receipt_code"] = randomCode();
    return e;
}

// A counter in the middle of a business day: other counters' sales merged in, this counter's own
// sales already recorded, and today's list read once as the running counter would have it.
struct Day {
    Day(bool sqlite, std::int64_t ownBefore, std::int64_t others) : clock("2025-03-03T06:00:00Z") {
        if (sqlite) {
            store = std::make_unique<DriftStore>(
                std::make_shared<StationDatabase>(dir.filePath("station.sqlite").toStdString()));
        } else {
            store = std::make_unique<MemoryStore>();
        }
        auto owned = std::make_unique<test::TestDesk>(*store);
        desk = owned.get();
        desk->current.pack = std::make_shared<RosterPack>(test::packBody());
        desk->current.identity =
            Identity::fromEnrollment(Json::parse(R"({
              "station": {"id": "st-lek-1", "code": "C1", "name": "Front", "branch_code": "LEK"},
              "device_id": "dev-1", "certificate": {"cert_pem": "", "serial": "01"},
              "authority": {"public_key": "", "key_id": "k-1", "ca_cert_pem": ""}})"),
                                     "https://bo.example", "mama", "2025-03-01T08:00:00Z");
        desk->current.staff = desk->current.pack->staffById("u-ada");
        service = std::make_unique<CounterService>(std::move(owned), *store, &printer);

        std::vector<LogEntry> batch;
        for (std::int64_t i = 1; i <= others; ++i) {
            batch.push_back(otherSale(i, clock.read() + std::chrono::seconds(i)));
            if (batch.size() == 2000 || i == others) {
                test::runTask(store->insertMany(std::move(batch)));
                batch.clear();
            }
        }
        clock.advance(std::chrono::hours(6));
        const PriceBook& book = *desk->current.pack->priceBook();
        cart = cart.add(buildLine(book, book.productById("p-chapman"), nullptr, {}, {}, 2));
        settlement = settle(service->totalsOf(cart).totalKobo, {{PaymentMethod::cash, 1000000, ""}},
                            true, false);
        for (std::int64_t i = 0; i < ownBefore; ++i) {
            check(!test::runTask(service->completeSale(cart, settlement)).number.empty(), "own");
            clock.advance(std::chrono::milliseconds(10));
        }
        test::runTask(service->today());
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    std::unique_ptr<LocalStore> store;
    test::TestDesk* desk = nullptr;
    BytesPrinter printer;
    std::unique_ptr<CounterService> service;
    Cart cart = Cart::fresh(false);
    Settlement settlement;
};

// The least a stored sale costs on this disk: a file of its own opened as the station's is (WAL,
// synchronous FULL), one transaction writing the day's counter and the sale's row.
class PlainFile {
public:
    explicit PlainFile(const QString& path) {
        check(sqlite3_open(path.toUtf8().constData(), &_db) == SQLITE_OK, "plain open");
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE log (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        check(sqlite3_prepare_v2(_db, "INSERT OR REPLACE INTO kv VALUES ('seq_order', ?)", -1,
                                 &_counter, nullptr) == SQLITE_OK,
              "plain counter");
        check(sqlite3_prepare_v2(_db, "INSERT INTO log VALUES (?, ?)", -1, &_row, nullptr) ==
                  SQLITE_OK,
              "plain row");
    }
    ~PlainFile() {
        sqlite3_finalize(_counter);
        sqlite3_finalize(_row);
        sqlite3_close(_db);
    }
    void write(std::int64_t number, const std::string& id, const std::string& payload) {
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_int64(_counter, 1, number);
        check(sqlite3_step(_counter) == SQLITE_DONE, "plain counter written");
        sqlite3_reset(_counter);
        sqlite3_bind_text(_row, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(_row, 2, payload.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(_row) == SQLITE_DONE, "plain row written");
        sqlite3_reset(_row);
        exec("COMMIT");
    }

private:
    void exec(const char* sql) {
        check(sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
    }
    sqlite3* _db = nullptr;
    sqlite3_stmt* _counter = nullptr;
    sqlite3_stmt* _row = nullptr;
};

// Main column: completeSale plus the refresh of today's list. Anchors: the same sale's bare
// record through the command log, on the same store; on a file, the plain write as well.
void saleWithToday(benchmark::State& state, bool sqlite, std::int64_t ownBefore,
                   std::int64_t others) {
    Day day(sqlite, ownBefore, others);
    CommandLog log(*day.store, "st-lek-1");
    std::vector<double> sales;
    std::vector<double> records;
    std::size_t listed = test::runTask(day.service->today()).entries->size();
    std::int64_t expected = ownBefore;
    std::optional<PlainFile> plain;
    if (sqlite) plain.emplace(day.dir.filePath("plain.sqlite"));
    std::vector<double> plains;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        SaleOutcome outcome = test::runTask(day.service->completeSale(day.cart, day.settlement));
        TodayEntries today = test::runTask(day.service->today());
        auto took = Stopwatch::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        sales.push_back(micros(took));
        ++expected;
        check(outcome.number.ends_with(std::to_string(expected)), "number " + outcome.number);
        check(today.entries->size() == listed + 1, "today's list");
        const LogEntry& recorded = today.entries->back();

        auto anchor = Stopwatch::now();
        LogEntry bare = test::runTask(log.record("sale", recorded.payload, "etag-42", "u-ada"));
        records.push_back(micros(Stopwatch::now() - anchor));
        check(bare.seq > recorded.seq, "anchor record");
        if (plain) {
            auto physical = Stopwatch::now();
            plain->write(expected, newId(), recorded.payload.dump());
            plains.push_back(micros(Stopwatch::now() - physical));
        }
        listed += 2;
        day.clock.advance(std::chrono::milliseconds(10));
    }
    check(day.printer.printed > 0, "printed");
    state.counters["sale_p50_us"] = percentile(sales, 0.5);
    state.counters["sale_p99_us"] = percentile(sales, 0.99);
    state.counters["record_p50_us"] = percentile(records, 0.5);
    state.counters["record_p99_us"] = percentile(records, 0.99);
    state.counters["ratio_p50"] = percentile(sales, 0.5) / percentile(records, 0.5);
    if (!plains.empty()) {
        state.counters["plain_p50_us"] = percentile(plains, 0.5);
        state.counters["ratio_plain_p50"] = percentile(sales, 0.5) / percentile(plains, 0.5);
    }
    state.counters["day_entries"] = static_cast<double>(listed);
}

// Main column: dayFigures over today's list, from the facts the list keeps beside its entries.
// Anchor: one plain pass over the same list reading each entry's total. Also shown: the same
// figures read straight from the entries (what a list without its facts costs).
void todayFigures(benchmark::State& state) {
    Day day(false, 0, 20000);
    TodayEntries today = test::runTask(day.service->today());
    check(today.entries->size() == 20000, "today's entries");
    auto label = [](const std::string& id) { return id; };
    std::vector<double> figuresWall, figuresCpu, anchors, anchorsCpu, fromEntries;
    for (auto _ : state) {
        auto start = Stopwatch::now();
        double cpu = threadMicros();
        DayFigures figures = dayFigures(*today.facts, label);
        figuresCpu.push_back(threadMicros() - cpu);
        auto took = Stopwatch::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        figuresWall.push_back(micros(took));
        check(figures.salesCount == 20000, "sales counted");

        auto anchor = Stopwatch::now();
        cpu = threadMicros();
        std::int64_t total = 0;
        for (const LogEntry& entry : *today.entries)
            total += lenientInt(entry.payload, "total_kobo");
        anchorsCpu.push_back(threadMicros() - cpu);
        anchors.push_back(micros(Stopwatch::now() - anchor));
        check(total == figures.salesKobo, "anchor total");

        auto plain = Stopwatch::now();
        check(dayFigures(*today.entries, label) == figures, "figures from the entries");
        fromEntries.push_back(micros(Stopwatch::now() - plain));
    }
    state.counters["figures_p50_us"] = percentile(figuresWall, 0.5);
    state.counters["figures_cpu_p50_us"] = percentile(figuresCpu, 0.5);
    state.counters["anchor_pass_us"] = percentile(anchors, 0.5);
    state.counters["anchor_cpu_us"] = percentile(anchorsCpu, 0.5);
    state.counters["ratio_p50"] = percentile(figuresWall, 0.5) / percentile(anchors, 0.5);
    state.counters["from_entries_p50_us"] = percentile(fromEntries, 0.5);
}

} // namespace

BENCHMARK_CAPTURE(saleWithToday, memory_1st_of_20k_others, false, 0, 20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(saleWithToday, memory_5000th_of_20k_others, false, 4999, 20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(saleWithToday, sqlite_1st_of_20k_others, true, 0, 20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(saleWithToday, sqlite_5000th_of_20k_others, true, 4999, 20000)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
// A sale end to end on a real file, 1,000 of them.
BENCHMARK_CAPTURE(saleWithToday, sqlite_end_to_end_1000, true, 0, 0)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(todayFigures)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
