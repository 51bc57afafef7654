// Whole stories of a counter's life against the development back office on 127.0.0.1: set-up,
// restart, a lost key, lock-out, new packs, retirement, wiping and reset.
#include <sqlite3.h>

#include <QMetaObject>

#include "backoffice/back_office_test.h"
#include "data/keys.h"
#include "domain/cart.h"
#include "domain/payments.h"
#include "state/counter_service.h"
#include "state/station_counter.h"
#include "support/entries.h"
#include "support/fake_clock.h"

namespace movani {
namespace {

using backoffice::BackOfficeTest;
using test::runTask;
using test::StationCounter;

// Gives each test its own back office and an empty counter folder. The helpers take the counter as
// an argument because a story may run several in turn on the same folder, and destroying one
// before opening the next is what makes a restart.
class StationStoryTest : public BackOfficeTest {
protected:
    // The base class has already started a server with its own seed. That server is stopped before
    // its database is removed, and a new one is started on a seed where the first business also
    // has a printer.
    void SetUp() override {
        BackOfficeTest::SetUp();
        // The same back office, with a printer for the test-page instruction.
        server.reset();
        std::filesystem::remove(_dir / "backoffice.sqlite");
        Json seed = backoffice::testSeed();
        seed["businesses"][0]["printers"] = Json::parse(
            R"([{"id": "pr-front", "name": "Front", "connection": "network",
                 "address": "127.0.0.1:9"}])");
        start(seed);
        folder = (_dir / "counter").string();
        std::filesystem::create_directories(folder);
    }

    // Clean computer → manager sign-in → enrolment → last set-up step.
    std::unique_ptr<StationCounter> enrolled() {
        // The counter lives on the heap so that a test can end its scope, or reset the pointer,
        // and open the same folder again as a restarted program would.
        auto counter = std::make_unique<StationCounter>(folder);
        StationController& station = *counter->controller;
        ManagerSession session =
            runTask(station.managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
        runTask(station.enroll("b-lek", "mama", session.token, "Front till"));
        station.finishSetup();
        // finishSetup leaves its background start to the event loop. Running the loop here gets
        // that over with, so later counts of peer starts and update checks don't shift in the
        // middle of a test.
        test::processEventsFor(std::chrono::milliseconds(0));
        return counter;
    }

    // Looks the person up in the pack the counter holds now, so the result carries the current PIN
    // data. After a new pack it must be called again to see what changed. An unknown id fails the
    // test but still returns an empty member, so the pointer is never read empty.
    static StaffMember person(const StationCounter& counter, const std::string& userId) {
        std::optional<StaffMember> found = counter.state().pack->staffById(userId);
        EXPECT_TRUE(found.has_value()) << userId;
        return found.value_or(StaffMember{});
    }

    // The assertion leaves this helper, not the calling test, so a refused PIN is reported and the
    // test runs on with nobody signed in.
    static void signIn(StationCounter& counter, const std::string& userId, const std::string& pin) {
        SignInResult result = runTask(counter.controller->signInPin(person(counter, userId), pin));
        ASSERT_EQ(result.outcome, SignInOutcome::ok);
    }

    // The random order ids keep the sales of one test apart. Each record is awaited before the
    // next, so the entries go into the log one after another.
    static void sell(StationCounter& counter, int count) {
        for (int i = 0; i < count; ++i) {
            runTask(counter.controller->record(
                "sale", payloadFor("sale", Json{{"order_id", "o-" + backoffice::randomHex(4)}})));
        }
    }

    // One upload of what waits (not what the server refused), then the results marked.
    Json upload(StationCounter& counter) {
        // Takes at most 100 entries, more than any story here leaves waiting, so one call is
        // enough to empty the queue.
        std::vector<LogEntry> pending = runTask(counter.store().pendingUpload(100));
        Json commands = Json::array();
        for (const LogEntry& entry : pending) {
            // Refused entries stay in the pending list, so without this check they would be sent
            // again with every upload.
            if (entry.serverStatus != "invalid") commands.push_back(entry.toCommand());
        }
        Json batch = Json::object();
        batch["commands"] = commands;
        batch["pack_etag"] = counter.services->packs().etag();
        batch["app_version"] = "1.0.0";
        Json answer = runTask(counter.services->api().sync(batch));
        std::vector<ServerResult> results;
        for (const Json& result : answer["results"])
            results.push_back(ServerResult::fromJson(result));
        // Marking the results is what brings the waiting count down. The rest of the answer is not
        // applied: a retire or wipe action in it goes back to the test, which hands it to
        // remoteAction itself.
        runTask(counter.store().markResults(results));
        return answer;
    }

    // Reads the stored counts instead of asking the controller. A missing key and a person without
    // an entry both read as 0, so 0 means either never wrong or cleared.
    static long pinCount(StationCounter& counter, const std::string& userId) {
        std::optional<std::string> counts = counter.value("pin_lockouts");
        if (!counts) return 0;
        return Json::parse(*counts).value(userId, 0L);
    }

    // Changes the stored business while the back office is down, and starts it again on the
    // same port, so the counter's address still holds.
    void changeBusiness(const std::function<void(Json&)>& change) {
        // The port has to be read before the server goes, since the new one must listen on the
        // same number for the counter's stored address to work.
        int port = server->port();
        server.reset();
        std::string path = (_dir / "backoffice.sqlite").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'business:t-mama'", -1,
                           &select, nullptr);
        ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is parsed
        // into its own Json first.
        Json business = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        sqlite3_finalize(select);
        change(business);
        // A changed business must carry a higher revision. One stored without a revision counts as
        // 1 and becomes 2.
        business["revision"] = business.value("revision", 1) + 1;
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE settings SET value = ? WHERE key = 'business:t-mama'", -1,
                           &update, nullptr);
        std::string text = business.dump();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding doesn't
        // depend on how long the string lives.
        sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        // This connection is closed before the new server opens the same file, so the two don't
        // meet on a lock.
        sqlite3_close(db);
        backoffice::ServerOptions options;
        options.databasePath = path;
        options.port = port;
        server = std::make_unique<backoffice::Server>(options);
    }

    test::FakeClock clock{
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())};
    // Where the counter's database lives. It outlasts the single counters of a test, and a test
    // may point it elsewhere to begin again with a clean one.
    std::string folder;
};

