// Today's entries kept in memory: each read takes only what the store gained since the last one,
// keeps the store's order, and starts over on a new day or after a wipe.
#include "state/today.h"

#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "domain/figures.h"
#include "support/entries.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::entry;
using test::runTask;

// Counts what the store hands out through the piecewise read, and refuses the whole-day read.
class CountingStore : public MemoryStore {
public:
    QCoro::Task<StoredSince> entriesStoredAfter(std::string instant,
                                                std::int64_t position) override {
        StoredSince read = co_await MemoryStore::entriesStoredAfter(std::move(instant), position);
        handedOut += static_cast<std::int64_t>(read.entries.size());
        co_return read;
    }
    QCoro::Task<std::vector<LogEntry>> entriesSince(std::string) override {
        ADD_FAILURE() << "the whole day was read";
        co_return std::vector<LogEntry>{};
    }
    std::int64_t handedOut = 0;
};

std::vector<std::string> ids(const TodayEntries& today) {
    std::vector<std::string> out;
    for (const auto& e : *today.entries)
        out.push_back(e.id);
    return out;
}

class Today : public testing::Test {
protected:
    // Lagos midnight of 3 March 2025 is 23:00 UTC the day before.
    const Instant day = *parseIso("2025-03-02T23:00:00Z");
    test::FakeClock clock{"2025-03-03T09:00:00Z"};
    CountingStore store;
    TodayLog today{store};

    TodayEntries read() { return runTask(today.refresh(day)); }
    void insert(std::vector<LogEntry> entries) { runTask(store.insertMany(std::move(entries))); }
};

TEST_F(Today, LaterReadsTakeOnlyWhatIsNewFromEveryCounter) {
    insert({entry("a", 1, "2025-03-03T08:00:00Z"), entry("a", 2, "2025-03-02T22:59:59.999Z"),
            entry("b", 1, "2025-03-03T07:00:00Z")});
    TodayEntries first = read();
    EXPECT_EQ(ids(first), (std::vector<std::string>{"b-1", "a-1"}));
    EXPECT_EQ(store.handedOut, 2);

    // Nothing new: same list, same revision, nothing handed out.
    EXPECT_EQ(read(), first);
    EXPECT_EQ(store.handedOut, 2);

    // An own entry, then a merged one older than it and one of the same millisecond.
    runTask(store.appendOwn(
        "own", [](std::int64_t seq) { return entry("own", seq, "2025-03-03T09:00:00Z"); }));
    insert({entry("c", 1, "2025-03-03T07:30:00Z"), entry("c", 2, "2025-03-03T08:00:00Z")});
    TodayEntries next = read();
    EXPECT_EQ(ids(next), (std::vector<std::string>{"b-1", "c-1", "a-1", "c-2", "own-1"}));
    EXPECT_EQ(store.handedOut, 5);
    EXPECT_GT(next.revision, first.revision);
    EXPECT_EQ(*next.entries, runTask(store.MemoryStore::entriesSince(isoUtc(day))));
}

TEST_F(Today, UploadResultsReachEntriesAlreadyListed) {
    insert({entry("a", 1, "2025-03-03T08:00:00Z"), entry("a", 2, "2025-03-03T08:30:00Z")});
    TodayEntries before = read();
    ServerResult applied{"a-1", "applied", {{"id", "a-1"}, {"flags", {"price_override"}}}};
    ServerResult refused{"a-2", "invalid", {{"id", "a-2"}}};
    ServerResult elsewhere{"not-today", "applied", Json::object()};
    runTask(store.markResults({applied, refused, elsewhere}));
    TodayEntries after = read();
    EXPECT_GT(after.revision, before.revision);
    EXPECT_EQ(*after.entries, runTask(store.MemoryStore::entriesSince(isoUtc(day))));
    EXPECT_TRUE(after.entries->at(0).uploaded);
    EXPECT_EQ(after.entries->at(0).flags(), std::vector<std::string>{"price_override"});
    EXPECT_FALSE(after.entries->at(1).uploaded);
    EXPECT_EQ(store.handedOut, 2);
}

// A sale paid with `method`, selling `product`.
LogEntry paidSale(const std::string& station, std::int64_t seq, const std::string& at,
                  const std::string& method, const std::string& product) {
    LogEntry e = entry(station, seq, at);
    e.payload =
        Json{{"order_id", e.id},
             {"total_kobo", 1000 * seq},
             {"lines", Json::array({Json{{"product_id", product}, {"quantity", seq}}})},
             {"payments", Json::array({Json{{"method", method}, {"amount_kobo", 1000 * seq}}})}};
    return e;
}

