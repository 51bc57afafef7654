// Order numbers as the counter gives them out with each sale: from the store's day counter and this
// counter's own sales of the day, through restarts, damage, overlapping sales, failed ones and the
// branch's midnight.
#include "state/order_numbers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/command_log.h"
#include "data/drift_store.h"
#include "data/keys.h"
#include "data/memory_store.h"
#include "support/fake_clock.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// Seeded rows and sales recorded through sell carry this one station id, so both count as the same
// counter's sales.
constexpr const char* kOwn = "st-lek-1";

// A sale of `station` with this number, recorded now.
LogEntry saleNumbered(const std::string& station, std::int64_t seq, const std::string& number) {
    LogEntry e;
    // The id is built from station and seq, so rows seeded into one store need a different seq for
    // each sale of a station.
    e.id = station + "-" + std::to_string(seq);
    e.stationId = station;
    e.seq = seq;
    e.kind = "sale";
    e.occurredAt = isoNow();
    // The number travels in the payload, and that is where numbering finds it again when the day's
    // counter is missing or behind.
    e.payload = Json{{"number", number}, {"total_kobo", 1000}};
    return e;
}

// Records a sale of this counter numbered as the till numbers them; its number.
QCoro::Task<std::string> sell(LocalStore& store, TodayLog& today, const RosterPack& pack,
                              Json payload = Json::object()) {
    // The stamp is prepared first and handed to record, which puts the number in while appending.
    // That is why the number is read back from the returned entry and cannot be known before the
    // sale is stored.
    AppendStamp stamp = co_await orderNumberStamp(today, pack);
    LogEntry entry =
        co_await CommandLog(store, kOwn)
            .record("sale", std::move(payload), "etag-42", std::nullopt, std::move(stamp));
    co_return entry.payload.at("number").get<std::string>();
}

// A fresh in-memory store at a fixed time for each test. Members are built in the order written:
// the clock is set before anything asks for the day, and store must stay above today, which is
// built on it.
class OrderNumbers : public testing::Test {
protected:
    // 10:00 in Lagos on 3 March 2025.
    test::FakeClock clock{"2025-03-03T09:00:00Z"};
    RosterPack pack{test::packBody()};
    MemoryStore store;
    TodayLog today{store};

    std::string next() { return runTask(sell(store, today, pack)); }
    // Writes to the log only and leaves the day's counter alone, so a test can make the two
    // disagree.
    void record(std::int64_t seq, const std::string& number, const std::string& station = kOwn) {
        runTask(store.insertMany({saleNumbered(station, seq, number)}));
    }
    // The key is spelled out, so the tests hold to the stored name for 3 March 2025 itself and not
    // just to what Keys::orderSeq builds.
    void setCounter(std::optional<std::string> value) {
        runTask(store.setValue("seq_order_250303", std::move(value)));
    }
    std::optional<std::string> counter(const std::string& date = "250303") {
        return runTask(store.getValue(Keys::orderSeq(date)));
    }
};

TEST_F(OrderNumbers, FirstOfTheDayThenOneByOne) {
    EXPECT_EQ(next(), "LEK-C1-250303-0001");
    // The counter holds the last number given, not the next one, as plain digits without the
    // padding.
    EXPECT_EQ(counter(), "1");
    EXPECT_EQ(next(), "LEK-C1-250303-0002");
}

