// Upload runs against the development back office: batch sizes, refused entries, entries of other
// counters, lost answers, answers that name entries not sent, and rows another program planted.
#include <gtest/gtest.h>

#include "crypto/entry_signing.h"
#include "data/command_log.h"
#include "data/memory_store.h"
#include "support/scripted_http_server.h"
#include "sync/upload_run.h"
#include "sync_fixture.h"

namespace movani {
namespace {

using test::runTask;

class UploadRunTest : public test::SyncFixture {
protected:
    // Each answer handed on, and what was still unsent when it arrived.
    static QCoro::Task<> keep(UploadRunTest* self, Json answer) {
        self->answers.push_back(std::move(answer));
        std::int64_t left = co_await self->store->pendingCount();
        self->pendingAfter.push_back(left);
        if (self->afterAnswer) self->afterAnswer();
    }

    UploadOutcome run() { return run(*store); }
    UploadOutcome run(LocalStore& on, UploadSigning signing = {}) {
        TakeInstructions take = [this](Json answer) { return keep(this, std::move(answer)); };
        return runTask(uploadPending(
            on, device.stationId, StationApi(client), [this] { return etag; }, take,
            std::move(signing)));
    }

    static EntrySigner signerOf(const backoffice::Device& of) {
        return [key = EntrySigningKey::fromPem(of.privatePem)](const LogEntry& entry) {
            return key->sign(entry.signedText());
        };
    }
    static std::string certificateOf(const backoffice::Device& of) {
        return of.enrolment["certificate"]["cert_pem"];
    }

    // Records a sale of this counter on `on` as the counter does; returns its number.
    std::int64_t recordSale(LocalStore& on) {
        Json payload = command("", device.stationId, 1)["payload"];
        return runTask(CommandLog(on, device.stationId).record("sale", payload, "", "u-ada")).seq;
    }

    std::string saleNumber(const std::string& station, std::int64_t seq) {
        Json stored = server->storedCommand(sale(station, seq).id);
        return stored.is_null() ? "" : stored["result"].value("number", "");
    }

