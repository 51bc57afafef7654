// The fixture of tests with whole counters: the back office on the test bridge, and counter
// processes enrolled there, each in a network namespace of its own.
#pragma once

#include <filesystem>
#include <map>
#include <set>

#include "backoffice/back_office_test.h"
#include "sync/peer/netns.h"
#include "sync/whole_counters.h"

namespace movani::test {

class WholeCountersTest : public backoffice::BackOfficeTest {
protected:
    void SetUp() override {
        MOVANI_REQUIRE_NETNS();
        network = std::make_unique<TestNetwork>();
        if (!network->problem().empty()) GTEST_SKIP() << "Skipped: " << network->problem();
        BackOfficeTest::SetUp();
        // The back office on the bridge, where the counters' namespaces can reach it.
        server.reset();
        std::filesystem::remove(_dir / "backoffice.sqlite");
        backoffice::ServerOptions options;
        options.host = kBridgeAddress;
        options.databasePath = (_dir / "backoffice.sqlite").string();
        options.seed = backoffice::testSeed();
        server = std::make_unique<backoffice::Server>(options);
    }
    void TearDown() override {
        counters.clear();
        network.reset();
        if (!_dir.empty()) BackOfficeTest::TearDown();
    }

    // A new counter process in namespace n, enrolled at the Lekki branch; `options` go to the
    // counter program.
    CounterProcess& enrolled(int n, QStringList options = {}) {
        auto counter = std::make_unique<CounterProcess>(
            network->addCounter(n), (_dir / ("c" + std::to_string(n))).string(), options);
        Json answer =
            counter->ask("enroll " + server->baseUrl() + " b-lek Till" + std::to_string(n));
        stations[n] = answer.at("station").get<std::string>();
        counter->ask("sign-in");
        counters[n] = std::move(counter);
        return *counters[n];
    }
    CounterProcess& at(int n) { return *counters.at(n); }

    Json vectorOf(int n) { return at(n).ask("vector"); }
    std::int64_t entriesOf(int n) { return vectorOf(n).at("entries").get<std::int64_t>(); }
    std::int64_t headOf(int n, int of) {
        return at(n).ask("heads").at("vector").value(stations.at(of), std::int64_t{0});
    }
    std::vector<std::string> idsOf(int n) {
        return at(n).ask("ids").at("ids").get<std::vector<std::string>>();
    }
    std::int64_t headsTotalOf(int n) {
        std::int64_t total = 0;
        const Json answer = at(n).ask("heads");
        for (const auto& [station, head] : answer.at("vector").items())
            total += head.get<std::int64_t>();
        return total;
    }
    // Every counter named holds exactly `count` entries. The heads are asked for while waiting;
    // the entries are counted once the heads add up.
    bool allHold(const std::vector<int>& which, std::int64_t count) {
        for (int n : which)
            if (headsTotalOf(n) != count) return false;
        for (int n : which)
            if (entriesOf(n) != count) return false;
        return true;
    }
    // Every other counter of the list shows as found this way and swapped with.
    void expectFoundVia(int n, const std::string& via, const std::set<std::string>& others) {
        Json peers = at(n).ask("peers").at("peers");
        std::set<std::string> found;
        for (const Json& peer : peers) {
            if (!others.contains(peer.at("station").get<std::string>())) continue;
            EXPECT_EQ(peer.at("via"), via) << peer.dump();
            EXPECT_TRUE(peer.at("synced").get<bool>()) << peer.dump();
            EXPECT_EQ(peer.at("clashes"), 0) << peer.dump();
            found.insert(peer.at("station").get<std::string>());
        }
        EXPECT_EQ(found, others) << "counter " << n << ": " << peers.dump();
    }
    // The ids of every counter started but this one.
    std::set<std::string> othersOf(int n) {
        std::set<std::string> others;
        for (const auto& [m, station] : stations)
            if (m != n) others.insert(station);
        return others;
    }
    std::set<std::string> listedPeers(int n) {
        std::set<std::string> listed;
        Json answer = at(n).ask("peers");
        for (const Json& peer : answer.at("peers"))
            listed.insert(peer.at("station").get<std::string>());
        return listed;
    }
    // The back office holds each id once and nothing else.
    void expectBackOfficeHoldsExactly(const std::vector<std::string>& ids) {
        std::set<std::string> distinct(ids.begin(), ids.end());
        ASSERT_EQ(distinct.size(), ids.size()) << "a counter holds an id twice";
        std::size_t missing = 0;
        for (const std::string& id : ids)
            if (server->storedCommand(id).is_null()) ++missing;
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(server->storedCommandCount(), static_cast<std::int64_t>(ids.size()));
    }

    // Apart, each counter sells `each`; then, with only `means` of discovery let through and
    // every counter started afresh (knowing no address), all converge. Seconds taken.
    double apartThenTogether(Blocked means, std::int64_t each, std::int64_t total) {
        network->block(Blocked::everything);
        for (auto& [n, counter] : counters)
            counter->send("sell " + std::to_string(each));
        for (auto& [n, counter] : counters)
            counter->answer();
        for (auto& [n, counter] : counters)
            counter->stop();
        network->block(means);
        auto begun = std::chrono::steady_clock::now();
        for (auto& [n, counter] : counters)
            counter->start();
        EXPECT_TRUE(eventually([&] {
            return allHold({1, 2, 3}, total);
        })) << entriesOf(1)
            << " " << entriesOf(2) << " " << entriesOf(3);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    }

    std::unique_ptr<TestNetwork> network;
    std::map<int, std::unique_ptr<CounterProcess>> counters;
    std::map<int, std::string> stations;
};

} // namespace movani::test
