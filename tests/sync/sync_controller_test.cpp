// The upload loop with the real station controller against the development back office: sync
// times, going offline and back across a restart, refusals of the counter, instructions reaching
// the controller, retire and wipe, and the guards.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "data/keys.h"
#include "state/app_services.h"
#include "state/station_controller.h"
#include "support/doc_recorder.h"
#include "support/fake_clock.h"
#include "support/memory_secrets.h"
#include "support/scripted_http_server.h"
#include "sync/sync_controller.h"
#include "sync_fixture.h"

namespace movani {
namespace {

using test::runTask;
using namespace std::chrono_literals;

// Drives the upload loop and the real station controller together against the development back
// office, or against a scripted server where the exact answer matters. The fixture stores an
// identity and a device token first; begin() then hands the store to the services, starts the
// controller and waits for the loop's first run, so entries filled beforehand are uploaded at
// start. Tests judge a run by the loop's current status, the statuses it reported on the way, the
// values left in the store and what reached the server. Calling stop() and then begin() acts as a
// program restart on the same database file.
class SyncControllerTest : public test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        secretState = test::registerMemorySecrets(plugins);
        Identity identity =
            Identity::fromEnrollment(device.enrolment, server->baseUrl(), "mama", isoNow());
        // The identity and token must be in place before begin(), because the controllers read
        // them while starting. Without an identity the station comes up in its setup phase and
        // uploads nothing.
        runTask(drift->setValue(std::string(Keys::identity), identity.encode()));
        DeviceSecretStore secrets = createPlatformSecretStore(plugins);
        runTask(secrets.write(SecretKeys::deviceToken, device.token));
    }
    void TearDown() override {
        // The services own the store by now, so they are torn down before the base fixture clears
        // up beneath them.
        stop();
        SyncFixture::TearDown();
    }

    // The counter's program starting: services, the station controller, then the upload loop.
    SyncController& begin() {
        // The first call uses the store opened by SetUp. That one is moved into the services
        // below, so a call after stop() finds the pointer empty and reopens the same file.
        if (!store) store = openStore();
        drift = store.get();
        ServiceParts parts;
        auto recorder = std::make_unique<test::DocRecorder>();
        // The raw pointer is taken before the move, so tests can still read what was printed once
        // the services own the recorder.
        printer = recorder.get();
        parts.printer = std::move(recorder);
        services = std::make_unique<AppServices>(std::nullopt, createPlatformSecretStore(plugins),
                                                 std::move(store), std::nullopt, plugins,
                                                 std::move(parts));
        registry = std::make_unique<HolderRegistry>(*services);
        StationController& station = registry->use(stationHolder);
        runTask(station.whenStarted());
        // Short waits, so a back office that holds requests is found offline quickly.
        services->client().setLimits({.stall = 1500ms});
        SyncController& sync = registry->use(syncHolder);
        // Cleared and watched before waiting for the start, so the list holds what this start
        // reported, including statuses from before its first run ended.
        statuses.clear();
        sync.watch(&context, [this](const SyncStatus& s) { statuses.push_back(s); });
        runTask(sync.whenStarted());
        return sync;
    }
    void stop() {
        // The registry was built on a reference to the services, so it goes first. The store dies
        // with the services, hence the reset of drift.
        registry.reset();
        services.reset();
        drift = nullptr;
    }
    StationController& station() { return registry->use(stationHolder); }
    SyncController& sync() { return registry->use(syncHolder); }
    // Reads the database rather than a controller's state, which shows what a restart would find.
    // An absent key gives nullopt. Needs a running begin(), since stop() clears drift.
    std::optional<std::string> stored(std::string_view key) {
        return runTask(drift->getValue(std::string(key)));
    }

    // Time moves when a test advances it, so sync times can be compared for equality with
    // Clock::now().
    test::FakeClock clock{"2026-12-15T09:00:00Z"};
    PluginRegistrar plugins;
    std::shared_ptr<test::MemorySecrets> secretState;
    test::DocRecorder* printer = nullptr; // owned by the services
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HolderRegistry> registry;
    QObject context;
    std::vector<SyncStatus> statuses;
};

