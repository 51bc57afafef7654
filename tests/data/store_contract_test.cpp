// One contract, two stores: every case runs against the memory store and the SQLite store.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "data/drift_store.h"
#include "data/memory_store.h"
#include "support/entries.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::entry;
using test::runTask;

// Each store under test is a printable name plus a factory, and the suite runs every case once per
// factory on a new fixture with an empty store. Cases put entries in through appendOwn or
// insertMany, settle them with markResults, and read the outcome back through the same LocalStore
// interface, so a store's internals never enter the checks. runTask drives each returned task to
// its result; a task kept in a variable first is one that is meant to overlap with others.
struct StoreKind {
    // Becomes the suffix of the test name, so it has to be unique in the table and made of letters
    // and digits, as GoogleTest requires.
    const char* name;
    std::function<std::unique_ptr<LocalStore>(const QString& folder)> make;
};

// One more row here puts another store under the whole contract. The memory row ignores the
// folder, while the SQLite row keeps its file there.
const StoreKind kKinds[] = {
    {"memory", [](const QString&) { return std::make_unique<MemoryStore>(); }},
    {"sqlite",
     [](const QString& folder) {
         // The file lies in the fixture's own temporary folder, so no case sees rows left by
         // another.
         auto db = std::make_shared<StationDatabase>((folder + "/store.sqlite").toStdString());
         return std::make_unique<DriftStore>(db);
     }},
};

class StoreContract : public testing::TestWithParam<StoreKind> {
protected:
    StoreContract() : store(GetParam().make(dir.path())) {}

    // Keeps the order of the entries, so comparing the result checks sorting as well as
    // membership.
    std::vector<std::string> ids(const std::vector<LogEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.id);
        return out;
    }
    // The store chooses the number and passes it to the builder, so the entry can only be built
    // inside the append. With no id given, the entry gets station and number as its id, such as
    // "own-1".
    LogEntry appendOwn(const std::string& station, std::string id = {}) {
        return runTask(store->appendOwn(station, [station, id](std::int64_t seq) {
            return entry(station, seq, "2024-05-01T09:30:12.345Z", id);
        }));
    }
    std::int64_t insert(std::vector<LogEntry> entries) {
        return runTask(store->insertMany(std::move(entries)));
    }
    Vector vector() { return runTask(store->vector()); }
    // A station absent from the vector reads as 0, the same as one whose first number has not
    // arrived.
    std::int64_t head(const std::string& station) {
        auto v = vector();
        return v.contains(station) ? v.at(station) : 0;
    }

    // Declared before the store on purpose: members are built in this order and destroyed in
    // reverse. The path exists when the factory runs, and the store is gone before the folder is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<LocalStore> store;
};

TEST_P(StoreContract, AppendOwnTakesOneMoreThanTheHighestStoredNumber) {
    EXPECT_EQ(appendOwn("own").seq, 1);
    EXPECT_EQ(head("own"), 1);
    // Leaves 3 and 4 missing, which separates two values that are otherwise equal: the next number
    // follows the highest stored one (5, so 6), while the head stops before the gap at 2.
    insert({entry("own", 2), entry("own", 5)});
    LogEntry next = appendOwn("own");
    EXPECT_EQ(next.seq, 6);
    EXPECT_EQ(head("own"), 2);
    EXPECT_EQ(next, entry("own", 6));
}

TEST_P(StoreContract, AppendOwnWithATakenIdFailsAndStoresNothing) {
    appendOwn("own");
    try {
        // The builder is offered number 2 but returns an id that is already stored. The error text
        // names the number, although it is the id that clashes.
        appendOwn("own", "own-1");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Sequence 2 already used");
        // Caught as std::exception so that the text is checked first, and the type separately:
        // callers need a UserError here.
        EXPECT_NE(dynamic_cast<const UserError*>(&e), nullptr);
    }
    EXPECT_EQ(runTask(store->pendingCount()), 1);
    // The failed append did not use up number 2; a lost number would leave a gap that holds the
    // head back for good.
    EXPECT_EQ(appendOwn("own").seq, 2);
}

TEST_P(StoreContract, IssuedTogetherAppendsGetConsecutiveNumbers) {
    auto build = [](std::int64_t seq) { return entry("own", seq); };
    // All three appends are issued before any result is collected. A store that read the highest
    // number and wrote the entry in separable steps could give the same number twice.
    auto a = store->appendOwn("own", build);
    auto b = store->appendOwn("own", build);
    auto c = store->appendOwn("own", build);
    EXPECT_EQ(runTask(std::move(a)).seq, 1);
    EXPECT_EQ(runTask(std::move(b)).seq, 2);
    EXPECT_EQ(runTask(std::move(c)).seq, 3);
}