// The next number is one above the larger of the stored counter and the highest matching number in
// the log. With 5 stored and 8 and 9 in the log it is 10; with 12 stored and 9 in the log it is
// 13.
TEST_F(OrderNumbers, StoredCounterAndOwnSalesOfTheDay) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::vector<std::string> own;
        std::string expected;
    };
    // A damaged counter is dropped whole: "7x" with 4 in the log gives 5, not 8. A negative one
    // counts as nothing. The prefix is compared with its case, so lek-C1 does not count for
    // LEK-C1. Four digits are a minimum width, so 10000 is read back and followed by 10001.
    const Case cases[] = {
        {"counter behind the log", "5", {"LEK-C1-250303-0008", "LEK-C1-250303-0009"}, "0010"},
        {"counter ahead of the log", "12", {"LEK-C1-250303-0009"}, "0013"},
        {"counter lost", std::nullopt, {"LEK-C1-250303-0004"}, "0005"},
        {"counter damaged", "7x", {"LEK-C1-250303-0004"}, "0005"},
        {"counter negative", "-3", {}, "0001"},
        {"log cleared, counter kept", "41", {}, "0042"},
        {"yesterday's and other codes' numbers",
         std::nullopt,
         {"LEK-C1-250302-0030", "LEK-C2-250303-0031", "IKJ-C1-250303-0032", "lek-C1-250303-0033"},
         "0001"},
        {"five digits read back", "9999", {"LEK-C1-250303-10000"}, "10001"},
    };
    for (const Case& c : cases) {
        MemoryStore fresh;
        TodayLog log{fresh};
        std::int64_t seq = 0;
        for (const auto& number : c.own)
            runTask(fresh.insertMany({saleNumbered(kOwn, ++seq, number)}));
        if (c.stored) runTask(fresh.setValue("seq_order_250303", c.stored));
        EXPECT_EQ(runTask(sell(fresh, log, pack)), "LEK-C1-250303-" + c.expected) << c.name;
    }
}

// A counter registered again under the same code, or a reset that kept the log but cleared the
// day's counter: the day's numbers of every counter with this prefix count, whatever the codes.
TEST_F(OrderNumbers, NumbersWithThisPrefixCountWhoeverRecordedThemAndWhateverTheCodes) {
    struct Case {
        const char* name;
        std::string branch, counter;
        std::vector<std::string> recorded;
        std::string expected;
    };
    // Matching goes by the whole text "branch-counter-date-". Cutting at dashes would not do, as
    // LE-K has one inside and empty codes leave "--250303-". What follows must be digits: x42 is
    // passed over and the day starts at 0001.
    const Case cases[] = {
        {"the same codes under another id",
         "LEK",
         "C1",
         {"LEK-C1-250303-0050"},
         "LEK-C1-250303-0051"},
        {"lower case", "lek", "c1", {"lek-c1-250303-0007"}, "lek-c1-250303-0008"},
        {"a long branch code", "LEKKI1", "C1", {"LEKKI1-C1-250303-0012"}, "LEKKI1-C1-250303-0013"},
        {"empty codes", "", "", {"--250303-0003"}, "--250303-0004"},
        {"a dash inside a code", "LE-K", "C1", {"LE-K-C1-250303-0009"}, "LE-K-C1-250303-0010"},
        {"other prefixes only",
         "LEK",
         "C1",
         {"LEK-C2-250303-0040", "LEK-C1-250302-0041", "LEK-C1-250303-x42"},
         "LEK-C1-250303-0001"},
    };
    for (const Case& c : cases) {
        Json body = test::packBody();
        body["branch"]["code"] = c.branch;
        body["station"]["code"] = c.counter;
        RosterPack codes(body);
        MemoryStore fresh;
        TodayLog log{fresh};
        std::int64_t seq = 0;
        for (const auto& number : c.recorded) {
            ++seq;
            // Recorded under a station id that is not this counter's, to show that the prefix
            // alone decides.
            runTask(fresh.insertMany({saleNumbered("st-old", seq, number)}));
        }
        EXPECT_EQ(runTask(sell(fresh, log, codes)), c.expected) << c.name;
    }
}

