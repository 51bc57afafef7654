/*
 * Tests how sale numbers such as LG1-C2-250303-0007 are built, taken apart and continued.
 * orderNumber joins the parts, parseOrderNumber and sequenceOf read them back, storedSequence
 * reads the counter saved as text, and nextSequence goes one past both that counter and the day's
 * logged numbers. The first tests compare tables of input with expected results. The last one
 * chains the functions through thousands of random steps on two counters, losing saved state along
 * the way, and stops at the first repeated number.
 */
#include "domain/numbers.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/keys.h"

namespace movani {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Sets only the date, the one part of the time that shows in an order number; other fields keep
// their defaults.
CivilTime on(int year, int month, int day) {
    return CivilTime{.year = year, .month = month, .day = day};
}

// Four digits are a minimum width, not a limit: 7 becomes 0007 and 12345 stays whole. The year
// keeps its last two digits, so 2100 gives 00. A sequence of 0 throws.
TEST(OrderNumber, CodesDateAndAtLeastFourDigits) {
    struct Case {
        std::string branch;
        std::string counter;
        CivilTime at;
        std::int64_t sequence;
        std::string expected;
    };
    const Case cases[] = {
        {"LG1", "C2", on(2025, 3, 3), 7, "LG1-C2-250303-0007"},
        {"LG1", "C2", on(2025, 3, 3), 12345, "LG1-C2-250303-12345"},
        {"LEK", "C1", on(2024, 12, 31), 1, "LEK-C1-241231-0001"},
        {"LEK", "C1", on(2100, 1, 9), 9999, "LEK-C1-000109-9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderNumber(c.branch, c.counter, c.at, c.sequence), c.expected);
    EXPECT_THROW(orderNumber("LEK", "C1", on(2025, 3, 3), 0), std::invalid_argument);
}

TEST(ParseOrderNumber, TakesApartOnlyTheRecognisedForm) {
    const auto parts = parseOrderNumber("LG1-C2-250303-12345");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->branchCode, "LG1");
    EXPECT_EQ(parts->counterCode, "C2");
    EXPECT_EQ(parts->yymmdd, "250303");
    EXPECT_EQ(parts->sequence, 12345);
    // Each text breaks the form in one way: nothing at all, no sequence, a branch code of one
    // character, a fifth part, and digits beyond 64 bits, which must give nullopt and not a
    // wrapped number.
    for (const char* bad : {"", "LG1-C2-250303", "L-C2-250303-0001", "LG1-C2-250303-0001-1",
                            "LG1-C2-250303-99999999999999999999"})
        EXPECT_EQ(parseOrderNumber(bad), std::nullopt) << bad;
}

// 0000 reads as 0 here although orderNumber refuses to make it. Nothing is trimmed or case-folded,
// and in 25O303 the third character is the letter O.
TEST(SequenceOf, OnlyWellFormedNumbersOfThisBranchDayAndCounter) {
    struct Case {
        std::string number;
        std::optional<std::int64_t> expected;
    };
    // Asked for branch LG1, date 250303, counter C2.
    const Case cases[] = {
        {"LG1-C2-250303-0007", 7},
        {"LG1-C2-250303-12345", 12345},
        {"LG1-C2-250303-0000", 0},
        {"LG1-C2-250302-0007", {}}, // yesterday
        {"LG1-C3-250303-0007", {}}, // another counter
        {"LG2-C2-250303-0007", {}}, // another branch
        {"LG1-C22-250303-0007", {}},
        {"lg1-C2-250303-0007", {}},
        {"LG1-c2-250303-0007", {}},
        {"LG1-C2-250303-007", {}},
        {"LG1-C2-25033-0007", {}},
        {"LG1-C2-2503033-0007", {}},
        {"LG1-C2-25O303-0007", {}},
        {"LG1-C2-250303-0007-1", {}},
        {"LG1-C2-250303-00a7", {}},
        {"LG1-C2-250303-0007 ", {}},
        {" LG1-C2-250303-0007", {}},
        {"LG1--250303-0007", {}},
        {"LG1-C2-250303-", {}},
        {"LG1-C2-250303", {}},
        {"", {}},
        // More digits than any sequence can have.
        {"LG1-C2-250303-99999999999999999999", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sequenceOf(c.number, "LG1", "250303", "C2"), c.expected) << c.number;
    }

    // Codes outside the recognised form never match, even their own numbers.
    struct Codes {
        std::string branch;
        std::string counter;
    };
    const Codes unrecognised[] = {{"", "C1"},  {"L", "C1"},   {"LEKKI", "C1"}, {"Lek", "C1"},
                                  {"LEK", ""}, {"LEK", "c1"}, {"LE-K", "C1"}};
    // The number is built from the same codes that are then asked for, so comparing text alone
    // would find 9. Getting nullopt shows that the codes themselves are checked.
    for (const Codes& c : unrecognised) {
        const std::string number = orderNumber(c.branch, c.counter, on(2025, 3, 3), 9);
        EXPECT_EQ(sequenceOf(number, c.branch, "250303", c.counter), std::nullopt) << number;
    }
    EXPECT_EQ(sequenceOf("LEKK-C1-250303-0009", "LEKK", "250303", "C1"), 9);
    EXPECT_EQ(sequenceOf("LE-C1-250303-0009", "LE", "250303", "C1"), 9);
}

// The result is one more than the larger of the stored counter and the highest matching number,
// and at least 1. With 1 and 9 logged, a counter of 5 gives 10 and one of 12 gives 13. Log order
// does not matter: 9 before 4 still gives 10.
TEST(NextSequence, FollowsTheStoredCounterAndTheDaysOwnNumbers) {
    struct Case {
        std::string what;
        std::vector<std::string> numbers;
        std::optional<std::int64_t> stored;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"first sale of the day", {}, {}, 1},
        {"the log is ahead of the counter", {"LEK-C1-250303-0001", "LEK-C1-250303-0009"}, 5, 10},
        {"the counter is ahead of the log", {"LEK-C1-250303-0001", "LEK-C1-250303-0009"}, 12, 13},
        {"a lost counter", {"LEK-C1-250303-0009", "LEK-C1-250303-0004"}, {}, 10},
        {"a cleared log", {}, 41, 42},
        {"yesterday and other counters do not count",
         {"LEK-C1-250302-0077", "LEK-C2-250303-0050", "IKJ-C1-250303-0060", "LEK-C1-250303-0003"},
         {},
         4},
        {"a new day", {"LEK-C1-250302-0077"}, {}, 1},
        {"five digits", {"LEK-C1-250303-9999", "LEK-C1-250303-10000"}, 9999, 10001},
        {"numbers not in the form", {"", "walk-in", "LEK-C1-250303-12"}, 2, 3},
        {"a damaged negative counter", {}, -7, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextSequence("LEK", "250303", c.numbers, c.stored, "C1"), c.expected) << c.what;
    }
    // Recorded numbers under codes outside the form are ignored: the stored counter alone counts.
    EXPECT_EQ(nextSequence("", "250303", {"-C1-250303-0008"}, 3, "C1"), 4);
    // Nothing follows the largest 64-bit value, so the call must throw instead of wrapping to a
    // negative number.
    try {
        (void)nextSequence("LEK", "250303", {}, kMax, "C1");
        ADD_FAILURE() << "no error";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), "This counter has no order numbers left for today.");
    }
}

