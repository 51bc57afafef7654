// Records into a database file as fast as it can until it is killed: this counter's own commands
// and, in between, batches of two other counters' entries in shuffled order.
#include <QCoreApplication>
#include <cstdio>
#include <random>

#include "data/command_log.h"
#include "data/drift_store.h"

using namespace movani;

QCoro::Task<> writeForever(DriftStore& store) {
    CommandLog log(store, "own");
    std::mt19937 random(std::random_device{}());
    const std::set<std::string> trusted{"own", "peer-a", "peer-b"};
    for (std::int64_t round = 0;; ++round) {
        Json payload{{"round", round}, {"note", std::string(200, 'x')}};
        co_await log.record("sale", std::move(payload), "etag", "staff-1");
        if (round == 0) {
            // Tells the test that writing is under way, however slow the start was.
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
        }
        if (round % 3 != 0) continue;
        std::string peer = round % 2 == 0 ? "peer-a" : "peer-b";
        Vector heads = co_await log.vector();
        std::int64_t head = heads.contains(peer) ? heads.at(peer) : 0;
        std::vector<LogEntry> batch;
        const std::int64_t last = head + 1 + static_cast<std::int64_t>(random() % 8);
        for (std::int64_t seq = head + 1; seq <= last; ++seq) {
            LogEntry e;
            e.id = peer + "-" + std::to_string(seq);
            e.stationId = peer;
            e.seq = seq;
            e.kind = "sale";
            e.occurredAt = "2024-05-01T09:30:12.345Z";
            e.payload = Json{{"seq", seq}};
            batch.push_back(e);
        }
        std::shuffle(batch.begin(), batch.end(), random);
        co_await log.merge(std::move(batch), trusted);
    }
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) return 2;
    DriftStore store(std::make_shared<StationDatabase>(argv[1]));
    writeForever(store);
    return application.exec();
}
