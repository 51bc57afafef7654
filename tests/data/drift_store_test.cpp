// What only the SQLite store has: the file, its schema, durability and what it refuses to read.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/drift_store.h"
#include "support/damage.h"
#include "support/entries.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::entry;
using test::runTask;

// Gives each test a directory of its own and one fixed file path in it, so a test can close a
// store and open the same file again. The helpers reach past the store's methods to its
// connection, to look at or spoil what is in the file.
class DriftStoreTest : public testing::Test {
protected:
    std::string path() const { return (dir.path() + "/movani_station.sqlite").toStdString(); }
    // Each call makes a new StationDatabase on the same path. A test that wants a real reopen must
    // therefore let go of the earlier store first; two that are alive together compete for the
    // file.
    std::unique_ptr<DriftStore> open() {
        return std::make_unique<DriftStore>(std::make_shared<StationDatabase>(path()));
    }
    // Runs one statement on the store's own connection and returns its first column as text.
    std::string ask(DriftStore& store, std::string sql) {
        // The text is captured by value, so the job carries its own copy into the database's run.
        auto job = [sql](Connection& db) {
            Statement statement = db.prepare(sql);
            // A null column reads as "NULL" and an empty result as "no row", so an expectation can
            // tell the two apart from each other and from an empty text.
            return statement.step() ? statement.textAt(0).value_or("NULL") : std::string("no row");
        };
        // The coroutine reaches its captures through the lambda object, so that object must
        // outlive the run. It is a named local for this reason, and runTask has the result before
        // it goes out of scope.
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

    // Deleted with its contents when the fixture is destroyed, which is after the stores local to
    // a test body have closed their files.
    QTemporaryDir dir;
};

TEST_F(DriftStoreTest, NewFileGetsSchemaVersionThreeAndWalOnEveryOpen) {
    {
        auto store = open();
        runTask(store->database().probe());
        EXPECT_EQ(ask(*store, "PRAGMA user_version"), "3");
        EXPECT_EQ(ask(*store, "PRAGMA journal_mode"), "wal");
        // FULL: a committed sale survives a power cut.
        EXPECT_EQ(ask(*store, "PRAGMA synchronous"), "2");
        // This is the complete list of tables and indexes, so any schema change has to be entered
        // here. SQLite itself names the autoindex entries, one for each text primary key or UNIQUE
        // rule; log has two because both its id and the pair of station and number are unique.
        EXPECT_EQ(ask(*store, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                              "ORDER BY name)"),
                  "heads,kv,log,log_pending,log_time,log_upload,signers,sqlite_autoindex_heads_1,"
                  "sqlite_autoindex_kv_1,sqlite_autoindex_log_1,sqlite_autoindex_log_2,"
                  "sqlite_autoindex_signers_1");
        runTask(store->setValue("theme_mode", "dark"));
        runTask(store->appendOwn("own", [](std::int64_t seq) { return entry("own", seq); }));
        // Leave the file in rollback mode: the next open must switch it back to WAL.
        exec(*store, "PRAGMA journal_mode=DELETE");
    }
    // The first store was destroyed at the end of the block above, so everything checked from here
    // on was read back from the file.
    auto again = open();
    EXPECT_EQ(runTask(again->getValue("theme_mode")), "dark");
    EXPECT_EQ(ask(*again, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(runTask(again->vector()), (Vector{{"own", 1}}));
    EXPECT_EQ(runTask(again->byId("own-1")), entry("own", 1));
    EXPECT_EQ(runTask(again->byId("nope")), std::nullopt);
}

TEST_F(DriftStoreTest, OccurredMsIsTheFloorOfTheMicrosecondsEvenBefore1970) {
    auto store = open();
    // The first time is 500 microseconds before 1970, or -0.5 ms: the floor is -1, where cutting
    // towards zero would give 0. The second is 09:30:12.345999 in UTC and must stay at 345 ms, not
    // round up to 346.
    runTask(store->insertMany({entry("a", 1, "1969-12-31T23:59:59.9995Z"),
                               entry("a", 2, "2024-05-01T10:30:12.345999+01:00")}));
    EXPECT_EQ(ask(*store, "SELECT occurred_ms FROM log WHERE seq = 1"), "-1");
    EXPECT_EQ(ask(*store, "SELECT occurred_ms FROM log WHERE seq = 2"), "1714555812345");
    EXPECT_EQ(ask(*store, "SELECT staff_id FROM log WHERE seq = 1"), "staff-1");
}

TEST_F(DriftStoreTest, AFailedInsertManyLeavesNothingBehind) {
    auto store = open();
    LogEntry broken = entry("a", 2);
    // A payload that is a list cannot be stored. The broken entry comes second in the batch, so
    // the good one before it has to be undone as well.
    broken.payload = Json::array({1});
    EXPECT_THROW(runTask(store->insertMany({entry("a", 1), broken})), FormatError);
    EXPECT_EQ(runTask(store->pendingCount()), 0);
    EXPECT_EQ(runTask(store->vector()), Vector{});
    // The count of 1 shows that a-1 was new; had it survived the failed batch, it would be a
    // duplicate and count 0.
    EXPECT_EQ(runTask(store->insertMany({entry("a", 1)})), 1);
}

TEST_F(DriftStoreTest, StoredJsonThatIsNotAnObjectFailsTheReadWithAClearError) {
    auto store = open();
    runTask(store->insertMany({entry("a", 1), entry("a", 2)}));
    struct Case {
        const char* sql;
        const char* message;
    };
    // The cases run in order on the same row. The third puts a good payload back first, because
    // otherwise the read would still stop at the payload and never blame server_out. Its 'null' is
    // valid JSON, yet not an object.
    const Case cases[] = {
        {"UPDATE log SET payload = '[1,2]' WHERE seq = 2",
         "The stored payload of entry a-2 is not a JSON object."},
        {"UPDATE log SET payload = '{\"cut\":' WHERE seq = 2",
         "The stored payload of entry a-2 is not a JSON object."},
        {"UPDATE log SET payload = '{}', server_out = 'null' WHERE seq = 2",
         "The stored server_out of entry a-2 is not a JSON object."},
    };
    for (const auto& c : cases) {
        // Written with plain SQL, since the store's own inserts refuse such a payload.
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
    // Built outside the try block: a path whose folder does not exist must not fail the
    // constructor. The error appears when the database is probed.
    auto store = std::make_unique<DriftStore>(
        std::make_shared<StationDatabase>((dir.path() + "/missing/folder/x.sqlite").toStdString()));
    try {
        runTask(store->database().probe());
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "unable to open database file");
    }
}

// A file as the first version of the program left it.
void writeVersionOneFile(const std::string& path, const std::vector<std::string>& rows) {
    // Opens the file directly, without StationDatabase, so no migration touches it. The connection
    // closes when the function returns, before a test opens a store on the same path.
    Connection db(path);
    db.exec("PRAGMA journal_mode=WAL");
    for (const char* sql : {
             "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
             "CREATE TABLE log (id TEXT PRIMARY KEY, station_id TEXT NOT NULL, seq INTEGER NOT "
             "NULL, kind TEXT NOT NULL, staff_id TEXT, occurred_at TEXT NOT NULL, occurred_ms "
             "INTEGER NOT NULL, pack_etag TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL, "
             "uploaded INTEGER NOT NULL DEFAULT 0, server_status TEXT NOT NULL DEFAULT '', "
             "server_out TEXT NOT NULL DEFAULT '{}', UNIQUE (station_id, seq))",
             "CREATE INDEX log_upload ON log (uploaded, station_id, seq)",
             "CREATE INDEX log_time ON log (occurred_ms)",
             "CREATE TABLE heads (station_id TEXT PRIMARY KEY, contiguous INTEGER NOT NULL)",
             "PRAGMA user_version = 1",
         })
        db.exec(sql);
    // These statements run after the schema is complete, so a caller can also use them to add an
    // index or raise user_version, as the tests for versions 2 and 4 do.
    for (const auto& sql : rows)
        db.exec(sql);
}

// Builds an INSERT for a row of the oldest schema. The columns it leaves out take their defaults,
// so the row counts as not uploaded, has no staff id and an empty server_out object. The
// milliseconds are those of the fixed time text beside them.
std::string row(const std::string& station, std::int64_t seq, const std::string& status = "") {
    std::string id = station + "-" + std::to_string(seq);
    return "INSERT INTO log (id, station_id, seq, kind, occurred_at, occurred_ms, payload, "
           "server_status) VALUES ('" +
           id + "', '" + station + "', " + std::to_string(seq) +
           ", 'sale', '2024-05-01T09:30:12.345Z', 1714555812345, '{}', '" + status + "')";
}

TEST_F(DriftStoreTest, AVersionOneFileIsMigratedOnOpenAndKeepsEverything) {
    // a-1 carries the status 'invalid', which decides its place in the upload order below, and the
    // heads are given so that the migration has something to preserve.
    writeVersionOneFile(path(), {row("b", 1), row("a", 1, "invalid"), row("a", 2),
                                 "INSERT INTO heads VALUES ('a', 2), ('b', 1)",
                                 "INSERT INTO kv VALUES ('theme_mode', 'dark')"});
    {
        auto store = open();
        runTask(store->database().probe());
        EXPECT_EQ(ask(*store, "PRAGMA user_version"), "3");
        // SQLite keeps the text of a CREATE INDEX, so this comparison fails on any rewording of
        // the migration's statement, even one that means the same.
        EXPECT_EQ(ask(*store, "SELECT sql FROM sqlite_master WHERE name = 'log_pending'"),
                  "CREATE INDEX log_pending ON log (server_status = 'invalid', station_id, seq) "
                  "WHERE uploaded = 0");
        EXPECT_EQ(runTask(store->getValue("theme_mode")), "dark");
        EXPECT_EQ(runTask(store->vector()), (Vector{{"a", 2}, {"b", 1}}));
        std::vector<std::string> order;
        for (const auto& e : runTask(store->pendingUpload(500)))
            order.push_back(e.id);
        // Entries the server called invalid go last: the comparison in the index is 0 for a-2 and
        // b-1 and 1 for a-1. Within each half the order is by station and then number.
        EXPECT_EQ(order, (std::vector<std::string>{"a-2", "b-1", "a-1"}));
        // The head of "a" was 2 in the old file, so the next number is 3.
        EXPECT_EQ(
            runTask(store->appendOwn("a", [](std::int64_t seq) { return entry("a", seq); })).seq,
            3);
    }
    // A second open finds the current version and changes nothing.
    auto again = open();
    runTask(again->database().probe());
    EXPECT_EQ(ask(*again, "SELECT count(*) FROM sqlite_master WHERE name = 'log_pending'"), "1");
    // Three rows came from the old file and one was appended above. The invalid entry is still
    // counted as pending.
    EXPECT_EQ(runTask(again->pendingCount()), 4);
}

TEST_F(DriftStoreTest, AFileFromANewerVersionIsRefusedAndLeftAlone) {
    // One version above the 3 that this program writes. The row comes along so that there is data
    // to leave alone.
    writeVersionOneFile(path(), {row("a", 1), "PRAGMA user_version = 4"});
    QByteArray before = test::fileBytes(QString::fromStdString(path()));
    auto store = open();
    try {
        runTask(store->database().probe());
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_STREQ(e.what(), "the database was written by a newer version of the app");
    }
    // The store is closed before the bytes are compared, so that a write made while closing would
    // be caught too.
    store.reset();
    EXPECT_EQ(test::fileBytes(QString::fromStdString(path())), before);
}

// Entries written before counters signed have no signature; those recorded after the upgrade
// keep theirs, as do the certificates other counters' entries were taken with.
TEST_F(DriftStoreTest, AVersionTwoFileGainsSignaturesAndOldEntriesStayUnsigned) {
    // A version 2 file is the version 1 layout plus the log_pending index, which is why the same
    // helper can produce it.
    writeVersionOneFile(path(), {row("a", 1), "INSERT INTO heads VALUES ('a', 1)",
                                 "CREATE INDEX log_pending ON log (server_status = 'invalid', "
                                 "station_id, seq) WHERE uploaded = 0",
                                 "PRAGMA user_version = 2"});
    // The signature contains the number, so the checks can tell when signing took place:
    // "sig-of-2" is only possible once the store has given the entry its number.
    auto sign = [](const LogEntry& e) { return "sig-of-" + std::to_string(e.seq); };
    {
        auto store = open();
        runTask(store->database().probe());
        EXPECT_EQ(ask(*store, "PRAGMA user_version"), "3");
        EXPECT_EQ(runTask(store->byId("a-1"))->signature, "");
        LogEntry own = runTask(store->appendOwn(
            "a", [](std::int64_t seq) { return entry("a", seq); }, std::nullopt, sign));
        EXPECT_EQ(own.signature, "sig-of-2");
        // An entry from another counter arrives already signed. insertMany has to store that
        // signature as it came, since it is given no signer.
        LogEntry relayed = entry("b", 1);
        relayed.signature = "sig-of-b";
        runTask(store->insertMany({relayed}));
        runTask(store->keepSignerCertificates({{"b", "pem-b"}}));
    }
    auto again = open();
    EXPECT_EQ(runTask(again->byId("a-2"))->signature, "sig-of-2");
    EXPECT_EQ(runTask(again->byId("b-1"))->signature, "sig-of-b");
    // In the file the column is NULL for the old row, while byId above reports it as an empty
    // text.
    EXPECT_EQ(ask(*again, "SELECT signature FROM log WHERE id = 'a-1'"), "NULL");
    EXPECT_EQ(runTask(again->signerCertificates()), (SignerCertificates{{"b", "pem-b"}}));
    // Renumbered, an entry is signed again for its new number; without a signer it goes
    // unsigned rather than with a signature that no longer fits.
    EXPECT_EQ(runTask(again->renumberOwn("a", "a-2", sign))->signature, "sig-of-3");
    // Renumbering changes the number and not the id, so the entry is still found as a-2 after it
    // has moved to number 3.
    EXPECT_EQ(runTask(again->renumberOwn("a", "a-2"))->signature, "");
    EXPECT_EQ(runTask(again->byId("a-2"))->signature, "");
    runTask(again->wipe());
    EXPECT_TRUE(runTask(again->signerCertificates()).empty());
}

TEST_F(DriftStoreTest, ANumberBeyondTheRangeInAnOldFileDoesNotStopRecording) {
    // No head is written, so only the rows tell where "own" stands. Taking the highest number plus
    // one would overflow at INT64_MAX; the expected numbers 2 and 3 continue from row 1 instead.
    writeVersionOneFile(path(), {row("own", 1), row("own", INT64_MAX)});
    auto store = open();
    auto build = [](std::int64_t seq) { return entry("own", seq); };
    EXPECT_EQ(runTask(store->appendOwn("own", build)).seq, 2);
    EXPECT_EQ(runTask(store->appendOwn("own", build)).seq, 3);
}

TEST_F(DriftStoreTest, FailuresOfTheDatabaseReachCallersAsSentences) {
    auto store = open();
    runTask(store->setValue("theme_mode", "dark"));
    // The tables vanish while the store is open, so the calls below meet real SQLite errors in the
    // middle of their work.
    exec(*store, "DROP TABLE kv");
    exec(*store, "DROP TABLE heads");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* detail;
    };
    const Case cases[] = {
        {"getValue", [&] { runTask(store->getValue("theme_mode")); }, "no such table: kv"},
        {"update",
         [&] { runTask(store->update("k", [](std::optional<std::string>) { return "v"; })); },
         "no such table: kv"},
        {"appendOwn",
         [&] { runTask(store->appendOwn("a", [](std::int64_t seq) { return entry("a", seq); })); },
         "no such table: heads"},
    };
    // Every operation must give the same sentence for the user, with SQLite's own words kept apart
    // in detail().
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "The local database failed; try again, and ask for support if "
                                   "it keeps happening.")
                << c.what;
            EXPECT_EQ(e.detail(), c.detail) << c.what;
        }
    }
    // The failed append left nothing behind.
    EXPECT_EQ(runTask(store->pendingCount()), 0);
}

