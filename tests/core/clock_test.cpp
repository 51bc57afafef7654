/*
 * Checks the conversion of UTC instants to wall time, business day starts and ISO texts against
 * fixed answers. Inputs mostly enter as ISO text through `at`, so many of the checks also depend
 * on parseIso. LocalZone sets the TZ variable and FakeClock replaces the time that Clock::now
 * returns, so both must be constructed before the calls they are to influence. TZ belongs to the
 * whole process, so tests using LocalZone must not run beside other local-time code in threads.
 */
#include "core/clock.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace movani {
namespace {

// The text must be one parseIso accepts, because the optional is dereferenced without a check.
Instant at(std::string_view iso) {
    return *parseIso(iso);
}

// Runs with the computer's zone set to `tz` (a POSIX zone string, no zone files needed).
class LocalZone {
public:
    // The old value is copied into a string first, since setenv may invalidate the pointer getenv
    // returned. tzset then makes the C library read the new TZ.
    explicit LocalZone(const char* tz) : _old(std::getenv("TZ") ? std::getenv("TZ") : "") {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone() {
        setenv("TZ", _old.c_str(), 1);
        tzset();
    }

private:
    std::string _old;
};

// The computer is put five hours behind UTC so that a leak of its zone would show. 22:05 UTC on 5
// March is 01:05 on 6 March in Nairobi, but would be 17:05 on the 5th in the computer's zone.
TEST(BusinessTime, TableZonesIgnoreTheComputersZone) {
    LocalZone zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        const char* zone;
        const char* utc;
        CivilTime wall;
    };
    // The last two numbers of a wall time are microseconds and weekday, where Monday is 1. The
    // Lagos case crosses a year: 23:30 UTC plus one hour is 00:30 on Monday, 1 January 2024.
    const Case cases[] = {
        {"Africa/Lagos", "2023-12-31T23:30:00Z", {2024, 1, 1, 0, 30, 0, 0, 1}},
        {"Africa/Nairobi", "2024-03-05T22:05:00Z", {2024, 3, 6, 1, 5, 0, 0, 3}},
        {"Africa/Accra", "2024-03-05T22:05:00.000007Z", {2024, 3, 5, 22, 5, 0, 7, 2}},
        {"Etc/UTC", "2024-02-29T23:59:59Z", {2024, 2, 29, 23, 59, 59, 0, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(businessTime(c.zone, at(c.utc)), c.wall) << c.zone;
}

TEST(BusinessTime, UnknownOrMissingZoneFallsBackToTheComputersZone) {
    LocalZone zone("EST5EDT,M3.2.0,M11.1.0");
    // 12:00 UTC in January is 07:00 in New York.
    CivilTime expected{2024, 1, 15, 7, 0, 0, 0, 1};
    EXPECT_EQ(businessTime("Europe/Nowhere", at("2024-01-15T12:00:00Z")), expected);
    EXPECT_EQ(businessTime("africa/lagos", at("2024-01-15T12:00:00Z")), expected); // exact text
    EXPECT_EQ(businessTime(std::nullopt, at("2024-01-15T12:00:00Z")), expected);
}

// The date is taken in the business zone first, and its midnight is then turned back to UTC. In
// Nairobi 22:00 UTC on 4 March is already 5 March, whose midnight is 21:00 UTC on the 4th. The
// blocks end one fake clock before the next begins.
TEST(BusinessDayStart, IsMidnightOfTheBusinessDateInUtc) {
    {
        test::FakeClock clock("2024-03-04T22:00:00Z"); // 01:00 on 5 March in Nairobi
        EXPECT_EQ(isoUtc(businessDayStart("Africa/Nairobi")), "2024-03-04T21:00:00.000Z");
    }
    {
        test::FakeClock clock("2024-03-05T22:59:59.999Z"); // 23:59 in Lagos
        EXPECT_EQ(isoUtc(businessDayStart("Africa/Lagos")), "2024-03-04T23:00:00.000Z");
    }
    {
        // July falls in summer time, so midnight is four hours behind UTC, not five: 00:00 on 30
        // June is 04:00 UTC.
        LocalZone zone("EST5EDT,M3.2.0,M11.1.0");
        test::FakeClock clock("2024-07-01T03:00:00Z"); // 23:00 on 30 June in New York (EDT)
        EXPECT_EQ(isoUtc(businessDayStart(std::nullopt)), "2024-06-30T04:00:00.000Z");
    }
}

TEST(IsoText, UtcWriterShowsMicrosecondsOnlyWhenPresent) {
    test::FakeClock clock("2024-05-01T09:30:12.345Z");
    EXPECT_EQ(isoNow(), "2024-05-01T09:30:12.345Z");
    clock.advance(std::chrono::microseconds(6));
    EXPECT_EQ(isoNow(), "2024-05-01T09:30:12.345006Z");
    // An instant before 1970 must still get a positive fraction: half a millisecond before the
    // epoch is written as second 59 plus 999,500 microseconds.
    EXPECT_EQ(isoUtc(at("1969-12-31T23:59:59.9995Z")), "1969-12-31T23:59:59.999500Z");
}

TEST(IsoText, LocalWriterHasNoZoneAndReadsBackToTheSameInstant) {
    // POSIX counts offsets westward, so WAT-1 is one hour ahead of UTC. Text without a zone is
    // read as local time, so the round trip needs the same TZ for writing and reading.
    LocalZone zone("WAT-1");
    Instant instant = at("2024-05-01T09:30:12.345Z");
    EXPECT_EQ(isoLocal(instant), "2024-05-01T10:30:12.345");
    EXPECT_EQ(parseIso(isoLocal(instant)), instant);
}

TEST(IsoText, Parsing) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> millis;
    };
    // An offset is subtracted to reach UTC: 15:00+05:30 is 09:30Z. The year limit applies to the
    // result, so 00:30+01:00 on the first day of year 1 is refused because it falls in year 0.
    const Case cases[] = {
        {"2024-05-01T09:30:12.345Z", 1714555812345},
        {"2024-05-01T10:30:12.345+01:00", 1714555812345},
        {"2024-05-01T09:30:12Z", 1714555812000},
        {"1969-12-31T23:59:59.9995Z", -1}, // floor, not truncation
        {"1970-01-01T00:00:00.0009Z", 0},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"2024-05-01T25:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-05-01T09:30:12.345Zjunk", std::nullopt},
        {"", std::nullopt},
        // The accepted forms of a zone: Z, ±hh:mm, ±hhmm, ±hh.
        {"2024-05-01T09:30:00z", 1714555800000},
        {"2024-05-01T15:00:00+05:30", 1714555800000},
        {"2024-05-01T15:00:00+0530", 1714555800000},
        {"2024-05-01T14:30:00+05", 1714555800000},
        {"2024-05-01T09:30:00-00:00", 1714555800000},
        {"2024-05-02T08:29:00+22:59", 1714555800000},
        {"2024-04-30T09:31:00-23:59", 1714555800000},
        // Offsets out of range or cut short.
        {"2024-05-01T09:30:00+99:99", std::nullopt},
        {"2024-05-01T09:30:00+24:00", std::nullopt},
        {"2024-05-01T09:30:00+05:60", std::nullopt},
        {"2024-05-01T09:30:00+0560", std::nullopt},
        {"2024-05-01T09:30:00+05:", std::nullopt},
        {"2024-05-01T09:30:00+05:3", std::nullopt},
        {"2024-05-01T09:30:00+053", std::nullopt},
        {"2024-05-01T09:30:00+5:00", std::nullopt},
        {"2024-05-01T09:30:00+05:300", std::nullopt},
        {"2024-05-01T09:30:00+", std::nullopt},
        {"2024-05-01T09:30:00+05:30Z", std::nullopt},
        {"2024-05-01T09:30:00Z+01:00", std::nullopt},
        {"2024-05-01T09:30:00 +01:00", std::nullopt},
        // A zone only after a time of day.
        {"2024-05-01Z", std::nullopt},
        {"2024-05-01+01:00", std::nullopt},
        {"2024-05-01-05:00", std::nullopt},
        // Only years 0001 to 9999 in UTC, so what is read can be written back.
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"0001-01-01T00:30:00+01:00", std::nullopt},
        {"0001-01-01T00:00:00Z", -62135596800000},
        {"9999-12-31T23:30:00-01:00", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parseIso(c.text);
        // Refusal and value are compared as one optional, so epochMillis runs only on text that
        // was parsed.
        EXPECT_EQ(parsed ? std::optional(epochMillis(*parsed)) : std::nullopt, c.millis) << c.text;
    }
}

// `two` pads to at least two digits and does not cut longer numbers. dayTime leaves the day
// unpadded, while yymmdd keeps the last two digits of the year, so 2000 gives "00".
TEST(TimeFormats, TwoHhmmDayTimeYymmdd) {
    EXPECT_EQ(two(7), "07");
    EXPECT_EQ(two(0), "00");
    EXPECT_EQ(two(123), "123");
    CivilTime t{2024, 3, 5, 9, 5, 0, 0, 2};
    EXPECT_EQ(hhmm(t), "09:05");
    EXPECT_EQ(dayTime(t), "5 Mar 09:05");
    EXPECT_EQ(yymmdd(t), "240305");
    EXPECT_EQ(yymmdd(CivilTime{2000, 12, 31}), "001231");
    EXPECT_EQ(dayTime(CivilTime{2024, 12, 25, 23, 59}), "25 Dec 23:59");
}

TEST(ClockTest, FakeClockReplacesNowUntilItGoes) {
    Instant fixed = at("2030-01-01T00:00:00Z");
    {
        test::FakeClock clock(fixed);
        EXPECT_EQ(Clock::now(), fixed);
    }
    // The comparison tells the real clock from the fake one as long as the real date is before
    // 2030.
    EXPECT_LT(Clock::now(), fixed);
}

} // namespace
} // namespace movani