    std::string etag;
    std::vector<Json> answers;
    std::vector<std::int64_t> pendingAfter;
    std::function<void()> afterAnswer;
};

TEST_F(UploadRunTest, TwelveHundredEntriesGoAsFiveHundredFiveHundredAndTwoHundredInOneRun) {
    fill(1, 1200);
    UploadOutcome outcome = run();
    EXPECT_EQ(outcome.batches, 3);
    EXPECT_EQ(pendingAfter, (std::vector<std::int64_t>{700, 200, 0}));
    EXPECT_EQ(server->storedCommandCount(), 1200);
    EXPECT_FALSE(outcome.action);
}

TEST_F(UploadRunTest, ABatchThatSettlesNothingEndsTheRun) {
    fill(1, 600);
    server->refuseNext(600, "Not today.");
    UploadOutcome outcome = run();
    EXPECT_EQ(outcome.batches, 1);
    EXPECT_EQ(server->storedCommandCount(), 0);
    // Refused entries stay, but no longer wait; the 100 never sent still do.
    EXPECT_EQ(pending(), 600);
    EXPECT_EQ(waiting(), 100);
    auto refused = runTask(store->byId(sale(device.stationId, 1).id));
    EXPECT_EQ(refused->serverStatus, "invalid");
    EXPECT_EQ(refused->serverOut.value("detail", ""), "Not today.");
}

TEST_F(UploadRunTest, RefusedEntriesGoLastInLaterRuns) {
    fill(1, 3);
    server->refuseNext(2);
    run();
    EXPECT_EQ(pending(), 2);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(saleNumber(device.stationId, 3), "LEK-000001");
    fill(4, 5);
    run();
    EXPECT_EQ(pending(), 0);
    // The back office numbers sales as they arrive: the new ones came before the refused ones.
    EXPECT_EQ(saleNumber(device.stationId, 4), "LEK-000002");
    EXPECT_EQ(saleNumber(device.stationId, 5), "LEK-000003");
    EXPECT_EQ(saleNumber(device.stationId, 1), "LEK-000004");
    EXPECT_EQ(saleNumber(device.stationId, 2), "LEK-000005");
}

TEST_F(UploadRunTest, EntriesReceivedFromAnotherCounterAreUploadedLikeOwnOnes) {
    backoffice::Device other = enrollDevice("Back till");
    fill(1, 2);
    fill(other.stationId, 1, 3);
    run();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(server->storedCommandCount(), 5);
    Json stored = server->storedCommand(sale(other.stationId, 3).id);
    EXPECT_EQ(stored["station_id"], other.stationId);
    EXPECT_EQ(stored["status"], "applied");
}

// Own and relayed signed entries go with their signatures and certificates and the back office
// checks them; one recorded again under a new number is signed again, or it would be refused.
TEST_F(UploadRunTest, SignedEntriesGoWithTheirCertificatesAndARenumberedOneIsSignedAgain) {
    backoffice::Device other = enrollDevice("Back till");
    fill(1, 2);
    run();
    ASSERT_EQ(server->storedCommandCount(), 2);

    // A log that lost its file numbers from 1 again and signs what it records.
    MemoryStore lost;
    CommandLog own(lost, device.stationId, signerOf(device));
    Json payload = command("", device.stationId, 1)["payload"];
    for (int i = 0; i < 3; ++i)
        runTask(own.record("sale", payload, "", "u-ada"));
    CommandLog theirs(lost, other.stationId, signerOf(other));
    const LogEntry relayed = runTask(theirs.record("sale", payload, "", "u-ada"));
    runTask(lost.keepSignerCertificates({{other.stationId, certificateOf(other)}}));

    UploadOutcome outcome = run(lost, {signerOf(device), certificateOf(device)});
    EXPECT_EQ(outcome.renumbered, 2);
    EXPECT_EQ(runTask(lost.waitingCount()), 0);
    EXPECT_EQ(server->storedCommandCount(), 6);
    EXPECT_EQ(server->storedCommand(relayed.id)["status"], "applied");
    for (const LogEntry& entry : runTask(lost.entriesAfter({}, 10))) {
        EXPECT_EQ(entry.serverStatus, "applied") << entry.id << " " << entry.serverOut.dump();
        EXPECT_FALSE(entry.signature.empty());
    }

    // Without the certificate, a signed entry is refused with the back office's sentence.
    runTask(own.record("sale", payload, "", "u-ada"));
    run(lost);
    auto refused = runTask(lost.pendingUpload(10));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].serverOut.value("detail", ""),
              "The record is signed, but its counter's certificate did not come with it.");
}

TEST_F(UploadRunTest, AfterAnyMixOfFailuresTheBackOfficeHoldsEachEntryOnce) {
    fill(1, 1100);
    // A counter this business does not have: refused, never stored.
    fill(device.stationId + "-x", 1, 1);
    // Stored by the back office, answer lost: the counter still holds the batch as unsent.
    server->loseAnswers(1);
    EXPECT_THROW(run(), ApiError);
    EXPECT_EQ(server->storedCommandCount(), 500);
    EXPECT_EQ(pending(), 1101);
    server->failWith(500, R"({"detail": "Down for maintenance."})");
    EXPECT_THROW(run(), ApiError);
    server->clearFailure();
    server->setHang(true);
    client.setLimits({.stall = std::chrono::milliseconds(300)});
    EXPECT_THROW(run(), OfflineError);
    client.setLimits({});
    server->setHang(false);
    // The first batch comes back as duplicates; the second is stored and its answer lost.
    afterAnswer = [this] { server->loseAnswers(1); };
    EXPECT_THROW(run(), ApiError);
    afterAnswer = nullptr;
    EXPECT_EQ(server->storedCommandCount(), 1000);
    EXPECT_EQ(pending(), 601);
    run();
    EXPECT_EQ(server->storedCommandCount(), 1100);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(pending(), 1);
    for (std::int64_t seq : {1, 500, 501, 1000, 1001, 1100}) {
        auto local = runTask(store->byId(sale(device.stationId, seq).id));
        EXPECT_TRUE(local->uploaded) << seq;
        EXPECT_EQ(local->serverStatus, seq <= 1000 ? "duplicate" : "applied") << seq;
        EXPECT_EQ(server->storedCommand(local->id)["status"], "applied") << seq;
    }
}