int kindCount(const std::vector<LogEntry>& entries, const std::string& kind) {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [&](const LogEntry& e) { return e.kind == kind; }));
}

// Walks through set-up one step at a time and checks after each what has changed: signing in as
// manager leaves no trace, enrolling stores identity, key and token, and finishSetup moves the
// screen on to the locked phase.
TEST_F(StationStoryTest, CleanComputerIsSetUpEnrolledAndSignedInWithAPin) {
    StationCounter counter(folder);
    StationController& station = *counter.controller;
    EXPECT_EQ(counter.state(), StationState::setup());
    EXPECT_EQ(counter.secrets->calls, 0) << "a clean computer reads nothing but its identity";

    // Blanks around the address and names go; the password keeps its blanks and is refused.
    EXPECT_THROW(runTask(station.managerSignIn("  " + server->baseUrl() + "\t", " mama ",
                                               " ada@mama.ng ", " boss-pass")),
                 ApiError);
    // The same address and names as in the refused call, blanks included; the password without its
    // leading blank is the one difference, so that blank caused the refusal.
    ManagerSession session = runTask(station.managerSignIn("  " + server->baseUrl() + "\t",
                                                           " mama ", " ada@mama.ng ", "boss-pass"));
    EXPECT_FALSE(session.token.empty());
    ASSERT_EQ(session.branches.size(), 2u);
    EXPECT_EQ(session.branches[0].id, "b-lek");
    EXPECT_EQ(counter.state(), StationState::setup()) << "signing in changes nothing";

    Identity identity = runTask(station.enroll("b-lek", "mama", session.token, "Front till"));
    EXPECT_EQ(identity.apiBase(), server->baseUrl());
    EXPECT_EQ(identity.business(), "mama");
    EXPECT_FALSE(identity.certPem().empty());
    EXPECT_TRUE(counter.secrets->values.contains("device_private_pem"));
    EXPECT_FALSE(counter.secrets->values.at("device_token").empty());
    EXPECT_TRUE(counter.secrets->values.contains("device_token_expires"));
    // The identity is read back from the store, not from memory, because the next start has
    // nothing else to go by.
    EXPECT_EQ(Identity::decode(counter.value("identity")), identity);
    // Enrolled and the roster fetched, but the set-up screen still shows its last card.
    EXPECT_EQ(counter.state().phase, Phase::setup);
    EXPECT_EQ(counter.state().identity, identity);
    ASSERT_NE(counter.state().pack, nullptr);
    EXPECT_EQ(counter.state().pack->stationId(), identity.stationId());
    // The first pack starts counter-to-counter sync and update checks.
    EXPECT_EQ(counter.peerCalls->starts, 1);
    EXPECT_EQ(counter.peerCalls->startedStation, identity.stationId());
    ASSERT_EQ(counter.updateCalls->configures.size(), 1u);
    EXPECT_EQ(counter.updateCalls->configures[0].first,
              server->baseUrl() + "/api/v1/station/business/station/appcast/stable.xml");
    EXPECT_EQ(counter.updateCalls->configures[0].second,
              counter.secrets->values.at("device_token"));
    EXPECT_EQ(counter.updateCalls->checks, std::vector<bool>{true});

    station.finishSetup();
    EXPECT_EQ(counter.state().phase, Phase::locked);
    // The background start asked for by finishSetup runs from the event loop. Without this call
    // the peer count would still be 1 and the check of the timer below would come too early.
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(counter.peerCalls->starts, 2) << "a second background start restarts peers";
    ASSERT_NE(station.updateTimer(), nullptr);
    EXPECT_TRUE(station.updateTimer()->isActive());
    EXPECT_EQ(station.updateTimer()->interval(), 3600 * 1000);

    // A wrong PIN is an ordinary result with its own outcome, not an exception, and leaves the
    // counter locked.
    SignInResult wrong = runTask(station.signInPin(person(counter, "u-ada"), "0000"));
    EXPECT_EQ(wrong.outcome, SignInOutcome::wrongPin);
    EXPECT_EQ(counter.state().phase, Phase::locked);
    signIn(counter, "u-ada", "2580");
    EXPECT_EQ(counter.state().phase, Phase::selling);
    EXPECT_EQ(counter.state().staff->userId, "u-ada");
    EXPECT_EQ(counter.state().recentStaff, std::vector<std::string>{"u-ada"});
}

