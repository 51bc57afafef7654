// Tokens, one-time codes and wrong passwords over time, with the clock moved by the test.
#include <gtest/gtest.h>

#include <chrono>

#include "backoffice/attempts.h"
#include "backoffice/back_office_test.h"
#include "support/fake_clock.h"

namespace movani::backoffice {
namespace {

using namespace std::chrono_literals;

// Joins a real server over HTTP to a clock that tests move, so expiry and lock-outs can be checked
// without waiting.
class ClockedTest : public BackOfficeTest {
protected:
    // The server runs in this same process, so moving this clock moves its time too. As a member
    // it is in place before SetUp starts the server.
    test::FakeClock clock{"2026-12-15T09:00:00Z"};

    int rosterStatus(const Device& device) {
        return call("GET", stationPath + "roster/", nullptr, as(device)).status;
    }

    Answer setPin(const Device& device, const std::string& identifier, const std::string& password,
                  const std::string& otp) {
        return call(
            "POST", stationPath + "pin/",
            Json{{"identifier", identifier}, {"password", password}, {"otp", otp}, {"pin", "4862"}},
            as(device));
    }

    // Worked out from the fake clock in whole seconds, so a code belongs to the moment of the call
    // and must be fetched again after the clock moves on.
    std::string codeNow() const {
        return totpCode(
            otpSecret,
            std::chrono::floor<std::chrono::seconds>(Clock::now()).time_since_epoch().count());
    }
};

TEST_F(ClockedTest, ARenewedTokenEndsAtItsOwnExpiry) {
    Device first = enroll(); // its token ends on 15 March 2027 (90 days)
    EXPECT_EQ(first.enrolment["token_expires_at"], "2027-03-15T09:00:00Z");
    // Thirty days on is 14 January 2027, and 90 days from there gives 14 April: the new token's
    // life runs from its renewal, not from the old token's end.
    clock.advance(24h * 30);
    // Marks the station for renewal; the new token itself travels in the answer to its next sync.
    server->renewToken(first.stationId);
    Answer renewal = sync(first, Json::array());
    ASSERT_TRUE(renewal.body["token"].is_string());
    EXPECT_EQ(renewal.body["token_expires_at"], "2027-04-14T09:00:00Z");
    Device renewed = first;
    renewed.token = renewal.body["token"];

    // A counter that lost that answer still signs in with the old token, and is sent the new
    // one again.
    clock.advance(24h);
    EXPECT_EQ(sync(first, Json::array()).body["token"], renewed.token);
    EXPECT_EQ(rosterStatus(first), 200);

    // The last second before expiry is accepted and the expiry instant is refused. The renewed
    // token works at that same instant, so each token keeps its own end.
    clock.set(*parseIso("2027-03-15T08:59:59Z"));
    EXPECT_EQ(rosterStatus(first), 200);
    clock.advance(1s);
    EXPECT_EQ(rosterStatus(first), 401);
    EXPECT_EQ(rosterStatus(renewed), 200);
    clock.set(*parseIso("2027-04-14T09:00:00Z"));
    EXPECT_EQ(rosterStatus(renewed), 401);
}

TEST_F(ClockedTest, AOneTimeCodeWorksOnce) {
    Device device = enroll();
    std::string code = codeNow();
    EXPECT_EQ(setPin(device, "bisi@mama.ng", "otp-pass", code).status, 200);
    // The clock has not moved, so the code is still current and is refused purely for having been
    // used.
    Answer replayed = setPin(device, "bisi@mama.ng", "otp-pass", code);
    EXPECT_EQ(replayed.status, 400);
    EXPECT_EQ(replayed.body["otp_required"], true);
    EXPECT_EQ(replayed.body["detail"], "That code was used already. Wait for the next one.");

    // One TOTP step of 30 seconds, enough for a different code.
    clock.advance(30s);
    std::string next = codeNow();
    EXPECT_EQ(setPin(device, "bisi@mama.ng", "otp-pass", next).status, 200);
    // Still within its window, the earlier code is now older than one used.
    EXPECT_EQ(setPin(device, "bisi@mama.ng", "otp-pass", code).status, 400);
}

TEST_F(ClockedTest, RepeatedWrongPasswordsLockTheName) {
    auto tokenStatus = [&](const std::string& identifier, const std::string& password) {
        return call("POST", "/api/v1/core/auth/token/",
                    Json{{"identifier", identifier}, {"password", password}, {"tenant", "mama"}})
            .status;
    };
    for (int i = 0; i < Attempts::kFreeTries; ++i)
        EXPECT_EQ(tokenStatus("ada@mama.ng", "guess-" + std::to_string(i)), 401);
    // The leading space and capitals still reach the same locked name, so respelling it gains no
    // extra tries. The password is the right one: a lock refuses that as well.
    Answer locked =
        call("POST", "/api/v1/core/auth/token/",
             Json{{"identifier", " ADA@mama.ng"}, {"password", "boss-pass"}, {"tenant", "mama"}});
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.body["detail"], "Too many wrong tries. Wait 15 minutes, then try again.");
    EXPECT_EQ(tokenStatus("bisi@mama.ng", "otp-pass"), 403); // another name is not locked
    // The lock ends at exactly 15 minutes, not a moment after.
    clock.advance(15min);
    EXPECT_EQ(tokenStatus("ada@mama.ng", "boss-pass"), 200);