TEST_F(SyncControllerTest, TheFirstRunSendsEverythingAndRecordsTheSyncTime) {
    fill(1, 1200);
    SyncController& loop = begin();
    const SyncStatus& status = loop.read();
    EXPECT_EQ(status.online, true);
    EXPECT_EQ(status.pending, 0);
    EXPECT_EQ(status.lastSync, Clock::now());
    EXPECT_FALSE(status.busy);
    EXPECT_FALSE(status.message);
    EXPECT_EQ(server->storedCommandCount(), 1200);
    EXPECT_EQ(stored(Keys::lastSyncAt), isoLocal(Clock::now()));
    EXPECT_FALSE(stored(Keys::offlineSince));
    EXPECT_GE(station().read().dataVersion, 1);
    EXPECT_TRUE(loop.loopTimer().isActive());
    EXPECT_EQ(loop.loopTimer().interval(), kSyncLoopMs);
    // By the time begin() returns the run is over and busy is false again, so the busy phase can
    // be seen only in the recorded statuses.
    EXPECT_TRUE(
        std::any_of(statuses.begin(), statuses.end(), [](const SyncStatus& s) { return s.busy; }));
}

TEST_F(SyncControllerTest, EachRecordingAsksForOneUploadTwoSecondsLater) {
    SyncController& loop = begin();
    EXPECT_FALSE(loop.soonTimer().isActive());
    for (int i = 0; i < 3; ++i)
        runTask(station().record("expense", Json{{"amount_kobo", 100}}));
    EXPECT_TRUE(loop.soonTimer().isActive());
    EXPECT_TRUE(loop.soonTimer().isSingleShot());
    EXPECT_EQ(loop.soonTimer().interval(), kSyncSoonMs);
    // Long enough for queued events to be handled but far short of the upload delay, so all three
    // recordings are counted as pending and none has been sent.
    test::processEventsFor(50ms);
    EXPECT_EQ(loop.read().pending, 3);
}

TEST_F(SyncControllerTest, ARunWhoseResultsAreAllRefusedStillRecordsASyncTime) {
    fill(1, 600);
    // Set before begin(), because the run being tested happens inside it.
    server->refuseNext(600);
    SyncController& loop = begin();
    EXPECT_EQ(loop.read().online, true);
    EXPECT_EQ(loop.read().lastSync, Clock::now());
    EXPECT_EQ(loop.read().pending, 600);
    // Refused entries stay pending but drop out of the waiting count: 600 pending less 100 waiting
    // leaves 500 refused in this run, and the last 100 untried.
    EXPECT_EQ(waiting(), 100);
    EXPECT_EQ(server->storedCommandCount(), 0);
}

TEST_F(SyncControllerTest, OfflineSinceTheFirstFailureThroughASecondAndARestartUntilAGoodRun) {
    fill(1, 2);
    begin();
    const Instant synced = Clock::now();
    ASSERT_EQ(sync().read().lastSync, synced);

    // Each step has its own time, so a mixed-up value shows. From a start at 09:00, the good sync
    // is at 09:00, the first failure at 10:00, the second at 10:05, the restart at 10:10 and the
    // recovery at 10:11. The offline time must stay 10:00 until the recovery removes it.
    clock.advance(1h);
    const Instant wentOffline = Clock::now();
    server->setHang(true);
    runTask(sync().syncNow());
    EXPECT_EQ(sync().read().online, false);
    EXPECT_EQ(sync().read().offlineSince, wentOffline);
    // Silence from the back office is plain offline and carries no sentence, unlike an answer that
    // refuses the request.
    EXPECT_FALSE(sync().read().message);
    EXPECT_EQ(stored(Keys::offlineSince), isoLocal(wentOffline));

    clock.advance(5min);
    fill(3, 3);
    runTask(sync().syncNow());
    EXPECT_EQ(sync().read().offlineSince, wentOffline);
    EXPECT_EQ(sync().read().pending, 1);

    stop();
    clock.advance(5min);
    begin();
    // Before the first run ended, the stored times were shown.
    ASSERT_FALSE(statuses.empty());
    EXPECT_FALSE(statuses.front().online);
    EXPECT_EQ(statuses.front().offlineSince, wentOffline);
    EXPECT_EQ(statuses.front().lastSync, synced);
    // The run made during this restart met the hanging server too, and it must not move the
    // offline time to 10:10.
    EXPECT_EQ(sync().read().online, false);
    EXPECT_EQ(sync().read().offlineSince, wentOffline);

    server->setHang(false);
    clock.advance(1min);
    runTask(sync().syncNow());
    EXPECT_EQ(sync().read().online, true);
    EXPECT_FALSE(sync().read().offlineSince);
    EXPECT_EQ(sync().read().lastSync, Clock::now());
    EXPECT_EQ(sync().read().pending, 0);
    EXPECT_FALSE(stored(Keys::offlineSince));
}

