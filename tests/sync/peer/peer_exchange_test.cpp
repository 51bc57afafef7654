// The conversation between two counters over a link in memory: turns, "more", the trusted set,
// what is taken, and every way a partner can misbehave.
#include <limits>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/local_store.h"
#include "data/memory_store.h"
#include "support/entries.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "sync/peer/memory_link.h"
#include "sync/peer/peer_conversation.h"

namespace movani {
namespace {

using test::entry;
using test::MemoryLink;
using test::runTask;

const std::set<std::string> kTrusted{"A", "B", "C"};
const std::string kWhen = "2024-05-01T09:30:12.345Z";

void fill(MemoryStore& store, const std::string& station, std::int64_t count,
          std::int64_t from = 1) {
    std::vector<LogEntry> entries;
    for (std::int64_t seq = from; seq < from + count; ++seq)
        entries.push_back(entry(station, seq));
    runTask(store.insertMany(std::move(entries)));
}

std::int64_t held(MemoryStore& store) {
    std::int64_t total = 0;
    for (const auto& [station, head] : runTask(store.vector()))
        total += head;
    return total;
}

struct Pair {
    MemoryStore a, b;
    MemoryLink linkA, linkB;
    std::set<std::string> trusted = kTrusted;
    PeerExchange exchangeA{CommandLog(a, "A"), "t1", trusted};
    PeerExchange exchangeB{CommandLog(b, "B"), "t1", trusted};
    std::vector<std::int64_t> turns; // what the accepting side stored, turn by turn

    Pair() { MemoryLink::join(linkA, linkB); }

