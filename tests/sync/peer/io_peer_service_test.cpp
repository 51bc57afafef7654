// Peer services of enrolled counters talking real TLS over loopback, inside a network namespace
// of the test's own: convergence, the trust rule, unavailable texts and hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <qcorotimer.h>

#include "core/errors.h"
#include "data/memory_store.h"
#include "support/entries.h"
#include "support/fake_clock.h"
#include "sync/peer/netns.h"
#include "sync/peer/peer_counters.h"
#include "sync/peer/socket_link.h"

namespace movani {
namespace {

using test::Branch;
using test::Counter;
using test::record;
using test::runTask;

// Spins the event loop until `done` holds (the run_task watchdog ends a test that never gets
// there).
template <typename Done> void settle(Done done) {
    runTask([](Done d) -> QCoro::Task<> {
        while (!d())
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }(done));
}

const PeerInfo& infoOf(const Counter& counter, const Counter& other) {
    for (const auto& peer : counter.service->status().peers) {
        if (peer.stationId == other.id) return peer;
    }
    throw std::runtime_error("no such peer");
}

TEST(IoPeerServiceTest, ThreeCountersWith2500EachConverge) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    Counter& c = branch.add("C1");
    for (Counter* counter : {&a, &b, &c}) {
        record(*counter, 2500);
        branch.start(*counter);
    }
    int changes = 0;
    QObject::connect(a.service.get(), &PeerService::entriesStored, [&] { ++changes; });
    branch.see(a, b);
    branch.see(a, c);
    branch.see(b, c);
    Vector all{{a.id, 2500}, {b.id, 2500}, {c.id, 2500}};
    // A conversation counts what it stored when it ends, a moment after the last entry lands.
    auto receivedByA = [&] { return infoOf(a, b).received + infoOf(a, c).received; };
    settle([&] {
        return a.vector() == all && receivedByA() >= 5000 && infoOf(b, c).lastSync.has_value();
    });
    runTask(b.service->syncNow());
    runTask(c.service->syncNow()); // C has no addresses: nothing to do
    settle([&] { return b.vector() == all && c.vector() == all; });
    EXPECT_EQ(receivedByA(), 5000);
    EXPECT_EQ(infoOf(a, b).error, std::nullopt);
    EXPECT_GT(changes, 0);
    // Every entry once: the totals match the heads.
    EXPECT_EQ(runTask(a.store->entriesAfter({}, 10000)).size(), 7500u);
    branch.stopAll();
}

// A counter whose file was lost runs on the memory store: a peer holding its sales 1-40 shows
// where its numbering stands, its next sale is 41, and the peer stores it.
TEST(IoPeerServiceTest, ACounterThatLostItsLogNumbersAfterWhatAPeerHolds) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    record(a, 40);
    branch.start(a);
    branch.start(b);
    branch.see(b, a);
    settle([&] { return b.vector()[a.id] == 40; });
    runTask(a.service->stop());
    MemoryStore memory;
    CommandLog lost(memory, a.id);
    runTask(a.service->start(*a.identity, lost, branch.packFor(a), a.secrets));
    EXPECT_EQ(a.service->ownHeadSeen(), 0);
    branch.see(a, b);
    settle([&] { return a.service->ownHeadSeen() == 40; });
    // Its own sales are never taken back from another counter.
    EXPECT_TRUE(runTask(memory.entriesAfter({}, 100)).empty());
    EXPECT_TRUE(runTask(lost.catchUp(a.service->ownHeadSeen())));
    EXPECT_FALSE(runTask(lost.catchUp(a.service->ownHeadSeen())));
    LogEntry sale = runTask(lost.record("sale", Json{{"total_kobo", 5}}, "etag", std::nullopt));
    EXPECT_EQ(sale.seq, 41);
    runTask(a.service->syncNow());
    settle([&] { return b.vector()[a.id] == 41; });
    std::vector<LogEntry> held = runTask(b.store->entriesAfter({{a.id, 40}, {b.id, 0}}, 10));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].id, sale.id);
    EXPECT_EQ(infoOf(b, a).clashes + infoOf(a, b).clashes, 0);
    branch.stopAll();
}