TEST_P(StoreContract, InsertManySkipsKnownIdsAndKnownNumbersAndKeepsEveryField) {
    // Fills the fields that a new entry leaves at their defaults, and empties staffId, so the full
    // comparison below notices a column that is dropped or an absent value that comes back as an
    // empty one.
    LogEntry settled = entry("peer", 1);
    settled.uploaded = true;
    settled.serverStatus = "applied";
    settled.serverOut = Json{{"number", "LAG-0001"}};
    settled.staffId.reset();
    EXPECT_EQ(insert({settled, entry("peer", 2)}), 2);
    // Four entries go in and one is stored. The first must not occupy number 3 when it is skipped
    // for its id, or the real peer-3 would be turned away as well.
    EXPECT_EQ(insert({
                  entry("peer", 3, "2024-05-01T09:30:12.345Z", "peer-1"), // known id, new seq
                  entry("peer", 2, "2024-05-01T09:30:12.345Z", "other"),  // new id, known seq
                  entry("peer", 3), entry("peer", 3),                     // repeated in one list
              }),
              1);
    auto all = runTask(store->entriesAfter({}, 100));
    EXPECT_EQ(ids(all), (std::vector<std::string>{"peer-1", "peer-2", "peer-3"}));
    EXPECT_EQ(all[0], settled);
}

TEST_P(StoreContract, ClashingNamesEntriesWhoseNumberIsHeldUnderAnotherId) {
    insert({entry("peer", 1), entry("peer", 2)});
    // Number 1 is held under the same id and number 3 is free, so neither is a clash. Number 2 is
    // held as peer-2, so the incoming "other-sale" is the one named.
    auto clashes = runTask(store->clashing(
        {entry("peer", 1), entry("peer", 2, "2024-05-01T09:30:12.345Z", "other-sale"),
         entry("peer", 3, "2024-05-01T09:30:12.345Z", "new-sale")}));
    EXPECT_EQ(clashes, (std::vector<std::string>{"other-sale"}));
}

TEST_P(StoreContract, HeadsAreContiguous) {
    // The head is the last number of the unbroken run from 1: with 1, 2 and 4 stored it is 2, and
    // adding 3 joins the rest and moves it to 4.
    insert({entry("peer", 1), entry("peer", 2), entry("peer", 4)});
    EXPECT_EQ(head("peer"), 2);
    insert({entry("peer", 3)});
    EXPECT_EQ(head("peer"), 4);

    insert({entry("late", 3), entry("late", 4)});
    EXPECT_EQ(head("late"), 0);
    // Given in descending order, so the head cannot be advanced by looking at each entry just once
    // as it arrives.
    insert({entry("late", 2), entry("late", 1)});
    EXPECT_EQ(head("late"), 4);
}

// A log that lost its entries learns from other counters how far its numbers went.
TEST_P(StoreContract, ARaisedHeadIsAFloorForTheVectorAndTheNextNumber) {
    // The result is the head as it was before the raise, hence 0 here and 42 further down.
    EXPECT_EQ(runTask(store->raiseHead("own", 40)), 0);
    EXPECT_EQ(head("own"), 40);
    EXPECT_EQ(appendOwn("own").seq, 41);
    EXPECT_EQ(head("own"), 41);
    // 42 continues the run from the floor and own number 41, so the head moves to it. 44 leaves 43
    // open: the head stays at 42, yet the next own number is 45.
    insert({entry("own", 42), entry("own", 44)});
    EXPECT_EQ(head("own"), 42);
    // Never lowered; a lower or equal floor changes nothing.
    EXPECT_EQ(runTask(store->raiseHead("own", 30)), 42);
    EXPECT_EQ(runTask(store->raiseHead("own", 42)), 42);
    EXPECT_EQ(head("own"), 42);
    EXPECT_EQ(appendOwn("own").seq, 45);
    // Hostile numbers are clamped: below zero is no floor; the last number leaves none to use.
    EXPECT_EQ(runTask(store->raiseHead("other", -5)), 0);
    EXPECT_EQ(head("other"), 0);
    // Clamped to kMaxSeq, which the head then reports. An append would need a number above it and
    // is refused.
    EXPECT_EQ(runTask(store->raiseHead("other", kMaxSeq + 9)), 0);
    EXPECT_EQ(head("other"), kMaxSeq);
    EXPECT_THROW(appendOwn("other"), UserError);
    // A bounded raise moves the head by that much at most.
    EXPECT_EQ(runTask(store->raiseHead("bounded", 5000, 10)), 0);
    EXPECT_EQ(head("bounded"), 10);
    // The bound counts from the current head, not from zero: 10 + 10 gives 20, however large the
    // number asked for.
    EXPECT_EQ(runTask(store->raiseHead("bounded", kMaxSeq, 10)), 10);
    EXPECT_EQ(head("bounded"), 20);
    // Only the counter raised moves; a wipe forgets the floor.
    EXPECT_EQ(head("third"), 0);
    // After the wipe both the entries and the floor are gone, so numbering starts at 1 and not at
    // 46.
    runTask(store->wipe());
    EXPECT_EQ(appendOwn("own").seq, 1);
}

