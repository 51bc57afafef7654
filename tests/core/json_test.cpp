/*
 * Checks two layers of JSON handling: readers that fetch a typed member from a parsed object, and
 * parseJson, which turns untrusted text into a value under limits on depth and member count. The
 * reader tests share one constant sample, parsed without those limits, whose members are chosen to
 * sit close to a wrong type. Failures in both layers surface as FormatError.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace movani {
namespace {

// "big" is 2^64 - 1, which fits an unsigned 64-bit number but not a signed one. "off" holds the
// text "true", not a boolean.
const Json sample = Json::parse(R"({"name":"Tea","price":150,"big":18446744073709551615,
    "float":5.0,"on":true,"off":"true","none":null,"list":[1],"map":{}})");

TEST(JsonReaders, RequiredMembersNameWhatIsWrong) {
    EXPECT_EQ(requireString(sample, "name"), "Tea");
    EXPECT_EQ(requireInt(sample, "price"), 150);
    struct Case {
        const char* key;
        std::function<void()> read;
        const char* message;
    };
    // A null member counts as missing, not as a wrong type. Numbers are not converted either: 5.0
    // is refused as a whole number although it has no fraction.
    const Case cases[] = {
        {"missing", [] { requireString(sample, "absent"); }, "The member \"absent\" is missing."},
        {"null", [] { requireString(sample, "none"); }, "The member \"none\" is missing."},
        {"int as text", [] { requireString(sample, "price"); },
         "The member \"price\" must be a text."},
        {"float is no whole number", [] { requireInt(sample, "float"); },
         "The member \"float\" must be a whole number."},
        {"too big for 64 bits", [] { requireInt(sample, "big"); },
         "The member \"big\" must be a whole number."},
        {"text is no boolean", [] { requireBool(sample, "off"); },
         "The member \"off\" must be true or false."},
        {"list is no object", [] { requireObject(sample, "list"); },
         "The member \"list\" must be an object."},
        {"object is no list", [] { requireArray(sample, "map"); },
         "The member \"map\" must be a list."},
    };
    for (const auto& c : cases) {
        // The exception is caught by hand because its message is compared too. ADD_FAILURE does
        // not stop the test, so the remaining cases still run.
        try {
            c.read();
            ADD_FAILURE() << c.key << ": no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.key;
        }
    }
}

// Null takes the default just as an absent member does, but a member of the wrong type throws
// instead of being hidden by the default.
TEST(JsonReaders, OptionalMembersTakeTheDefaultOnlyWhenAbsent) {
    EXPECT_EQ(stringOr(sample, "absent", "x"), "x");
    EXPECT_EQ(stringOr(sample, "none", "x"), "x");
    EXPECT_EQ(intOr(sample, "price", 0), 150);
    EXPECT_EQ(optionalString(sample, "none"), std::nullopt);
    EXPECT_TRUE(boolOr(sample, "absent", true));
    EXPECT_THROW(intOr(sample, "name", 0), FormatError);
    EXPECT_THROW(boolOr(sample, "off", false), FormatError);
}

// Unlike boolOr, isTrue answers false for a wrong type, and even for a value that is not an
// object, instead of throwing.
TEST(JsonReaders, ASwitchIsOnOnlyWhenExactlyTrue) {
    EXPECT_TRUE(isTrue(sample, "on"));
    EXPECT_FALSE(isTrue(sample, "off"));
    EXPECT_FALSE(isTrue(sample, "price"));
    EXPECT_FALSE(isTrue(sample, "absent"));
    EXPECT_FALSE(isTrue(Json::array(), "on"));
}

TEST(JsonText, NestingBeyondTheLimitIsRefusedBeforeParsing) {
    // Builds lists nested `depth` deep: a depth of 3 gives "[[[]]]", whose innermost empty list
    // counts as a level.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_EQ(jsonDepth(parseJson(nested(kMaxJsonDepth))), kMaxJsonDepth);
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), FormatError);
    // 400 KB of brackets: refused, not a stack overflow.
    EXPECT_THROW(parseJson(nested(200'000)), FormatError);
    // Brackets inside texts, escaped quotes included, do not count.
    EXPECT_EQ(parseJson(R"({"a":"[[[[\"[[[[","b":[1]})")["b"][0], 1);
    // The object is level one and the list in "b" level two; the brackets in the text of "a" add
    // nothing.
    EXPECT_EQ(jsonDepth(parseJson(R"({"a":"[[[[\"[[[[","b":[1]})")), 2u);
    for (const char* bad : {"", "{", "[1,]", "{\"a\":}", "nul"}) {
        EXPECT_THROW(parseJson(bad), FormatError) << bad;
    }
}

// A price list of 30,000 keys (a 10,000-product pack with two variants each) reads with its order
// kept; a name given twice, or one member past the limit, is refused at any size.
TEST(JsonText, ObjectsAreBoundedInMembersAndRefuseRepeatedNames) {
    // Two members give {"p-0":[0],"p-1":[1]}. A non-empty `last` adds one more member, which
    // repeats a name if it is already among those written.
    const auto members = [](std::size_t count, const std::string& last = {}) {
        std::string text = "{";
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? ",\"p-" : "\"p-") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
        if (!last.empty()) text += ",\"" + last + "\":0";
        return text + "}";
    };
    const Json prices = parseJson(members(30'000));
    ASSERT_EQ(prices.size(), 30'000u);
    EXPECT_EQ(prices.begin().key(), "p-0");
    EXPECT_EQ(prices["p-29999"][0], 29'999);
    // The limit is inclusive: 1,000 members pass at a limit of 1,000, and the cases below show
    // 1,001 being refused.
    EXPECT_EQ(parseJson(members(1'000), kMaxJsonDepth, 1'000).size(), 1'000u);

    struct Case {
        const char* name;
        std::string text;
        // The default limit already let 30,000 members through above, so the repeated-name cases
        // stay under it and must be refused for the repeat itself.
        std::size_t maxMembers = kMaxJsonMembers;
    };
    const Case refused[] = {
        {"twice in a small object", R"({"t":"hello","t":"done"})"},
        {"twice in a nested object", R"({"a":[{"x":1,"y":2,"x":3}]})"},
        {"twice among many", members(5'000, "p-17")},
        {"the last one repeats the first", members(20'000, "p-0")},
        {"one past the limit", members(1'001), 1'000},
        {"one past the limit, nested", "[" + members(1'001) + "]", 1'000},
    };
    for (const auto& c : refused)
        EXPECT_THROW(parseJson(c.text, kMaxJsonDepth, c.maxMembers), FormatError) << c.name;
    // The same name in two objects is no repeat.
    EXPECT_EQ(parseJson(R"([{"a":1},{"a":2}])")[1]["a"], 2);
}

} // namespace
} // namespace movani