TEST_F(UploadRunTest, AnAnswerCannotSettleEntriesThatWereNotSentWithIt) {
    test::ScriptedHttpServer scripted;
    client.setBase(scripted.base());
    fill(1, 501);
    Json everyone = Json::array();
    for (std::int64_t seq = 1; seq <= 501; ++seq)
        everyone.push_back(Json{{"id", sale(device.stationId, seq).id}, {"status", "applied"}});
    scripted.answer({.body = Json{{"results", everyone}}.dump()});
    scripted.answer({.body = R"({"results": "not a list", "action": 7})"});
    // Without a results list for what was sent the second answer is no answer at all (a sign-in
    // page, a broken proxy): the run fails as unreadable and entry 501 stays unsent.
    EXPECT_THROW(run(), ApiError);
    EXPECT_EQ(scripted.requests().size(), 2u);
    EXPECT_EQ(pending(), 1);
    Json second = Json::parse(scripted.requests().at(1).body);
    ASSERT_EQ(second["commands"].size(), 1u);
    EXPECT_EQ(second["commands"][0]["seq"], 501);
    EXPECT_EQ(second["app_version"], "1.0.0");
}

TEST_F(UploadRunTest, RowsAnotherProgramPlantedThatCannotBeSentAreSetAsideNotBlocking) {
    fill(1, 1);
    fill(3, 4);
    const std::string columns = "INSERT INTO log (id, station_id, seq, kind, staff_id, "
                                "occurred_at, occurred_ms, payload) VALUES ";
    // Text that is not UTF-8 in the payload, in the kind, and a payload that is not an object.
    plant(columns + "('bad-2', '" + device.stationId +
          "', 2, 'sale', NULL, '2026-01-01T10:00:00Z', 0, '{\"note\": \"' || CAST(X'FF' AS "
          "TEXT) || '\"}')");
    plant(columns + "('bad-5', '" + device.stationId + "', 5, CAST(X'C328' AS TEXT), NULL, " +
          "'2026-01-01T10:00:00Z', 0, '{}')");
    plant(columns + "('bad-6', '" + device.stationId +
          "', 6, 'sale', NULL, '2026-01-01T10:00:00Z', 0, '[1]')");
    run();
    EXPECT_EQ(server->storedCommandCount(), 3);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(waiting(), 0);
    // Set aside once; later runs pass over them and still send what comes after.
    fill(7, 7);
    run();
    EXPECT_EQ(server->storedCommandCount(), 4);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(waiting(), 0);
}

