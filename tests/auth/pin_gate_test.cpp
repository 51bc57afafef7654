/*
 * Runs PIN sign-ins through a real gate, on a clock the tests set, and checks both the result
 * handed back and the JSON text of wrong-try counts left under "pin_lockouts". A sign-in takes a
 * staff member, a PIN, a lease and a roster pack carrying the attempt limit, and its coroutine is
 * run to the end before the result is judged. Within a test the store is the shared state: counts
 * left by one call decide the next, so the order of calls matters. GoogleTest builds a new fixture
 * for each test, so no count passes between tests. The last test swaps in a store that fails on
 * demand.
 */
#include "auth/pin_gate.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "crypto/base64.h"
#include "data/memory_store.h"
#include "support/failing_store.h"
#include "support/fake_clock.h"
#include "support/pack_fixture.h"
#include "support/run_task.h"

namespace movani {
namespace {

using test::runTask;

// A cheap verifier for "2580" (made with: printf 2580 | argon2 somesalt1 -id -t 1 -k 8 -p 1 -r).
Json verifier() {
    // The cost settings must be the ones the hash was made with, or "2580" would no longer match.
    // Eight KiB of memory and a single pass keep the many hashes in these tests quick.
    return Json{{"alg", "argon2id"},
                {"v", 19},
                {"m", 8},
                {"t", 1},
                {"p", 1},
                {"len", 32},
                {"salt", base64Encode(bytesOf("somesalt1"))},
                {"hash", "JLUBuYpVpcUybBiiQn6TI6a8L+3PSW4P4N3m7oThRko="}};
}

class PinGateTest : public testing::Test {
protected:
    // A new pack is built for each call, so one test can change the limit between sign-ins while
    // the counts stay in the store.
    std::shared_ptr<const RosterPack> packWithAttempts(std::int64_t max) {
        Json body = test::packBody();
        body["prefs"]["max_pin_attempts"] = max;
        return std::make_shared<const RosterPack>(body);
    }
    SignInResult signIn(const std::string& pin, std::int64_t max = 5) {
        return runTask(gate.signIn(ada, pin, lease, packWithAttempts(max)));
    }
    // Gives the raw stored text: nullopt means the key was never written, while "{}" means counts
    // were written and the last one was since removed.
    std::optional<std::string> counts() { return runTask(store.getValue("pin_lockouts")); }