TEST_F(DriftStoreTest, TwoConnectionsWritingAtOnceBothSucceed) {
    // Another program (or a second copy) on the same file: a writer waits for the other's
    // transaction instead of failing the sale.
    auto first = open();
    auto second = open();
    runTask(first->database().probe());
    runTask(second->database().probe());
    // QCoro tasks start when they are called, so 300 appends are under way on two connections
    // before the first result is awaited.
    std::vector<QCoro::Task<LogEntry>> pending;
    for (int i = 0; i < 150; ++i) {
        pending.push_back(
            first->appendOwn("one", [](std::int64_t seq) { return entry("one", seq); }));
        pending.push_back(
            second->appendOwn("two", [](std::int64_t seq) { return entry("two", seq); }));
    }
    // Failures are counted rather than thrown, so that every task is still awaited and the test
    // reports how many were lost.
    int failed = 0;
    for (auto& task : pending) {
        try {
            runTask(std::move(task));
        } catch (const std::exception&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(runTask(first->vector()), (Vector{{"one", 150}, {"two", 150}}));
}

TEST_F(DriftStoreTest, DamagedLogPagesAreReportedOnceAndTheRestIsKept) {
    {
        auto store = open();
        std::vector<LogEntry> entries;
        for (std::int64_t seq = 1; seq <= 400; ++seq) {
            LogEntry e = entry("peer", seq);
            // The padding spreads the log over many pages. With SQLite's default page of 4096
            // bytes about three such entries fit on one, so 400 of them fill far more than the 51
            // leaves the query below needs.
            e.payload["note"] = std::string(1000, 'x');
            entries.push_back(e);
        }
        runTask(store->insertMany(entries));
    }
    // A leaf page in the middle of the log.
    std::int64_t page = 0;
    {
        auto store = open();
        // dbstat lists the pages of each table. OFFSET 50 takes the 51st leaf of the log, well
        // away from the first and last entries that must stay readable.
        page = std::stoll(ask(*store, "SELECT pageno FROM dbstat WHERE name = 'log' AND pagetype "
                                      "= 'leaf' ORDER BY pageno LIMIT 1 OFFSET 50"));
    }
    // Both stores are closed by now. Closing the last connection moves the WAL into the main file,
    // so the damage lands on the page that later reads will use.
    ASSERT_TRUE(test::damagePage(QString::fromStdString(path()), page));

    auto store = open();
    // The probe still succeeds: damage in one page of the log shows only when that page is read.
    runTask(store->database().probe());
    std::vector<std::string> reported;
    QObject::connect(&store->events(), &StoreEvents::damaged,
                     [&](const std::string& detail) { reported.push_back(detail); });
    // Both attempts must fail with the same error, yet the damaged signal may fire only for the
    // first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            // The limit is above the 400 stored entries, so the read cannot stop before it reaches
            // the damaged page.
            runTask(store->pendingUpload(500));
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(),
                         "The local database is damaged; keep its file and ask for support.");
            EXPECT_EQ(e.detail(), "database disk image is malformed");
        }
    }
    EXPECT_EQ(reported, std::vector<std::string>{"database disk image is malformed"});
    // Sales on the pages that are whole are still there, and a new one is kept.
    EXPECT_NE(runTask(store->byId("peer-1")), std::nullopt);
    EXPECT_NE(runTask(store->byId("peer-400")), std::nullopt);
    auto recorded =
        runTask(store->appendOwn("own", [](std::int64_t seq) { return entry("own", seq); }));
    EXPECT_EQ(runTask(store->byId(recorded.id)), recorded);
}

} // namespace
} // namespace movani