TEST(IoPeerServiceTest, RevokedAndNotYetValidCertificatesAreRefused) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& revoked = branch.add("R1");
    Counter* early = nullptr;
    {
        // Issued as if three days from now: valid only from two days ahead.
        test::FakeClock later(Clock::now() + std::chrono::hours(72));
        early = &branch.add("N1");
    }
    record(revoked, 3);
    record(*early, 3);
    // The pack lists the serial in another written form: colons and lower case.
    std::string serial = revoked.cert.serial;
    std::string written;
    for (std::size_t i = 0; i < serial.size(); ++i)
        written += (i > 0 && i % 2 == 0 ? ":" : "") + std::string(1, std::tolower(serial[i]));
    branch.start(a, {written});
    branch.start(revoked);
    branch.start(*early);

    branch.see(a, revoked);
    branch.see(a, *early);
    settle([&] { return infoOf(a, revoked).error && infoOf(a, *early).error; });
    EXPECT_EQ(infoOf(a, revoked).error, "R1 showed a certificate that is not in the staff pack.");
    EXPECT_EQ(infoOf(a, *early).error, "N1 showed a certificate that is not in the staff pack.");

    // And the other way round: A's server closes on them before any message.
    branch.see(revoked, a);
    settle([&] { return infoOf(revoked, a).error.has_value(); });
    EXPECT_EQ(a.vector(), Vector{});
    EXPECT_EQ(infoOf(a, revoked).received, 0);
    branch.stopAll();
}

TEST(IoPeerServiceTest, UnavailableWithoutAKeyOrWhenThePortIsTaken) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    b.secretState->values.clear();
    branch.start(b);
    EXPECT_EQ(b.service->status().unavailable, kNoCertificate);

    branch.start(a);
    EXPECT_EQ(a.service->status().unavailable, std::nullopt);
    PeerServiceOptions same;
    same.listenAddress = QHostAddress("127.0.0.1");
    same.discovery = false;
    IoPeerService second(same);
    runTask(second.start(*a.identity, a.log(), branch.packFor(a), a.secrets));
    ASSERT_TRUE(second.status().unavailable.has_value());
    EXPECT_TRUE(
        second.status().unavailable->starts_with("Counter-to-counter sync could not start ("));
    EXPECT_TRUE(second.status().unavailable->ends_with("). Another copy of the app may be open."));
    runTask(second.stop());
    branch.stopAll();
}

TEST(IoPeerServiceTest, HintsAfterTheFirstTwoMinutes) {
    MOVANI_REQUIRE_NETNS();
    test::FakeClock clock(Clock::now());
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    Counter& c = branch.add("C1");
    branch.start(a);
    runTask(a.service->syncNow());
    EXPECT_EQ(a.service->status().hint, std::nullopt);
    clock.advance(std::chrono::seconds(121));
    runTask(a.service->syncNow());
    EXPECT_EQ(a.service->status().hint, kNoAnswerHint);

    // B is seen but nobody listens at its address; C is seen and answers.
    branch.start(c);
    branch.see(a, b);
    branch.see(a, c);
    settle([&] { return infoOf(a, b).error && infoOf(a, c).lastSync; });
    EXPECT_EQ(infoOf(a, b).error, "Cannot connect (Connection refused).");
    EXPECT_EQ(a.service->status().hint, std::string("B1") + kBlockedHintTail);
    branch.stopAll();
}

