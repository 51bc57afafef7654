// Whole counters that sign their entries, over TLS in network namespaces: a counter that hands
// over sales in another's name is refused and shown, and a branch where one counter still runs
// a program that does not sign goes on as before.
#include <sqlite3.h>

#include "state/open_store.h"
#include "sync/whole_counters_fixture.h"

namespace movani {
namespace {

using test::eventually;
using test::WholeCountersTest;

// Id → whether it is stored with a signature, for every entry of `station` in a counter's file.
std::map<std::string, bool> signedIn(const std::filesystem::path& folder,
                                     const std::string& station) {
    std::map<std::string, bool> out;
    sqlite3* db = nullptr;
    const std::string file = (folder / kDatabaseFileName).string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, signature IS NOT NULL FROM log WHERE station_id = ?", -1,
                       &rows, nullptr);
    sqlite3_bind_text(rows, 1, station.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(rows) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))] =
            sqlite3_column_int(rows, 1) == 1;
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return out;
}

class SignedCountersTest : public WholeCountersTest {
protected:
    // What counter n's card for counter `of` shows: {"received", "clashes", ...}.
    Json cardOf(int n, int of) {
        const Json answer = at(n).ask("peers");
        for (const Json& peer : answer.at("peers"))
            if (peer.at("station") == stations.at(of)) return peer;
        return Json::object();
    }
    std::int64_t clashesShown(int n, int of) {
        return cardOf(n, of).value("clashes", std::int64_t{0});
    }
    std::set<std::string> idsOfCounter(int n, int of) {
        std::set<std::string> out;
        for (const auto& [id, isSigned] :
             signedIn(std::filesystem::path(at(n).folder()), stations.at(of)))
            out.insert(id);
        return out;
    }
};

// The first counter hands over sales in the third's name, at the third's next numbers: signed
// with its own key under its own certificate, with a signature of no key, and unsigned. The
// second refuses every one and shows them on the first's card; when the third records its real
// sales under those numbers, the second takes them.
TEST_F(SignedCountersTest, SalesPlantedInAnotherCountersNameAreRefusedCountedAndShown) {
    for (int n = 1; n <= 3; ++n)
        enrolled(n);
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    at(3).ask("sell 5");
    ASSERT_TRUE(eventually([&] { return headOf(1, 3) == 5 && headOf(2, 3) == 5; }));
    at(3).stop();

    const std::string third = stations[3];
    EXPECT_EQ(at(1).ask("plant " + third + " 2 own-key").at("planted"), 2);
    EXPECT_EQ(at(1).ask("plant " + third + " 2 forged").at("planted"), 2);
    EXPECT_EQ(at(1).ask("plant " + third + " 2 unsigned").at("planted"), 2);
    EXPECT_EQ(headOf(1, 3), 11);
    // Every exchange offers the planted six again; each time they are refused and counted.
    ASSERT_TRUE(eventually([&] { return clashesShown(2, 1) >= 6; }, std::chrono::seconds(30)))
        << cardOf(2, 1).dump();
    EXPECT_EQ(headOf(2, 3), 5);
    EXPECT_EQ(idsOfCounter(2, 3).size(), 5u);
    // The first counter's own sales still go through: only the planted ones are refused.
    at(1).ask("sell 2");
    ASSERT_TRUE(eventually([&] { return headOf(2, 1) == 2; }, std::chrono::seconds(30)));

    at(3).start();
    at(3).ask("sell 3");
    ASSERT_TRUE(eventually([&] { return headOf(2, 3) == 8; }, std::chrono::seconds(30)));
    EXPECT_EQ(idsOfCounter(2, 3), idsOfCounter(3, 3)) << "the second holds the third's own sales";
    EXPECT_EQ(clashesShown(2, 3), 0) << cardOf(2, 3).dump();
}

// Two counters sign and the third runs a program that does not: all three swap everything, no
// one is refused, and every sale reaches the back office once, signed or not as it was made.
TEST_F(SignedCountersTest, ABranchWithACounterThatDoesNotSignConverges) {
    enrolled(1);
    enrolled(2);
    enrolled(3, {"--unsigned"});
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sell 10");
    ASSERT_TRUE(eventually([&] {
        return allHold({1, 2, 3}, 30);
    })) << vectorOf(1).dump()
        << vectorOf(2).dump() << vectorOf(3).dump();
    for (int n = 1; n <= 3; ++n) {
        for (int of = 1; of <= 3; ++of)
            if (of != n) EXPECT_EQ(clashesShown(n, of), 0) << cardOf(n, of).dump();
    }
    for (int n = 1; n <= 3; ++n) {
        for (int of = 1; of <= 3; ++of) {
            auto held = signedIn(std::filesystem::path(at(n).folder()), stations[of]);
            EXPECT_EQ(held.size(), 10u) << n << " of " << of;
            for (const auto& [id, isSigned] : held)
                EXPECT_EQ(isSigned, of != 3) << n << " holds " << id << " of " << of;
        }
    }
    for (int n = 1; n <= 3; ++n)
        at(n).ask("sync");
    expectBackOfficeHoldsExactly(idsOf(1));
}

} // namespace
} // namespace movani