// The back office holds 51 to 90 of this counter under other sales: its refused 51 and 52 go
// again after them, keeping id, time and payload, and wait to be sent again.
TEST_P(StoreContract, RenumberOwnGivesTheNextFreeNumberAndStartsTheUploadAgain) {
    for (int i = 0; i < 52; ++i)
        appendOwn("own");
    std::vector<ServerResult> refused;
    for (const char* id : {"own-51", "own-52"}) {
        ServerResult result{id, "invalid", Json{{"status", "invalid"}, {"code", "seq_taken"}}};
        refused.push_back(result);
    }
    runTask(store->markResults(refused));
    // Tells the store that 1 to 90 are taken, so the first renumbered entry gets 91 and not 53.
    runTask(store->raiseHead("own", 90));
    std::optional<LogEntry> first = runTask(store->renumberOwn("own", "own-51"));
    ASSERT_TRUE(first.has_value());
    // Equal to a newly built entry apart from the number, so the refusal and its stored answer
    // must be cleared along with the change of number.
    LogEntry expected = entry("own", 91, "2024-05-01T09:30:12.345Z", "own-51");
    EXPECT_EQ(*first, expected);
    EXPECT_EQ(runTask(store->renumberOwn("own", "own-52"))->seq, 92);
    // 51 and 52 are now vacant in the log, but they lie below the floor of 90, so the run
    // continues through 91 and 92.
    EXPECT_EQ(head("own"), 92);
    // The 50 untouched entries plus the two renumbered ones, which did not count as waiting while
    // they were refused.
    EXPECT_EQ(runTask(store->waitingCount()), 52);
    EXPECT_EQ(appendOwn("own").seq, 93);
    auto held = runTask(store->entriesAfter({{"own", 90}}, 10));
    EXPECT_EQ(ids(held), (std::vector<std::string>{"own-51", "own-52", "own-93"}));
    // Another counter's, a settled one, or none at all: nothing changes.
    insert({entry("peer", 1)});
    ServerResult applied{"own-1", "applied", Json{{"status", "applied"}}};
    runTask(store->markResults({applied}));
    EXPECT_FALSE(runTask(store->renumberOwn("own", "peer-1")));
    EXPECT_FALSE(runTask(store->renumberOwn("own", "own-1")));
    EXPECT_FALSE(runTask(store->renumberOwn("own", "nobody")));
    // The three attempts that changed nothing took no number either: 93 was the last one given.
    EXPECT_EQ(appendOwn("own").seq, 94);
}