TEST(IoPeerServiceTest, StrangersAreDroppedInTheHandshakeAndBeyondTheConnectionCap) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    PeerServiceOptions options;
    options.maxConnections = 2;
    options.handshakeLimit = std::chrono::milliseconds(1500);
    Counter& a = branch.add("A1", options);
    branch.start(a);
    // Plain TCP clients that never start TLS: two are held until the handshake limit, a third is
    // closed at once.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<int> closedInOrder;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(clients.back().get(), &QTcpSocket::disconnected,
                         [&closedInOrder, i] { closedInOrder.push_back(i); });
        clients.back()->connectToHost(QHostAddress("127.0.0.1"), kPeerPort);
        settle([&] {
            auto state = clients.back()->state();
            return state != QAbstractSocket::HostLookupState &&
                   state != QAbstractSocket::ConnectingState;
        });
        test::processEventsFor(std::chrono::milliseconds(50));
    }
    settle([&] { return closedInOrder.size() == 3; });
    EXPECT_EQ(closedInOrder[0], 2);
    branch.stopAll();
}

TEST(IoPeerServiceTest, ANewPackDropsRetiredCountersAndListsNewOnes) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    branch.start(a);
    branch.see(a, b);
    branch.add("C1");
    a.service->updatePack(branch.packFor(a));
    ASSERT_EQ(a.service->status().peers.size(), 2u);
    EXPECT_EQ(a.service->status().peers[0].address, "127.0.0.2");
    EXPECT_EQ(a.service->status().peers[1].code, "C1");
    EXPECT_EQ(a.service->status().peers[1].lastSeen, std::nullopt);
    // A sighting of a counter outside the pack is ignored.
    a.service->sighted({"stranger", "127.0.0.9", "mdns"});
    EXPECT_EQ(a.service->status().peers.size(), 2u);
    branch.stopAll();
}

std::int64_t headOf(Counter& holder, const Counter& of) {
    Vector vector = holder.vector();
    auto found = vector.find(of.id);
    return found == vector.end() ? 0 : found->second;
}

// Plain TCP clients that never start TLS, `each` from every one of `addresses` loopback addresses
// from 127.0.0.20 on; returns them once the service has taken or closed each.
std::vector<std::unique_ptr<QTcpSocket>> strangers(int addresses, int each) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < each; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            client->bind(QHostAddress(QString("127.0.0.%1").arg(20 + a)));
            client->connectToHost(QHostAddress("127.0.0.1"), kPeerPort);
            clients.push_back(std::move(client));
        }
    }
    settle([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) {
            return client->state() != QAbstractSocket::ConnectingState;
        });
    });
    test::processEventsFor(std::chrono::milliseconds(300));
    return clients;
}

// Strangers without a certificate open connections from four addresses: one address gets no more
// than its share, strangers together no more than half the slots, and a counter of the pack that
// has connected before still swaps its sales.
TEST(IoPeerServiceTest, StrangersCannotHoldTheSlotsACounterOfThePackNeeds) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    branch.start(a);
    branch.start(b);
    branch.see(b, a);
    settle([&] { return infoOf(b, a).lastSync.has_value(); });

    auto held = strangers(4, 5);
    std::map<QString, int> open;
    for (const auto& client : held)
        if (client->state() == QAbstractSocket::ConnectedState)
            ++open[client->localAddress().toString()];
    int total = 0;
    for (const auto& [address, count] : open) {
        EXPECT_LE(count, 4) << address.toStdString();
        total += count;
    }
    EXPECT_EQ(total, 8);

    record(b, 10);
    runTask(b.service->syncNow());
    EXPECT_EQ(infoOf(b, a).error, std::nullopt);
    EXPECT_EQ(headOf(a, b), 10);
    held.clear();
    branch.stopAll();
}