// The whole text must be the number, with no spaces, plus sign or trailing characters. A negative
// value is still returned; it is nextSequence that starts again at 1 from it.
TEST(StoredSequence, OnlyADecimalIntegerCounts) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"5", 5},         {"0012", 12},
        {"10000", 10000}, {"-3", -3},
        {"", {}},         {"abc", {}},
        {"5a", {}},       {" 5", {}},
        {"5 ", {}},       {"+5", {}},
        {"-", {}},        {"1.0", {}},
        {"1e3", {}},      {"99999999999999999999", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storedSequence(c.text), c.expected) << '"' << c.text << '"';
}

// Two counters of one branch number a day of sales with their stored counters lost, left behind
// or kept while their logs are cleared. As long as either the counter or the log still remembers
// the highest number, no number is ever given out twice.
TEST(OrderNumbers, NeverClash) {
    struct Counter {
        std::string code = {};
        std::optional<std::string> storedText = {}; // under Keys::orderSeq(date)
        std::vector<std::string> log = {};          // own sale numbers of the day
        // Last number given, kept apart from the simulated losses so that they can be judged
        // against it; 0 before the first sale.
        std::int64_t highest = 0;
    };
    const std::string branch = "LEK";
    const CivilTime day = on(2025, 3, 3);
    const std::string date = yymmdd(day);
    ASSERT_EQ(Keys::orderSeq(date), "seq_order_250303");

    Counter counters[] = {{.code = "C1"}, {.code = "C2"}};
    std::set<std::string> given;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 99);
    int sales = 0;
    for (int step = 0; step < 5000; ++step) {
        Counter& c = counters[pick(random) % 2];
        const int event = pick(random);
        // Numbers only rise within a counter, so the last log entry is the one to compare.
        const bool logRemembers = !c.log.empty() && sequenceOf(c.log.back(), branch, date,
                                                               c.code) == std::optional(c.highest);
        const bool counterRemembers = c.storedText == std::to_string(c.highest);
        // Roughly 70 steps in 100 are sales. The other branches damage one memory only while the
        // other still holds the highest number, which keeps the condition of this test true.
        if (event < 70) {
            const std::int64_t next =
                nextSequence(branch, date, c.log,
                             c.storedText ? storedSequence(*c.storedText) : std::nullopt, c.code);
            c.storedText = std::to_string(next);
            const std::string number = orderNumber(branch, c.code, day, next);
            ASSERT_TRUE(given.insert(number).second) << number << " given twice";
            ASSERT_GT(next, c.highest);
            c.highest = next;
            c.log.push_back(number);
            ++sales;
        } else if (event < 80 && logRemembers) {
            c.storedText.reset(); // lost
        } else if (event < 88 && logRemembers) {
            c.storedText = "corrupt"; // unreadable
        } else if (event < 94 && logRemembers && c.highest > 1) {
            // With 9 as the highest, the counter drops to 4 and the log has to bring the next
            // number to 10.
            c.storedText = std::to_string(c.highest / 2); // left behind
        } else if (counterRemembers) {
            c.log.clear(); // a fresh database with the counter kept
        }
    }
    // About 3500 sales are expected; far fewer would mean the loop had hardly tested anything.
    EXPECT_GT(sales, 3000);
}

} // namespace
} // namespace movani