TEST_F(SyncControllerTest, RefusedCredentialsSayTheServerNoLongerAcceptsTheCounter) {
    struct Case {
        int status;
        bool unauthorised;
    };
    begin();
    // 401 and 403 concern the counter's credentials, so their message starts with the fixed
    // sentence; 500 is a server failure and must not. In all three the server's own detail is kept
    // in the text.
    for (Case c : {Case{401, true}, Case{403, true}, Case{500, false}}) {
        server->failWith(c.status, R"({"detail": "Not this one."})");
        runTask(sync().syncNow());
        const SyncStatus& status = sync().read();
        EXPECT_EQ(status.online, false) << c.status;
        ASSERT_TRUE(status.message) << c.status;
        EXPECT_EQ(status.message->rfind(kNoLongerAccepted, 0) == 0, c.unauthorised)
            << *status.message;
        EXPECT_NE(status.message->find("Not this one."), std::string::npos) << *status.message;
    }
    server->clearFailure();
    runTask(sync().syncNow());
    EXPECT_EQ(sync().read().online, true);
    EXPECT_FALSE(sync().read().message);
}

TEST_F(SyncControllerTest, TokenPackLeaseAndTestPagesInAnAnswerReachTheController) {
    begin();
    auto packBefore = station().read().pack;
    ASSERT_TRUE(packBefore);
    auto leaseBefore = station().leaseUntil();
    server->renewToken(device.stationId);
    server->requestPrintTest(device.stationId, "pr-front");
    server->setPrice("p-jollof", 260000);
    server->expireLease(device.stationId);
    // All four changes made on the server above have to arrive through this single run.
    runTask(sync().syncNow());
    EXPECT_EQ(sync().read().online, true);
    auto token = runTask(services->secrets().read(SecretKeys::deviceToken));
    ASSERT_TRUE(token);
    EXPECT_NE(*token, device.token);
    // The new token must be both saved and in use: the secret store serves the next start, the
    // client the next request.
    EXPECT_EQ(services->client().token(), token);
    EXPECT_NE(station().read().pack, packBefore);
    EXPECT_NE(station().leaseUntil(), leaseBefore);
    EXPECT_EQ(printer->testPages, std::vector<std::string>{"pr-front"});
}

