/*
 * Supplies the current time, turns instants into calendar fields and back, and writes and reads
 * times as text. utcFields and fromUtcFields are the inverse pair at the centre: a wall clock in
 * another zone is had by adding the zone's offset to the instant and reading the result as UTC,
 * and an instant by subtracting the offset again. The offset comes from kZones for a business zone
 * listed there, and otherwise from the C library's local zone. The installed clock pointer is the
 * state that calls share, and Clock::now() consults it on each call.
 */
#include "core/clock.h"

#include <array>
#include <atomic>
#include <cctype>
#include <ctime>
#include <utility>

namespace movani {
namespace {

using std::chrono::days;
using std::chrono::microseconds;
using std::chrono::sys_days;

// Null means the system clock. The pointer is atomic, so one thread may install a clock while
// others ask for the time.
std::atomic<const Clock*> installed{nullptr};

// One constant offset per name, in minutes. businessDayStart relies on that: it applies the same
// offset to midnight as to now, so a zone whose offset changes during the year does not fit this
// table.
constexpr std::array<std::pair<std::string_view, int>, 15> kZones{{
    {"Africa/Lagos", 60},
    {"Africa/Douala", 60},
    {"Africa/Kinshasa", 60},
    {"Africa/Accra", 0},
    {"Africa/Abidjan", 0},
    {"Africa/Dakar", 0},
    {"Africa/Nairobi", 180},
    {"Africa/Kampala", 180},
    {"Africa/Dar_es_Salaam", 180},
    {"Africa/Addis_Ababa", 180},
    {"Africa/Johannesburg", 120},
    {"Africa/Kigali", 120},
    {"Africa/Lusaka", 120},
    {"UTC", 0},
    {"Etc/UTC", 0},
}};

// Rounds towards minus infinity, where C++ division rounds towards zero, so that times before 1970
// land in the right day, second or millisecond. floorDiv(-1, 1000) has quotient 0 and remainder
// -1; the signs differ, so the result is -1. `b` must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int weekdayOf(sys_days day) {
    unsigned iso = std::chrono::weekday(day).iso_encoding();
    return static_cast<int>(iso);
}

// Seconds of the local zone's offset from UTC at `seconds` since the epoch.
long localOffsetSeconds(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // Positive east of UTC, with summer time included when it is in force at that moment, so the
    // offset must be looked up for the instant in question and not reused for another.
    return tm.tm_gmtoff;
}

std::string writeIso(const CivilTime& t, bool utc) {
    std::string out;
    auto year = std::to_string(t.year);
    out.append(year.size() < 4 ? 4 - year.size() : 0, '0').append(year);
    out += "-" + two(t.month) + "-" + two(t.day) + "T" + two(t.hour) + ":" + two(t.minute) + ":" +
           two(t.second) + ".";
    // Adding 1000000 and dropping the leading 1 keeps the zeros in front: 45 becomes 1000045, then
    // "000045". For 345000 the last three digits are zero and only "345" is written.
    auto fraction = std::to_string(1000000 + t.microsecond).substr(1);
    out += t.microsecond % 1000 == 0 ? fraction.substr(0, 3) : fraction;
    if (utc) out += "Z";
    return out;
}

// Reads exactly `width` ASCII digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    // `pos` moves only when the whole field was read. On failure `value` may hold part of it, so
    // callers must give up.
    if (pos + width > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

} // namespace

Instant Clock::read() const {
    return std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now());
}

Instant Clock::now() {
    // Loaded once, so the null check and the call see the same clock even if install() runs in
    // between.
    const Clock* clock = installed.load();
    if (clock != nullptr) return clock->read();
    return Clock().read();
}

void Clock::install(const Clock* clock) {
    installed.store(clock);
}

std::optional<int> zoneMinutes(std::string_view zone) {
    for (const auto& [name, minutes] : kZones) {
        if (name == zone) return minutes;
    }
    return std::nullopt;
}