// The signer sees the entry as it is stored: numbered, with the stamp's value in its payload.
TEST_P(StoreContract, SignaturesAreMadeOverTheFinalEntryAndKeptAsTheyCame) {
    // A stamp names a stored value, computes its new content from the old, and writes that into
    // the payload. Here the old value is ignored and "7" is always given.
    AppendStamp stamp{"seq_order_240501", [](std::optional<std::string>) { return "7"; },
                      [](Json& payload, const std::string& stored) { payload["n"] = stored; }};
    // Puts both late additions into the signature: "1/7" proves that number and stamp were in
    // place, while "1/none" would mean it was signed before the stamp.
    auto sign = [](const LogEntry& e) {
        return std::to_string(e.seq) + "/" + e.payload.value("n", std::string("none"));
    };
    LogEntry own = runTask(store->appendOwn(
        "own", [](std::int64_t seq) { return entry("own", seq); }, stamp, sign));
    EXPECT_EQ(own.signature, "1/7");
    LogEntry relayed = entry("peer", 1);
    relayed.signature = "kept as it came";
    insert({relayed, entry("peer", 2)});
    auto all = runTask(store->entriesAfter({}, 10));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].signature, "1/7");
    EXPECT_EQ(all[1], relayed);
    EXPECT_EQ(all[2].signature, "");
    // Own-1 comes first, so index 1 is the relayed entry: its signature must reach the upload
    // unchanged too.
    EXPECT_EQ(runTask(store->pendingUpload(10))[1].signature, "kept as it came");

    EXPECT_TRUE(runTask(store->signerCertificates()).empty());
    runTask(store->keepSignerCertificates({{"peer", "old"}, {"other", "x"}}));
    // Certificates are merged by station: "peer" is replaced, and "other" stays although this call
    // does not mention it.
    runTask(store->keepSignerCertificates({{"peer", "new"}}));
    EXPECT_EQ(runTask(store->signerCertificates()),
              (SignerCertificates{{"other", "x"}, {"peer", "new"}}));
    // Values go on a reset that keeps the log; what the log's entries were checked with stays.
    runTask(store->clearValues());
    EXPECT_EQ(runTask(store->signerCertificates()).size(), 2u);
    runTask(store->wipe());
    EXPECT_TRUE(runTask(store->signerCertificates()).empty());
}

TEST_P(StoreContract, HeldRunsBeyondTheHeadAndIdsBetweenNumbers) {
    insert({entry("a", 1), entry("a", 2), entry("a", 5), entry("a", 6), entry("a", 9),
            entry("a", 11), entry("b", 1)});
    using Runs = std::vector<SeqRun>;
    // Beyond 2, station a holds the runs 5-6, 9-9 and 11-11, and the limit of 2 cuts the last. b
    // and c hold nothing above their given numbers and are left out instead of getting an empty
    // list.
    HeldRuns runs = runTask(store->heldRuns({{"a", 2}, {"b", 1}, {"c", 0}}, 2));
    EXPECT_EQ(runs, (HeldRuns{{"a", Runs{{5, 6}, {9, 9}}}}));
    EXPECT_EQ(runTask(store->heldRuns({{"a", 6}}, 16)), (HeldRuns{{"a", Runs{{9, 9}, {11, 11}}}}));
    using Ids = std::vector<std::pair<std::int64_t, std::string>>;
    EXPECT_EQ(runTask(store->idsBetween("a", 0, 5)), (Ids{{1, "a-1"}, {2, "a-2"}, {5, "a-5"}}));
    // The lower bound is excluded and the upper included: from 2 to 9 gives 5, 6 and 9. The start
    // can therefore be a head that is already held.
    EXPECT_EQ(runTask(store->idsBetween("a", 2, 9)), (Ids{{5, "a-5"}, {6, "a-6"}, {9, "a-9"}}));
    EXPECT_EQ(runTask(store->idsBetween("c", 0, 5)), Ids{});
}

TEST_P(StoreContract, EntriesAfterFiltersByVectorOrdersAndCuts) {
    // Stored out of order, with a number of two digits: sorting is by station and then by number
    // as a number, since as text a-10 would come before a-2.
    insert({entry("b", 2), entry("a", 1), entry("b", 1), entry("a", 10), entry("a", 2)});
    EXPECT_EQ(ids(runTask(store->entriesAfter({}, 100))),
              (std::vector<std::string>{"a-1", "a-2", "a-10", "b-1", "b-2"}));
    EXPECT_EQ(ids(runTask(store->entriesAfter({}, 2))), (std::vector<std::string>{"a-1", "a-2"}));
    // The vector may claim more than is stored, as with b at 5 when only 2 exist; that station
    // simply gives nothing.
    EXPECT_EQ(ids(runTask(store->entriesAfter({{"a", 2}, {"b", 5}}, 100))),
              (std::vector<std::string>{"a-10"}));
    EXPECT_TRUE(runTask(store->entriesAfter({}, 0)).empty());
}