// Everything a locked counter needs must come from its own folder and the protected store. The
// server is stopped before the restart, so a value that came from the network would be missing
// here.
TEST_F(StationStoryTest, RestartComesBackLockedWithTheSealedPackAndNoNetwork) {
    std::map<std::string, std::string> secrets;
    std::string etag;
    std::optional<Identity> identity;
    {
        auto counter = enrolled();
        signIn(*counter, "u-ada", "2580");
        ShiftInfo shift{"sh-1", "2026-12-15T08:00:00Z", 500000, "Ada Okafor"};
        runTask(counter->controller->saveShift(shift));
        EXPECT_EQ(counter->state().shift, shift);
        // The in-memory protected store belongs to the first counter, so its values are copied out
        // before the block ends. Leaving the block closes the database before the second counter
        // opens it.
        secrets = counter->secrets->values;
        etag = counter->services->packs().etag();
        identity = counter->state().identity;
    }
    server.reset(); // no network from here on

    StationCounter restarted(folder, secrets);
    EXPECT_EQ(restarted.state().phase, Phase::locked);
    EXPECT_EQ(restarted.state().identity, identity);
    ASSERT_NE(restarted.state().pack, nullptr);
    EXPECT_EQ(restarted.services->packs().etag(), etag);
    EXPECT_EQ(restarted.state().notice, std::nullopt);
    // Who was signed in does not survive a restart, while the open shift does: staff is empty and
    // the shift is sh-1 again.
    EXPECT_EQ(restarted.state().staff, std::nullopt);
    EXPECT_EQ(restarted.state().shift->id, "sh-1");
    EXPECT_EQ(restarted.services->client().base(), identity->apiBase());
    EXPECT_EQ(restarted.services->client().token(), secrets.at("device_token"));
    EXPECT_EQ(restarted.services->client().device(), identity->deviceId());
    // With a shift open, background start configures the updater but does not check.
    EXPECT_EQ(restarted.updateCalls->configures.size(), 1u);
    EXPECT_TRUE(restarted.updateCalls->checks.empty());
    EXPECT_EQ(restarted.peerCalls->starts, 1);

    // The shift closed: gone from the store, so the next start shows none.
    runTask(restarted.controller->saveShift(std::nullopt));
    EXPECT_EQ(restarted.state().shift, std::nullopt);
    EXPECT_EQ(restarted.value("open_shift"), std::nullopt);
}

// A registered counter without a stored pack fetches one at start; the pack starts the peer
// service and the update checks once, not once more at the end of the start.
TEST_F(StationStoryTest, AStartThatFetchesTheFirstPackStartsBackgroundWorkOnce) {
    std::map<std::string, std::string> secrets;
    {
        auto counter = enrolled();
        // Removes the sealed pack alone. Identity, key and token stay, so the next start is that
        // of an enrolled counter that has to fetch its roster.
        runTask(counter->store().setValue(std::string(Keys::packSealed), std::nullopt));
        secrets = counter->secrets->values;
    }
    StationCounter restarted(folder, secrets);
    ASSERT_NE(restarted.state().pack, nullptr);
    EXPECT_EQ(restarted.peerCalls->starts, 1);
    EXPECT_EQ(restarted.updateCalls->configures.size(), 1u);
    EXPECT_EQ(restarted.updateCalls->checks.size(), 1u);
}

// The identity is still in the database but the protected store is empty. The counter must then
// come up retired with keyLost set, and start neither peers nor update checks.
TEST_F(StationStoryTest, EmptiedProtectedStoreRetiresWithTheKeyNoticeAndCountsUnsent) {
    {
        auto counter = enrolled();
        signIn(*counter, "u-ada", "2580");
        sell(*counter, 3);
        upload(*counter); // all three reach the server
        sell(*counter, 2);
    }
    // No secrets are passed, which stands for another user's empty store. Five sales were made and
    // three uploaded, so two are reported unsent.
    StationCounter otherUser(folder); // the protected store is bound to the Windows user
    EXPECT_EQ(otherUser.state().phase, Phase::retired);
    EXPECT_TRUE(otherUser.state().keyLost);
    EXPECT_EQ(otherUser.state().unsent, 2);
    EXPECT_EQ(otherUser.state().notice, kKeyLostNotice);
    EXPECT_TRUE(otherUser.state().identity.has_value());
    EXPECT_EQ(otherUser.peerCalls->starts, 0);
    EXPECT_TRUE(otherUser.updateCalls->configures.empty());
}

