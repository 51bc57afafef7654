// Percentages as typed into a discount field: what reads as one, in basis points, and how it is
// written back.
#include "core/percent.h"

#include <gtest/gtest.h>

namespace movani {
namespace {

// A percentage is stored times one hundred, so "12.5" is 1250. Zero and 100 are both allowed, at
// most two decimals are read, and extra digits are refused rather than rounded. One percent sign
// may follow, with or without a space before it.
TEST(PercentTest, ReadsWhatAPersonTypesAndRefusesTheRest) {
    struct Case {
        std::string typed;
        std::optional<std::int64_t> bp;
    };
    const Case cases[] = {
        {"10", 1000},
        {"10%", 1000},
        {" 12.5 % ", 1250},
        {"33.33", 3333},
        {"0", 0},
        {"100", 10000},
        {"100.00%", 10000},
        {"0.01", 1},
        {"7.", 700},
        {"100.01", std::nullopt},
        {"101", std::nullopt},
        {"1000", std::nullopt},
        {"33.333", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
        {".5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"ten", std::nullopt},
        {"5%%", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePercent(c.typed), c.bp) << "'" << c.typed << "'";
}

// Zeros are dropped only after the point: 1250 is 12.50 and becomes "12.5%", but 10000 keeps its
// zeros as "100%".
TEST(PercentTest, WritesWithoutNeedlessZeros) {
    EXPECT_EQ(formatPercent(1000), "10%");
    EXPECT_EQ(formatPercent(1250), "12.5%");
    EXPECT_EQ(formatPercent(3333), "33.33%");
    EXPECT_EQ(formatPercent(5), "0.05%");
    EXPECT_EQ(formatPercent(0), "0%");
    EXPECT_EQ(formatPercent(10000), "100%");
    // What is written must read back to the same basis points, both limits included.
    for (const std::int64_t bp : {0, 1, 50, 999, 1250, 3333, 10000})
        EXPECT_EQ(parsePercent(formatPercent(bp)), bp) << bp;
}

} // namespace
} // namespace movani
