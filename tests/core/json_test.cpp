#include "core/json.h"

#include <gtest/gtest.h>

namespace movani {
namespace {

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
        try {
            c.read();
            ADD_FAILURE() << c.key << ": no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.key;
        }
    }
}

TEST(JsonReaders, OptionalMembersTakeTheDefaultOnlyWhenAbsent) {
    EXPECT_EQ(stringOr(sample, "absent", "x"), "x");
    EXPECT_EQ(stringOr(sample, "none", "x"), "x");
    EXPECT_EQ(intOr(sample, "price", 0), 150);
    EXPECT_EQ(optionalString(sample, "none"), std::nullopt);
    EXPECT_TRUE(boolOr(sample, "absent", true));
    EXPECT_THROW(intOr(sample, "name", 0), FormatError);
    EXPECT_THROW(boolOr(sample, "off", false), FormatError);
}

TEST(JsonReaders, ASwitchIsOnOnlyWhenExactlyTrue) {
    EXPECT_TRUE(isTrue(sample, "on"));
    EXPECT_FALSE(isTrue(sample, "off"));
    EXPECT_FALSE(isTrue(sample, "price"));
    EXPECT_FALSE(isTrue(sample, "absent"));
    EXPECT_FALSE(isTrue(Json::array(), "on"));
}

TEST(JsonText, NestingBeyondTheLimitIsRefusedBeforeParsing) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_EQ(jsonDepth(parseJson(nested(kMaxJsonDepth))), kMaxJsonDepth);
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1)), FormatError);
    // 400 KB of brackets: refused, not a stack overflow.
    EXPECT_THROW(parseJson(nested(200'000)), FormatError);
    // Brackets inside texts, escaped quotes included, do not count.
    EXPECT_EQ(parseJson(R"({"a":"[[[[\"[[[[","b":[1]})")["b"][0], 1);
    EXPECT_EQ(jsonDepth(parseJson(R"({"a":"[[[[\"[[[[","b":[1]})")), 2u);
    for (const char* bad : {"", "{", "[1,]", "{\"a\":}", "nul"}) {
        EXPECT_THROW(parseJson(bad), FormatError) << bad;
    }
}

} // namespace
} // namespace movani