// The fifth wrong PIN locks the person out. That attempt alone returns lockedNow, and one
// pin_lockout entry is logged however many tries follow.
TEST_F(StationStoryTest, WrongPinsLockOutOnceAndFirstSignInClearsIt) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    StaffMember ada = person(*counter, "u-ada");
    std::vector<SignInOutcome> outcomes;
    std::vector<bool> lockedNow;
    // Seven tries go two past the limit, to show that a locked person's further attempts neither
    // lock again nor add entries.
    for (int i = 0; i < 7; ++i) {
        SignInResult result = runTask(station.signInPin(ada, "1111"));
        outcomes.push_back(result.outcome);
        lockedNow.push_back(result.lockedNow);
    }
    using enum SignInOutcome;
    EXPECT_EQ(outcomes, (std::vector<SignInOutcome>{wrongPin, wrongPin, wrongPin, wrongPin, locked,
                                                    locked, locked}));
    EXPECT_EQ(lockedNow, (std::vector<bool>{false, false, false, false, true, false, false}));
    // The right PIN no longer helps.
    EXPECT_EQ(runTask(station.signInPin(ada, "2580")).outcome, locked);

    std::vector<LogEntry> entries = counter->entries();
    ASSERT_EQ(kindCount(entries, "pin_lockout"), 1);
    // Nothing is recorded after the lock-out, so it is the newest entry. It names Ada although
    // nobody is signed in, because it is about the person whose PIN was tried.
    const LogEntry& lockout = entries.back();
    EXPECT_EQ(lockout.staffId, "u-ada");
    EXPECT_EQ(lockout.payload, Json::parse(R"({"reason": "Too many wrong PINs"})"));
    EXPECT_EQ(counter->state().phase, Phase::locked);

    // Online with the password, and a new PIN.
    StaffMember signedIn = runTask(station.firstSignIn("ada@mama.ng", "", "boss-pass", "1357"));
    EXPECT_EQ(signedIn.userId, "u-ada");
    EXPECT_EQ(counter->state().phase, Phase::selling);
    EXPECT_EQ(pinCount(*counter, "u-ada"), 0);
    station.lock();
    signIn(*counter, "u-ada", "1357");
    EXPECT_EQ(kindCount(counter->entries(), "pin_lockout"), 1);
}

// A count of wrong PINs belongs to one PIN: it survives a pack in which the person is unchanged
// and goes when the pack brings a new PIN. A pack without the signed-in person locks the counter.
TEST_F(StationStoryTest, NewPacksClearChangedPinsAndLockOutWhoLeft) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    StaffMember ada = person(*counter, "u-ada");
    // Two wrong tries stay below the fifth that locks, so there is a count to keep or clear
    // without a lock-out getting in the way.
    runTask(station.signInPin(ada, "1111"));
    runTask(station.signInPin(ada, "1111"));
    ASSERT_EQ(pinCount(*counter, "u-ada"), 2);

    // A new pack in which Ada is unchanged keeps her count.
    std::string etag = counter->services->packs().etag();
    // A new price gives the pack a new etag without touching the staff, so what happens to Ada's
    // count can't be put down to a changed person.
    server->setPrice("p-zobo", 90000);
    runTask(station.refreshRoster());
    EXPECT_NE(counter->services->packs().etag(), etag);
    EXPECT_EQ(pinCount(*counter, "u-ada"), 2);
    EXPECT_EQ(counter->peerCalls->packs.back(), counter->state().pack) << "peers get the new pack";

    // Ada sets a new PIN on another counter: this one's pack then carries another hash.
    backoffice::Device other = enroll();
    backoffice::Answer changed = call(
        "POST", backoffice::stationPath + "pin/",
        Json{
            {"identifier", "ada@mama.ng"}, {"password", "boss-pass"}, {"otp", ""}, {"pin", "8642"}},
        as(other));
    ASSERT_EQ(changed.status, 200) << changed.text;
    runTask(station.refreshRoster());
    EXPECT_EQ(pinCount(*counter, "u-ada"), 0);
    signIn(*counter, "u-ada", "8642");

    // Tunde signs in, then leaves the branch: the next pack locks the counter.
    StaffMember tunde = runTask(station.firstSignIn("tunde@mama.ng", "", "till-pass", "2468"));
    EXPECT_EQ(counter->state().staff, tunde);
    EXPECT_EQ(counter->state().recentStaff, (std::vector<std::string>{"u-tunde", "u-ada"}));
    changeBusiness([](Json& business) {
        for (Json& staff : business["staff"]) {
            // Tunde stays in the business but is moved to b-ikj alone. This counter was enrolled
            // in b-lek, so its next pack no longer lists him.
            if (staff["user_id"] == "u-tunde") staff["branches"] = Json::array({"b-ikj"});
        }
    });
    runTask(station.refreshRoster());
    EXPECT_FALSE(counter->state().pack->staffById("u-tunde").has_value());
    EXPECT_EQ(counter->state().phase, Phase::locked);
    EXPECT_EQ(counter->state().staff, std::nullopt);
    // The list of recent names is not trimmed by the new pack: Tunde is still in it although
    // staffById no longer finds him.
    EXPECT_EQ(counter->state().recentStaff, (std::vector<std::string>{"u-tunde", "u-ada"}));
}

