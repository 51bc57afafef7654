/*
 * Exercises CommandLog over the in-memory MemoryStore: recording a counter's own commands and
 * merging entries that came from others. Each test builds a store, puts a log for the counter
 * "own" on top of it and drives the returned tasks to their results with runTask. What happened is
 * then read from the returned entry, from the log's vector and missingFor, or from the store
 * underneath.
 */
#include "data/command_log.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/memory_store.h"
#include "support/entries.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// A store that takes its time: appendOwn waits before it builds, like a busy disk.
class SlowStore : public MemoryStore {
public:
    explicit SlowStore(test::FakeClock& clock) : _clock(clock) {}
    QCoro::Task<LogEntry> appendOwn(std::string station, EntryBuilder build,
                                    std::optional<AppendStamp> stamp = std::nullopt,
                                    EntrySigner sign = {}) override {
        // The clock moves before the base class calls the builder, so a time read inside the
        // builder would be 09:30:17.345 instead of the 09:30:12.345 at which record was called.
        _clock.advance(std::chrono::seconds(5));
        co_return co_await MemoryStore::appendOwn(std::move(station), std::move(build),
                                                  std::move(stamp), std::move(sign));
    }

private:
    test::FakeClock& _clock;
};

TEST(CommandLogTest, RecordBuildsTheEntryAtTheTimeOfTheCall) {
    test::FakeClock clock("2024-05-01T09:30:12.345Z");
    SlowStore store(clock);
    CommandLog log(store, "own");
    LogEntry e = runTask(log.record("expense", Json{{"amount_kobo", 500}}, "etag-9", "staff-2"));
    EXPECT_EQ(e.occurredAt, "2024-05-01T09:30:12.345Z");
    EXPECT_EQ(e.stationId, "own");
    EXPECT_EQ(e.seq, 1);
    EXPECT_EQ(e.kind, "expense");
    EXPECT_EQ(e.staffId, "staff-2");
    EXPECT_EQ(e.packEtag, "etag-9");
    EXPECT_EQ(e.payload, (Json{{"amount_kobo", 500}}));
    EXPECT_FALSE(e.uploaded);
    EXPECT_EQ(e.id.size(), 36u);
}

TEST(CommandLogTest, RecordsIssuedTogetherGetConsecutiveNumbers) {
    MemoryStore store;
    CommandLog log(store, "own");
    // Both calls are made before either result is awaited, so the numbers 1 and 2 must not depend
    // on the caller finishing one record before issuing the next.
    auto first = log.record("sale", Json::object(), "", std::nullopt);
    auto second = log.record("sale", Json::object(), "", std::nullopt);
    LogEntry a = runTask(std::move(first));
    LogEntry b = runTask(std::move(second));
    EXPECT_EQ(a.seq, 1);
    EXPECT_EQ(b.seq, 2);
    EXPECT_NE(a.id, b.id);
}

TEST(CommandLogTest, AnEntryLargerThanAnySaleIsRefusedWithASentenceAndNothingStored) {
    MemoryStore store;
    CommandLog log(store, "own");
    // The note alone is kMaxEntryBytes long, so the entry around it is certainly over the limit.
    Json huge{{"note", std::string(kMaxEntryBytes, 'x')}};
    try {
        runTask(log.record("sale", huge, "", std::nullopt));
        ADD_FAILURE() << "recorded";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kRecordTooLarge);
    }
    EXPECT_EQ(runTask(store.pendingCount()), 0);
    // A note of 204800 bytes is still accepted, and it gets number 1: the refused entry used up no
    // number.
    Json big{{"note", std::string(200 * 1024, 'x')}};
    EXPECT_EQ(runTask(log.record("sale", big, "", std::nullopt)).seq, 1);
}

TEST(CommandLogTest, MergeStoresOnlyNewEntriesOfTrustedCounters) {
    MemoryStore store;
    CommandLog log(store, "own");
    std::set<std::string> trusted{"own", "peer"};
    EXPECT_EQ(runTask(log.merge({test::entry("stranger", 1), test::entry("stranger", 2)}, trusted)),
              0);
    // Two of the four count: peer 1 and peer 2. The repeated peer 1 is stored once and the
    // stranger is dropped without failing the batch.
    EXPECT_EQ(runTask(log.merge({test::entry("peer", 1), test::entry("peer", 1),
                                 test::entry("stranger", 1), test::entry("peer", 2)},
                                trusted)),
              2);
    EXPECT_EQ(runTask(log.vector()), (Vector{{"peer", 2}}));
    EXPECT_EQ(runTask(log.missingFor({{"peer", 1}}, 10)),
              (std::vector<LogEntry>{test::entry("peer", 2)}));
}

} // namespace
} // namespace movani
