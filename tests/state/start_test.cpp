// Start-up: the store is opened (or memory with its warning) and the saved theme is read.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/command_log.h"
#include "data/drift_store.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/open_store.h"
#include "state/theme_mode.h"
#include "support/damage.h"
#include "support/entries.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

TEST(OpenStore, AWritableFolderGetsTheDatabaseFile) {
    QTemporaryDir dir;
    OpenedStore opened = runTask(openStore(dir.path().toStdString()));
    // The type of the store behind the pointer tells whether the file or memory is in use.
    EXPECT_NE(dynamic_cast<DriftStore*>(opened.store.get()), nullptr);
    EXPECT_EQ(opened.warning, std::nullopt);
    EXPECT_TRUE(QFile::exists(dir.filePath("movani_station.sqlite")));
}

TEST(OpenStore, AnUnusableFolderFallsBackToMemoryWithTheWarning) {
    QTemporaryDir dir;
    // A plain file where the folder should be: no one, not even root, can create a file inside.
    QFile blocker(dir.filePath("Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    OpenedStore opened = runTask(openStore(dir.filePath("Documents").toStdString()));
    EXPECT_NE(dynamic_cast<MemoryStore*>(opened.store.get()), nullptr);
    // The words in brackets are SQLite's own error text, set into the sentence.
    EXPECT_EQ(opened.warning, "The local database could not be opened (unable to open database "
                              "file). Sales are kept in memory only until the app closes.");

    // Selling still works until the program closes.
    CommandLog log(*opened.store, "own");
    // Numbering starts at 1 and the second sale follows on, so the memory store really keeps what
    // is recorded.
    EXPECT_EQ(runTask(log.record("sale", Json::object(), "", std::nullopt)).seq, 1);
    EXPECT_EQ(runTask(log.record("sale", Json::object(), "", std::nullopt)).seq, 2);
}

// The comparison is exact: a capital letter, a trailing space, an empty value or none at all gives
// light.
TEST(ThemeModeTest, OnlyExactlyDarkIsDark) {
    const std::pair<std::optional<std::string>, ThemeMode> cases[] = {
        {std::nullopt, ThemeMode::light}, {"", ThemeMode::light},      {"Dark", ThemeMode::light},
        {"dark ", ThemeMode::light},      {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
    };
    for (const auto& [saved, mode] : cases) {
        EXPECT_EQ(initialThemeMode(saved), mode) << saved.value_or("(none)");
    }
}

} // namespace
} // namespace movani

namespace movani {
namespace {

TEST(AppServicesTest, EachApiReadIsANewViewOnTheOneClient) {
    PluginRegistrar plugins;
    AppServices services(std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins);
    StationApi first = services.api();
    StationApi second = services.api();
    EXPECT_NE(&first, &second);
    // The views are separate objects around one client, so a token set through the services is
    // seen by views handed out earlier.
    EXPECT_EQ(&first.client(), &second.client());
    services.client().setToken("later");
    EXPECT_EQ(first.client().token(), "later");
    EXPECT_EQ(second.client().token(), "later");
    // No base address was given above, so this is the default.
    EXPECT_EQ(services.client().base(), "http://127.0.0.1:8000");
}

} // namespace
} // namespace movani

namespace movani {
namespace {

using test::runTask;

// A database in `dir` with settings and some sales, closed again.
void writeShopFile(const QTemporaryDir& dir, int sales) {
    OpenedStore opened = runTask(openStore(dir.path().toStdString()));
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(opened.warning, std::nullopt);
    runTask(opened.store->setValue("theme_mode", "dark"));
    runTask(opened.store->setValue("identity", std::string(200, 'i')));
    std::vector<LogEntry> entries;
    for (std::int64_t seq = 1; seq <= sales; ++seq) {
        LogEntry e = test::entry("own", seq);
        // A thousand characters make each sale fill a good part of a page. Three hundred of them
        // spread the log over dozens of pages, which the test of damaged log pages needs.
        e.payload["note"] = std::string(1000, 'x');
        entries.push_back(e);
    }
    runTask(opened.store->insertMany(entries));
}

// Runs the query on a connection of its own, closed on return, and gives the first column of the
// first row, or 0 when there is none. SQLite counts pages from 1 and keeps the schema on page 1,
// so callers ask for more than 1 before they damage anything.
std::int64_t pageOf(const QString& path, const std::string& sql) {
    Connection db(path.toStdString());
    Statement statement = db.prepare(sql);
    return statement.step() ? statement.integerAt(0) : 0;
}

TEST(OpenStore, DamagedSettingsPagesStartOnMemoryWithTheWarningAndLeaveTheFileAlone) {
    // The table itself (the probe meets it) and its key index (only the theme read meets it).
    for (const char* name : {"kv", "sqlite_autoindex_kv_1"}) {
        QTemporaryDir dir;
        writeShopFile(dir, 10);
        const QString path = dir.filePath("movani_station.sqlite");
        // The root page is where SQLite begins any search of the table or index, so damage there
        // is met on first use.
        std::int64_t page = pageOf(path, "SELECT rootpage FROM sqlite_master WHERE name = '" +
                                             std::string(name) + "'");
        ASSERT_GT(page, 1) << name;
        ASSERT_TRUE(test::damagePage(path, page));
        // Taken after the damage, so the later comparison shows that opening neither repaired nor
        // wrote anything.
        QByteArray damaged = test::fileBytes(path);

        OpenedStore opened = runTask(openStore(dir.path().toStdString()));
        EXPECT_NE(dynamic_cast<MemoryStore*>(opened.store.get()), nullptr) << name;
        EXPECT_EQ(opened.warning, storeWarningFor("database disk image is malformed")) << name;
        EXPECT_EQ(opened.theme, std::nullopt);
        EXPECT_EQ(test::fileBytes(path), damaged) << name;
        // A write-ahead file may be there, but only an empty one; content would mean something was
        // written after all.
        EXPECT_FALSE(QFile::exists(path + "-wal") && QFile(path + "-wal").size() > 0) << name;
    }
}

TEST(OpenStore, TheSavedThemeIsReadWhileOpening) {
    QTemporaryDir dir;
    writeShopFile(dir, 1);
    OpenedStore opened = runTask(openStore(dir.path().toStdString()));
    EXPECT_EQ(opened.warning, std::nullopt);
    // The text as writeShopFile stored it; turning it into a mode is left to initialThemeMode.
    EXPECT_EQ(opened.theme, "dark");
}

TEST(OpenStore, DamagedLogPagesPutTheWarningUpWhenFirstMet) {
    QTemporaryDir dir;
    writeShopFile(dir, 300);
    const QString path = dir.filePath("movani_station.sqlite");
    // dbstat lists the pages of each table. This picks the 41st leaf of the log by page number,
    // well past the pages read at opening and still short of the last sales.
    std::int64_t page = pageOf(path, "SELECT pageno FROM dbstat WHERE name = 'log' AND pagetype = "
                                     "'leaf' ORDER BY pageno LIMIT 1 OFFSET 40");
    ASSERT_GT(page, 1);
    ASSERT_TRUE(test::damagePage(path, page));

    // The first pages are whole: the program starts on the file.
    OpenedStore opened = runTask(openStore(dir.path().toStdString()));
    // An ASSERT, because the rest of the test needs the store on the file.
    ASSERT_NE(dynamic_cast<DriftStore*>(opened.store.get()), nullptr);
    EXPECT_EQ(opened.warning, std::nullopt);
    EXPECT_EQ(opened.theme, "dark");
    PluginRegistrar plugins;
    // The store moves into the services here, so from now on it is reached only through them.
    AppServices services(opened.theme, createPlatformSecretStore(plugins), std::move(opened.store),
                         opened.warning, plugins);
    std::vector<std::optional<std::string>> seen;
    QObject screen;
    services.watchStoreWarning(&screen, [&](const auto& warning) { seen.push_back(warning); });

    // Asks for up to 500 of the 300 sales, so the read has to cross the damaged page. It throws
    // and does not hand back a part of the list.
    EXPECT_THROW(runTask(services.store().pendingUpload(500)), UserError);
    const std::string warning = storeDamagedWarningFor("database disk image is malformed");
    EXPECT_EQ(services.storeWarning(), warning);
    // Exactly one call, with the warning in it: the watcher hears of the change once.
    EXPECT_EQ(seen, std::vector<std::optional<std::string>>{warning});
    // Stored sales on whole pages stay; a new sale is still kept.
    auto& store = dynamic_cast<DriftStore&>(services.store());
    // The first and last sales lie away from the damaged leaf and can still be read one by one.
    EXPECT_NE(runTask(store.byId("own-1")), std::nullopt);
    EXPECT_NE(runTask(store.byId("own-300")), std::nullopt);
    LogEntry recorded = runTask(CommandLog(store, "own").record("sale", Json::object(), "", {}));
    // Numbering goes on from the 300 sales in the file, damaged page or not.
    EXPECT_EQ(recorded.seq, 301);
    EXPECT_EQ(runTask(store.byId(recorded.id)), recorded);
}

// Runs the helper to its end and returns what it printed.
std::string runHelper(const QString& folder, const QString& mode) {
    QProcess helper;
    helper.start(OPEN_STORE_HELPER, {folder, mode});
    // In the lock modes the helper holds the lock until its input closes. Closing it at once lets
    // the helper end, so the lock is free again when this returns.
    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(30000));
    return helper.readAllStandardOutput().trimmed().toStdString();
}

TEST(OpenStore, AReadOnlyFileInAWritableFolderFallsBackToMemoryWithTheWarning) {
    QTemporaryDir dir;
    writeShopFile(dir, 3);
    const QString path = dir.filePath("movani_station.sqlite");
    // The folder may be written by anyone, the file by its owner only; the helper runs as
    // another user when the test runs as root, who could write anything.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
    QByteArray before = test::fileBytes(path);
    // The warning carries SQLite's refusal of a write, so a file that can be read but not written
    // is noticed at opening and not at the first sale.
    EXPECT_EQ(runHelper(dir.path(), "open-as-nobody"),
              storeWarningFor("attempt to write a readonly database"));
    EXPECT_EQ(test::fileBytes(path), before);
}

TEST(StationLockTest, ASecondProgramOnTheSameAccountIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    QProcess first;
    // Started directly and not through runHelper, because its input must stay open for it to keep
    // the lock.
    first.start(OPEN_STORE_HELPER, {dir.path(), "lock"});
    // Waiting for the line makes sure the lock is taken before anyone else tries for it.
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_EQ(first.readLine().trimmed().toStdString(), "locked");

    EXPECT_EQ(runHelper(dir.path(), "lock"), kAlreadyRunning);
    // The test's own process is refused as well.
    EXPECT_TRUE(StationLock(dir.path().toStdString()).heldElsewhere());

    // A program that ended without clearing up leaves no lock that counts.
    first.kill();
    first.waitForFinished();
    EXPECT_EQ(runHelper(dir.path(), "lock"), "locked");
    // Held by the test process to the end of the test, so the roles are now reversed.
    StationLock mine(dir.path().toStdString());
    EXPECT_FALSE(mine.heldElsewhere());
    EXPECT_EQ(runHelper(dir.path(), "lock"), kAlreadyRunning);
}

// Nothing can be written where the lock lies, as on a full disk: a lock whose owner was killed
// still never blocks the start, and a live one still does.
TEST(StationLockTest, ALockLeftByAKilledProgramNeverBlocksAStartWhenNothingCanBeWritten) {
    QTemporaryDir dir;
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), everyone));
    QProcess first;
    // Run as an ordinary user, because root could write in the folder whatever its permissions
    // say.
    first.start(OPEN_STORE_HELPER, {dir.path(), "lock-as-nobody"});
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_EQ(first.readLine().trimmed().toStdString(), "locked");
    // Taken away only after the lock exists. From here the lock file can be neither removed nor
    // replaced, and the killed owner has to be recognised by other means.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    EXPECT_EQ(runHelper(dir.path(), "lock-as-nobody"), kAlreadyRunning);
    first.kill();
    first.waitForFinished();
    EXPECT_EQ(runHelper(dir.path(), "lock-as-nobody"), "locked");
    // Given back so that QTemporaryDir can delete the folder.
    QFile::setPermissions(dir.path(), everyone);
}