// A retire order is put off while entries wait, and the counter keeps selling. Once they are sent
// the same order goes through, and the counter stays retired after a restart.
TEST_F(StationStoryTest, RetireWaitsForEntriesThenRetiresForGood) {
    std::map<std::string, std::string> secrets;
    {
        auto counter = enrolled();
        StationController& station = *counter->controller;
        signIn(*counter, "u-ada", "2580");
        sell(*counter, 3);
        // This changes the server alone. The counter learns of it when remoteAction is called,
        // first by the test and later with the action from the upload's answer.
        server->retireStation(counter->state().identity->stationId());

        // False means not done yet: three sales still wait, and the notice gives that number.
        EXPECT_FALSE(runTask(station.remoteAction("retire")));
        EXPECT_EQ(counter->state().notice,
                  "The back office retired this counter. 3 records are still to reach the server, "
                  "so keep it connected. It stops once they are sent.");
        EXPECT_EQ(counter->state().phase, Phase::selling);
        sell(*counter, 1); // still selling

        Json answer = upload(*counter);
        ASSERT_EQ(answer.value("action", ""), "retire") << answer.dump();
        EXPECT_TRUE(runTask(station.remoteAction(answer["action"])));
        // A whole state is compared, so every field not set here must be back at its default. That
        // covers staff, pack, shift and recent names without naming them.
        StationState retired;
        retired.phase = Phase::retired;
        retired.identity = counter->state().identity;
        retired.notice = kRetiredAfterSendingNotice;
        EXPECT_EQ(counter->state(), retired);
        EXPECT_TRUE(counter->secrets->values.empty());
        EXPECT_EQ(counter->peerCalls->stops, 1);
        EXPECT_EQ(counter->value("retired_by_server"), "retire");
        EXPECT_EQ(counter->services->packs().pack(), nullptr);
        EXPECT_EQ(station.updateTimer(), nullptr);
        EXPECT_EQ(counter->entries().size(), 4u) << "the log stays";
        secrets = counter->secrets->values;
    }
    // The protected store is empty here too, as with a lost key, but the database holds
    // retired_by_server. So keyLost stays false and the notice is the plain one for a retired
    // counter.
    StationCounter restarted(folder, secrets);
    EXPECT_EQ(restarted.state().phase, Phase::retired);
    EXPECT_FALSE(restarted.state().keyLost);
    EXPECT_EQ(restarted.state().unsent, 0);
    EXPECT_EQ(restarted.state().notice, kRetiredNotice);
}

// Entries the server refused don't hold up a wipe, since sending them again would not help, but
// the last notice says how many were lost. Entries still waiting do hold it up.
TEST_F(StationStoryTest, WipeWithRefusedEntriesEmptiesTheStore) {
    std::map<std::string, std::string> secrets;
    {
        auto counter = enrolled();
        StationController& station = *counter->controller;
        signIn(*counter, "u-ada", "2580");
        server->refuseNext(2);
        sell(*counter, 2);
        upload(*counter);
        // Waiting leaves out refused entries and pending includes them, so after two refusals the
        // counts are 0 and 2. Holding the wipe back goes by the first.
        ASSERT_EQ(runTask(counter->store().waitingCount()), 0);
        ASSERT_EQ(runTask(counter->store().pendingCount()), 2);
        // One more sale makes one waiting next to two refused. The notice below therefore speaks
        // of 1 record, not 3.
        sell(*counter, 1);
        server->wipeStation(counter->state().identity->stationId());

        EXPECT_FALSE(runTask(station.remoteAction("wipe")));
        EXPECT_EQ(counter->state().notice,
                  "The back office wiped this counter. 1 record is still to reach the server, so "
                  "keep it connected. It stops once they are sent.");
        Json answer = upload(*counter);
        ASSERT_EQ(answer.value("action", ""), "wipe") << answer.dump();
        EXPECT_TRUE(runTask(station.remoteAction(answer["action"])));
        EXPECT_EQ(counter->state().phase, Phase::retired);
        EXPECT_EQ(counter->state().notice,
                  "This counter was wiped from the back office after all its sales reached the "
                  "server. 2 records the server refused went with it.");
        EXPECT_TRUE(counter->entries().empty());
        EXPECT_EQ(counter->value("identity"), std::nullopt);
        EXPECT_EQ(counter->value("pin_lockouts"), std::nullopt);
        EXPECT_TRUE(counter->secrets->values.empty());
        secrets = counter->secrets->values;
    }
    StationCounter restarted(folder, secrets);
    // A wipe takes the identity and the retired mark with the rest of the store, so the computer
    // starts as a clean one, unlike a retired counter.
    EXPECT_EQ(restarted.state(), StationState::setup());
}

// An entry from another counter merged while the peer service stops.
QCoro::Task<> mergeOne(LocalStore* store, std::string id) {
    // The id is a parameter by value, so it lives in the coroutine's own frame and stays valid
    // while the insert is awaited. The store is a plain pointer and must outlive the task.
    std::vector<LogEntry> merged{test::entry("st-other", 1, isoNow(), std::move(id))};
    co_await store->insertMany(std::move(merged));
}

