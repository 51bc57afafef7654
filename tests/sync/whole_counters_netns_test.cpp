// Whole counters enrolled with the development back office, each a process in a network
// namespace of its own on one bridge: they find each other by beacon alone and by mDNS alone,
// swap their logs over mutual TLS, and every sale reaches the back office exactly once, also
// the sales of a counter that cannot reach it, of one that retires and of one that lost its file.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <QTemporaryDir>

#include "state/open_store.h"
#include "sync/whole_counters_fixture.h"

namespace movani {
namespace {

using namespace std::chrono_literals;
using test::Blocked;
using test::CounterProcess;
using test::eventually;
using test::WholeCountersTest;

// Three counters, each recording 2,500 sales while apart, find each other by beacon alone and
// then by mDNS alone and converge with nothing lost or doubled; the third never reaches the back
// office, and its sales get there through the others.
TEST_F(WholeCountersTest, ApartCountersFindEachOtherByEitherMeansAndConverge) {
    for (int n = 1; n <= 3; ++n)
        enrolled(n);
    // Each learns the others from the pack of its next sync.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(at(n).ask("sync").at("online"), true);
    network->cutBackOffice(at(3).ns(), true);

    double byBeacon = apartThenTogether(Blocked::mdns, 2500, 7500);
    for (int n = 1; n <= 3; ++n) {
        expectFoundVia(n, "broadcast", othersOf(n));
        Json vector = vectorOf(n).at("vector");
        for (int m = 1; m <= 3; ++m)
            EXPECT_EQ(vector.value(stations[m], 0), 2500) << n << " of " << m;
    }
    double byMdns = apartThenTogether(Blocked::beacon, 500, 9000);
    for (int n = 1; n <= 3; ++n)
        expectFoundVia(n, "mdns", othersOf(n));
    std::printf("converged over the bridge: 3 x 2,500 by beacon in %.1f s, 3 x 500 more by mDNS in "
                "%.1f s (from the start of the processes)\n",
                byBeacon, byMdns);

    // The third counter never reached the back office; the others carry its sales there.
    Json third = at(3).ask("sync");
    EXPECT_EQ(third.at("online"), false);
    EXPECT_EQ(third.at("pending"), 9000);
    at(1).ask("sync");
    at(2).ask("sync");
    EXPECT_EQ(vectorOf(1).at("pending"), 0);
    expectBackOfficeHoldsExactly(idsOf(1));
    EXPECT_EQ(idsOf(3).size(), 9000u);
}

// A counter enrolled later joins once the others have synced; a retiring counter's unsent sales
// still reach the back office through another; a counter whose file was put back from an old
// copy learns its own head from its peers and loses none of its later sales.
TEST_F(WholeCountersTest, LaterRetiringAndRestoredCountersLoseNoSale) {
    for (int n = 1; n <= 3; ++n)
        enrolled(n);
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sell 20");
    ASSERT_TRUE(eventually([&] {
        return allHold({1, 2, 3}, 60);
    })) << vectorOf(1).dump()
        << vectorOf(2).dump() << vectorOf(3).dump();

    // 3. A fourth counter, enrolled now, lists the others; they, cut off from the back office
    // for now, do not know it yet and refuse it.
    for (int n = 1; n <= 3; ++n)
        network->cutBackOffice(at(n).ns(), true);
    enrolled(4);
    at(4).ask("sell 20");
    EXPECT_EQ(listedPeers(4), (std::set<std::string>{stations[1], stations[2], stations[3]}));
    EXPECT_TRUE(eventually([&] {
        Json answer = at(4).ask("peers");
        for (const Json& peer : answer.at("peers"))
            if (peer.at("error").is_null()) return false;
        return true;
    })) << "every one of them refused it";
    EXPECT_FALSE(listedPeers(1).contains(stations[4]));
    EXPECT_EQ(headOf(1, 4), 0);
    for (int n = 1; n <= 3; ++n) {
        network->cutBackOffice(at(n).ns(), false);
        at(n).ask("sync");
    }
    EXPECT_TRUE(listedPeers(1).contains(stations[4]));
    ASSERT_TRUE(eventually([&] { return allHold({1, 2, 3, 4}, 80); }));

    // 4. The second counter is told to retire while cut off from the back office; its unsent
    // sales reach the others, still listed in their packs, and through them the back office.
    network->cutBackOffice(at(2).ns(), true);
    at(2).ask("sell 30");
    server->retireStation(stations[2]);
    // The third must hold them too before its morning copy: once the second is gone from the
    // packs, its entries are neither handed over nor taken any more.
    ASSERT_TRUE(eventually([&] { return headOf(1, 2) == 50 && headOf(3, 2) == 50; }));
    at(1).ask("sync");
    EXPECT_TRUE(listedPeers(1).contains(stations[2])) << "listed until its goodbye";
    std::int64_t secondsUploaded = 0;
    for (const std::string& id : idsOf(2)) {
        Json stored = server->storedCommand(id);
        if (!stored.is_null() && stored.at("station_id") == stations[2]) ++secondsUploaded;
    }
    EXPECT_EQ(secondsUploaded, 50) << "its sales reached the back office through the first";
    network->cutBackOffice(at(2).ns(), false);
    Json goodbye = at(2).ask("sync");
    EXPECT_EQ(goodbye.at("phase"), "retired") << goodbye.dump();
    at(1).ask("sync");
    EXPECT_FALSE(listedPeers(1).contains(stations[2])) << "gone after its goodbye";

    // 5. The third counter's file is put back from the morning's copy after it sold more.
    std::filesystem::path file = std::filesystem::path(at(3).folder()) / kDatabaseFileName;
    std::filesystem::path copy = _dir / "morning";
    std::filesystem::create_directories(copy);
    at(3).stop();
    std::filesystem::copy(file.parent_path(), copy, std::filesystem::copy_options::recursive);
    at(3).start();
    std::int64_t morningHead = headOf(3, 3);
    at(3).ask("sell 25");
    ASSERT_TRUE(eventually([&] { return headOf(1, 3) == morningHead + 25; }));
    at(3).kill();
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::copy(copy, file.parent_path(), std::filesystem::copy_options::recursive);
    at(3).start();
    // Its own lost sales never come back to it, but the peers' vectors tell it how far it got.
    ASSERT_TRUE(eventually([&] { return headOf(3, 3) == morningHead + 25; }));
    EXPECT_EQ(at(3).ask("state").at("warning"), lostNumbersWarningFor(morningHead + 25));
    // The first's, the second's (20 + 30), its own of the morning and the fourth's, once the
    // others' have all arrived.
    ASSERT_TRUE(eventually([&] {
        return headOf(3, 1) == 20 && headOf(3, 2) == 50 && headOf(3, 4) == 20;
    })) << vectorOf(3).dump();
    EXPECT_EQ(entriesOf(3), 20 + 50 + morningHead + 20) << "nothing of its own taken back";
    Json sold = at(3).ask("sell 10");
    EXPECT_EQ(sold.at("head"), morningHead + 35);
    ASSERT_TRUE(eventually([&] { return headOf(1, 3) == morningHead + 35; }));
    for (int n : {1, 3, 4})
        at(n).ask("sync");
    std::vector<std::string> all = idsOf(1);
    EXPECT_EQ(all.size(), 20u * 4 + 30 + 25 + 10);
    expectBackOfficeHoldsExactly(all);
}

// A second copy started on the same folder says why it cannot run and ends, instead of hanging
// with the window of nothing. Neither copy is enrolled, so neither starts anything on the
// network.
TEST(WholeCounterProgramTest, ASecondStartOnTheSameFolderEndsAtOnce) {
    QTemporaryDir dir;
    QProcess first;
    first.start(WHOLE_COUNTER, {dir.path()});
    ASSERT_TRUE(first.waitForReadyRead(30'000));
    ASSERT_TRUE(first.readLine().contains("ready"));
    QProcess second;
    second.start(WHOLE_COUNTER, {dir.path()});
    EXPECT_TRUE(second.waitForFinished(30'000)) << "the refused copy is still running";
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains(kAlreadyRunning));
    second.kill();
    second.waitForFinished();
    first.write("quit\n");
    first.closeWriteChannel();
    if (!first.waitForFinished(15'000)) first.kill();
}

// Id → order number of every sale of `station` in the counter database `file`.
std::map<std::string, std::string> salesIn(const std::filesystem::path& file,
                                           const std::string& station) {
    std::map<std::string, std::string> sales;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return sales;
    }
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, payload FROM log WHERE station_id = ? AND kind IN ('sale', "
                       "'credit_sale')",
                       -1, &rows, nullptr);
    sqlite3_bind_text(rows, 1, station.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::string id = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
        Json payload = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
        sales[id] = payload.value("number", "");
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return sales;
}

// The first counter's database file is put back from a copy taken after its 50th sale, once 40
// more had reached the others and the back office; it sells 10 before it hears anyone. No sale
// may be lost, none numbered twice, and no order number printed twice.
TEST_F(WholeCountersTest, ACounterPutBackFromAnOldCopyReusesNoNumber) {
    for (int n = 1; n <= 3; ++n)
        enrolled(n);
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    const std::filesystem::path folder = at(1).folder();
    const std::filesystem::path file = folder / kDatabaseFileName;
    const std::filesystem::path copy = _dir / "copy";
    auto caughtUp = [&](std::int64_t head) {
        return eventually([&] { return headOf(2, 1) == head && headOf(3, 1) == head; },
                          std::chrono::seconds(15));
    };
    at(1).ask("sell 50");
    ASSERT_TRUE(caughtUp(50));
    at(1).ask("sync");
    // The copy holds the database file alone: the protected store is not in it.
    at(1).stop();
    std::filesystem::create_directories(copy);
    for (const char* part : {"", "-wal", "-shm"}) {
        std::filesystem::path from = file.string() + part;
        if (std::filesystem::exists(from)) std::filesystem::copy_file(from, copy / from.filename());
    }
    at(1).start();
    at(1).ask("sell 40");
    ASSERT_TRUE(caughtUp(90));
    at(1).ask("sync");

    at(1).kill();
    for (const char* part : {"", "-wal", "-shm"}) {
        std::filesystem::path to = file.string() + part;
        std::filesystem::remove(to);
        if (std::filesystem::exists(copy / to.filename()))
            std::filesystem::copy_file(copy / to.filename(), to);
    }
    network->block(Blocked::everything);
    network->cutBackOffice(at(1).ns(), true);
    at(1).start();
    at(1).ask("sell 10");
    network->block(Blocked::nothing);
    network->cutBackOffice(at(1).ns(), false);
    caughtUp(100);
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    at(1).ask("sync");

    // Figures from the files and the back office.
    std::map<std::string, std::string> recorded = salesIn(file, stations[1]);
    std::map<int, std::size_t> held;
    for (int n : {2, 3}) {
        auto theirs =
            salesIn(std::filesystem::path(at(n).folder()) / kDatabaseFileName, stations[1]);
        held[n] = theirs.size();
        recorded.insert(theirs.begin(), theirs.end());
    }
    std::size_t backOffice = 0;
    std::map<std::string, int> printed;
    for (const auto& [id, number] : recorded) {
        if (!server->storedCommand(id).is_null()) ++backOffice;
        ++printed[number];
    }
    std::size_t twice = 0;
    for (const auto& [number, times] : printed)
        if (times > 1) ++twice;
    std::printf("old copy put back: %zu sales recorded, back office holds %zu, the peers %zu and "
                "%zu, %zu order numbers printed twice\n",
                recorded.size(), backOffice, held[2], held[3], twice);
    EXPECT_EQ(recorded.size(), 100u);
    EXPECT_EQ(backOffice, 100u);
    EXPECT_EQ(held[2], 100u);
    EXPECT_EQ(held[3], 100u);
    EXPECT_EQ(twice, 0u);
}

} // namespace
} // namespace movani
