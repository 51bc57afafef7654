// Kills a writer at random moments, many times, then checks the file: every counter's entries
// are 1..n without gaps or repeats, heads are the real contiguous heads, nothing is half-written.
#include <csignal>
#include <random>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "data/drift_store.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

struct Found {
    std::map<std::string, std::vector<std::int64_t>> seqs;
    Vector heads;
    std::string integrity;
};

QCoro::Task<Found> inspect(DriftStore& store) {
    auto job = [](Connection& db) {
        Found found;
        Statement log = db.prepare("SELECT station_id, seq FROM log ORDER BY station_id, seq");
        while (log.step())
            found.seqs[log.text("station_id")].push_back(log.integer("seq"));
        Statement check = db.prepare("PRAGMA integrity_check");
        check.step();
        found.integrity = check.textAt(0).value_or("");
        return found;
    };
    Found found = co_await store.database().run(std::move(job));
    found.heads = co_await store.vector();
    co_return found;
}

TEST(CrashSafety, KilledWritersLeaveWholeContiguousLogs) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/movani_station.sqlite";
    std::mt19937 random(20261215);
    std::int64_t previous = 0;
    int grew = 0;
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(CRASH_WRITER, {path});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never started writing";
        QThread::msleep(random() % 120);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());

        DriftStore store(std::make_shared<StationDatabase>(path.toStdString()));
        Found found = runTask(inspect(store));
        ASSERT_EQ(found.integrity, "ok");
        std::int64_t total = 0;
        for (const auto& [station, seqs] : found.seqs) {
            for (std::size_t i = 0; i < seqs.size(); ++i) {
                ASSERT_EQ(seqs[i], static_cast<std::int64_t>(i + 1))
                    << station << " round " << round;
            }
            ASSERT_EQ(found.heads[station], static_cast<std::int64_t>(seqs.size())) << station;
            total += static_cast<std::int64_t>(seqs.size());
        }
        // Every stored payload and answer reads back whole.
        ASSERT_EQ(static_cast<std::int64_t>(runTask(store.entriesAfter({}, 1'000'000)).size()),
                  total);
        ASSERT_GE(total, previous);
        grew += total > previous ? 1 : 0;
        previous = total;
    }
    // The writer really was interrupted while it worked, not before it began.
    EXPECT_GT(grew, rounds / 2);
}

} // namespace
} // namespace movani