// Once a retire or wipe is under way nothing may be wiped or left unsent behind a deleted token:
// an entry that slips in before the last count sends the counter back to selling with the right
// count, and while a slow back office holds the goodbye open recording is refused with a sentence.
TEST_F(StationStoryTest, NothingRecordedDuringTheGoodbyeIsWipedOrStranded) {
    using namespace std::chrono_literals;
    for (const std::string action : std::vector<std::string>{"retire", "wipe"}) {
        SCOPED_TRACE(action);
        // Each action gets its own folder, because the round before leaves its counter retired or
        // wiped.
        folder = (_dir / ("counter-" + action)).string();
        std::filesystem::create_directories(folder);
        auto counter = enrolled();
        StationController& station = *counter->controller;
        signIn(*counter, "u-ada", "2580");
        sell(*counter, 1);
        // With the only sale sent, the first count finds nothing waiting and the goodbye goes as
        // far as stopping the peers, which is where the entry slips in.
        upload(*counter);
        ASSERT_EQ(runTask(counter->store().waitingCount()), 0);

        LocalStore* store = &counter->store();
        const std::string merged = "merged-" + action;
        // Both captures are copies, and the id is passed on by value, so the task does not depend
        // on this lambda or its strings after the call.
        counter->peerCalls->onStop = [store, merged] { return mergeOne(store, merged); };
        const int startsBefore = counter->peerCalls->starts;
        EXPECT_FALSE(runTask(station.remoteAction(action)));
        // Without this the next goodbye would get the merged entry again when it stops the peers.
        counter->peerCalls->onStop = nullptr;
        EXPECT_EQ(counter->state().phase, Phase::selling);
        EXPECT_EQ(counter->state().notice,
                  "The back office " + std::string(action == "wipe" ? "wiped" : "retired") +
                      " this counter. 1 record is still to reach the server, so keep it "
                      "connected. It stops once they are sent.");
        EXPECT_TRUE(counter->secrets->values.contains("device_token"));
        EXPECT_EQ(counter->value("retired_by_server"), std::nullopt);
        EXPECT_EQ(counter->entries().size(), 2u);
        EXPECT_GT(counter->peerCalls->starts, startsBefore) << "the other counters sync on";
        sell(*counter, 1); // recording is open again
        upload(*counter);
        // The merged entry is marked as applied by hand, so the waiting count reaches 0 without
        // relying on what the server makes of another counter's entry.
        runTask(store->markResults(
            {ServerResult::fromJson(Json{{"id", merged}, {"status", "applied"}})}));
        ASSERT_EQ(runTask(store->waitingCount()), 0);

        // The goodbye held open by the back office.
        server->setHang(true);
        // The task is started but not awaited, so the test can act while the goodbye is under way.
        // It is kept in a variable and awaited after the server answers again.
        QCoro::Task<bool> leaving = station.remoteAction(action);
        // Turns the event loop for up to 500 rounds of 10 ms, about five seconds, and stops as
        // soon as the server holds the request. The assertion below catches the case where none
        // came.
        for (int i = 0; i < 500 && server->heldRequests() == 0; ++i)
            test::processEventsFor(10ms);
        ASSERT_EQ(server->heldRequests(), 1u);
        try {
            runTask(station.record("sale", payloadFor("sale", Json{{"order_id", "o-late"}})));
            ADD_FAILURE() << "recorded during the goodbye";
        } catch (const UserError& refused) {
            EXPECT_STREQ(refused.what(), kBeingRetired);
        }
        server->setHang(false);
        EXPECT_TRUE(runTask(std::move(leaving)));
        EXPECT_EQ(counter->state().phase, Phase::retired);
        EXPECT_EQ(runTask(store->waitingCount()), 0) << "nothing left behind unsent";
        // A retired counter keeps its log: two sales and the merged entry make 3. A wiped one
        // keeps none.
        EXPECT_EQ(counter->entries().size(), action == "wipe" ? 0u : 3u);
        EXPECT_TRUE(counter->secrets->values.empty());
    }
}

// A reset returns to set-up and removes identity, secrets and pack, but by default leaves the log
// alone, because unsent sales exist nowhere else. Passing true empties the log as well.
TEST_F(StationStoryTest, ResetKeepsUnsentEntriesUnlessToldToDropThem) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    signIn(*counter, "u-ada", "2580");
    sell(*counter, 2);

    runTask(station.resetDevice());
    EXPECT_EQ(counter->state(), StationState::setup());
    EXPECT_TRUE(counter->secrets->values.empty());
    EXPECT_EQ(counter->value("identity"), std::nullopt);
    EXPECT_EQ(counter->peerCalls->stops, 1);
    EXPECT_EQ(counter->services->packs().pack(), nullptr);
    EXPECT_EQ(station.updateTimer(), nullptr);
    EXPECT_EQ(runTask(counter->store().waitingCount()), 2) << "they go out after re-enrolment";
    EXPECT_THROW(runTask(station.record("sale", Json::object())), UserError);

    // The second reset runs on a counter that is already back at set-up, so dropping the entries
    // does not depend on being enrolled.
    runTask(station.resetDevice(true));
    EXPECT_EQ(counter->state(), StationState::setup());
    EXPECT_TRUE(counter->entries().empty());
}