// The number reaches nothing before its sale is stored, so a sale that fails to record leaves the
// day's counter as it was, in either store.
TEST_F(OrderNumbers, ASaleThatFailsToRecordTakesNoNumber) {
    QTemporaryDir dir;
    DriftStore drift(
        std::make_shared<StationDatabase>((dir.path() + "/store.sqlite").toStdString()));
    MemoryStore memory;
    // The list type is written out because the two pointers have different types and no common one
    // would be deduced.
    for (LocalStore* store : std::initializer_list<LocalStore*>{&memory, &drift}) {
        TodayLog log{*store};
        EXPECT_EQ(runTask(sell(*store, log, pack)), "LEK-C1-250303-0001");
        // A note of 300,000 characters is more than record accepts, so the sale fails after its
        // stamp was made.
        Json tooLarge = {{"note", std::string(300'000, 'x')}};
        EXPECT_THROW(runTask(sell(*store, log, pack, tooLarge)), UserError);
        // Still 1, and the next sale gets 0002: the failed one leaves no gap.
        EXPECT_EQ(runTask(store->getValue(Keys::orderSeq("250303"))), "1");
        EXPECT_EQ(runTask(sell(*store, log, pack)), "LEK-C1-250303-0002");
    }
}

TEST_F(OrderNumbers, OwnSalesRecordedAfterTheLastReadStillCount) {
    EXPECT_EQ(next(), "LEK-C1-250303-0001");
    record(1, "LEK-C1-250303-0001");
    record(2, "LEK-C1-250303-0020");
    // An unreadable counter leaves only the log to go by. today was already used by the first
    // sale, so it must notice the rows inserted since; the highest is 20, hence 21.
    setCounter("garbage");
    EXPECT_EQ(next(), "LEK-C1-250303-0021");
}

TEST_F(OrderNumbers, TheBranchsMidnightStartsANewDay) {
    // 23:59 in Lagos.
    clock.set(*parseIso("2025-03-03T22:59:00Z"));
    EXPECT_EQ(next(), "LEK-C1-250303-0001");
    record(1, "LEK-C1-250303-0001");
    // Lagos is one hour ahead of UTC, so this is 00:01 on 4 March there while UTC still says 3
    // March. The number starts again at 0001 under a new key, and the old day's counter stays.
    clock.advance(std::chrono::minutes(2));
    EXPECT_EQ(next(), "LEK-C1-250304-0001");
    EXPECT_EQ(counter("250304"), "1");
    EXPECT_EQ(counter("250303"), "1");
}

TEST_F(OrderNumbers, TwoAllocationsInFlightNeverShareANumber) {
    QTemporaryDir dir;
    auto db = std::make_shared<StationDatabase>((dir.path() + "/store.sqlite").toStdString());
    DriftStore drift(db);
    TodayLog log{drift};
    runTask(drift.insertMany({saleNumbered(kOwn, 1, "LEK-C1-250303-0003")}));
    runTask(drift.setValue("seq_order_250303", "damaged"));
    // QCoro tasks start running when called, so all six sales are under way before the first is
    // waited for.
    std::vector<QCoro::Task<std::string>> calls;
    for (int i = 0; i < 6; ++i)
        calls.push_back(sell(drift, log, pack));
    std::vector<std::string> given;
    for (auto& call : calls)
        given.push_back(runTask(std::move(call)));
    // Which sale gets which number is left open. The sorted list must be 4 to 9, so both a
    // repeated number and a gap would fail.
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, (std::vector<std::string>{"LEK-C1-250303-0004", "LEK-C1-250303-0005",
                                               "LEK-C1-250303-0006", "LEK-C1-250303-0007",
                                               "LEK-C1-250303-0008", "LEK-C1-250303-0009"}));
}

TEST_F(OrderNumbers, NumberingSurvivesARestartOnTheSameFile) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/store.sqlite").toStdString();
    {
        DriftStore drift(std::make_shared<StationDatabase>(path));
        TodayLog log{drift};
        EXPECT_EQ(runTask(sell(drift, log, pack)), "LEK-C1-250303-0001");
    }
    // The first store went away with its scope, so this one knows only what the file holds.
    DriftStore drift(std::make_shared<StationDatabase>(path));
    TodayLog log{drift};
    EXPECT_EQ(runTask(sell(drift, log, pack)), "LEK-C1-250303-0002");
    // The counter lost as well: the day's own sales hold numbering up.
    runTask(drift.setValue("seq_order_250303", std::nullopt));
    // A new TodayLog has nothing remembered and must find 0001 and 0002 in the log to arrive at
    // 0003.
    TodayLog again{drift};
    EXPECT_EQ(runTask(sell(drift, again, pack)), "LEK-C1-250303-0003");
}

} // namespace
} // namespace movani
