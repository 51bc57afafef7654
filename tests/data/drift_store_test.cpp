// What only the SQLite store has: the file, its schema, durability and what it refuses to read.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/drift_store.h"
#include "support/entries.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::entry;
using test::runTask;

class DriftStoreTest : public testing::Test {
protected:
    std::string path() const { return (dir.path() + "/movani_station.sqlite").toStdString(); }
    std::unique_ptr<DriftStore> open() {
        return std::make_unique<DriftStore>(std::make_shared<StationDatabase>(path()));
    }
    // Runs one statement on the store's own connection and returns its first column as text.
    std::string ask(DriftStore& store, std::string sql) {
        auto job = [sql](Connection& db) {
            Statement statement = db.prepare(sql);
            return statement.step() ? statement.textAt(0).value_or("NULL") : std::string("no row");
        };
        auto query = [&]() -> QCoro::Task<std::string> {
            co_return co_await store.database().run(std::move(job));
        };
        return runTask(query());
    }
    void exec(DriftStore& store, std::string sql) {
        auto job = [sql](Connection& db) { db.exec(sql); };
        auto query = [&]() -> QCoro::Task<> { co_await store.database().run(std::move(job)); };
        runTask(query());
    }

    QTemporaryDir dir;
};

TEST_F(DriftStoreTest, NewFileGetsSchemaVersionOneAndWalOnEveryOpen) {
    {
        auto store = open();
        runTask(store->database().probe());
        EXPECT_EQ(ask(*store, "PRAGMA user_version"), "1");
        EXPECT_EQ(ask(*store, "PRAGMA journal_mode"), "wal");
        // FULL: a committed sale survives a power cut.
        EXPECT_EQ(ask(*store, "PRAGMA synchronous"), "2");
        EXPECT_EQ(ask(*store, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                              "ORDER BY name)"),
                  "heads,kv,log,log_time,log_upload,sqlite_autoindex_heads_1,"
                  "sqlite_autoindex_kv_1,sqlite_autoindex_log_1,sqlite_autoindex_log_2");
        runTask(store->setValue("theme_mode", "dark"));
        runTask(store->appendOwn("own", [](std::int64_t seq) { return entry("own", seq); }));
        // Leave the file in rollback mode: the next open must switch it back to WAL.
        exec(*store, "PRAGMA journal_mode=DELETE");
    }
    auto again = open();
    EXPECT_EQ(runTask(again->getValue("theme_mode")), "dark");
    EXPECT_EQ(ask(*again, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(runTask(again->vector()), (Vector{{"own", 1}}));
    EXPECT_EQ(runTask(again->byId("own-1")), entry("own", 1));
    EXPECT_EQ(runTask(again->byId("nope")), std::nullopt);
}

TEST_F(DriftStoreTest, OccurredMsIsTheFloorOfTheMicrosecondsEvenBefore1970) {
    auto store = open();
    runTask(store->insertMany({entry("a", 1, "1969-12-31T23:59:59.9995Z"),
                               entry("a", 2, "2024-05-01T10:30:12.345999+01:00")}));
    EXPECT_EQ(ask(*store, "SELECT occurred_ms FROM log WHERE seq = 1"), "-1");
    EXPECT_EQ(ask(*store, "SELECT occurred_ms FROM log WHERE seq = 2"), "1714555812345");
    EXPECT_EQ(ask(*store, "SELECT staff_id FROM log WHERE seq = 1"), "staff-1");
}

TEST_F(DriftStoreTest, AFailedInsertManyLeavesNothingBehind) {
    auto store = open();
    LogEntry broken = entry("a", 2);
    broken.payload = Json::array({1});
    EXPECT_THROW(runTask(store->insertMany({entry("a", 1), broken})), FormatError);
    EXPECT_EQ(runTask(store->pendingCount()), 0);
    EXPECT_EQ(runTask(store->vector()), Vector{});
    EXPECT_EQ(runTask(store->insertMany({entry("a", 1)})), 1);
}

TEST_F(DriftStoreTest, StoredJsonThatIsNotAnObjectFailsTheReadWithAClearError) {
    auto store = open();
    runTask(store->insertMany({entry("a", 1), entry("a", 2)}));
    struct Case {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE log SET payload = '[1,2]' WHERE seq = 2",
         "The stored payload of entry a-2 is not a JSON object."},
        {"UPDATE log SET payload = '{\"cut\":' WHERE seq = 2",
         "The stored payload of entry a-2 is not a JSON object."},
        {"UPDATE log SET payload = '{}', server_out = 'null' WHERE seq = 2",
         "The stored server_out of entry a-2 is not a JSON object."},
    };
    for (const auto& c : cases) {
        exec(*store, c.sql);
        try {
            runTask(store->entriesAfter({}, 10));
            ADD_FAILURE() << c.sql;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The other entry is still readable on its own.
    EXPECT_EQ(runTask(store->entriesAfter({}, 1)).size(), 1u);
}

TEST_F(DriftStoreTest, AFileThatCannotBeOpenedFailsTheProbe) {
    auto store = std::make_unique<DriftStore>(
        std::make_shared<StationDatabase>((dir.path() + "/missing/folder/x.sqlite").toStdString()));
    try {
        runTask(store->database().probe());
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "unable to open database file");
    }
}

} // namespace
} // namespace movani