TEST_F(StationStoryTest, ServerAnswersTokensLeasesAndTestPages) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    signIn(*counter, "u-ada", "2580");
    // A copy, not a reference, so the later comparisons show whether an answer from the server
    // changed the state.
    const StationState before = counter->state();

    runTask(station.applyServer(Json{{"token", "tok-renewed"}}));
    EXPECT_EQ(counter->secrets->values.at("device_token"), "tok-renewed");
    EXPECT_EQ(counter->services->client().token(), "tok-renewed");
    ASSERT_FALSE(counter->updateCalls->configures.empty());
    EXPECT_EQ(counter->updateCalls->configures.back().second, "tok-renewed")
        << "update checks carry the renewed token";
    EXPECT_EQ(counter->state(), before);
    // An empty token must not replace the good one. The list names an unknown printer and holds a
    // number instead of an id; both are passed over without an error and nothing is printed.
    runTask(station.applyServer(Json{{"token", ""}, {"print_tests", {"pr-none", 7}}}));
    EXPECT_EQ(counter->secrets->values.at("device_token"), "tok-renewed")
        << "an empty token is not one";
    EXPECT_TRUE(counter->printer->testPages.empty());
    // The same printer named twice in one answer gets one page, and the unknown one is skipped
    // without stopping the other.
    runTask(station.applyServer(Json{{"print_tests", {"pr-front", "pr-front", "pr-none"}}}));
    EXPECT_EQ(counter->printer->testPages, std::vector<std::string>{"pr-front"});

    // A pack signed by someone else is refused and changes nothing.
    Json delivery = Json::object();
    delivery["pack"] = Json{{"body", Json::object()}, {"sig", "AAAA"}, {"key_id", "k"}};
    delivery["pack_etag"] = "forged";
    EXPECT_THROW(runTask(station.applyServer(delivery)), PackRejected);
    EXPECT_EQ(counter->state(), before);
}

// Follows what recording changes: the staff id on the entry, the data version and the recorded
// signal. Then it looks at the update timer and at what locking keeps.
TEST_F(StationStoryTest, RecordingLockingAndTheHourlyCheck) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    int recorded = 0;
    QObject::connect(&station, &StationController::recorded, [&] { ++recorded; });

    // Nobody signed in: no staff id unless one is given.
    LogEntry anonymous = runTask(station.record("expense", payloadFor("expense", Json::object())));
    EXPECT_EQ(anonymous.staffId, std::nullopt);
    EXPECT_EQ(anonymous.packEtag, counter->services->packs().etag());
    signIn(*counter, "u-ada", "2580");
    // Read after the expense and the sign-in, so the two sales make it version + 2, while the
    // signal counter, connected earlier, has seen all three records.
    std::int64_t version = counter->state().dataVersion;
    LogEntry own = runTask(station.record("sale", payloadFor("sale", Json::object())));
    // A staff id passed in goes before the person signed in: this sale is Tunde's although Ada is
    // at the counter.
    LogEntry given =
        runTask(station.record("sale", payloadFor("sale", Json{{"order_id", "o-2"}}), "u-tunde"));
    EXPECT_EQ(own.staffId, "u-ada");
    EXPECT_EQ(given.staffId, "u-tunde");
    EXPECT_EQ(counter->state().dataVersion, version + 2);
    EXPECT_EQ(recorded, 3);

    // Entries merged from another counter raise the data version through the peer signal.
    ASSERT_NE(counter->services->peers(), nullptr);
    emit counter->services->peers()->entriesStored();
    EXPECT_EQ(counter->state().dataVersion, version + 3);

    // With a shift open the hourly tick asks for nothing; without one it asks quietly.
    ShiftInfo shift{"sh-1", "2026-12-15T08:00:00Z", 0, "Ada Okafor"};
    runTask(station.saveShift(shift));
    std::size_t checks = counter->updateCalls->checks.size();
    auto tick = [&] {
        ASSERT_NE(station.updateTimer(), nullptr);
        // Fires the timer's signal by name instead of waiting an hour. The cast is needed because
        // the controller hands the timer out as const.
        QMetaObject::invokeMethod(const_cast<QTimer*>(station.updateTimer()), "timeout");
        test::processEventsFor(std::chrono::milliseconds(0));
    };
    tick();
    EXPECT_EQ(counter->updateCalls->checks.size(), checks);

    // Locking keeps who signed in lately and the shift; locking again changes nothing.
    station.lock();
    StationState locked = counter->state();
    EXPECT_EQ(locked.phase, Phase::locked);
    EXPECT_EQ(locked.staff, std::nullopt);
    EXPECT_EQ(locked.shift, shift);
    EXPECT_EQ(locked.recentStaff, std::vector<std::string>{"u-ada"});
    station.lock();
    EXPECT_EQ(counter->state(), locked);

    runTask(station.saveShift(std::nullopt));
    tick();
    EXPECT_EQ(counter->updateCalls->checks.size(), checks + 1);
    EXPECT_TRUE(counter->updateCalls->checks.back());
    EXPECT_TRUE(station.leaseUntil().has_value());
    EXPECT_TRUE(station.offlineWindowOpen());
}

// A sale being saved keeps the counter from locking under it: the lock asked for meanwhile (idle,
// Ctrl+L, a staff list without the person) happens right after the last hold ends.
TEST_F(StationStoryTest, ALockWaitsForTheSaleBeingSaved) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    signIn(*counter, "u-ada", "2580");
    // A hold lasts as long as its pointer. Two are taken so that the test can tell the end of one
    // hold from the end of the last.
    std::shared_ptr<void> saving = station.holdLock();
    std::shared_ptr<void> printing = station.holdLock();
    station.lock();
    EXPECT_EQ(counter->state().phase, Phase::selling);
    saving.reset();
    // The loop runs here to show that ending the first hold has not queued a lock.
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(counter->state().phase, Phase::selling);
    EXPECT_EQ(counter->state().staff->userId, "u-ada");
    printing.reset();
    EXPECT_EQ(counter->state().phase, Phase::selling) << "after the step, not inside it";
    // The lock that was put off runs from the event loop, so code that lets go of the last hold
    // can finish its own step with the person still signed in.
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(counter->state().phase, Phase::locked);
    EXPECT_EQ(counter->state().staff, std::nullopt);

    // No lock asked for: the hold ends and nothing happens.
    signIn(*counter, "u-ada", "2580");
    station.holdLock().reset();
    test::processEventsFor(std::chrono::milliseconds(0));
    EXPECT_EQ(counter->state().phase, Phase::selling);
}

