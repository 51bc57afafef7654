/*
 * Checks amounts of money held as whole kobo, 100 to the naira, in three directions: written as
 * text, read from typed text, and scaled by a ratio. The tables concentrate on the places where
 * integer arithmetic breaks: both ends of the 64-bit range, exact halves and products wider than
 * 64 bits. Typed amounts have a much lower ceiling than stored ones, so text that formatKobo
 * writes is not necessarily accepted by parseNaira.
 */
#include "core/money.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace movani {
namespace {

// These limits also serve as numerators and denominators below, since Kobo has the range of a
// signed 64-bit integer.
constexpr Kobo kMax = std::numeric_limits<Kobo>::max();
constexpr Kobo kMin = std::numeric_limits<Kobo>::min();
const std::string kNoBreakSpace = "\xC2\xA0";         // U+00A0
const std::string kIdeographicSpace = "\xE3\x80\x80"; // U+3000

TEST(FormatKobo, WritesSignSymbolGroupsAndKobo) {
    struct Case {
        Kobo amount;
        bool cents;
        bool symbol;
        std::string expected;
    };
    // The minus sign stands before the symbol and must survive a naira part of zero: -5 is 0 naira
    // and 5 kobo, written "-₦0.05". The kobo part is padded to two digits.
    const Case cases[] = {
        {123456, true, true, "₦1,234.56"},
        {5, true, true, "₦0.05"},
        {0, true, true, "₦0.00"},
        {100000000, true, true, "₦1,000,000.00"},
        {123456, true, false, "1,234.56"},
        {123456, false, true, "₦1,234"},
        {123456, false, false, "1,234"},
        {-12345, true, true, "-₦123.45"},
        {-5, true, true, "-₦0.05"},
        {-5, true, false, "-0.05"},
        // Without cents the kobo are dropped, never carried up.
        {99, false, true, "₦0"},
        {150, false, true, "₦1"},
        {-150, false, true, "-₦1"},
        {100, true, true, "₦1.00"},
        {1010, true, true, "₦10.10"},
        {99999, true, true, "₦999.99"},
        {100000, true, true, "₦1,000.00"},
        // The limits: INT64_MIN has no positive counterpart in 64 bits.
        {kMax, true, true, "₦92,233,720,368,547,758.07"},
        {kMin, true, true, "-₦92,233,720,368,547,758.08"},
        {kMin, false, false, "-92,233,720,368,547,758"},
        {kMin + 1, true, true, "-₦92,233,720,368,547,758.07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatKobo(c.amount, c.cents, c.symbol), c.expected)
            << c.amount << " cents=" << c.cents << " symbol=" << c.symbol;
    }
}

TEST(FormatKobo, NairaSignIsU20A6) {
    const std::string text = formatKobo(100);
    ASSERT_GE(text.size(), 3u);
    // Comparing raw UTF-8 bytes pins the sign itself, whereas the other tables would accept
    // whatever character the source files share.
    EXPECT_EQ(text.substr(0, 3), "\xE2\x82\xA6");
}

TEST(Groups, PutsCommaBetweenGroupsOfThree) {
    struct Case {
        std::uint64_t n;
        std::string expected;
    };
    // The leading group has one to three digits and takes no comma before it, so 123456 gives
    // "123,456". The largest unsigned value covers twenty digits.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {100, "100"},
        {1000, "1,000"},
        {12345, "12,345"},
        {123456, "123,456"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_groups(c.n), c.expected) << c.n;
}

TEST(Naira, CompactFormDropsZeroKobo) {
    struct Case {
        Kobo amount;
        std::string expected;
    };
    // The kobo part goes only when it is zero as a whole: 150050 keeps both digits as ".50", not
    // ".5", while 150000 becomes "₦1,500".
    const Case cases[] = {
        {150000, "₦1,500"},
        {150050, "₦1,500.50"},
        {5, "₦0.05"},
        {100, "₦1"},
        {101, "₦1.01"},
        {0, "₦0"},
        {100000000, "₦1,000,000"},
        {kMax, "₦92,233,720,368,547,758.07"},
        // Not a price, but written like formatKobo rather than garbled.
        {-150050, "-₦1,500.50"},
        {kMin, "-₦92,233,720,368,547,758.08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_naira(c.amount), c.expected) << c.amount;
}

TEST(ParseNaira, ReadsTypedAmounts) {
    struct Case {
        std::string text;
        std::optional<Kobo> expected;
    };
    // After trimming, commas, naira signs and ASCII spaces are ignored wherever they stand, so
    // "1,2,3" is 123 naira, or 12300 kobo. What is left needs a digit before any point and at most
    // two after it. One decimal digit means tens of kobo: "12.5" is 1250. Leading zeros do not
    // count towards the size.
    const Case cases[] = {
        {"₦1,234.5", 123450},
        {"1234.", 123400},
        {" 1 000 ", 100000},
        {"0", 0},
        {"0.07", 7},
        {"12.", 1200},
        {"12.5", 1250},
        {"12.05", 1205},
        {"1,2,3", 12300},
        {"₦₦5", 500},
        {"5₦", 500},
        {"007.50", 750},
        // Surrounding white space of any kind is trimmed; only ASCII spaces go from inside.
        {"\t12\r\n", 1200},
        {kNoBreakSpace + "5" + kIdeographicSpace, 500},
        {"1\t2", std::nullopt},
        {"1" + kNoBreakSpace + "000", std::nullopt},
        // Not amounts.
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"12.345", std::nullopt},
        {"12a", std::nullopt},
        {"-5", std::nullopt},
        {" - 5 ", std::nullopt},
        {"-0", std::nullopt},
        {"+5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"₦", std::nullopt},
        {",,,", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e5", std::nullopt},
        {"0x10", std::nullopt},
        {std::string("\xE2\x82") + "5", std::nullopt}, // a broken naira sign is not stripped
        {"\xD9\xA3", std::nullopt},                    // ARABIC-INDIC DIGIT THREE
        {"\xEF\xBC\x91", std::nullopt},                // FULLWIDTH DIGIT ONE
        {std::string{'1', '\0', '2'}, std::nullopt},
        // A trillion naira is the most one field takes; one kobo more is nothing.
        {"₦1,000,000,000,000.00", 100'000'000'000'000},
        {"1000000000000", 100'000'000'000'000},
        {"999,999,999,999.99", 99'999'999'999'999},
        {"1000000000000.01", std::nullopt},
        {"1000000000001", std::nullopt},
        {"92,233,720,368,547,758.07", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"0000000000000000000000000000012.34", 1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseNaira(c.text), c.expected) << '"' << c.text << '"';
}

// There are three outcomes: an amount, nothing with `tooLarge` set, and nothing at all. The form
// of the whole text decides before its size does, so forty nines followed by "x" are no amount,
// while 5,000 nines with ".99" are one that is too large.
TEST(ParseNaira, SaysWhenATypedAmountIsTooLarge) {
    struct Case {
        std::string text;
        TypedAmount expected;
    };
    const Case cases[] = {
        {"1,000,000,000,000", {.kobo = kMaxTypedKobo}},
        {"1,000,000,000,000.01", {.kobo = std::nullopt, .tooLarge = true}},
        {"₦ 2,000,000,000,000", {.kobo = std::nullopt, .tooLarge = true}},
        {"92,233,720,368,547,758.08", {.kobo = std::nullopt, .tooLarge = true}},
        {std::string(5000, '9') + ".99", {.kobo = std::nullopt, .tooLarge = true}},
        // Not written as an amount at all: nothing, and not "too large".
        {std::string(40, '9') + "x", {}},
        {std::string(40, '9') + ".999", {}},
        {"-2,000,000,000,000", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readTypedAmount(c.text), c.expected) << '"' << c.text << '"';
        // parseNaira must agree with readTypedAmount on the amount; it merely cannot say why there
        // is none.
        EXPECT_EQ(parseNaira(c.text), c.expected.kobo) << '"' << c.text << '"';
    }
}

TEST(RatioOf, RoundsToNearestKoboWithHalvesAwayFromZero) {
    struct Case {
        Kobo value;
        std::int64_t numerator;
        std::int64_t denominator;
        Kobo expected;
    };
    // The result is value × numerator / denominator, rounded once at the end. 250 × 2 / 3 is
    // 166.67 and gives 167; -5 × 1 / 2 is -2.5 and gives -3. The product may need more than 64
    // bits even when the quotient fits: 3037000500 squared is already past INT64_MAX, yet a third
    // of it is exact.
    const Case cases[] = {
        {250, 1, 3, 83},
        {250, 2, 3, 167},
        {1005, 750, 10000, 75}, // 75.375 goes down
        {1000, 750, 10000, 75},
        {1, 5000, 10000, 1},
        {-1, 5000, 10000, -1},
        // Exact halves of both signs (from either factor) go away from zero.
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {-5, -1, 2, 3},
        {150, 1, 100, 2},
        {-150, 1, 100, -2},
        // Just under half goes toward zero, just over goes away.
        {149, 1, 100, 1},
        {-149, 1, 100, -1},
        {151, 1, 100, 2},
        {-151, 1, 100, -2},
        {4999, 1, 10000, 0},
        {-4999, 1, 10000, 0},
        {0, 7, 3, 0},
        {7, 0, 3, 0},
        {kMax, 1, 1, kMax},
        {kMin, 1, 1, kMin},
        // value × numerator beyond 64 bits: the result is still exact.
        {kMax, 10000, 10000, kMax},
        {kMin, 10000, 10000, kMin},
        {kMax, kMax, kMax, kMax},
        {kMin, kMax, kMax, kMin},
        {kMax, 2, 2, kMax},
        {kMin, -1, 2, 4611686018427387904},
        {kMax, 750, 10000, 691752902764108186},
        {kMin, 750, 10000, -691752902764108186},
        {3037000500, 3037000500, 3, 3074457345666750000},
        {kMax, 5, 10, 4611686018427387904},      // .5 up
        {kMin + 1, 5, 10, -4611686018427387904}, // -.5 down
        {kMax, 10001, 10002, 9222449884081644956},
        {kMin, 10001, 10002, -9222449884081644957},
        // Rounding a half away from zero lands exactly on INT64_MIN.
        {-4294967297, 4294967295, 2, kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ratioOf(c.value, c.numerator, c.denominator), c.expected)
            << c.value << " * " << c.numerator << " / " << c.denominator;
    }
}

TEST(RatioOf, PercentOfIsTheRatioOverTenThousand) {
    struct Case {
        Kobo value;
        std::int64_t rateBp;
        Kobo expected;
    };
    // Rates are in basis points, so 10000 is the whole value. 750 is 7.5 percent: of 1005 that is
    // 75.375, which rounds to 75. A quarter of 2 is exactly one half and rounds away from zero to
    // 1.
    const Case cases[] = {
        {1, 5000, 1}, {-1, 5000, -1}, {1005, 750, 75},     {1000, 750, 75},
        {2, 2500, 1}, {-2, 2500, -1}, {kMax, 10000, kMax}, {kMin, 10000, kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentOf(c.value, c.rateBp), c.expected) << c.value << " at " << c.rateBp;
    }
}

TEST(RatioOf, RejectsDenominatorsThatAreNotPositive) {
    // The smallest 64-bit value is included because it cannot be negated, so a check that first
    // flipped the sign would go wrong on it.
    for (std::int64_t denominator : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
        try {
            ratioOf(100, 1, denominator);
            ADD_FAILURE() << "no error for denominator " << denominator;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "denominator must be positive");
        }
    }
}

TEST(RatioOf, ResultsBeyondSixtyFourBitsFailInsteadOfWrapping) {
    struct Case {
        Kobo value;
        std::int64_t numerator;
        std::int64_t denominator;
    };
    // Negating the smallest value gives 2^63, one more than the largest. In the last case the
    // product is 2^64 - 1, and half of it, 2^63 - 1/2, rounds up to that same 2^63. With a
    // negative value the same figures fit, as the rounding table shows.
    const Case cases[] = {
        {kMax, 2, 1},
        {kMin, -1, 1},
        {kMin, kMin, kMax},
        {kMax, 10001, 10000},
        // The quotient fits (INT64_MAX + 1/2) but rounding the half up does not.
        {4294967297, 4294967295, 2},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(ratioOf(c.value, c.numerator, c.denominator), std::overflow_error)
            << c.value << " * " << c.numerator << " / " << c.denominator;
    }
}

} // namespace
} // namespace movani
