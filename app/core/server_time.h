// What this counter knows of the back office's clock, and what it makes of a computer clock that
// disagrees with it. The back office's time comes with its answers (the HTTP Date) and its
// leases (the issue time); the offline sign-in window is judged on it, so a clock days ahead
// does not lock staff out while online and a clock set back does not stretch the window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace movani {

// How long an answer's time stands for the back office's time, counted on the steady clock.
inline constexpr std::chrono::minutes kServerTimeFresh{15};
// A clock off by less than this is not worth a word: the Date header has whole seconds, answers
// take a while, and clocks drift.
inline constexpr std::chrono::minutes kClockTolerance{5};

// The back office's time now, worked out from its last answer.
struct ServerNow {
    Instant at;
    // The answer came less than kServerTimeFresh ago: `at` is the back office's time. Later it
    // is only a time that has certainly been reached (the steady clock stops while the
    // computer sleeps, so it may lag).
    bool fresh = false;
    bool operator==(const ServerNow&) const = default;
};

// The back office's time as its last answer gave it, kept beside the computer's steady clock,
// which setting the date does not move.
class ServerTime {
public:
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    explicit ServerTime(SteadyNow steadyNow = &std::chrono::steady_clock::now)
        : _steadyNow(std::move(steadyNow)) {}

    // The back office's time when it answered.
    void observe(Instant serverNow);
    // None before the first answer of this run.
    [[nodiscard]] std::optional<ServerNow> now() const;

private:
    SteadyNow _steadyNow;
    std::optional<Instant> _server;
    std::chrono::steady_clock::time_point _at;
};

// An HTTP date in the one form servers send ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing for
// anything else.
[[nodiscard]] std::optional<Instant> parseHttpDate(std::string_view text);

// The time the offline lease is judged at: the back office's while a recent answer gives it;
// otherwise this computer's, but never before a time the back office's clock has certainly
// reached, so a clock set back after an answer does not stretch the window.
[[nodiscard]] Instant leaseTime(Instant local, std::optional<ServerNow> server);

// How far this computer's clock is ahead of the back office's (negative: behind), when it is
// off by more than kClockTolerance: against a recent answer's time, or else a clock behind a
// time the back office has certainly reached (an older answer's, the lease's issue time), by at
// least that much. None when nothing shows it wrong.
[[nodiscard]] std::optional<std::chrono::seconds>
clockError(Instant local, std::optional<ServerNow> server, std::optional<Instant> issuedAt);

// The sentence staff see: "This computer's clock is about 3 days ahead. ..."
[[nodiscard]] std::string clockWarning(std::chrono::seconds error);

} // namespace movani