TEST_P(StoreContract, EntriesSinceComparesToTheMillisecondOldestFirst) {
    insert({
        entry("a", 1, "2024-05-01T10:00:00.000Z"),
        entry("a", 2, "2024-05-01T09:00:00.000999Z"), // same millisecond as the instant
        entry("a", 3, "2024-05-01T08:59:59.999999Z"), // just before
        entry("b", 1, "2024-05-01T09:30:00.000Z"),
    });
    // Fractions are cut to milliseconds and not rounded: 09:00:00.000999 counts as 09:00:00.000
    // and is included, while 08:59:59.999999 stays at .999 and is left out.
    EXPECT_EQ(ids(runTask(store->entriesSince("2024-05-01T09:00:00.000Z"))),
              (std::vector<std::string>{"a-2", "b-1", "a-1"}));
    // Another way of writing UTC is accepted, so the instant has to be parsed and not compared as
    // text. It is one millisecond past the latest entry.
    EXPECT_EQ(ids(runTask(store->entriesSince("2024-05-01T10:00:00.001+00:00"))),
              std::vector<std::string>{});
    EXPECT_THROW(runTask(store->entriesSince("today")), FormatError);
}

TEST_P(StoreContract, EntriesStoredAfterAPositionGiveOnlyWhatIsNewInTheWindow) {
    const std::string day = "2024-05-01T00:00:00.000Z";
    insert({entry("a", 1, "2024-05-01T10:00:00.000Z"), entry("a", 2, "2024-04-30T23:59:59.999Z"),
            entry("b", 1, "2024-05-01T09:00:00.000Z")});
    // The position marks how far the log has been read in order of storing, not a time. Position 0
    // reads from the start, and the day still filters out a-2.
    StoredSince first = runTask(store->entriesStoredAfter(day, 0));
    EXPECT_EQ(ids(first.entries), (std::vector<std::string>{"b-1", "a-1"}));
    EXPECT_GT(first.position, 0);
    // With nothing new the position comes back unchanged, so a reader can poll with it repeatedly.
    EXPECT_EQ(runTask(store->entriesStoredAfter(day, first.position)).position, first.position);
    EXPECT_TRUE(runTask(store->entriesStoredAfter(day, first.position)).entries.empty());

    // A merged entry older than the last one read, yesterday's merged entry and an own one: only
    // the two of the window come back, oldest first, and the position passes all three.
    insert({entry("c", 1, "2024-05-01T08:00:00.000Z"), entry("c", 2, "2024-04-30T12:00:00.000Z")});
    runTask(store->appendOwn(
        "own", [](std::int64_t seq) { return entry("own", seq, "2024-05-01T11:00:00.000Z"); }));
    StoredSince next = runTask(store->entriesStoredAfter(day, first.position));
    EXPECT_EQ(ids(next.entries), (std::vector<std::string>{"c-1", "own-1"}));
    EXPECT_GT(next.position, first.position);
    EXPECT_TRUE(runTask(store->entriesStoredAfter(day, next.position)).entries.empty());
    EXPECT_THROW(runTask(store->entriesStoredAfter("today", 0)), FormatError);

    // After a wipe the position falls back below where the reader stood.
    runTask(store->wipe());
    // A position lower than the one passed in tells the reader that the log was emptied and that
    // what it has collected no longer holds.
    EXPECT_LT(runTask(store->entriesStoredAfter(day, next.position)).position, next.position);
}

TEST_P(StoreContract, UploadResultsAndCounts) {
    insert({entry("a", 1), entry("a", 2), entry("b", 1), entry("c", 1)});
    // One refusal, one success and one id that is not stored; the last must be ignored without
    // failing the others.
    runTask(store->markResults({
        ServerResult::fromJson(Json{{"id", "a-1"}, {"status", "invalid"}, {"reason", "bad"}}),
        ServerResult::fromJson(Json{{"id", "b-1"}, {"status", "applied"}, {"number", "N-1"}}),
        ServerResult::fromJson(Json{{"id", "nope"}, {"status", "applied"}}),
    }));
    // Pending counts everything not settled: a-1, a-2 and c-1. Waiting leaves out the refused a-1,
    // which is the difference between the two counts.
    EXPECT_EQ(runTask(store->pendingCount()), 3);
    EXPECT_EQ(runTask(store->waitingCount()), 2);
    // The refused entry goes last even though its counter sorts first.
    EXPECT_EQ(ids(runTask(store->pendingUpload(500))),
              (std::vector<std::string>{"a-2", "c-1", "a-1"}));
    EXPECT_EQ(ids(runTask(store->pendingUpload(1))), (std::vector<std::string>{"a-2"}));

    // A later answer is merged over the earlier one.
    runTask(store->markResults({ServerResult::fromJson(
        Json{{"id", "a-1"}, {"status", "held"}, {"flags", Json::array({"late"})}})}));
    auto stored = runTask(store->entriesAfter({}, 1));
    ASSERT_EQ(stored.size(), 1u);
    // "held" settles an entry although it was not applied, so pending drops from 3 to 2. Waiting
    // stays at 2, as the refused entry was not part of it.
    EXPECT_TRUE(stored[0].uploaded);
    EXPECT_EQ(stored[0].serverStatus, "held");
    // Compared as text so that key order counts: status is replaced in place, the earlier reason
    // survives, and flags is added at the end.
    EXPECT_EQ(stored[0].serverOut.dump(),
              R"({"id":"a-1","status":"held","reason":"bad","flags":["late"]})");
    EXPECT_EQ(runTask(store->pendingCount()), 2);
    EXPECT_EQ(runTask(store->waitingCount()), 2);
}