    // The first sign-in on a counter counts wrong passwords and wrong codes alike.
    Device device = enroll();
    // The password is right and just the code is wrong, yet these tries fill the count, so even a
    // current code then gets 429.
    for (int i = 0; i < Attempts::kFreeTries; ++i)
        EXPECT_EQ(setPin(device, "bisi@mama.ng", "otp-pass", "000000").status, 400);
    EXPECT_EQ(setPin(device, "bisi@mama.ng", "otp-pass", codeNow()).status, 429);
}

// start() both counts a try and says whether it may go ahead. Times are plain seconds passed in,
// so no clock is needed.
TEST(Attempts, LockAfterFiveWrongTriesForAQuarterOfAnHour) {
    Attempts attempts;
    for (int i = 0; i < Attempts::kFreeTries; ++i)
        EXPECT_TRUE(attempts.start("ada", 1000));
    EXPECT_FALSE(attempts.start("ada", 1000));
    EXPECT_TRUE(attempts.start("tunde", 1000));
    // With a lock of 900 seconds from 1000, second 1899 is refused and 1900 allowed. The refused
    // tries in between do not lengthen it.
    EXPECT_FALSE(attempts.start("ada", 1000 + Attempts::kLockSeconds - 1));
    EXPECT_TRUE(attempts.start("ada", 1000 + Attempts::kLockSeconds));

    // A right try starts the name afresh; a quiet quarter of an hour forgives.
    Attempts other;
    for (int i = 0; i < Attempts::kFreeTries - 1; ++i)
        other.start("bisi", 0);
    // Without this, the four tries before and the four after would make eight, more than the five
    // allowed.
    other.passed("bisi");
    for (int i = 0; i < Attempts::kFreeTries - 1; ++i)
        EXPECT_TRUE(other.start("bisi", 10));
    // Nothing happens after second 10 until a full lock period has passed, so the four earlier
    // tries no longer count and a full five are free again.
    const std::int64_t later = 10 + Attempts::kLockSeconds;
    for (int i = 0; i < Attempts::kFreeTries; ++i)
        EXPECT_TRUE(other.start("bisi", later));
    EXPECT_FALSE(other.start("bisi", later));
}

TEST(Attempts, ALockedNameOutlastsAFloodOfOthers) {
    Attempts attempts;
    for (int i = 0; i < Attempts::kFreeTries; ++i)
        attempts.start("ada", 0);
    // Ten more names than the limit on remembered names, so some must be dropped; a locked name
    // must not be among them, or a flood of made-up names would unlock it.
    for (std::size_t i = 0; i < Attempts::kMaxNames + 10; ++i)
        attempts.start("guess-" + std::to_string(i), 1);
    EXPECT_FALSE(attempts.start("ada", 2));
}

} // namespace
} // namespace movani::backoffice