TEST_F(SyncControllerTest, WipeWithNothingWaitingGoesThroughTheController) {
    fill(1, 3);
    begin();
    // Taken before the wipe and checked below, so the missing sync time afterwards is known to
    // come from the wipe and not from a first run that recorded none.
    std::optional<std::string> lastSync = stored(Keys::lastSyncAt);
    server->wipeStation(device.stationId);
    clock.advance(1min);
    runTask(sync().syncNow());
    EXPECT_EQ(station().read().phase, Phase::retired);
    EXPECT_FALSE(stored(Keys::identity));
    EXPECT_FALSE(stored(Keys::lastSyncAt)); // wiped with the rest, none written after
    EXPECT_EQ(sync().read().pending, 0);
    EXPECT_FALSE(sync().read().busy);
    ASSERT_TRUE(lastSync);
    // Retired: later calls change nothing.
    statuses.clear();
    runTask(sync().syncNow());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(SyncControllerTest, RetireWhileEntriesStillWaitKeepsSellingAndRecordsANormalSync) {
    fill(1, 2);
    begin();
    test::ScriptedHttpServer scripted;
    // Entries 1 and 2 reached the back office during begin(). From here requests go to the
    // scripted server, so entries 3 and 4 are the two still waiting.
    services->client().setBase(scripted.base());
    fill(3, 4);
    // The empty list confirms neither entry, so the order to retire arrives with 2 records unsent.
    // The station is then locked with a notice instead of retired.
    scripted.answer({.body = R"({"results": [], "action": "retire"})"});
    clock.advance(1min);
    runTask(sync().syncNow());
    EXPECT_EQ(station().read().phase, Phase::locked);
    ASSERT_TRUE(station().read().notice);
    EXPECT_NE(station().read().notice->find("2 records are still to reach the server"),
              std::string::npos);
    EXPECT_EQ(sync().read().online, true);
    EXPECT_EQ(sync().read().lastSync, Clock::now());
    EXPECT_EQ(sync().read().pending, 2);
}

// A Wi-Fi sign-in page answering 200, or an answer without results for what was sent, is not a
// complete upload: offline with a sentence, no sync time, everything still pending.
TEST_F(SyncControllerTest, AnAnswerThatIsNotTheServersIsOfflineNotASync) {
    begin();
    const std::optional<Instant> lastSync = sync().read().lastSync;
    test::ScriptedHttpServer scripted;
    services->client().setBase(scripted.base());
    fill(1, 2);
    // Three ways to miss the expected shape despite a success status: not JSON at all, JSON
    // without results, and results that are an object where a list is expected.
    const test::Scripted answers[] = {
        {.contentType = "text/html", .body = "<html><body>Sign in to the Wi-Fi</body></html>"},
        {.body = "{}"},
        {.body = R"({"results": {"id": "x"}})"},
    };
    for (const test::Scripted& answer : answers) {
        SCOPED_TRACE(answer.body);
        scripted.answer(answer);
        // Without moving the clock, a sync time recorded by mistake could equal the earlier one
        // and go unnoticed.
        clock.advance(1min);
        runTask(sync().syncNow());
        EXPECT_EQ(sync().read().online, false);
        EXPECT_EQ(sync().read().message, kSyncAnswerUnreadable);
        EXPECT_EQ(sync().read().lastSync, lastSync);
        EXPECT_EQ(sync().read().pending, 2);
    }
}

TEST_F(SyncControllerTest, ARunNeverOverlapsAnother) {
    begin();
    test::ScriptedHttpServer scripted;
    services->client().setBase(scripted.base());
    scripted.answer({.body = "{}"});
    // A second answer is ready so that an overlapping run would be served and show up as a second
    // request in the count below.
    scripted.answer({.body = "{}"});
    // A QCoro task runs at once up to its first suspension, so busy is already set when the call
    // returns.
    QCoro::Task<> first = sync().syncNow();
    EXPECT_TRUE(sync().read().busy);
    runTask(sync().syncNow()); // returns at once
    runTask(std::move(first));
    EXPECT_EQ(scripted.requests().size(), 1u);
    EXPECT_FALSE(sync().read().busy);
}

TEST_F(SyncControllerTest, WithoutAnIdentityNothingChangesAndNothingIsBusy) {
    // Undoes what SetUp stored, and must come before begin() reads it.
    runTask(drift->setValue(std::string(Keys::identity), std::nullopt));
    fill(1, 2);
    SyncController& loop = begin();
    EXPECT_EQ(station().read().phase, Phase::setup);
    runTask(loop.syncNow());
    EXPECT_FALSE(loop.read().online);
    // Pending entries are still counted without an identity, although no run is made to send them.
    EXPECT_EQ(loop.read().pending, 2);
    EXPECT_TRUE(
        std::none_of(statuses.begin(), statuses.end(), [](const SyncStatus& s) { return s.busy; }));
    EXPECT_EQ(server->storedCommandCount(), 0);
}

} // namespace
} // namespace movani