// Counted once, then kept as each kind of write changes it (and not by a write that fails).
TEST_P(StoreContract, TheUnsentCountFollowsEveryKindOfWrite) {
    LogEntry sent = entry("b", 1);
    sent.uploaded = true;
    // The steps run in order on one store, so each expected count builds on the step before it and
    // a new step shifts those after it.
    const struct Step {
        const char* what;
        std::function<void()> write;
        std::int64_t unsent;
    } steps[] = {
        {"nothing yet", [] {}, 0},
        {"an own entry", [&] { appendOwn("own"); }, 1},
        {"an own entry under a taken id",
         [&] { EXPECT_THROW(appendOwn("own", "own-1"), UserError); }, 1},
        {"entries merged, one already sent",
         [&] {
             insert({entry("a", 1), entry("a", 2), sent});
         },
         3},
        {"the same merged again",
         [&] {
             insert({entry("a", 1), sent});
         },
         3},
        {"results: applied, refused, unknown",
         [&] {
             // Only a-1 leaves the count: a refused entry is still unsent, and the unknown id must
             // not lower it. From 3 this gives 2.
             runTask(store->markResults({ServerResult{"a-1", "applied", Json::object()},
                                         ServerResult{"a-2", "invalid", Json::object()},
                                         ServerResult{"nope", "applied", Json::object()}}));
         },
         2},
        {"a result for an entry already sent",
         [&] {
             // a-1 was already counted out, so a count lowered once per result, without looking at
             // the entry's earlier state, would reach 1 here.
             runTask(store->markResults({ServerResult{"a-1", "duplicate", Json::object()}}));
         },
         2},
        {"an own entry numbered again", [&] { runTask(store->renumberOwn("own", "own-1")); }, 2},
        {"wiped", [&] { runTask(store->wipe()); }, 0},
        {"an own entry after the wipe", [&] { appendOwn("own"); }, 1},
    };
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(runTask(store->pendingCount()), step.unsent) << step.what;
    }
}

TEST_P(StoreContract, ResultWatchersAreToldOfStoredResultsWhileTheyWatch) {
    insert({entry("a", 1)});
    std::vector<std::string> told;
    auto watch = std::make_unique<QObject>();
    // The watch object is the context of the connection, so Qt drops the connection when it is
    // destroyed. That keeps the lambda from being called after the watcher has gone.
    QObject::connect(&store->events(), &StoreEvents::resultsStored, watch.get(),
                     [&](const std::vector<ServerResult>& results) {
                         for (const auto& result : results)
                             told.push_back(result.id);
                     });
    runTask(store->markResults({ServerResult{"a-1", "applied", Json::object()}}));
    EXPECT_EQ(told, std::vector<std::string>{"a-1"});
    watch.reset();
    runTask(store->markResults({ServerResult{"a-1", "duplicate", Json::object()}}));
    EXPECT_EQ(told.size(), 1u);
}

TEST_P(StoreContract, ValuesClearAndWipe) {
    EXPECT_EQ(runTask(store->getValue("theme_mode")), std::nullopt);
    // Removing a key that was never set is not an error.
    runTask(store->setValue("missing", std::nullopt));
    runTask(store->setValue("theme_mode", "dark"));
    runTask(store->setValue("theme_mode", "light"));
    // An empty string is a value of its own and must read back as such; only nullopt removes the
    // key.
    runTask(store->setValue("identity", ""));
    EXPECT_EQ(runTask(store->getValue("theme_mode")), "light");
    EXPECT_EQ(runTask(store->getValue("identity")), "");
    runTask(store->setValue("identity", std::nullopt));
    EXPECT_EQ(runTask(store->getValue("identity")), std::nullopt);

    appendOwn("own");
    // Clears the values and leaves the log alone, as the pending count shows; wipe below removes
    // both.
    runTask(store->clearValues());
    EXPECT_EQ(runTask(store->getValue("theme_mode")), std::nullopt);
    EXPECT_EQ(runTask(store->pendingCount()), 1);

    runTask(store->setValue("theme_mode", "dark"));
    runTask(store->wipe());
    EXPECT_EQ(runTask(store->getValue("theme_mode")), std::nullopt);
    EXPECT_EQ(runTask(store->pendingCount()), 0);
    EXPECT_EQ(head("own"), 0);
    EXPECT_EQ(appendOwn("own").seq, 1);
}

