/*
 * Draws many random ids and codes and checks their shape, their uniqueness or how evenly their
 * characters are spread.
 */
#include "core/ids.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace movani {
namespace {

TEST(NewId, IsARandomVersion4Uuid) {
    // The fixed 4 is the UUID version, and the 8, 9, a or b opening the fourth group carries the
    // variant bits.
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        auto id = newId();
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(RandomCode, TwelveCharactersFromTheWholeAlphabetOnly) {
    const std::string alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::map<char, int> counts;
    for (int i = 0; i < 4000; ++i) {
        auto code = randomCode();
        ASSERT_EQ(code.size(), 12u);
        for (char c : code) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << code;
            ++counts[c];
        }
    }
    // 48,000 picks: each of the 32 characters is expected 1,500 times.
    ASSERT_EQ(counts.size(), 32u);
    // The standard deviation is about 38, so a margin of 300 is nearly eight deviations: chance
    // alone hardly ever fails this, while a clearly skewed pick does.
    for (const auto& [c, n] : counts) {
        EXPECT_GT(n, 1200) << c;
        EXPECT_LT(n, 1800) << c;
    }
}

} // namespace
} // namespace movani
