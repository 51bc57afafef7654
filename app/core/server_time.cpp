/*
 * Keeps the back office's last reported time, moves it forward by the steady clock, and judges the
 * computer's clock against it. parseHttpDate turns a Date header into an Instant, observe stores
 * such a time, and now gives the running estimate. leaseTime and clockError take that estimate as
 * an argument and hold no state. A clockError result is what clockWarning expects, since it is
 * always beyond the tolerance.
 */
#include "core/server_time.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace movani {

void ServerTime::observe(Instant serverNow) {
    _server = serverNow;
    _at = _steadyNow();
}

std::optional<ServerNow> ServerTime::now() const {
    if (!_server) return std::nullopt;
    // Never negative, so the result cannot fall before the observed time even if the supplied
    // clock steps back.
    const auto since = std::max(_steadyNow() - _at, std::chrono::steady_clock::duration::zero());
    return ServerNow{.at = *_server + std::chrono::duration_cast<std::chrono::microseconds>(since),
                     .fresh = since < kServerTimeFresh};
}

namespace {

// An empty text gives 0 and overflow is not checked: callers pass two or four characters.
std::optional<int> digits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<Instant> parseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions, 29 characters.
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first, so every index and substr after it is in range. The weekday's
    // letters are not checked.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
    const auto day = digits(text.substr(5, 2));
    const auto year = digits(text.substr(12, 4));
    const auto hour = digits(text.substr(17, 2));
    const auto minute = digits(text.substr(20, 2));
    const auto second = digits(text.substr(23, 2));
    if (month == kMonths.end() || !day || !year || !hour || !minute || !second) {
        return std::nullopt;
    }
    if (*day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    CivilTime fields;
    fields.year = *year;
    fields.month = static_cast<int>(month - kMonths.begin()) + 1;
    fields.day = *day;
    fields.hour = *hour;
    fields.minute = *minute;
    // A leap second, 23:59:60, is accepted and becomes 23:59:59.
    fields.second = std::min(*second, 59);
    const Instant at = fromUtcFields(fields);
    // 31 Feb and the like roll into the next month: not a date.
    if (utcFields(at).day != *day) return std::nullopt;
    return at;
}

// With a stale 10:00, a local 09:00 gives 10:00 and a local 11:00 stays 11:00; a fresh 10:00 wins
// over both.
Instant leaseTime(Instant local, std::optional<ServerNow> server) {
    if (!server) return local;
    return server->fresh ? server->at : std::max(local, server->at);
}

std::optional<std::chrono::seconds> clockError(Instant local, std::optional<ServerNow> server,
                                               std::optional<Instant> issuedAt) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    std::optional<seconds> error;
    if (server && server->fresh) {
        error = duration_cast<seconds>(local - server->at);
    } else {
        // Times the back office's clock has certainly passed: a clock behind them is wrong.
        std::optional<Instant> reached = issuedAt;
        if (server) reached = std::max(reached.value_or(server->at), server->at);
        // A local clock ahead of these times proves nothing, as time may simply have passed.
        if (reached && local < *reached) error = duration_cast<seconds>(local - *reached);
    }
    if (!error || std::chrono::abs(*error) <= kClockTolerance) return std::nullopt;
    return error;
}

std::string clockWarning(std::chrono::seconds error) {
    using std::chrono::days;
    using std::chrono::hours;
    using std::chrono::minutes;
    const std::chrono::seconds off = std::chrono::abs(error);
    // To the nearest whole of the largest unit the error reaches.
    auto count = [&](auto unit) {
        // Adding half a unit rounds to the nearest: 36 hours give (129600 + 43200) / 86400 = 2
        // days. The unit is chosen before rounding, so 23 h 40 min reads "24 hours".
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(unit);
        return (off + whole / 2) / whole;
    };
    std::string amount;
    auto say = [&](auto n, const char* one, const char* many) {
        amount = std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (off >= days(1)) {
        say(count(days(1)), "day", "days");
    } else if (off >= hours(1)) {
        say(count(hours(1)), "hour", "hours");
    } else {
        say(count(minutes(1)), "minute", "minutes");
    }
    return "This computer's clock is about " + amount +
           (error > error.zero() ? " ahead" : " behind") +
           ". Ask a manager to set the right date and time: every sale and receipt carries it.";
}

} // namespace movani