// The last steps of a retire or wipe: nothing happens while an entry waits to be sent; an entry
// the server refused does not wait. An append issued before the step is counted by it.
TEST_P(StoreContract, TheRetiringStepsWaitForEveryUnsentEntry) {
    insert({entry("a", 1), entry("a", 2)});
    runTask(store->markResults({ServerResult{"a-1", "invalid", Json::object()}}));
    // The result is how many entries still wait, and only 0 means the step was carried out. a-2
    // holds it up here; the refused a-1 does not.
    EXPECT_EQ(runTask(store->setValueIfSent("retired_by_server", "retire")), 1);
    EXPECT_EQ(runTask(store->wipeIfSent()), 1);
    EXPECT_EQ(runTask(store->getValue("retired_by_server")), std::nullopt);
    EXPECT_EQ(runTask(store->pendingCount()), 2);

    runTask(store->markResults({ServerResult{"a-2", "applied", Json::object()}}));
    EXPECT_EQ(runTask(store->setValueIfSent("retired_by_server", "retire")), 0);
    EXPECT_EQ(runTask(store->getValue("retired_by_server")), "retire");

    // Issued but not yet collected when the wipe is asked for. If the wipe overlooked it, an entry
    // could be lost unsent or land in a log that had just been emptied.
    QCoro::Task<LogEntry> late = store->appendOwn(
        "a", [](std::int64_t seq) { return entry("a", seq, "2024-05-01T09:30:12.345Z", "late"); });
    EXPECT_EQ(runTask(store->wipeIfSent()), 1) << "the append issued first is counted";
    runTask(std::move(late));
    runTask(store->markResults({ServerResult{"late", "applied", Json::object()}}));
    // With "late" settled, the check and the wipe go through together and take the values along
    // with the entries.
    EXPECT_EQ(runTask(store->wipeIfSent()), 0);
    EXPECT_EQ(runTask(store->getValue("retired_by_server")), std::nullopt);
    EXPECT_EQ(runTask(store->pendingCount()), 0);
    EXPECT_TRUE(runTask(store->entriesAfter({}, 10)).empty());
}

TEST_P(StoreContract, EntriesOfTheSameMillisecondKeepTheOrderTheyWereStoredIn) {
    const std::string at = "2024-05-01T09:30:12.345Z";
    // Ids and counters deliberately sort the other way round from the order of storing.
    insert({entry("z", 1, at), entry("m", 1, "2024-05-01T09:30:12.345999Z")});
    runTask(
        store->appendOwn("own", [at](std::int64_t seq) { return entry("own", seq, at, "b-own"); }));
    insert({entry("a", 1, at), entry("a", 2, "2024-05-01T09:30:12.344Z")});
    EXPECT_EQ(ids(runTask(store->entriesSince("2024-05-01T09:30:12.345Z"))),
              (std::vector<std::string>{"z-1", "m-1", "b-own", "a-1"}));
}

TEST_P(StoreContract, ALimitBelowOneGivesNothing) {
    insert({entry("a", 1), entry("a", 2)});
    // SQLite reads a negative LIMIT as no limit, so passing these through unchecked would return
    // the whole log.
    for (std::int64_t limit : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
        EXPECT_TRUE(runTask(store->pendingUpload(limit)).empty()) << limit;
        EXPECT_TRUE(runTask(store->entriesAfter({}, limit)).empty()) << limit;
    }
}