CivilTime utcFields(Instant at) {
    auto micros = at.time_since_epoch().count();
    // Flooring keeps the time of day from going negative. One microsecond before the epoch gives
    // day -1 and 86399999999 microseconds into it, which is 1969-12-31 23:59:59.999999.
    auto dayNumber = floorDiv(micros, 86400LL * 1000000);
    auto inDay = micros - dayNumber * 86400LL * 1000000;
    sys_days day{days{dayNumber}};
    std::chrono::year_month_day ymd{day};
    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    auto seconds = inDay / 1000000;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    t.microsecond = static_cast<int>(inDay % 1000000);
    t.weekday = weekdayOf(day);
    return t;
}

CivilTime localFields(Instant at) {
    auto seconds = floorDiv(at.time_since_epoch().count(), 1000000);
    return utcFields(at +
                     std::chrono::seconds(localOffsetSeconds(static_cast<std::time_t>(seconds))));
}

Instant fromUtcFields(const CivilTime& f) {
    sys_days day{std::chrono::year{f.year} / std::chrono::month{static_cast<unsigned>(f.month)} /
                 std::chrono::day{static_cast<unsigned>(f.day)}};
    // The time parts are added as durations, not checked: hour 24 would give the next day's
    // midnight. `weekday` is not read.
    return Instant{day.time_since_epoch()} + std::chrono::hours(f.hour) +
           std::chrono::minutes(f.minute) + std::chrono::seconds(f.second) +
           microseconds(f.microsecond);
}

CivilTime businessTime(std::optional<std::string_view> zone, std::optional<Instant> at) {
    Instant when = at.value_or(Clock::now());
    std::optional<int> minutes = zone ? zoneMinutes(*zone) : std::nullopt;
    if (!minutes) return localFields(when);
    return utcFields(when + std::chrono::minutes(*minutes));
}

Instant businessDayStart(std::optional<std::string_view> zone) {
    Instant now = Clock::now();
    std::optional<int> minutes = zone ? zoneMinutes(*zone) : std::nullopt;
    if (minutes) {
        // Passes the `now` already read, so the day cannot change between two readings of the
        // clock.
        CivilTime wall = businessTime(zone, now);
        CivilTime midnight{.year = wall.year, .month = wall.month, .day = wall.day};
        // Midnight is first built as if it were UTC, then moved back by the offset: for 1 May 2024
        // at 60 minutes east, the day began at 2024-04-30T23:00Z.
        return fromUtcFields(midnight) - std::chrono::minutes(*minutes);
    }
    CivilTime today = localFields(now);
    std::tm tm{};
    tm.tm_year = today.year - 1900;
    tm.tm_mon = today.month - 1;
    tm.tm_mday = today.day;
    // A negative value lets mktime find out whether summer time applies at that midnight, which
    // may differ from now on the day the clocks change.
    tm.tm_isdst = -1;
    return Instant{std::chrono::seconds(std::mktime(&tm))};
}

std::string isoUtc(Instant at) {
    return writeIso(utcFields(at), true);
}

std::string isoNow() {
    return isoUtc(Clock::now());
}

std::string isoLocal(Instant at) {
    return writeIso(localFields(at), false);
}

