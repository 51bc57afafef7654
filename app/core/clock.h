// The one source of "now", the business's wall clock and the text forms of times.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movani {

// An instant: microseconds since the Unix epoch, UTC.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// Calendar fields of a wall clock (the business's or the computer's).
struct CivilTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    int weekday = 4; // 1 = Monday .. 7 = Sunday
    bool operator==(const CivilTime&) const = default;
};

// Replaceable in tests: install another clock and every caller of Clock::now() follows it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant read() const;

    static Instant now();
    // Installs `clock` (not owned) as the source of now; nullptr restores the system clock.
    static void install(const Clock* clock);
};

// Minutes east of UTC of a business zone we know, or nothing for any other name.
std::optional<int> zoneMinutes(std::string_view zone);

// Wall-clock fields of an instant as UTC, or in the computer's own zone.
CivilTime utcFields(Instant at);
CivilTime localFields(Instant at);
// The instant of the given UTC fields (seconds and below included).
Instant fromUtcFields(const CivilTime& fields);

// The business's wall clock at `at` (default now): table zones are fixed offsets; any other zone,
// or none, falls back to the computer's local time.
CivilTime businessTime(std::optional<std::string_view> zone, std::optional<Instant> at = {});
// The instant the current business day began.
Instant businessDayStart(std::optional<std::string_view> zone);

// 2024-05-01T09:30:12.345Z, with three more digits only when the microseconds are not zero.
std::string isoUtc(Instant at);
std::string isoNow();
// The same writer on the computer's local wall clock, without zone ("last_sync_at").
std::string isoLocal(Instant at);
// ISO-8601 date-time, read strictly: a date, optionally "T" and a time, then optionally "Z" or an
// offset (±hh, ±hhmm, ±hh:mm; hours 00-23, minutes 00-59), a zone only after a time. "Z" or an
// offset means that zone; none means the computer's local time. Nothing for anything else.
[[nodiscard]] std::optional<Instant> parseIso(std::string_view text);

// Whole milliseconds since the epoch, rounded down (also before 1970).
std::int64_t epochMillis(Instant at);

std::string two(std::int64_t n);
std::string hhmm(const CivilTime& t);
std::string dayTime(const CivilTime& t);
std::string yymmdd(const CivilTime& t);

} // namespace movani