    // A connects to B; returns what A stored.
    std::int64_t converse() {
        auto accepting = converseAsAccepting(
            exchangeB, linkB, "A", [this](std::int64_t added) { turns.push_back(added); });
        std::int64_t stored = runTask(converseAsConnecting(exchangeA, linkA));
        linkB.hangUp();
        runTask(std::move(accepting));
        return stored;
    }
};

TEST(PeerConversationTest, TwoCountersWith2500EachMeetInThreeTurns) {
    Pair pair;
    fill(pair.a, "A", 2500);
    fill(pair.b, "B", 2500);
    EXPECT_EQ(pair.converse(), 2500);
    EXPECT_EQ(pair.turns, (std::vector<std::int64_t>{1000, 1000, 500}));
    EXPECT_EQ(runTask(pair.a.vector()), (Vector{{"A", 2500}, {"B", 2500}}));
    EXPECT_EQ(runTask(pair.b.vector()), (Vector{{"A", 2500}, {"B", 2500}}));
}

TEST(PeerConversationTest, ExactlyOneMessageFullTakesOneTurn) {
    Pair pair;
    fill(pair.b, "B", 1000);
    EXPECT_EQ(pair.converse(), 1000);
    EXPECT_EQ(pair.turns, (std::vector<std::int64_t>{0}));
}

TEST(PeerConversationTest, EntriesOfCountersOutsideThePackNeverHoldBackTheOthers) {
    Pair pair;
    // "0-gone" sorts before every trusted counter and fills more than a whole message.
    fill(pair.b, "0-gone", 1500);
    fill(pair.b, "C", 2500);
    EXPECT_EQ(pair.converse(), 2500);
    EXPECT_EQ(runTask(pair.a.vector()), (Vector{{"C", 2500}}));
}

TEST(PeerConversationTest, ACounterNeverTakesBackItsOwnEntriesButLearnsItsHead) {
    Pair pair;
    fill(pair.b, "A", 40); // A lost its log; B still holds A's entries 1-40
    EXPECT_EQ(pair.converse(), 0);
    EXPECT_EQ(held(pair.a), 0);
    EXPECT_EQ(pair.exchangeA.ownHeadSeen(), 40);
}

// A vector is a claim: naming this counter's own head, however high, moves nothing. Only its
// own entries handed over count, as far as they run on from its head.
TEST(PeerExchangeTest, OnlyOwnEntriesHandedOverMoveTheOwnNumbering) {
    MemoryStore store;
    fill(store, "A", 3);
    PeerExchange exchange(CommandLog(store, "A"), "t1", kTrusted);
    for (std::int64_t claim : {kMaxSeq, std::int64_t{5000}}) {
        Json hello{{"t", "hello"}, {"station", "B"}, {"tenant", "t1"}, {"vector", {{"A", claim}}}};
        runTask(exchange.answerHello(hello));
        runTask(exchange.takeHello(hello));
    }
    EXPECT_EQ(exchange.ownHeadSeen(), 0);
    // 4, 5 and 7 handed over: the run from the head ends at 5.
    Json entries = Json::array(
        {entry("A", 7).toCommand(), entry("A", 4).toCommand(), entry("A", 5).toCommand()});
    EXPECT_EQ(runTask(exchange.take(Json{{"t", "entries"}, {"entries", entries}})), 0);
    EXPECT_EQ(exchange.ownHeadSeen(), 5);
    EXPECT_EQ(runTask(store.vector()), (Vector{{"A", 3}}));
    // One in this counter's name at a number it holds under another id: planted, or a number
    // used twice. Counted as a clash, never stored.
    Json planted =
        Json::array({entry("A", 2, kWhen, "planted").toCommand(), entry("A", 3).toCommand()});
    EXPECT_EQ(runTask(exchange.take(Json{{"t", "entries"}, {"entries", planted}})), 0);
    EXPECT_EQ(exchange.clashes(), 1);
    EXPECT_EQ(exchange.ownHeadSeen(), 5);
}

// C's 51 to 90 reached no counter (its log jumped past them): A holds C's 1-50 and 91-1090, B
// has C's entries up to 1200. The exchange goes past the gap instead of sending 91-1090 again
// on every conversation.
TEST(PeerConversationTest, AnExchangeGetsPastANumberNobodyHolds) {
    Pair pair;
    fill(pair.a, "C", 50);
    fill(pair.a, "C", 1000, 91);
    fill(pair.b, "C", 50);
    fill(pair.b, "C", 1110, 91);
    EXPECT_EQ(pair.converse(), 110);
    EXPECT_EQ(pair.turns, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(runTask(pair.a.heldRuns({{"C", 50}}, 16)), (HeldRuns{{"C", {{91, 1200}}}}));
    // The next hello gets nothing again but the first of the run, which A holds already.
    Json again = runTask(pair.exchangeB.answerHello(runTask(pair.exchangeA.hello())));
    ASSERT_EQ(again["entries"].size(), 1u);
    EXPECT_EQ(again["entries"][0]["seq"], 91);
    EXPECT_EQ(again["more"], false);
}

TEST(PeerExchangeTest, HeldRunsAreReadOnlyWhenEveryRuleHolds) {
    const Vector heads{{"B", 10}};
    using Runs = std::vector<SeqRun>;
    Json tooMany = Json::array();
    for (std::int64_t i = 0; i <= kHeldRunsPerCounter; ++i)
        tooMany.push_back(Json::array({20 + 2 * i, 20 + 2 * i}));
    struct Case {
        const char* what;
        Json held;
        HeldRuns runs;
    } cases[] = {
        {"good", Json{{"B", {{12, 14}, {20, 20}}}}, HeldRuns{{"B", Runs{{12, 14}, {20, 20}}}}},
        {"a counter outside the pack", Json{{"Z", {{12, 14}}}}, HeldRuns{}},
        {"at or below the head", Json{{"B", {{10, 14}}}}, HeldRuns{}},
        {"overlapping", Json{{"B", {{12, 14}, {14, 16}}}}, HeldRuns{}},
        {"backwards", Json{{"B", {{14, 12}}}}, HeldRuns{}},
        {"past the last number", Json{{"B", {{12, kMaxSeq + 1}}}}, HeldRuns{}},
        {"not numbers", Json{{"B", {{"12", 14}}}}, HeldRuns{}},
        {"not pairs", Json{{"B", {{12, 13, 14}}}}, HeldRuns{}},
        {"too many", Json{{"B", tooMany}}, HeldRuns{}},
        {"not an object", Json::array(), HeldRuns{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readHeldRuns(Json{{"held", c.held}}, heads, kTrusted), c.runs) << c.what;
    }
    EXPECT_EQ(readHeldRuns(Json::object(), heads, kTrusted), HeldRuns{});
}

// Equal heads, different sales under the same numbers: reported, never silent. A log that only
// lacks some of the numbers (a head raised past them) is not a disagreement about sales.
TEST(PeerConversationTest, LogsWithTheSameHeadButOtherSalesAreReported) {
    Pair same;
    fill(same.a, "C", 3);
    fill(same.b, "C", 3);
    same.converse();
    EXPECT_TRUE(same.exchangeA.diverged().empty());

    Pair planted;
    fill(planted.a, "C", 3);
    runTask(planted.b.insertMany({entry("C", 1), entry("C", 2, kWhen, "forged-2"), entry("C", 3)}));
    EXPECT_EQ(planted.converse(), 0);
    EXPECT_EQ(planted.exchangeA.diverged(), (std::set<std::string>{"C"}));

    // Only the last kDigestWindow numbers are compared: an exchange reads as much on a long log
    // as on a short one, and a forged sale is found while its numbers are being handed out.
    for (const std::int64_t forged : {std::int64_t{2}, kDigestWindow + 3}) {
        Pair window;
        const std::int64_t head = kDigestWindow + 5;
        fill(window.a, "C", head);
        std::vector<LogEntry> other;
        for (std::int64_t seq = 1; seq <= head; ++seq)
            other.push_back(seq == forged ? entry("C", seq, kWhen, "forged") : entry("C", seq));
        runTask(window.b.insertMany(std::move(other)));
        window.converse();
        EXPECT_EQ(window.exchangeA.diverged().empty(), forged <= head - kDigestWindow) << forged;
    }

    Pair raised;
    runTask(raised.a.insertMany({entry("C", 1), entry("C", 3)}));
    runTask(raised.a.raiseHead("C", 3));
    fill(raised.b, "C", 3);
    raised.converse();
    EXPECT_TRUE(raised.exchangeA.diverged().empty());
}

// The other side names the window its digest covers; only one within ours is read, so a crafted
// "from" can neither make a counter read its whole log nor report a difference that is not there.
TEST(PeerExchangeTest, ADigestIsComparedOnlyOverAWindowAsWideAsOurs) {
    const std::int64_t head = kDigestWindow + 5;
    const struct {
        const char* what;
        Json from;
        bool read;
    } cases[] = {
        {"the whole window", head - kDigestWindow, true},
        {"a narrower one", head - 3, true},
        {"negative", -1, false},
        {"at the head", head, false},
        {"wider than ours", head - kDigestWindow - 1, false},
        {"far below", std::numeric_limits<std::int64_t>::min(), false},
        {"beyond every number", std::numeric_limits<std::int64_t>::max(), false},
        {"text", "0", false},
    };
    for (const auto& c : cases) {
        Pair pair;
        fill(pair.a, "C", head);
        fill(pair.b, "C", head);
        Json answer = runTask(pair.exchangeB.answerHello(runTask(pair.exchangeA.hello())));
        ASSERT_TRUE(answer["digest"].contains("C")) << c.what;
        Json& digest = answer["digest"]["C"];
        digest["from"] = c.from;
        // The count that window would hold, so only the bounds keep it from being read.
        if (c.from.is_number_integer() && c.from.get<std::int64_t>() <= head)
            digest["count"] = head - std::max<std::int64_t>(0, c.from.get<std::int64_t>());
        // Whatever window is read, this hash claims other sales there.
        digest["sha256"] = std::string(64, '0');
        runTask(pair.exchangeA.takeHello(std::move(answer)));
        EXPECT_EQ(pair.exchangeA.diverged().contains("C"), c.read) << c.what;
    }
}

TEST(PeerConversationTest, ANumberHeldUnderAnotherIdIsRefusedAndCounted) {
    Pair pair;
    // A holds C's 2 but not its 1, so B sends both, and its 2 is another sale.
    runTask(pair.a.insertMany({entry("C", 2, kWhen, "sale-on-a")}));
    runTask(pair.b.insertMany({entry("C", 1), entry("C", 2, kWhen, "sale-on-b")}));
    EXPECT_EQ(pair.converse(), 1);
    EXPECT_EQ(pair.exchangeA.clashes(), 1);
    EXPECT_EQ(runTask(pair.a.vector()), (Vector{{"C", 2}}));
}

// A partner that asks for another turn forever.
QCoro::Task<> alwaysMore(Pair& p) {
    try {
        for (int i = 0; i < 1000; ++i) {
            Json hello = co_await p.exchangeA.hello();
            co_await p.linkA.send(std::move(hello));
            co_await p.linkA.next();
            Json entries = Json::object();
            entries["t"] = "entries";
            entries["entries"] = Json::array();
            entries["more"] = true;
            co_await p.linkA.send(std::move(entries));
            co_await p.linkA.next();
        }
    } catch (const UserError&) {
        // B stopped answering.
    }
}

TEST(PeerConversationTest, TheAcceptingSideStopsAPartnerThatAlwaysHasMore) {
    Pair pair;
    int turns = 0;
    auto accepting =
        converseAsAccepting(pair.exchangeB, pair.linkB, "A", [&](std::int64_t) { ++turns; });
    auto partner = alwaysMore(pair);
    runTask(std::move(accepting));
    pair.linkA.hangUp(); // B closes after its last turn
    runTask(std::move(partner));
    EXPECT_EQ(turns, kMaxTurns);
}

TEST(PeerConversationTest, AHelloNamingAnotherCounterThanTheCertificateGetsNoAnswer) {
    Pair pair;
    auto accepting = converseAsAccepting(pair.exchangeB, pair.linkB, "C", [](std::int64_t) {});
    pair.linkB.deliver(writePeerLine(runTask(pair.exchangeA.hello())));
    runTask(std::move(accepting));
    EXPECT_EQ(pair.linkB.sent, 0);
}

TEST(PeerConversationTest, BadLinesEndTheAcceptingSideQuietlyAndTheConnectingSideWithASentence) {
    for (std::string bad :
         {std::string("not json\n"), std::string("[1]\n"), std::string("{\"t\":\"\xfe\"}\n"),
          std::string(kMaxPeerLine + 1, ' ')}) {
        Pair pair;
        auto accepting = converseAsAccepting(pair.exchangeB, pair.linkB, "A", [](std::int64_t) {});
        pair.linkB.deliver(bad);
        runTask(std::move(accepting));
        EXPECT_EQ(pair.linkB.sent, 0);

        Pair other;
        other.linkA.deliver(bad);
        try {
            runTask(converseAsConnecting(other.exchangeA, other.linkA));
            ADD_FAILURE() << "a bad answer was taken";
        } catch (const FormatError& error) {
            EXPECT_TRUE(std::string(error.what()) == kPeerLineUnreadable ||
                        std::string(error.what()) == kPeerLineTooLong);
        }
    }
}

TEST(PeerConversationTest, AHangUpOrSilenceEndsTheConnectingSide) {
    Pair pair;
    pair.linkA.hangUp();
    EXPECT_THROW(
        {
            try {
                runTask(converseAsConnecting(pair.exchangeA, pair.linkA));
            } catch (const UserError& error) {
                EXPECT_STREQ(error.what(), kPeerHungUp);
                throw;
            }
        },
        UserError);
    MemoryStore store;
    MemoryLink quiet(std::chrono::milliseconds(50)), nobody;
    MemoryLink::join(quiet, nobody);
    PeerExchange exchange(CommandLog(store, "A"), "t1", kTrusted);
    try {
        runTask(converseAsConnecting(exchange, quiet));
        ADD_FAILURE() << "silence was taken for an answer";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), kPeerSilent);
    }
}

TEST(PeerExchangeTest, UntrustedHellosAreRefused) {
    MemoryStore store;
    PeerExchange exchange(CommandLog(store, "B"), "t1", kTrusted);
    Json good{{"t", "hello"}, {"station", "A"}, {"tenant", "t1"}, {"vector", Json::object()}};
    Json refused{{"t", "error"}, {"detail", kNotAStationHere}};
    EXPECT_EQ(runTask(exchange.answerHello(good))["t"], "hello");
    struct Case {
        const char* what;
        const char* key;
        Json value;
    } cases[] = {
        {"another tenant", "tenant", "t2"},
        {"a counter outside the pack", "station", "Z"},
        {"a station that is not text", "station", 7},
        {"not a hello", "t", "entries"},
    };
    for (const auto& c : cases) {
        Json message = good;
        message[c.key] = c.value;
        EXPECT_EQ(runTask(exchange.answerHello(message)), refused) << c.what;
        try {
            runTask(exchange.takeHello(message));
            ADD_FAILURE() << c.what;
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), kNotOfThisBusiness);
        }
    }
    EXPECT_THROW(runTask(exchange.takeHello(refused)), UserError);
    EXPECT_EQ(runTask(exchange.answerEntries(good)),
              (Json{{"t", "error"}, {"detail", kUnexpectedMessage}}));
}