TEST(StationLockTest, TheProgramStartedTwiceShowsTheSentenceAndLeavesTheFileToTheFirst) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the program's Documents folder inside the temporary one, away from the real user's
    // data. The offscreen platform lets it run without a display.
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString database = home.filePath("Documents/movani_station.sqlite");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(MOVANI_HOST, {});
    ASSERT_TRUE(first.waitForStarted());
    // Waits up to 400 times 50 ms, 20 seconds in all, for the database file, the sign that the
    // first program has opened its store.
    for (int i = 0; i < 400 && !QFile::exists(database); ++i)
        first.waitForFinished(50);
    ASSERT_TRUE(QFile::exists(database));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(MOVANI_HOST, {});
    ASSERT_TRUE(second.waitForStarted());
    QByteArray said;
    // The sentence may arrive in pieces, so the output is gathered until it is complete or the
    // time is up.
    for (int i = 0; i < 400 && !said.contains(kAlreadyRunning); ++i) {
        second.waitForReadyRead(50);
        said += second.readAllStandardError();
    }
    EXPECT_TRUE(said.contains(kAlreadyRunning)) << said.toStdString();
    // The second start must not have disturbed the first.
    EXPECT_EQ(first.state(), QProcess::Running);
    // Ended by force, as the second program is not expected to close by itself after showing the
    // sentence.
    second.kill();
    second.waitForFinished();
    first.kill();
    first.waitForFinished();
}

TEST(StationLockTest, AFolderThatCannotHoldTheLockDoesNotStopTheStart) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Only a lock held by another program counts as held elsewhere. Failing to create one, here
    // because a plain file stands where the folder should be, does not.
    EXPECT_FALSE(StationLock(dir.filePath("Documents").toStdString()).heldElsewhere());
}

} // namespace
} // namespace movani