// A sighting elsewhere (nobody there, or another counter of the branch) does not move a counter
// that answered at its address with its certificate; a counter that really moved is found at its
// new address once it answers there.
TEST(IoPeerServiceTest, ASightingElsewhereMovesACounterOnlyWhenItAnswersThere) {
    MOVANI_REQUIRE_NETNS();
    Branch branch;
    Counter& a = branch.add("A1");
    Counter& b = branch.add("B1");
    Counter& c = branch.add("C1");
    for (Counter* counter : {&a, &b, &c})
        branch.start(*counter);
    record(b, 10);
    branch.see(a, b);
    // The first exchange over: a swap now is not skipped as already running.
    settle([&] { return headOf(a, b) == 10 && infoOf(a, b).lastSync.has_value(); });

    a.service->sighted({b.id, "127.0.0.9", "broadcast"});
    a.service->sighted({b.id, branch.address(c), "mdns"});
    EXPECT_EQ(infoOf(a, b).address, branch.address(b));
    record(b, 20);
    runTask(a.service->syncNow());
    EXPECT_EQ(headOf(a, b), 20);
    EXPECT_EQ(infoOf(a, b).address, branch.address(b));
    EXPECT_EQ(infoOf(a, b).error, std::nullopt);

    // B moves to 127.0.0.7: its old address goes quiet and the new one answers as B.
    runTask(b.service->stop());
    PeerServiceOptions moved;
    moved.listenAddress = QHostAddress("127.0.0.7");
    moved.discovery = false;
    b.service = std::make_unique<IoPeerService>(moved);
    branch.start(b);
    record(b, 30);
    a.service->sighted({b.id, "127.0.0.7", "broadcast"});
    runTask(a.service->syncNow());
    EXPECT_EQ(headOf(a, b), 30);
    EXPECT_EQ(infoOf(a, b).address, "127.0.0.7");
    EXPECT_EQ(infoOf(a, b).via, "broadcast");
    EXPECT_EQ(infoOf(a, b).error, std::nullopt);
    branch.stopAll();
}

// A connection to `to` made with `from`'s own certificate and key, for saying what the real
// exchange never says: a trusted counter that misbehaves.
std::unique_ptr<QSslSocket> connectAs(Branch& branch, Counter& from, Counter& to) {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(
        QSslCertificate::fromData(QByteArray::fromStdString(from.cert.certPem), QSsl::Pem));
    tls.setPrivateKey(QSslKey(QByteArray::fromStdString(from.key.privatePem), QSsl::Ec));
    tls.setCaCertificates(QSslCertificate::fromData(
        QByteArray::fromStdString(branch.authority().caCertPem()), QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(QString::fromStdString(branch.address(to)), kPeerPort);
    settle([&] {
        return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState;
    });
    return socket;
}

// One turn as `from`, handing `to` entries from..from+count-1: true when `to` answered "done".
bool handOver(Branch& branch, Counter& from, Counter& to, std::int64_t first, std::int64_t count) {
    auto socket = connectAs(branch, from, to);
    SocketLink link(*socket);
    Json hello{{"t", "hello"}, {"station", from.id}, {"tenant", "t1"}, {"vector", Json::object()}};
    runTask(link.send(hello));
    runTask(link.next());
    Json entries = Json::array();
    for (std::int64_t seq = first; seq < first + count; ++seq)
        entries.push_back(test::entry(from.id, seq).toCommand());
    runTask(link.send(Json{{"t", "entries"}, {"entries", entries}, {"more", false}}));
    try {
        return runTask(link.next())["t"] == "done";
    } catch (const UserError&) {
        return false; // hung up
    }
}

TEST(IoPeerServiceTest, ATrustedCounterHandsOverAThousandAMessageAndItsAllowanceAMinute) {
    MOVANI_REQUIRE_NETNS();
    test::FakeClock clock(Clock::now());
    Branch branch;
    PeerServiceOptions options;
    options.handOverPerMinute = 2500;
    Counter& a = branch.add("A1", options);
    Counter& b = branch.add("B1");
    branch.start(a);
    EXPECT_FALSE(handOver(branch, b, a, 1, 1001));
    EXPECT_EQ(a.vector()[b.id], 0);
    EXPECT_TRUE(handOver(branch, b, a, 1, 1000));
    EXPECT_TRUE(handOver(branch, b, a, 1001, 1000));
    EXPECT_FALSE(handOver(branch, b, a, 2001, 1000));
    EXPECT_EQ(a.vector()[b.id], 2000);
    clock.advance(std::chrono::seconds(60));
    EXPECT_TRUE(handOver(branch, b, a, 2001, 1000));
    EXPECT_EQ(a.vector()[b.id], 3000);
    branch.stopAll();
}

} // namespace
} // namespace movani