    test::FakeClock clock{"2024-05-01T12:00:00Z"};
    MemoryStore store;
    // Declared after the store because members are built in declaration order and destroyed in
    // reverse, so the store exists for the gate's whole life.
    PinGate gate{store};
    StaffMember ada{
        .userId = "u-ada", .name = "Adaeze Okafor", .capabilities = {}, .pinVerifier = verifier()};
    // Ends twelve hours after the fixture clock's start, so the window is open unless a test moves
    // the clock or passes another lease.
    std::optional<Lease> lease = Lease(Json{{"valid_until", "2024-05-02T00:00:00Z"}});
};

TEST_F(PinGateTest, TheRightPinSignsIn) {
    ASSERT_EQ(signIn("2580").outcome, SignInOutcome::ok);
    EXPECT_EQ(counts(), std::nullopt); // nothing written without earlier mistakes
}

// The rows share one store, so each builds on the one before: with a limit of 5, the first wrong
// PIN leaves 5 - 1 = 4 tries and the fifth leaves 0. The last flag is true just for the try that
// causes the lock-out; the sixth sign-in is refused with it false.
TEST_F(PinGateTest, FiveAttemptsThenLocked) {
    struct Step {
        const char* pin;
        SignInResult result;
        // Null where the sentence is not checked.
        const char* message;
    };
    const Step steps[] = {
        {"1111", {SignInOutcome::wrongPin, 4, false}, "Wrong PIN. 4 tries left."},
        {"1112", {SignInOutcome::wrongPin, 3, false}, "Wrong PIN. 3 tries left."},
        {"12", {SignInOutcome::wrongPin, 2, false}, "Wrong PIN. 2 tries left."}, // wrong shape
        {"1114",
         {SignInOutcome::wrongPin, 1, false},
         "Wrong PIN. One more wrong try locks you out on this counter."},
        {"1115",
         {SignInOutcome::locked, 0, true},
         "Adaeze Okafor is locked out on this counter after too many wrong PINs. Sign in once "
         "with your password to unlock, or ask a manager."},
        {"2580", {SignInOutcome::locked, 0, false}, nullptr}, // even the right PIN, unhashed
    };
    for (const auto& step : steps) {
        SignInResult result = signIn(step.pin);
        EXPECT_EQ(result, step.result) << step.pin;
        if (step.message) {
            EXPECT_EQ(result.message(ada), step.message);
        }
    }
    // Six sign-ins were made but the count stops at 5: a try refused by the lock-out is not added.
    EXPECT_EQ(counts(), R"({"u-ada":5})");
    // Being locked is worked out from the stored count and the limit passed in, not kept as a
    // flag: 5 reaches a limit of 5 or 3 but not 6.
    EXPECT_TRUE(runTask(gate.isLocked("u-ada", 5)));
    EXPECT_TRUE(runTask(gate.isLocked("u-ada", 3))); // a lower limit in a new pack locks at once
    EXPECT_FALSE(runTask(gate.isLocked("u-ada", 6)));

    runTask(gate.clear("u-ada"));
    EXPECT_EQ(signIn("2580").outcome, SignInOutcome::ok);
}

// With a limit of 1 there is no wrongPin stage: 1 - 1 = 0 tries remain, so the first mistake
// already reports the lock-out as new.
TEST_F(PinGateTest, ALimitOfOneLocksAtTheFirstMistake) {
    EXPECT_EQ(signIn("1111", 1), (SignInResult{SignInOutcome::locked, 0, true}));
}

TEST_F(PinGateTest, ACorrectPinAfterMistakesClearsTheCount) {
    signIn("1111");
    signIn("1111");
    // The same wrong PIN typed twice counts twice.
    EXPECT_EQ(counts(), R"({"u-ada":2})");
    EXPECT_EQ(signIn("2580").outcome, SignInOutcome::ok);
    // Success removes the person's entry rather than setting it to 0.
    EXPECT_EQ(counts(), "{}");
}

TEST_F(PinGateTest, AClosedWindowRefusesEveryoneButTheLockOutComesFirst) {
    signIn("1111");
    // Two ways to be closed: no lease at all, and a lease ending at exactly the clock's noon. The
    // end instant itself is already outside the window.
    for (std::optional<Lease> closed :
         {std::optional<Lease>(),
          std::optional<Lease>(Lease(Json{{"valid_until", "2024-05-01T12:00:00Z"}}))}) {
        SignInResult result = runTask(gate.signIn(ada, "2580", closed, packWithAttempts(5)));
        EXPECT_EQ(result.outcome, SignInOutcome::windowClosed);
        EXPECT_EQ(result.message(ada),
                  "This counter has been offline too long to sign in with a PIN. Connect it to "
                  "the internet so it can sync, then try again.");
    }
    // Neither refusal touched the count, which still holds the single mistake made before the
    // loop.
    EXPECT_EQ(counts(), R"({"u-ada":1})");
    // Under a limit of 2 this second mistake locks. The call after it has no lease either, yet
    // answers locked, so the lock-out is looked at before the window.
    EXPECT_EQ(signIn("1111", 2).outcome, SignInOutcome::locked);
    EXPECT_EQ(runTask(gate.signIn(ada, "2580", std::nullopt, packWithAttempts(2))).outcome,
              SignInOutcome::locked);
}

// The window is judged on the back office's time while its answers give it, so a wrong clock
// neither locks staff out online nor, set back, keeps the window open past the lease.
TEST_F(PinGateTest, TheWindowGoesByTheBackOfficesClock) {
    using namespace std::chrono_literals;
    const Instant truth = *parseIso("2024-05-01T12:00:00Z");
    const Instant over = *parseIso("2024-05-02T06:00:00Z"); // the lease ended at midnight
    struct Case {
        const char* name;
        Instant local;
        std::optional<ServerNow> server;
        SignInOutcome outcome;
    };
    // A server time flagged true overrides the local clock, even one eight days ahead. Flagged
    // false it is an older answer, which still closes the window when it lies past the lease:
    // local noon on 1 May against 06:00 on 2 May. An old answer behind the local clock changes
    // nothing.
    const std::vector<Case> cases = {
        {"clock right, online", truth, ServerNow{truth, true}, SignInOutcome::ok},
        {"clock right, offline", truth, std::nullopt, SignInOutcome::ok},
        {"clock days ahead, online", truth + 8 * 24h, ServerNow{truth, true}, SignInOutcome::ok},
        {"clock days ahead, offline: nothing to tell it by", truth + 8 * 24h, std::nullopt,
         SignInOutcome::windowClosed},
        {"clock set back, online, lease over", truth, ServerNow{over, true},
         SignInOutcome::windowClosed},
        {"clock set back after the last answer", truth, ServerNow{over, false},
         SignInOutcome::windowClosed},
        {"clock right after an old answer", truth, ServerNow{truth - 2h, false}, SignInOutcome::ok},
    };
    for (const auto& c : cases) {
        clock.set(c.local);
        SignInResult result =
            runTask(gate.signIn(ada, "2580", lease, packWithAttempts(5), c.server));
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // The static check must give the same verdict as the full sign-in, and has to run before
        // the next row moves the clock.
        EXPECT_EQ(PinGate::windowOpen(lease, c.server), c.outcome == SignInOutcome::ok) << c.name;
    }
    // The rows either succeed or are refused by the window, so none of them writes a count.
    EXPECT_EQ(counts(), std::nullopt);
}

TEST_F(PinGateTest, OverlappingWrongPinsEachCount) {
    // The lock screen waits for each answer, but nothing else stops two sign-ins overlapping
    // while the hash runs; neither may lose the other's count, nor another person's.
    StaffMember tunde = ada;
    tunde.userId = "u-tunde";
    const auto pack = packWithAttempts(5);
    // A QCoro task starts running when it is called, so all three sign-ins are under way before
    // the first is waited for.
    QCoro::Task<SignInResult> first = gate.signIn(ada, "1111", lease, pack);
    QCoro::Task<SignInResult> second = gate.signIn(ada, "1112", lease, pack);
    QCoro::Task<SignInResult> other = gate.signIn(tunde, "1113", lease, pack);
    // Counts follow the order of starting: Ada's two mistakes leave 4 and then 3 tries, while the
    // other person starts from a full 5 and keeps 4.
    EXPECT_EQ(runTask(std::move(first)), (SignInResult{SignInOutcome::wrongPin, 4, false}));
    EXPECT_EQ(runTask(std::move(second)), (SignInResult{SignInOutcome::wrongPin, 3, false}));
    EXPECT_EQ(runTask(std::move(other)), (SignInResult{SignInOutcome::wrongPin, 4, false}));
    EXPECT_EQ(counts(), R"({"u-ada":2,"u-tunde":1})");
}

TEST_F(PinGateTest, NoVerifierAndUnreadableCounts) {
    StaffMember tunde{.userId = "u-tunde",
                      .name = "Tunde Bakare",
                      .capabilities = {},
                      .pinVerifier = std::nullopt};
    SignInResult result = runTask(gate.signIn(tunde, "2580", lease, packWithAttempts(5)));
    EXPECT_EQ(result.outcome, SignInOutcome::noPin);
    EXPECT_EQ(
        result.message(tunde),
        "Tunde Bakare has no PIN yet. Sign in once with your password while online to set one.");
    EXPECT_EQ(counts(), std::nullopt);

    // Damaged counts stop even the right PIN. Reading them as "no mistakes" would let a broken
    // record lift a lock-out.
    runTask(store.setValue("pin_lockouts", "{broken"));
    EXPECT_THROW(signIn("2580"), UserError);
}

TEST_F(PinGateTest, WhatReachesTheCallerIsASentenceWithTheCauseBehindIt) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        const char* failing; // a key the store fails on, reading and writing
    };
    const Case cases[] = {
        {"not JSON", "{broken", nullptr},
        {"not an object", "[1]", nullptr},
        {"nested too deeply", std::string(100, '[') + std::string(100, ']'), nullptr},
        {"the store cannot read", std::nullopt, "pin_lockouts"},
    };
    for (const auto& c : cases) {
        test::FailingStore failing;
        if (c.stored) runTask(failing.setValue("pin_lockouts", *c.stored));
        if (c.failing) failing.failingReads = {c.failing};
        // Hides the fixture's gate, so the calls below go to the failing store.
        PinGate gate(failing);
        // Signing in, clearing and asking about a lock all depend on the stored counts, so each
        // must fail in the same way.
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) runTask(gate.signIn(ada, "1111", lease, packWithAttempts(5)));
                if (call == 1) runTask(gate.clear("u-ada"));
                if (call == 2) runTask(gate.isLocked("u-ada", 5));
                // Reached when the call returned normally, which would mean the bad counts were
                // swallowed.
                ADD_FAILURE() << c.what << " " << call << ": no error";
            } catch (const UserError& error) {
                // what() is the fixed sentence for staff; detail() carries the cause and must not
                // be empty.
                EXPECT_STREQ(error.what(), kPinCountsFailed) << c.what;
                EXPECT_FALSE(error.detail().empty()) << c.what;
            }
        }
    }
    // A wrong PIN that cannot be written down is not silently forgotten.
    test::FailingStore failing;
    // Reading works here, so the PIN is checked and found wrong, and the failure comes at saving
    // the new count.
    failing.failingWrites = {"pin_lockouts"};
    PinGate gate(failing);
    try {
        runTask(gate.signIn(ada, "1111", lease, packWithAttempts(5)));
        ADD_FAILURE() << "counted nowhere";
    } catch (const UserError& error) {
        EXPECT_EQ(error.detail(), "disk I/O error");
    }
}

} // namespace
} // namespace movani