// Large sales go in batches under the back office's body limit, and a row larger than any sale
// (planted by another program) is set aside with a sentence instead of refusing every batch.
TEST_F(UploadRunTest, BatchesStayUnderTheBodyLimitAndAnEntryTooLargeIsSetAside) {
    std::vector<LogEntry> large;
    for (std::int64_t seq = 1; seq <= 40; ++seq) {
        LogEntry entry = sale(device.stationId, seq);
        entry.payload["note"] = std::string(250'000, 'x');
        large.push_back(std::move(entry));
    }
    runTask(drift->insertMany(std::move(large)));
    plant("INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
          "payload) VALUES ('big-41', '" +
          device.stationId +
          "', 41, 'sale', NULL, '2026-01-01T10:00:00Z', 0, '{\"note\": \"' || "
          "hex(zeroblob(150000)) || '\"}')");
    fill(42, 42);
    UploadOutcome outcome = run();
    EXPECT_GE(outcome.batches, 3);
    EXPECT_EQ(server->storedCommandCount(), 41);
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(waiting(), 0);
    auto big = runTask(drift->byId("big-41"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->serverStatus, "invalid");
    EXPECT_EQ(big->serverOut.value("detail", ""),
              "This record is larger than any sale can be (more than 256 KB), so it was not "
              "sent.");
}

TEST_F(UploadRunTest, ACounterThatLostItsLogNumbersAfterWhatTheBackOfficeHolds) {
    backoffice::Device other = enrollDevice("Back till");
    fill(1, 5);
    fill(other.stationId, 1, 7);
    run();
    ASSERT_EQ(server->storedCommandCount(), 12);

    // The file is lost: a memory store numbers from 1 again, under new ids.
    MemoryStore lost;
    for (std::int64_t seq = 1; seq <= 3; ++seq)
        ASSERT_EQ(recordSale(lost), seq);
    const std::vector<LogEntry> made = runTask(lost.entriesAfter({}, 10));
    // Another counter's entry whose number is taken there too, as a peer may hand it on.
    LogEntry clash = sale(other.stationId, 7);
    clash.id = "clash-7";
    runTask(lost.insertMany({clash}));

    UploadOutcome outcome = run(lost);
    EXPECT_EQ(outcome.lostNumbersHead, 5);
    // Its three sales went again in the same run as 6, 7 and 8, each as it was made.
    EXPECT_EQ(outcome.renumbered, 3);
    EXPECT_EQ(server->storedCommandCount(), 15);
    for (std::size_t i = 0; i < made.size(); ++i) {
        Json stored = server->storedCommand(made[i].id);
        EXPECT_EQ(stored["seq"], static_cast<std::int64_t>(6 + i));
        EXPECT_EQ(stored["status"], "applied");
    }
    EXPECT_EQ(runTask(lost.waitingCount()), 0);
    // Numbered after them, not after the other counter's 7; the other counter's stays refused.
    EXPECT_EQ(recordSale(lost), 9);
    run(lost);
    EXPECT_EQ(server->storedCommandCount(), 16);
    EXPECT_EQ(runTask(lost.waitingCount()), 0);
    EXPECT_EQ(runTask(lost.pendingCount()), 1);

    // Already past it: nothing to warn about.
    EXPECT_FALSE(run(lost).lostNumbersHead);
}

TEST_F(UploadRunTest, ATakenNumbersHeadIsReadOnlyAsANumberALogCouldHold) {
    test::ScriptedHttpServer scripted;
    client.setBase(scripted.base());
    struct Case {
        const char* name;
        Json head;
        std::string station;
        std::int64_t next;
    };
    const std::int64_t most = kMaxSeq;
    // The refused entry goes again under the next free number (the same sale, so the one after
    // it is next); a head the log could not hold raises nothing, and the last number, or
    // anything far past the log, moves it by kMaxLostNumbers at most.
    const std::int64_t far = 1 + kMaxLostNumbers;
    const std::vector<Case> cases = {
        {"a number", 40, "", 42},
        {"as text", "40", "", 3},
        {"zero", 0, "", 3},
        {"below zero", -40, "", 3},
        {"a fraction", 40.5, "", 3},
        {"the last number", most, "", far + 2},
        {"past the last number", most + 1, "", 3},
        {"beyond 64 bits", Json::parse("18446744073709551615"), "", 3},
        {"missing", nullptr, "", 3},
        {"another counter's entry", 40, "st-other", 1},
    };
    for (const Case& c : cases) {
        MemoryStore lost;
        LogEntry sent = sale(c.station.empty() ? device.stationId : c.station, 1);
        runTask(lost.insertMany({sent}));
        Json result{{"id", sent.id}, {"status", "invalid"}, {"code", "seq_taken"}};
        if (!c.head.is_null()) result["head"] = c.head;
        scripted.answer({.body = Json{{"results", Json::array({result})}}.dump()});
        // The renumbered entry goes again in the same run.
        if (c.station.empty()) scripted.answer({.body = Json{{"results", Json::array()}}.dump()});
        UploadOutcome outcome = run(lost);
        EXPECT_EQ(recordSale(lost), c.next) << c.name;
        const std::optional<std::int64_t> warned =
            c.next == 42 ? std::optional<std::int64_t>(40)
                         : (c.next == far + 2 ? std::optional<std::int64_t>(far) : std::nullopt);
        EXPECT_EQ(outcome.lostNumbersHead, warned) << c.name;
    }
}

TEST_F(UploadRunTest, AnswersWithoutAnActionReachTheTakerAndAnActionIsReturned) {
    fill(1, 1);
    server->renewToken(device.stationId);
    server->requestPrintTest(device.stationId, "p-front");
    run();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]["token"].is_string());
    EXPECT_TRUE(answers[0].contains("pack"));
    EXPECT_TRUE(answers[0].contains("lease"));
    EXPECT_EQ(answers[0]["print_tests"], Json::array({"p-front"}));

    server->retireStation(device.stationId);
    UploadOutcome outcome = run();
    EXPECT_EQ(outcome.action, "retire");
    EXPECT_EQ(answers.size(), 1u); // an answer carrying an action is not handed on
}

} // namespace
} // namespace movani