TEST(PeerExchangeTest, VectorsAreReadAsWholeHeads) {
    struct Case {
        Json vector;
        Vector heads;
    } cases[] = {
        {Json{{"B", 4.7}}, {{"B", 4}}},
        {Json{{"B", -3}}, {{"B", 0}}},
        {Json{{"B", -0.5}}, {{"B", 0}}},
        {Json{{"B", 1e300}}, {{"B", kMaxSeq}}},
        {Json{{"B", 18446744073709551615u}}, {{"B", kMaxSeq}}},
        {Json(nullptr), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPeerVector(Json{{"vector", c.vector}}), c.heads) << c.vector.dump();
    EXPECT_EQ(readPeerVector(Json::object()), Vector{});
    for (Json bad : {Json{{"B", "4"}}, Json{{"B", nullptr}}, Json::array({1}), Json("x")})
        EXPECT_THROW(readPeerVector(Json{{"vector", bad}}), FormatError) << bad.dump();
}

TEST(PeerExchangeTest, AFractionalHeadSendsFromTheNextWholeNumber) {
    MemoryStore store;
    fill(store, "B", 6);
    PeerExchange exchange(CommandLog(store, "B"), "t1", kTrusted);
    Json answer = runTask(exchange.answerHello(
        Json{{"t", "hello"}, {"station", "A"}, {"tenant", "t1"}, {"vector", {{"B", 4.7}}}}));
    ASSERT_EQ(answer["entries"].size(), 2u);
    EXPECT_EQ(answer["entries"][0]["seq"], 5);
    EXPECT_EQ(answer["more"], false);
}

TEST(PeerExchangeTest, BadEntriesAreSkippedOneByOne) {
    MemoryStore store;
    PeerExchange exchange(CommandLog(store, "A"), "t1", kTrusted);
    Json zero = entry("B", 0).toCommand();
    Json deep = entry("B", 3).toCommand();
    Json nested = Json::object();
    for (int i = 0; i < 80; ++i)
        nested = Json{{"x", nested}};
    deep["payload"] = nested;
    Json huge = entry("B", 3, kWhen, "huge").toCommand();
    huge["payload"]["note"] = std::string(kMaxEntryBytes, 'x');
    Json entries = Json::array({entry("B", 1).toCommand(), 5, "x", Json{{"id", "only"}}, zero, deep,
                                huge, entry("Z", 1).toCommand(), entry("A", 1).toCommand(),
                                entry("B", 2).toCommand()});
    EXPECT_EQ(runTask(exchange.take(Json{{"t", "entries"}, {"entries", entries}})), 2);
    EXPECT_EQ(runTask(store.vector()), (Vector{{"B", 2}}));
    EXPECT_EQ(runTask(exchange.take(Json{{"t", "entries"}})), 0);
    EXPECT_THROW(runTask(exchange.take(Json{{"t", "entries"}, {"entries", "all"}})), FormatError);
}

Json entriesOf(const std::string& station, std::int64_t from, std::int64_t count) {
    Json entries = Json::array();
    for (std::int64_t seq = from; seq < from + count; ++seq)
        entries.push_back(entry(station, seq).toCommand());
    return Json{{"t", "entries"}, {"entries", entries}, {"more", false}};
}

std::string refusal(QCoro::Task<std::int64_t> taking) {
    try {
        runTask(std::move(taking));
    } catch (const UserError& error) {
        return error.what();
    }
    return "taken";
}

TEST(PeerExchangeTest, AMessageOfMoreThanAThousandEntriesIsRefusedWhole) {
    MemoryStore store;
    PeerExchange exchange(CommandLog(store, "A"), "t1", kTrusted);
    EXPECT_EQ(refusal(exchange.take(entriesOf("B", 1, 1001))), kTooManyEntries);
    EXPECT_EQ(runTask(store.vector()), Vector{});
    EXPECT_EQ(runTask(exchange.take(entriesOf("B", 1, 1000))), 1000);
}

// Each counter has its own allowance, spent across connections and filled again over a minute.
TEST(PeerExchangeTest, ACounterHandsOverAtMostItsAllowanceAMinute) {
    test::FakeClock clock(Clock::now());
    HandOverBudget budget(2500);
    MemoryStore store;
    auto fresh = [&](const std::string& from) {
        auto exchange = std::make_unique<PeerExchange>(CommandLog(store, "A"), "t1", kTrusted);
        exchange->limit(budget, from);
        return exchange;
    };
    auto first = fresh("B");
    EXPECT_EQ(runTask(first->take(entriesOf("B", 1, 1000))), 1000);
    EXPECT_EQ(runTask(first->take(entriesOf("B", 1001, 1000))), 1000);
    EXPECT_EQ(refusal(first->take(entriesOf("B", 2001, 1000))), kHandOverSpent);
    EXPECT_EQ(refusal(fresh("B")->take(entriesOf("B", 2001, 1000))), kHandOverSpent);
    EXPECT_EQ(runTask(fresh("C")->take(entriesOf("C", 1, 1000))), 1000);
    // Half a minute later half a minute's worth more.
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(runTask(fresh("B")->take(entriesOf("B", 2001, 1000))), 1000);
    EXPECT_EQ(runTask(store.vector()), (Vector{{"B", 3000}, {"C", 1000}}));
}

// Entries near the size bound: a message carries fewer of them, so it never passes the line
// limit (16.8 MB of entries here), and "more" brings the rest in later turns.
TEST(PeerConversationTest, LargeEntriesTravelInMessagesUnderTheLineLimit) {
    Pair pair;
    std::vector<LogEntry> large;
    for (std::int64_t seq = 1; seq <= 66; ++seq) {
        LogEntry e = entry("B", seq);
        e.payload["note"] = std::string(255'000, 'x');
        large.push_back(std::move(e));
    }
    runTask(pair.b.insertMany(std::move(large)));
    EXPECT_EQ(pair.converse(), 66);
    EXPECT_EQ(runTask(pair.a.vector()), (Vector{{"B", 66}}));
    EXPECT_GE(pair.linkB.sent, 4); // at least two turns of an answer and a "done"
}

} // namespace
} // namespace movani