TEST_P(StoreContract, EntriesThatCouldNotBeReadBackOrSentAreRefusedWhole) {
    struct Case {
        const char* what;
        std::function<void(LogEntry&)> spoil;
    };
    const Case cases[] = {
        {"seq 0", [](LogEntry& e) { e.seq = 0; }},
        {"seq beyond 2^53 - 1", [](LogEntry& e) { e.seq = kMaxSeq + 1; }},
        {"seq INT64_MAX", [](LogEntry& e) { e.seq = INT64_MAX; }},
        {"kind not UTF-8", [](LogEntry& e) { e.kind = "sa\xffle"; }},
        {"staff_id not UTF-8", [](LogEntry& e) { e.staffId = "st\xc3"; }},
        {"payload text not UTF-8", [](LogEntry& e) { e.payload["note"] = "\xfe"; }},
        {"payload too deep",
         [](LogEntry& e) {
             Json deep = Json::object();
             // Each pass wraps the object in another one, giving 70 levels around the innermost.
             for (int i = 0; i < 70; ++i)
                 deep = Json{{"in", deep}};
             e.payload = deep;
         }},
        {"occurred_at not a date", [](LogEntry& e) { e.occurredAt = "yesterday"; }},
        {"larger than any sale",
         [](LogEntry& e) { e.payload["note"] = std::string(kMaxEntryBytes, 'x'); }},
    };
    for (const auto& c : cases) {
        LogEntry bad = entry("peer", 2);
        c.spoil(bad);
        // The bad entry comes after a good one, and neither may be stored: a list is accepted
        // whole or not at all.
        EXPECT_THROW(insert({entry("peer", 1), bad}), FormatError) << c.what;
        EXPECT_EQ(runTask(store->pendingCount()), 0) << c.what;
        EXPECT_THROW(runTask(store->appendOwn("peer",
                                              [bad](std::int64_t seq) {
                                                  LogEntry e = bad;
                                                  // 2 is what the entry started with, so it means the
                                                  // number was not what was spoiled, and the offered
                                                  // one is used. A spoiled number is kept, so that the
                                                  // store has to refuse it.
                                                  if (e.seq == 2) e.seq = seq;
                                                  return e;
                                              })),
                     std::exception)
            << c.what;
        EXPECT_EQ(runTask(store->pendingCount()), 0) << c.what;
    }
    // None of the refused appends used up a number.
    EXPECT_EQ(appendOwn("peer").seq, 1);
    // A sale of a few hundred lines is far from the bound.
    LogEntry large = entry("peer", 2);
    // The bound covers the entry and not just the note, so 1024 bytes are left for the other
    // fields.
    large.payload["note"] = std::string(kMaxEntryBytes - 1024, 'x');
    EXPECT_EQ(insert({large}), 1);
}

TEST_P(StoreContract, TheLastNumberIsTakenButNeverWrapped) {
    // Taking the last number is allowed; the next would be kMaxSeq + 1, and the append fails
    // instead of starting over.
    EXPECT_EQ(insert({entry("own", kMaxSeq)}), 1);
    try {
        appendOwn("own");
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This counter has used up its sequence numbers; ask for support.");
    }
    EXPECT_EQ(runTask(store->pendingCount()), 1);
    // Running out concerns one station only; others in the same store go on numbering.
    EXPECT_EQ(appendOwn("other").seq, 1);
}

TEST_P(StoreContract, OverlappingUpdatesLoseNothing) {
    // A missing value counts as 0, so the first caller gets "1".
    auto increment = [](std::optional<std::string> current) {
        return std::to_string(std::stoll(current.value_or("0")) + 1);
    };
    // All 100 updates are issued before any is collected. If reading and writing could interleave,
    // two would start from the same value and the total would end below 100.
    std::vector<QCoro::Task<std::string>> pending;
    for (int i = 0; i < 100; ++i)
        pending.push_back(store->update("seq_order_240305", increment));
    std::vector<std::string> given;
    for (auto& task : pending)
        given.push_back(runTask(std::move(task)));
    EXPECT_EQ(runTask(store->getValue("seq_order_240305")), "100");
    // Each caller got its own number.
    std::sort(given.begin(), given.end(),
              [](const auto& a, const auto& b) { return std::stoll(a) < std::stoll(b); });
    // Sorted by value, since text order would put "10" before "2", the results must be exactly 1
    // to 100, without repeats or gaps.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(given[static_cast<std::size_t>(i)], std::to_string(i + 1));

    // A change that fails leaves the value as it was and its error reaches the caller.
    auto refuse = [](std::optional<std::string>) -> std::string {
        throw FormatError("The stored order number is not a number.");
    };
    EXPECT_THROW(runTask(store->update("seq_order_240305", refuse)), FormatError);
    EXPECT_EQ(runTask(store->getValue("seq_order_240305")), "100");
}

// Without this no case would run: TEST_P only defines the patterns. The lambda replaces the index
// in the test name with the store's name, so a failure shows which store broke the contract.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace movani
