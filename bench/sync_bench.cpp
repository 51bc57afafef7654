// Draining a backlog of 100,000 unsent sale-sized entries through the upload runs, against a
// loopback answerer that settles every entry (so the figures are the counter's own work: reading
// a batch, sending it, writing its results). Reported: batches per second over the first and the
// last batches of the drain, each beside an anchor batch on a small store taken in the same
// stretch of time, and how long sales recorded during the drain waited for the store, beside the
// longest single batch job (reading a batch, or writing its results) of the same store.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "core/ids.h"
#include "data/drift_store.h"
#include "interleaved.h"
#include "support/run_task.h"
#include "sync/upload_run.h"

using namespace movani;
using Stopwatch = std::chrono::steady_clock;

namespace {

using bench::broken;

// At 500 entries a batch this makes 200 whole batches, so sales, which stop after 150, end well
// before the last ones measured. A much smaller backlog would let the two overlap.
constexpr std::int64_t kBacklog = 100'000;
// Batches averaged at each end of the drain.
constexpr int kEndBatches = 12;

// Fractional milliseconds, so a job shorter than one millisecond does not become 0.
double millis(Stopwatch::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Both the entry id and the order id are new on every call, so one seq can be used again for
// another station without repeating an id. The six lines of 500,000 add up to the 3,000,000 in the
// total and in the payment.
LogEntry saleEntry(const std::string& station, std::int64_t seq) {
    Json lines = Json::array();
    for (int i = 0; i < 6; ++i) {
        lines.push_back(Json{{"product_id", "prod-" + std::to_string(1000 + i)},
                             {"name", "Jollof rice with grilled chicken, large"},
                             {"qty", 2},
                             {"unit_kobo", 250000},
                             {"line_kobo", 500000},
                             {"modifiers", Json::array({"extra pepper", "no onions"})}});
    }
    LogEntry e;
    e.id = newId();
    e.stationId = station;
    e.seq = seq;
    e.kind = "sale";
    e.staffId = "u-ada";
    e.occurredAt = "2026-12-15T09:30:12.345Z";
    e.packEtag = "etag-1";
    e.payload =
        Json{{"order_id", newId()},
             {"number", "LEK-C1-261215-" + std::to_string(seq)},
             {"total_kobo", 3000000},
             {"lines", lines},
             {"payments", Json::array({Json{{"method", "cash"}, {"amount_kobo", 3000000}}})},
             {"receipt_code", "ABCDEFGHJKLM"}};
    return e;
}

// Inserts seq 1 to count in chunks of 5,000, so the whole backlog never sits in memory at once.
// The inner bound cuts the last chunk short: a count of 12,000 gives 1 to 5,000, 5,001 to 10,000
// and 10,001 to 12,000. A count of 0 skips the loop and gives an empty store.
std::unique_ptr<DriftStore> storeWith(const std::string& path, std::int64_t count) {
    auto store = std::make_unique<DriftStore>(std::make_shared<StationDatabase>(path));
    test::runTask(store->database().probe());
    for (std::int64_t from = 1; from <= count; from += 5000) {
        std::vector<LogEntry> chunk;
        for (std::int64_t seq = from; seq < from + 5000 && seq <= count; ++seq)
            chunk.push_back(saleEntry("st-bench", seq));
        test::runTask(store->insertMany(std::move(chunk)), std::chrono::minutes(5));
    }
    return store;
}

// Settles every command it is sent, on its own threads.
class Answerer {
public:
    // The order matters: the route is in place before the server listens, and the constructor
    // returns only once it is running, so the first upload cannot arrive too early.
    Answerer() {
        _http.Post("/api/v1/station/business/station/sync/",
                   [](const httplib::Request& request, httplib::Response& response) {
                       Json body = Json::parse(request.body);
                       Json results = Json::array();
                       // One result for each command, carrying the id it came with, which is what
                       // ties an answer to its log entry.
                       for (const Json& command : body["commands"])
                           results.push_back(Json{{"id", command["id"]}, {"status", "applied"}});
                       response.set_content(Json{{"results", results}}.dump(), "application/json");
                   });
        // Bound here and not on the thread, so the port is already known when base() is called.
        // The system picks a free one.
        _port = _http.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _http.listen_after_bind(); });
        while (!_http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes the listening call return, which lets join() finish. Without the join,
    // destroying a thread that is still joinable would end the program.
    ~Answerer() {
        _http.stop();
        _thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    httplib::Server _http;
    std::thread _thread;
    int _port = 0;
};

// The drain's own store jobs, timed from asking to done, with everything else passed through.
class TimedStore final : public LocalStore {
public:
    explicit TimedStore(DriftStore& store) : _s(store) {}
    // Milliseconds, one figure per finished call, in the order they finished. Each covers the
    // whole wait for the store, so time spent queued behind a recorded sale counts as well as the
    // job itself.
    std::vector<double> reads, writes;

    // A coroutine of its own, unlike the calls passed through below, because the clock has to be
    // read again after the inner task is done.
    QCoro::Task<std::vector<LogEntry>> pendingUpload(std::int64_t limit) override {
        auto start = Stopwatch::now();
        auto batch = co_await _s.pendingUpload(limit);
        reads.push_back(millis(Stopwatch::now() - start));
        co_return batch;
    }
    QCoro::Task<> markResults(std::vector<ServerResult> results) override {
        auto start = Stopwatch::now();
        co_await _s.markResults(std::move(results));
        writes.push_back(millis(Stopwatch::now() - start));
    }
    // From here on the inner task is handed straight back without being awaited, so passing a call
    // through adds no extra suspension.
    QCoro::Task<std::optional<std::string>> getValue(std::string key) override {
        return _s.getValue(std::move(key));
    }
    QCoro::Task<> setValue(std::string key, std::optional<std::string> value) override {
        return _s.setValue(std::move(key), std::move(value));
    }
    QCoro::Task<std::string> update(std::string key, ValueChange change) override {
        return _s.update(std::move(key), std::move(change));
    }
    QCoro::Task<> clearValues() override { return _s.clearValues(); }
    QCoro::Task<> wipe() override { return _s.wipe(); }
    QCoro::Task<std::int64_t> wipeIfSent() override { return _s.wipeIfSent(); }
    QCoro::Task<std::int64_t> setValueIfSent(std::string key, std::string value) override {
        return _s.setValueIfSent(std::move(key), std::move(value));
    }
    // Default arguments come from the type a call is made through, so these serve calls on
    // TimedStore itself; a call through LocalStore uses the defaults written there.
    QCoro::Task<LogEntry> appendOwn(std::string stationId, EntryBuilder build,
                                    std::optional<AppendStamp> stamp = std::nullopt,
                                    EntrySigner sign = {}) override {
        return _s.appendOwn(std::move(stationId), std::move(build), std::move(stamp),
                            std::move(sign));
    }
    QCoro::Task<std::int64_t> insertMany(std::vector<LogEntry> entries) override {
        return _s.insertMany(std::move(entries));
    }
    QCoro::Task<std::vector<std::string>> clashing(std::vector<LogEntry> entries) override {
        return _s.clashing(std::move(entries));
    }
    QCoro::Task<Vector> vector() override { return _s.vector(); }
    QCoro::Task<std::int64_t> raiseHead(std::string stationId, std::int64_t seq,
                                        std::int64_t maxJump) override {
        return _s.raiseHead(std::move(stationId), seq, maxJump);
    }
    QCoro::Task<std::optional<LogEntry>> renumberOwn(std::string stationId, std::string id,
                                                     EntrySigner sign = {}) override {
        return _s.renumberOwn(std::move(stationId), std::move(id), std::move(sign));
    }
    QCoro::Task<SignerCertificates> signerCertificates() override {
        return _s.signerCertificates();
    }
    QCoro::Task<> keepSignerCertificates(SignerCertificates certificates) override {
        return _s.keepSignerCertificates(std::move(certificates));
    }
    QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
    idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) override {
        return _s.idsBetween(std::move(stationId), after, upto);
    }
    QCoro::Task<HeldRuns> heldRuns(Vector heads, std::int64_t perCounter) override {
        return _s.heldRuns(std::move(heads), perCounter);
    }
    QCoro::Task<std::vector<LogEntry>> entriesAfter(Vector vector, std::int64_t limit) override {
        return _s.entriesAfter(std::move(vector), limit);
    }
    QCoro::Task<std::vector<LogEntry>> entriesSince(std::string instant) override {
        return _s.entriesSince(std::move(instant));
    }
    QCoro::Task<StoredSince> entriesStoredAfter(std::string instant,
                                                std::int64_t position) override {
        return _s.entriesStoredAfter(std::move(instant), position);
    }
    QCoro::Task<std::int64_t> pendingCount() override { return _s.pendingCount(); }
    QCoro::Task<std::int64_t> waitingCount() override { return _s.waitingCount(); }

private:
    // Not owned: the store must outlive this wrapper and the tasks it hands out.
    DriftStore& _s;
};

// Takes the value at the rank rounded down, with no interpolation; p runs from 0 to 1, and 1 gives
// the maximum. For 300 values and p = 0.99 the rank is 0.99 * 299 = 296.01, so index 296. The
// empty check comes first because size() - 1 would wrap around. The copy keeps the caller's order.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct Drain {
    // One time per answer taken. The backlog drain puts its starting time in front, so n batches
    // give n + 1 points there; the anchor adds no start, so its first point is the end of its
    // first batch.
    std::vector<Stopwatch::time_point> batchEnds;
};

// Takes the drain as a pointer parameter, which is kept in the coroutine's own frame, so nothing
// depends on the calling lambda. The answer's content is not looked at; only its arrival counts.
QCoro::Task<> noted(Drain* drain, Json) {
    drain->batchEnds.push_back(Stopwatch::now());
    co_return;
}

// One batch of 500 on a small store kept full: the anchor, timed where it is taken.
double anchorBatch(DriftStore& small, ApiClient& client, std::int64_t& nextSeq) {
    // Refilled before the clock starts, so the insertion is not part of the figure. nextSeq
    // belongs to the caller and carries on between calls: the first anchor uses 1 to 500, the next
    // 501 to 1,000.
    std::vector<LogEntry> refill;
    for (int i = 0; i < 500; ++i)
        refill.push_back(saleEntry("st-anchor", nextSeq++));
    test::runTask(small.insertMany(std::move(refill)));
    Drain ignored;
    TakeInstructions take = [&ignored](Json answer) { return noted(&ignored, std::move(answer)); };
    auto start = Stopwatch::now();
    test::runTask(uploadPending(
        small, "st-anchor", StationApi(client), [] { return std::string(); }, take));
    // A whole batch is followed by an empty one that ends the run; only the first is timed.
    if (ignored.batchEnds.size() != 2) broken("the anchor did not send one whole batch");
    // An entry left behind would join the next anchor's 500 and change what that one measures.
    if (test::runTask(small.pendingCount()) != 0) broken("the anchor left entries unsent");
    return millis(ignored.batchEnds[0] - start);
}

// Twelve batches lie between thirteen points, so first + kEndBatches must be a valid index. If
// those points are 0.6 s apart, the rate is 12 / 0.6 = 20 batches per second.
double batchesPerSecond(const std::vector<Stopwatch::time_point>& ends, std::size_t first) {
    return kEndBatches /
           std::chrono::duration<double>(ends[first + kEndBatches] - ends[first]).count();
}

void BM_DrainBacklog(benchmark::State& state) {
    // Declared first so that it is destroyed last: the stores go before the folder that holds
    // their files is removed, and the client goes before the answerer it talks to.
    QTemporaryDir dir;
    Answerer answerer;
    ApiClient client(answerer.base());
    auto big = storeWith(dir.filePath("big.sqlite").toStdString(), kBacklog);
    auto small = storeWith(dir.filePath("small.sqlite").toStdString(), 0);
    std::int64_t anchorSeq = 1;

    // The longest single batch jobs of the big store, before the drain.
    double readJob = 0, writeJob = 0;
    // The slowest of three rounds is kept for each job. No sales or uploads run yet, so these
    // figures show the jobs without competition.
    for (int i = 0; i < 3; ++i) {
        auto start = Stopwatch::now();
        auto batch = test::runTask(big->pendingUpload(kUploadBatch));
        readJob = std::max(readJob, millis(Stopwatch::now() - start));
        std::vector<ServerResult> unchanged;
        for (const LogEntry& e : batch)
            unchanged.push_back({e.id, "", Json::object()});
        // The clock is started again so that building the list of results is not counted as
        // writing.
        start = Stopwatch::now();
        test::runTask(big->markResults(std::move(unchanged)));
        writeJob = std::max(writeJob, millis(Stopwatch::now() - start));
    }

    for (auto _ : state) {
        double anchorStart = anchorBatch(*small, client, anchorSeq);
        Drain drain;
        // The start of the drain is the first point, so the first batch has a beginning to be
        // measured from.
        drain.batchEnds.push_back(Stopwatch::now());
        TakeInstructions take = [&drain](Json answer) { return noted(&drain, std::move(answer)); };
        // Sales recorded every few milliseconds all through the drain.
        std::vector<double> waits;
        std::int64_t saleSeq = 0;
        QTimer seller;
        // Ticks arrive through the event loop, so sales are issued while runTask is waiting on the
        // upload.
        QObject::connect(&seller, &QTimer::timeout, [&] {
            // Not near the end, so the last batches are whole ones of the backlog.
            if (drain.batchEnds.size() > 150) return seller.stop();
            auto issued = Stopwatch::now();
            // Captures nothing and takes everything as parameters, because this lambda object is
            // gone when the tick returns while the recording may still be suspended. Parameters
            // are kept in the coroutine's frame; captures would dangle.
            auto recording = [](DriftStore* store, std::int64_t seq, Stopwatch::time_point issued,
                                std::vector<double>* waits) -> QCoro::Task<> {
                EntryBuilder build = [seq](std::int64_t) { return saleEntry("st-till", seq); };
                co_await store->appendOwn("st-till", std::move(build));
                waits->push_back(millis(Stopwatch::now() - issued));
            };
            // The task is dropped on purpose: it starts at once and carries on by itself, so a
            // slow recording does not hold back the next tick. Several can be waiting together,
            // and each writes to waits when it finishes.
            recording(big.get(), ++saleSeq, issued, &waits);
        });
        seller.start(7);
        std::int64_t left = kBacklog;
        TimedStore timed(*big);
        // Sales recorded after a run's last read are still unsent when it ends, so runs repeat
        // until the count is 0. The count is asked of the big store directly and stays out of the
        // timed reads.
        while (left > 0) {
            test::runTask(
                uploadPending(
                    timed, "st-till", StationApi(client), [] { return std::string(); }, take),
                std::chrono::minutes(10));
            left = test::runTask(big->pendingCount());
        }
        seller.stop();
        // Gives recordings still under way time to finish and add their waits, before those are
        // read and the vector goes out of scope.
        test::processEventsFor(std::chrono::milliseconds(200));
        double anchorEnd = anchorBatch(*small, client, anchorSeq);

        const auto& ends = drain.batchEnds;
        // With at least 25 points both windows stay inside the list and the unsigned subtraction
        // below cannot wrap. For 202 points the end window runs from 188 to 200, leaving out the
        // final batch at 201.
        if (ends.size() < 2 * kEndBatches + 1) broken("too few batches");
        double startRate = batchesPerSecond(ends, 0);
        // The last batch is a part one; the whole ones before it.
        double endRate = batchesPerSecond(ends, ends.size() - 2 - kEndBatches);
        const double longestJob = std::max(percentile(timed.reads, 1), percentile(timed.writes, 1));
        state.counters["batches"] = static_cast<double>(ends.size() - 1);
        state.counters["start_batches_per_s"] = startRate;
        state.counters["end_batches_per_s"] = endRate;
        // Above 1 means the drain got slower as it went: 20 batches per second at the start and 16
        // at the end give 1.25.
        state.counters["start_over_end"] = startRate / endRate;
        // Milliseconds for one batch, where the drain has batches per second: 50 ms corresponds to
        // 20 per second. If the two anchors differ, the machine itself changed speed during the
        // drain.
        state.counters["anchor_start_ms"] = anchorStart;
        state.counters["anchor_end_ms"] = anchorEnd;
        state.counters["sales_recorded"] = static_cast<double>(waits.size());
        state.counters["sale_wait_p50_ms"] = percentile(waits, 0.5);
        state.counters["sale_wait_p99_ms"] = percentile(waits, 0.99);
        state.counters["sale_wait_max_ms"] = percentile(waits, 1);
        // Each store job of the drain, from asking to done.
        state.counters["read_job_p50_ms"] = percentile(timed.reads, 0.5);
        state.counters["read_job_p99_ms"] = percentile(timed.reads, 0.99);
        state.counters["read_job_max_ms"] = percentile(timed.reads, 1);
        state.counters["write_job_p50_ms"] = percentile(timed.writes, 0.5);
        state.counters["write_job_p99_ms"] = percentile(timed.writes, 0.99);
        state.counters["write_job_max_ms"] = percentile(timed.writes, 1);
        // About 1 means the unluckiest sale waited roughly as long as one batch job; a wait of 60
        // ms against a longest job of 40 ms gives 1.5.
        state.counters["max_wait_over_longest_job"] = percentile(waits, 1) / longestJob;
        // The same jobs on the full store before the drain, alone.
        state.counters["read_batch_job_alone_ms"] = readJob;
        state.counters["write_results_job_alone_ms"] = writeJob;
    }
}
// One iteration, because the drain uses up the backlog, which is built once before the loop; a
// second would find nothing left to send.
BENCHMARK(BM_DrainBacklog)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // Needed before any benchmark runs: the timer and the event loop depend on an application
    // object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