// A log put back from an old copy, or lost, is behind what the other counters hold of this
// counter's sales: its next sale is numbered after the highest they show, and the warning says so.
TEST_F(StationStoryTest, ALogBehindWhatPeersHoldNumbersAfterIt) {
    auto counter = enrolled();
    StationController& station = *counter->controller;
    // Returns the sequence number each sale got, which is what the checks below follow.
    auto sale = [&] {
        return runTask(station.record("sale", payloadFor("sale", Json{{"order_id", "o-1"}}))).seq;
    };
    test::PeerCalls& peers = *counter->peerCalls;
    ASSERT_EQ(peers.watchers.size(), 1u);
    sale();
    sale();
    // Peers holding no more than this log changes nothing.
    peers.ownHeadSeen = 2;
    peers.tell();
    EXPECT_EQ(sale(), 3);
    EXPECT_EQ(counter->services->storeWarning(), std::nullopt);
    // Told by a new status.
    peers.ownHeadSeen = 40;
    peers.tell();
    EXPECT_EQ(sale(), 41);
    EXPECT_EQ(counter->services->storeWarning(), lostNumbersWarningFor(40));
    // The store's own count for this station moves to 41 with the sale, although the numbers 4 to
    // 40 are not in its log.
    EXPECT_EQ(runTask(counter->store().vector()).at(counter->state().identity->stationId()), 41);
    // Learnt when recording, before any status; the number in the warning follows.
    peers.ownHeadSeen = 60;
    EXPECT_EQ(sale(), 61);
    EXPECT_EQ(counter->services->storeWarning(), lostNumbersWarningFor(60));
}

// A chapman paid in cash through the counter service, as the pay dialog completes it; returns
// the printed order number.
std::string sellChapman(StationCounter& counter) {
    // The service works through the running controller and its store, so the sale takes its
    // numbers from the same place as the others in the test.
    CounterService service(std::make_unique<ControllerDesk>(*counter.controller), counter.store(),
                           nullptr);
    const RosterPack& pack = *counter.state().pack;
    const PriceBook& book = *pack.priceBook();
    Cart cart = Cart::fresh(false).add(
        buildLine(book, book.productById("p-chapman"), nullptr, {}, std::nullopt, 1));
    const Kobo total = service.totalsOf(cart).totalKobo;
    // The cash given is exactly the total the service worked out, so the sale is fully paid and
    // the test needs no fixed price.
    std::vector<Tender> cash{{PaymentMethod::cash, total, ""}};
    Settlement settlement = settle(total, cash, pack.creditOn(), false);
    return runTask(service.completeSale(cart, settlement)).number;
}

// The database file is put back from a copy taken five sales ago, and the counter sells before
// it hears any other counter or the back office: the protected store still knows how far its
// numbers went, so neither a sequence number nor a printed order number comes out twice.
TEST_F(StationStoryTest, AnOlderCopyOfTheDatabasePutBackNeverGivesOutNumbersAgain) {
    auto counter = enrolled();
    signIn(*counter, "u-ada", "2580");
    std::vector<std::string> printed;
    for (int i = 0; i < 5; ++i)
        printed.push_back(sellChapman(*counter));
    const std::string path = folder + "/" + kDatabaseFileName;
    const std::string copy = (_dir / "copy.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // VACUUM INTO writes a complete copy into one file while the counter still has the database
    // open. Copying the file itself could miss changes that are still in the -wal file.
    ASSERT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // These three sales come after the copy: the copy ends at 5, while the protected store and the
    // printed slips go up to 8.
    for (int i = 0; i < 3; ++i)
        printed.push_back(sellChapman(*counter));
    // Taken after the last sale, since these values carry the knowledge of number 8 across the
    // restart.
    const std::map<std::string, std::string> secrets = counter->secrets->values;
    // The counter has to close the database before its files are removed and replaced.
    counter.reset();
    // Both files belong to the database being replaced. A -wal left behind could be applied to the
    // older copy and damage it or bring later changes back.
    for (const char* extra : {"-wal", "-shm"})
        std::filesystem::remove(path + extra);
    std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);

    StationCounter again(folder, secrets);
    ASSERT_EQ(again.state().phase, Phase::locked);
    // The gap is noticed at start, before any sale and without a word from peers. The restored log
    // ends at 5, and the warning names 8.
    EXPECT_EQ(again.services->storeWarning(), lostNumbersWarningFor(8));
    signIn(again, "u-ada", "2580");
    const std::string next = sellChapman(again);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), next), 0) << next;
    // The printed number follows the eighth as well, so it ends in 0009, not 0006, which was
    // already on a slip.
    EXPECT_EQ(next.substr(next.size() - 5), "-0009");
    EXPECT_EQ(again.entries().back().seq, 9);
}

} // namespace
} // namespace movani
