#include "core/server_time.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace movani {
namespace {

using namespace std::chrono_literals;

Instant at(std::string_view iso) {
    return *parseIso(iso);
}

// The back office's time follows its last answer on the steady clock, whatever the wall clock
// does meanwhile, and stands for its time for kServerTimeFresh.
TEST(ServerTime, FollowsTheLastAnswerOnTheSteadyClock) {
    std::chrono::steady_clock::time_point steady{};
    ServerTime time([&] { return steady; });
    test::FakeClock wall{"2024-05-09T12:00:00Z"};
    EXPECT_EQ(time.now(), std::nullopt);
    time.observe(at("2024-05-01T12:00:00Z"));
    steady += 14min;
    wall.set(at("2020-01-01T00:00:00Z"));
    EXPECT_EQ(time.now(), (ServerNow{at("2024-05-01T12:14:00Z"), true}));
    steady += 1min;
    EXPECT_EQ(time.now(), (ServerNow{at("2024-05-01T12:15:00Z"), false}));
    time.observe(at("2024-05-01T13:00:00Z"));
    EXPECT_EQ(time.now(), (ServerNow{at("2024-05-01T13:00:00Z"), true}));
}

TEST(ServerTime, ReadsTheHttpDateAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<Instant> read;
    };
    const std::vector<Case> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", at("1994-11-06T08:49:37Z")},
        {"Thu, 29 Feb 2024 23:59:60 GMT", at("2024-02-29T23:59:59Z")},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 +0000", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sat, 31 Feb 2024 10:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 0x Nov 1994 08:49:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHttpDate(c.text), c.read) << c.text;
}

// A clock that is right beside one ahead and one behind, with the back office online, offline
// after an answer, and offline with only the lease to go by.
TEST(ServerTime, NamesAWrongClockAndHowFarOff) {
    const Instant truth = at("2024-05-01T12:00:00Z");
    const std::optional<Instant> issued = at("2024-05-01T06:00:00Z");
    struct Case {
        const char* name;
        Instant local;
        std::optional<ServerNow> server;
        std::optional<std::string> warning;
    };
    const std::string advice =
        ". Ask a manager to set the right date and time: every sale and receipt carries it.";
    const std::vector<Case> cases = {
        {"right", truth, ServerNow{truth, true}, std::nullopt},
        {"a few minutes off", truth + 4min, ServerNow{truth, true}, std::nullopt},
        {"days ahead", truth + 3 * 24h + 2h, ServerNow{truth, true},
         "This computer's clock is about 3 days ahead" + advice},
        {"a moment short of 8 days", truth + 8 * 24h - 1s, ServerNow{truth, true},
         "This computer's clock is about 8 days ahead" + advice},
        {"hours behind", truth - 2h - 10min, ServerNow{truth, true},
         "This computer's clock is about 2 hours behind" + advice},
        {"minutes ahead", truth + 20min, ServerNow{truth, true},
         "This computer's clock is about 20 minutes ahead" + advice},
        {"offline: ahead cannot be told from time passing", truth + 3 * 24h, std::nullopt,
         std::nullopt},
        {"offline: behind the lease's issue time", at("2024-04-30T05:00:00Z"), std::nullopt,
         "This computer's clock is about 1 day behind" + advice},
        {"set back after an answer", truth - 3h, ServerNow{truth, false},
         "This computer's clock is about 3 hours behind" + advice},
        {"right after an old answer", truth + 2h, ServerNow{truth, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto error = clockError(c.local, c.server, issued);
        EXPECT_EQ(error ? std::optional(clockWarning(*error)) : std::nullopt, c.warning) << c.name;
    }
}

} // namespace
} // namespace movani
