// Counter-to-counter sync figures, each beside its anchor in the same iterations and checked: two
// counters converging over loopback TLS, against the same entries merged store to store; one
// exchange turn between counters already in step, at 10,000 and at 1,000,000 entries (a turn must
// not read the log), against reading the heads; and framing one long line.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <qcorotimer.h>

#include "data/drift_store.h"
#include "data/memory_store.h"
#include "data/sqlite.h"
#include "interleaved.h"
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

// Two counters of 2,500 entries each converging over loopback TLS, against the same entries merged
// straight from one fresh store into the other and back, in the same iterations. Set-up (stores,
// certificates, services) is outside both timings; each side checks both stores end with all.
void BM_ConvergeOverTlsAgainstStoreToStore(benchmark::State& state) {
    std::string why = test::enterOwnNetworkNamespace();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    using Stopwatch = std::chrono::steady_clock;
    auto micros = [](Stopwatch::time_point since) {
        return std::chrono::duration<double, std::micro>(Stopwatch::now() - since).count();
    };
    std::vector<double> converged, merged;
    for (auto _ : state) {
        test::Branch branch;
        test::Counter& a = branch.add("A1");
        test::Counter& b = branch.add("B1");
        test::record(a, 2500);
        test::record(b, 2500);
        branch.start(a);
        branch.start(b);
        const Vector all{{a.id, 2500}, {b.id, 2500}};
        auto start = Stopwatch::now();
        branch.see(a, b);
        runTask([](test::Counter& a, test::Counter& b, Vector all) -> QCoro::Task<> {
            while (runTask(a.store->vector()) != all || runTask(b.store->vector()) != all)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }(a, b, all));
        converged.push_back(micros(start));
        state.SetIterationTime(converged.back() / 1e6);
        branch.stopAll();

        QTemporaryDir dir;
        auto open = [&](const char* name) {
            return std::make_shared<DriftStore>(
                std::make_shared<StationDatabase>((dir.path() + "/" + name).toStdString()));
        };
        auto plainA = open("a.sqlite");
        auto plainB = open("b.sqlite");
        runTask(plainA->insertMany(entriesOf("A", 2500)));
        runTask(plainB->insertMany(entriesOf("B", 2500)));
        start = Stopwatch::now();
        runTask(plainA->insertMany(runTask(plainB->entriesAfter({{"A", 2500}}, 3000))));
        runTask(plainB->insertMany(runTask(plainA->entriesAfter({{"B", 2500}}, 3000))));
        merged.push_back(micros(start));
        const Vector plainAll{{"A", 2500}, {"B", 2500}};
        bench::check(runTask(plainA->vector()) == plainAll && runTask(plainB->vector()) == plainAll,
                     "merged store to store");
    }
    bench::report(state, converged, merged);
}

// Two counters of 2,500 signed entries each converging over loopback TLS, every signature and
// certificate checked on the way in, against two counters of 2,500 unsigned entries converging
// the same way in the same iterations. Each side checks both stores end with all; the signed side
// that the entries arrived signed.
void BM_ConvergeSignedOverTlsAgainstUnsigned(benchmark::State& state) {
    std::string why = test::enterOwnNetworkNamespace();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    using Stopwatch = std::chrono::steady_clock;
    auto converge = [](bool signs) {
        test::Branch branch;
        test::Counter& a = branch.add("A1");
        test::Counter& b = branch.add("B1");
        test::record(a, 2500, signs);
        test::record(b, 2500, signs);
        branch.start(a);
        branch.start(b);
        const Vector all{{a.id, 2500}, {b.id, 2500}};
        auto start = Stopwatch::now();
        branch.see(a, b);
        runTask([](test::Counter& a, test::Counter& b, Vector all) -> QCoro::Task<> {
            while (runTask(a.store->vector()) != all || runTask(b.store->vector()) != all)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }(a, b, all));
        const double spent =
            std::chrono::duration<double, std::micro>(Stopwatch::now() - start).count();
        branch.stopAll();
        for (const LogEntry& entry : runTask(b.store->entriesAfter({{b.id, 2500}}, 3000)))
            bench::check(entry.signature.empty() != signs, "entries arrived as they were made");
        return spent;
    };
    std::vector<double> project, anchor;
    for (auto _ : state) {
        project.push_back(converge(true));
        state.SetIterationTime(project.back() / 1e6);
        anchor.push_back(converge(false));
    }
    bench::report(state, project, anchor);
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

// Both sides read one store holding `count` entries; neither misses anything, so a turn takes
// nothing. Against reading the store's heads, the least a turn must do, in the same iterations.
void BM_TurnInStepAgainstHeads(benchmark::State& state) {
    std::int64_t count = state.range(0);
    auto log = logOf(count);
    auto& store = *log;
    std::set<std::string> trusted{"A", "B"};
    const Vector heads{{"A", count}};
    bench::alternate(
        state,
        [&] {
            test::MemoryLink linkA, linkB;
            test::MemoryLink::join(linkA, linkB);
            PeerExchange a(CommandLog(store, "A"), "t1", trusted);
            PeerExchange b(CommandLog(store, "B"), "t1", trusted);
            std::int64_t taken = 0;
            auto accepting =
                converseAsAccepting(b, linkB, "A", [&](std::int64_t added) { taken += added; });
            taken += runTask(converseAsConnecting(a, linkA));
            linkB.hangUp();
            runTask(std::move(accepting));
            bench::check(taken == 0, "a turn in step took entries");
        },
        [&] { bench::check(runTask(store.vector()) == heads, "heads read"); });
}

// One message line of `MB` megabytes arriving in 64 KiB reads, as a socket hands it over: each
// read fed to the framer and a line asked for. Linear means near the anchor at any size.
std::string longLine(std::int64_t megabytes) {
    std::string line(static_cast<std::size_t>(megabytes) << 20, 'x');
    line.back() = '\n';
    return line;
}

constexpr std::size_t kSocketRead = 64 * 1024;

// Fed read by read to the framer, against the same reads appended to one buffer and the line end
// searched for once, at the end, in the same iterations. Both must give the whole line.
void BM_FrameOneLongLineAgainstFindOnce(benchmark::State& state) {
    const std::string bytes = longLine(state.range(0));
    bench::alternate(
        state,
        [&] {
            LineFramer framer;
            std::size_t taken = 0;
            for (std::size_t at = 0; at < bytes.size(); at += kSocketRead) {
                framer.feed(std::string_view(bytes).substr(at, kSocketRead));
                if (auto line = framer.take()) taken += line->size() + 1;
            }
            bench::check(taken == bytes.size(), "the line was framed");
        },
        [&] {
            std::string buffer;
            for (std::size_t at = 0; at < bytes.size(); at += kSocketRead)
                buffer.append(std::string_view(bytes).substr(at, kSocketRead));
            std::string line = buffer.substr(0, buffer.find('\n'));
            bench::check(line.size() + 1 == bytes.size(), "the line was found");
        });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_FrameOneLongLineAgainstFindOnce)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvergeOverTlsAgainstStoreToStore)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvergeSignedOverTlsAgainstUnsigned)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnInStepAgainstHeads)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace movani

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
