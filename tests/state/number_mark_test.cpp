// The numbers kept in the protected store: what an entry adds to them, what is read back, and
// how a database behind them is brought up to them.
#include "state/number_mark.h"

#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "support/entries.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::entry;
using test::runTask;

LogEntry saleNumbered(std::int64_t seq, Json number, const std::string& station = "own") {
    LogEntry e = entry(station, seq);
    e.payload["number"] = std::move(number);
    return e;
}

TEST(NumberMarkTest, EntriesMoveTheMarkAndTheDaysOrderCounter) {
    NumberMark mark{"own", 7, "250303", 12};
    LogEntry expense = entry("own", 9);
    expense.kind = "expense";
    struct Case {
        const char* what;
        LogEntry entry;
        NumberMark expected;
    } cases[] = {
        {"a later sale of the day",
         saleNumbered(8, "LEK-C1-250303-0013"),
         {"own", 8, "250303", 13}},
        {"an earlier number of the day",
         saleNumbered(8, "LEK-C1-250303-0002"),
         {"own", 8, "250303", 12}},
        {"the next day", saleNumbered(8, "LEK-C1-250304-0001"), {"own", 8, "250304", 1}},
        {"an earlier day", saleNumbered(8, "LEK-C1-250302-0090"), {"own", 8, "250303", 12}},
        {"odd codes", saleNumbered(8, "le-k--250303-0040"), {"own", 8, "250303", 40}},
        {"no date", saleNumbered(8, "LEK-0040"), {"own", 8, "250303", 12}},
        {"not a number", saleNumbered(8, 40), {"own", 8, "250303", 12}},
        {"not a sale", expense, {"own", 9, "250303", 12}},
        {"another counter", saleNumbered(2, "LEK-C1-250303-0005", "new"), {"new", 2, "250303", 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mark.with(c.entry), c.expected) << c.what;
    EXPECT_EQ(NumberMark::fromText(mark.toJson().dump()), mark);
    for (const char* bad :
         {"", "{}", "[]", R"({"station":"own","seq":-1,"order_day":"","order":0})",
          R"({"station":"own","seq":"7","order_day":"","order":0})",
          R"({"station":"own","seq":7,"order_day":"2503","order":1})"})
        EXPECT_EQ(NumberMark::fromText(bad), std::nullopt) << bad;
}

// The database is behind the mark (an older copy put back): its head and the day's order counter
// come up to it; a database ahead of it is left alone, and another counter's mark is ignored.
TEST(NumberMarkTest, RestoreBringsAnOlderDatabaseUpToTheMark) {
    PluginRegistrar plugins;
    auto secrets = test::registerMemorySecrets(plugins);
    DeviceSecretStore store = createPlatformSecretStore(plugins);
    NumberKeeper keeper(store);
    for (std::int64_t seq = 1; seq <= 8; ++seq)
        keeper.note(saleNumbered(seq, "LEK-C1-250303-000" + std::to_string(seq)));
    ASSERT_TRUE(secrets->values.contains(SecretKeys::ownNumbers));

    MemoryStore older;
    runTask(older.insertMany({entry("own", 1), entry("own", 2)}));
    runTask(older.setValue("seq_order_250303", "2"));
    NumberKeeper again(store);
    EXPECT_EQ(runTask(again.restore(older, "own")), 8);
    EXPECT_EQ(runTask(older.vector()).at("own"), 8);
    EXPECT_EQ(runTask(older.getValue("seq_order_250303")), "8");
    EXPECT_EQ(runTask(again.restore(older, "own")), std::nullopt);

    MemoryStore ahead;
    runTask(ahead.raiseHead("own", 20));
    runTask(ahead.setValue("seq_order_250303", "30"));
    EXPECT_EQ(runTask(again.restore(ahead, "own")), std::nullopt);
    EXPECT_EQ(runTask(ahead.getValue("seq_order_250303")), "30");
    MemoryStore other;
    EXPECT_EQ(runTask(NumberKeeper(store).restore(other, "someone-else")), std::nullopt);
    EXPECT_TRUE(runTask(other.vector()).empty());
}

} // namespace
} // namespace movani