TEST_F(Today, TheFiguresReadingFollowsTheListThroughOlderMergedEntries) {
    insert({paidSale("a", 1, "2025-03-03T08:00:00Z", "cash", "p-tea")});
    read();
    // Older than what is listed: they go before it, and the day's first method and product
    // become theirs.
    insert({paidSale("b", 2, "2025-03-03T07:00:00Z", "card", "p-rice"),
            paidSale("b", 3, "2025-03-03T09:00:00Z", "transfer", "p-tea")});
    LogEntry voiding = entry("b", 4, "2025-03-03T09:30:00Z");
    voiding.kind = "sale_voided";
    voiding.payload = Json{{"order_id", "b-3"}};
    insert({voiding});
    TodayEntries today = read();
    ASSERT_EQ(today.facts->facts().size(), today.entries->size());
    auto label = [](const std::string& station) { return "counter " + station; };
    DayFigures fromFacts = dayFigures(*today.facts, label);
    EXPECT_EQ(fromFacts, dayFigures(*today.entries, label));
    EXPECT_EQ(fromFacts.byMethod.rows(), (std::vector<Tally::Row>{{"card", 2000}, {"cash", 1000}}));
    EXPECT_EQ(fromFacts.soldByProduct.rows(),
              (std::vector<Tally::Row>{{"p-rice", 2}, {"p-tea", 1}}));
    EXPECT_EQ(fromFacts.voidedKobo, 3000);
}

TEST_F(Today, ANewDayOrAWipedLogStartsANewList) {
    insert({entry("a", 1, "2025-03-03T08:00:00Z")});
    TodayEntries first = read();
    insert({entry("a", 2, "2025-03-03T23:30:00Z")});
    const Instant nextDay = day + std::chrono::hours(24);
    TodayEntries second = runTask(today.refresh(nextDay));
    EXPECT_EQ(ids(second), (std::vector<std::string>{"a-2"}));
    // The old day's readers keep their list.
    EXPECT_EQ(ids(first), (std::vector<std::string>{"a-1"}));

    runTask(store.wipe());
    insert({entry("z", 1, "2025-03-03T23:40:00Z")});
    EXPECT_EQ(ids(runTask(today.refresh(nextDay))), (std::vector<std::string>{"z-1"}));
}

// Sales stamped tomorrow (a clock that ran ahead, since put right) are not today's: they are
// counted as ahead and come in on their own day.
TEST_F(Today, TheDayEndsWhereTheNextBeginsAndLaterEntriesWaitForTheirDay) {
    insert({entry("a", 1, "2025-03-03T08:00:00Z"), entry("a", 2, "2025-03-03T22:59:59.999Z"),
            entry("a", 3, "2025-03-03T23:00:00Z"), entry("a", 4, "2025-03-05T10:00:00Z")});
    TodayEntries first = read();
    EXPECT_EQ(ids(first), (std::vector<std::string>{"a-1", "a-2"}));
    EXPECT_EQ(first.ahead, 2);
    EXPECT_EQ(read(), first);
    TodayEntries tomorrow = runTask(today.refresh(day + std::chrono::hours(24)));
    EXPECT_EQ(ids(tomorrow), (std::vector<std::string>{"a-3"}));
    EXPECT_EQ(tomorrow.ahead, 1);
}

TEST_F(Today, TheHighestNumberPerPrefix) {
    auto sale = [](const std::string& station, std::int64_t seq, Json number) {
        LogEntry e = entry(station, seq, "2025-03-03T08:00:00Z");
        e.payload["number"] = std::move(number);
        return e;
    };
    LogEntry expense = sale("own", 4, "LEK-C1-250303-0090");
    expense.kind = "expense";
    LogEntry credit = sale("own", 3, "LEK-C1-250303-0012");
    credit.kind = "credit_sale";
    insert({sale("own", 1, "LEK-C1-250303-0007"), sale("own", 2, "LEK-C1-250303-0005"), credit,
            expense, sale("own", 5, 42), sale("own", 6, "LEK-C1-250303-7"),
            sale("other", 1, "LEK-C1-250303-0099"), sale("own", 7, "LEK-C2-250303-0050")});
    read();
    // Every counter's sales count: the other counter's 99 shares the prefix.
    EXPECT_EQ(today.highestWithPrefix("LEK-C1-250303"), 99);
    EXPECT_EQ(today.highestWithPrefix("LEK-C2-250303"), 50);
    EXPECT_EQ(today.highestWithPrefix("LEK-C1-250302"), std::nullopt);
    EXPECT_EQ(today.highestWithPrefix("LEK-C1"), std::nullopt);
}

} // namespace
} // namespace movani
