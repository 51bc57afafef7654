// Counter-to-counter sync figures: two counters converging over loopback TLS, against the same
// entries merged store to store; and one exchange turn between counters already in step, at
// 10,000 and at 1,000,000 entries (a turn must not read the log); and framing one long line.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <qcorotimer.h>

#include "data/drift_store.h"
#include "data/memory_store.h"
#include "data/sqlite.h"
#include "support/entries.h"
#include "support/run_task.h"
#include "sync/peer/memory_link.h"
#include "sync/peer/netns.h"
#include "sync/peer/peer_conversation.h"
#include "sync/peer/peer_counters.h"

namespace movani {
namespace {

using test::runTask;

std::vector<LogEntry> entriesOf(const std::string& station, std::int64_t count) {
    std::vector<LogEntry> out;
    for (std::int64_t seq = 1; seq <= count; ++seq)
        out.push_back(test::entry(station, seq));
    return out;
}

// Anchor: the same 2 x 2,500 entries merged straight into two fresh stores.
void BM_MergeStoreToStore2x2500(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto open = [&](const char* name) {
            return std::make_shared<DriftStore>(
                std::make_shared<StationDatabase>((dir.path() + "/" + name).toStdString()));
        };
        auto a = open("a.sqlite");
        auto b = open("b.sqlite");
        runTask(a->insertMany(entriesOf("A", 2500)));
        runTask(b->insertMany(entriesOf("B", 2500)));
        state.ResumeTiming();
        runTask(a->insertMany(runTask(b->entriesAfter({{"A", 2500}}, 3000))));
        runTask(b->insertMany(runTask(a->entriesAfter({{"B", 2500}}, 3000))));
    }
}

void BM_ConvergeOverTls2x2500(benchmark::State& state) {
    std::string why = test::enterOwnNetworkNamespace();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        test::Branch branch;
        test::Counter& a = branch.add("A1");
        test::Counter& b = branch.add("B1");
        test::record(a, 2500);
        test::record(b, 2500);
        branch.start(a);
        branch.start(b);
        Vector all{{a.id, 2500}, {b.id, 2500}};
        state.ResumeTiming();
        branch.see(a, b);
        runTask([](test::Counter& a, test::Counter& b, Vector all) -> QCoro::Task<> {
            while (runTask(a.store->vector()) != all || runTask(b.store->vector()) != all)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }(a, b, all));
        state.PauseTiming();
        branch.stopAll();
        state.ResumeTiming();
    }
}

// A log of `count` entries of counter "A", written straight into the store's schema in one
// transaction (a million through the store's own batches would take minutes).
std::shared_ptr<DriftStore> logOf(std::int64_t count) {
    static std::map<std::int64_t, std::unique_ptr<QTemporaryDir>> dirs;
    static std::map<std::int64_t, std::shared_ptr<DriftStore>> stores;
    if (stores.contains(count)) return stores[count];
    auto& dir = dirs[count] = std::make_unique<QTemporaryDir>();
    auto db = std::make_shared<StationDatabase>((dir->path() + "/log.sqlite").toStdString());
    LogEntry model = test::entry("A", 1);
    auto fill = [count, model](Connection& c) {
        c.exec("PRAGMA synchronous=OFF");
        inTransaction(c, [&] {
            Statement insert = c.prepare(
                "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
                "pack_etag, payload) VALUES (?, 'A', ?, ?, ?, ?, 1714555812345, ?, ?)");
            std::string payload = model.payloadJson();
            for (std::int64_t seq = 1; seq <= count; ++seq) {
                insert.bind(1, "A-" + std::to_string(seq))
                    .bind(2, seq)
                    .bind(3, model.kind)
                    .bind(4, model.staffId)
                    .bind(5, model.occurredAt)
                    .bind(6, model.packEtag)
                    .bind(7, payload);
                insert.step();
                insert.reset();
            }
            Statement head =
                c.prepare("INSERT INTO heads (station_id, contiguous) VALUES ('A', ?)");
            head.bind(1, count);
            head.step();
        });
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        c.exec("PRAGMA synchronous=FULL");
    };
    runTask([](std::shared_ptr<StationDatabase> target,
               auto job) -> QCoro::Task<> { co_await target->run(std::move(job)); }(db, fill),
            std::chrono::minutes(10));
    return stores[count] = std::make_shared<DriftStore>(db);
}

// Both sides read one store holding `count` entries; neither misses anything.
void BM_TurnInStep(benchmark::State& state) {
    std::int64_t count = state.range(0);
    auto log = logOf(count);
    auto& store = *log;
    std::set<std::string> trusted{"A", "B"};
    for (auto _ : state) {
        test::MemoryLink linkA, linkB;
        test::MemoryLink::join(linkA, linkB);
        PeerExchange a(CommandLog(store, "A"), "t1", trusted);
        PeerExchange b(CommandLog(store, "B"), "t1", trusted);
        auto accepting = converseAsAccepting(b, linkB, "A", [](std::int64_t) {});
        benchmark::DoNotOptimize(runTask(converseAsConnecting(a, linkA)));
        linkB.hangUp();
        runTask(std::move(accepting));
    }
}

// One message line of `MB` megabytes arriving in 64 KiB reads, as a socket hands it over: each
// read fed to the framer and a line asked for. Linear means near the anchor at any size.
std::string longLine(std::int64_t megabytes) {
    std::string line(static_cast<std::size_t>(megabytes) << 20, 'x');
    line.back() = '\n';
    return line;
}

constexpr std::size_t kSocketRead = 64 * 1024;

void BM_FrameOneLongLine(benchmark::State& state) {
    const std::string bytes = longLine(state.range(0));
    std::size_t taken = 0;
    for (auto _ : state) {
        LineFramer framer;
        taken = 0;
        for (std::size_t at = 0; at < bytes.size(); at += kSocketRead) {
            framer.feed(std::string_view(bytes).substr(at, kSocketRead));
            if (auto line = framer.take()) taken += line->size() + 1;
        }
    }
    if (taken != bytes.size()) state.SkipWithError("the line was not framed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Anchor: the same reads appended to one buffer and the line end searched for once, at the end.
void BM_AnchorAppendAndFindOnce(benchmark::State& state) {
    const std::string bytes = longLine(state.range(0));
    std::size_t taken = 0;
    for (auto _ : state) {
        std::string buffer;
        for (std::size_t at = 0; at < bytes.size(); at += kSocketRead)
            buffer.append(std::string_view(bytes).substr(at, kSocketRead));
        std::string line = buffer.substr(0, buffer.find('\n'));
        taken = line.size() + 1;
        benchmark::DoNotOptimize(line);
    }
    if (taken != bytes.size()) state.SkipWithError("the line was not found");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_AnchorAppendAndFindOnce)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOneLongLine)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorAppendAndFindOnce)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOneLongLine)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorAppendAndFindOnce)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOneLongLine)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeStoreToStore2x2500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvergeOverTls2x2500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TurnInStep)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace movani

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