namespace {

std::optional<Instant> readIso(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    // Each separator's bounds check stands before the `pos++` that reads it; the order of these
    // conditions keeps the cursor inside the text.
    if (!digits(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-' ||
        !digits(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-' ||
        !digits(text, pos, 2, day)) {
        return std::nullopt;
    }
    bool hasTime = false;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        hasTime = true;
        if (!digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
            !digits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!digits(text, pos, 2, second)) return std::nullopt;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                std::size_t count = 0;
                while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                    // Digits after the sixth are consumed but dropped, so ".1234567" gives 123456
                    // without rounding.
                    if (count < 6) micro = micro * 10 + (text[pos] - '0');
                    ++count;
                    ++pos;
                }
                if (count == 0) return std::nullopt;
                // Scales a short fraction up to microseconds: ".5" has read 5 and becomes 500000.
                for (std::size_t i = count; i < 6; ++i)
                    micro *= 10;
            }
        }
    }
    std::chrono::year_month_day ymd{std::chrono::year{year} /
                                    std::chrono::month{static_cast<unsigned>(month)} /
                                    std::chrono::day{static_cast<unsigned>(day)}};
    // Must come before fromUtcFields, which does no checking. ok() refuses dates such as 30
    // February, and a leap second written as 60 is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    Instant wall = fromUtcFields(CivilTime{.year = year,
                                           .month = month,
                                           .day = day,
                                           .hour = hour,
                                           .minute = minute,
                                           .second = second,
                                           .microsecond = micro});
    if (pos == text.size()) {
        // No zone: the computer's wall clock. Take the offset in force at that wall time.
        auto guess = floorDiv(wall.time_since_epoch().count(), 1000000);
        // The first offset is looked up as if the wall time were UTC, which can fall on the wrong
        // side of a clock change, so it is looked up again at the corrected instant. Where clocks
        // go from +1 to +2 hours at 01:00 UTC, wall time 01:30 first finds +2, giving 23:30 UTC;
        // there the offset is +1, and the result is 00:30 UTC.
        auto offset = localOffsetSeconds(static_cast<std::time_t>(guess));
        auto corrected = wall - std::chrono::seconds(offset);
        auto second_guess = floorDiv(corrected.time_since_epoch().count(), 1000000);
        return wall -
               std::chrono::seconds(localOffsetSeconds(static_cast<std::time_t>(second_guess)));
    }
    // A zone belongs to a time of day; after a bare date it is not ISO-8601.
    if (!hasTime) return std::nullopt;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        return pos + 1 == text.size() ? std::optional<Instant>(wall) : std::nullopt;
    }
    // ±hh, ±hhmm or ±hh:mm, with hours 00-23 and minutes 00-59.
    if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
    // Kept apart from the hours because "-00:30" has no negative hour to carry it. The sign
    // applies to hours and minutes together.
    const int sign = text[pos++] == '-' ? -1 : 1;
    int offsetHours = 0, offsetMinutes = 0;
    if (!digits(text, pos, 2, offsetHours)) return std::nullopt;
    if (pos < text.size()) {
        if (text[pos] == ':') ++pos;
        if (!digits(text, pos, 2, offsetMinutes)) return std::nullopt;
    }
    if (pos != text.size() || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    return wall - std::chrono::minutes(sign * (offsetHours * 60 + offsetMinutes));
}

} // namespace

std::optional<Instant> parseIso(std::string_view text) {
    // Years 0001 to 9999 once in UTC: an offset must not carry a time out of what isoUtc writes
    // and reads back.
    const std::optional<Instant> instant = readIso(text);
    if (!instant) return std::nullopt;
    // Checked on the UTC year, not the written one: "0001-01-01T00:00+01:00" falls in year 0 and
    // is refused.
    const int year = utcFields(*instant).year;
    return year >= 1 && year <= 9999 ? instant : std::nullopt;
}

std::int64_t epochMillis(Instant at) {
    return floorDiv(at.time_since_epoch().count(), 1000);
}

std::string two(std::int64_t n) {
    auto text = std::to_string(n);
    return text.size() < 2 ? std::string(2 - text.size(), '0') + text : text;
}

std::string hhmm(const CivilTime& t) {
    return two(t.hour) + ":" + two(t.minute);
}

std::string dayTime(const CivilTime& t) {
    static constexpr std::array<std::string_view, 12> kMonths{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month must be 1 to 12, as it indexes the table directly. The day is not padded: "1 May
    // 09:30".
    return std::to_string(t.day) + " " +
           std::string(kMonths[static_cast<std::size_t>(t.month - 1)]) + " " + hhmm(t);
}

std::string yymmdd(const CivilTime& t) {
    // The extra 100 keeps the remainder from being negative for years below zero. For 1 May 2024
    // the result is "240501".
    return two(((t.year % 100) + 100) % 100) + two(t.month) + two(t.day);
}

} // namespace movani
