/*
 * Pins down, byte for byte, the text that canonicalString writes for a JSON value, and checks that
 * canonicalBytes gives the same bytes. Tables of values and expected texts cover numbers, escapes
 * and key order; some values are built directly and others parsed from wire text, since parsing
 * decides whether a number is an integer or floating-point. Values without a canonical form
 * (binary, non-finite, invalid UTF-8, nested too deep) must throw std::invalid_argument, whose
 * message errorOf hands back for comparison. Random tests with fixed seeds check key order against
 * real UTF-16 strings and floating-point text by reading it back.
 */
#include "core/canonical_json.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace movani {
namespace {

// Only std::invalid_argument is caught; another kind of exception leaves the helper and fails the
// test. A value that is accepted gives "(no error)", which matches none of the expected messages.
std::string errorOf(const Json& value) {
    try {
        canonicalString(value);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "(no error)";
}

// Signed and unsigned integers give the same digits up to 9223372036854775807. One more no longer
// fits a signed 64-bit integer and is written as a double, so 9223372036854775808 becomes its
// shortest round-trip digits filled up with zeros, 9223372036854776000, and ".0".
TEST(CanonicalJson, ScalarsAndIntegerKinds) {
    struct Case {
        Json value;
        std::string expected;
    };
    const Case cases[] = {
        {Json(nullptr), "null"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(0), "0"},
        {Json(150), "150"},
        {Json(-150), "-150"},
        {Json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(std::uint64_t{150}), "150"},
        {Json(std::uint64_t{9223372036854775807u}), "9223372036854775807"},
        // Above the signed range an unsigned value is a floating-point number.
        {Json(std::uint64_t{9223372036854775808u}), "9223372036854776000.0"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709552000.0"},
        {Json(""), R"("")"},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalString(c.value), c.expected) << c.value.dump();
}

// A whole double keeps ".0", so 150.0 and the integer 150 have different texts. In the long plain
// form, zeros fill up after the shortest digits: 100000000000000065536 needs only
// 10000000000000007 to read back, and so is written 100000000000000070000.0.
TEST(CanonicalJson, FloatingPointForms) {
    struct Case {
        double value;
        std::string expected;
    };
    const Case cases[] = {
        // Whole and below 10^16: integer digits and ".0".
        {150.0, "150.0"},
        {2.0, "2.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {1e15, "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {9999999999999998.0, "9999999999999998.0"},
        // Fractions: shortest round-trip digits.
        {0.5, "0.5"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1.0000000000000002, "1.0000000000000002"},
        {1000000000000000.5, "1000000000000000.5"},
        {4503599627370495.5, "4503599627370495.5"},
        // Around 10^-6, where plain notation gives way to exponents.
        {1e-6, "0.000001"},
        {0.0000012, "0.0000012"},
        {0.000001234, "0.000001234"},
        {0.000009999999999999999, "0.000009999999999999999"},
        {9.999999999999997e-7, "9.999999999999997e-7"}, // the double just below 1e-6
        {9.99e-7, "9.99e-7"},
        {9.5e-7, "9.5e-7"},
        {1e-7, "1e-7"},
        {-1e-7, "-1e-7"},
        {-2.5e-8, "-2.5e-8"},
        {1.23e-18, "1.23e-18"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {5e-324, "5e-324"},
        // From 10^16 up to 10^21: every digit, then ".0".
        {1e16, "10000000000000000.0"},
        {1.5e16, "15000000000000000.0"},
        {-1e16, "-10000000000000000.0"},
        {1.2345678901234567e20, "123456789012345670000.0"},
        {100000000000000065536.0, "100000000000000070000.0"},
        {9.999999999999999e20, "999999999999999900000.0"},
        // 10^21 and above: exponent with an explicit sign.
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1e22, "1e+22"},
        {3.14159e25, "3.14159e+25"},
        {1.5e300, "1.5e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalString(Json(c.value)), c.expected) << c.expected;
    }
}

// The way a number is spelled on the wire decides its kind: "1e2" is read as a double and written
// "100.0", while "-0" is read as an integer and loses its sign. 18446744073709551616 is one more
// than an unsigned 64-bit integer holds, so it is read as a double. Spaces, member order and
// optional escapes such as "\/" do not survive.
TEST(CanonicalJson, DecodedWireTextKeepsNumberKinds) {
    struct Case {
        std::string wire;
        std::string expected;
    };
    const Case cases[] = {
        {"150", "150"},
        {"150.0", "150.0"},
        {"1.0", "1.0"},
        {"1e2", "100.0"},
        {"1E2", "100.0"},
        {"0.1e1", "1.0"},
        {"1.5E-7", "1.5e-7"},
        {"-0", "0"},
        {"-0.0", "0.0"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9223372036854776000.0"},
        {"18446744073709551616", "18446744073709552000.0"},
        {R"({"b":1,"a":[true,null,"x"]})", R"({"a":[true,null,"x"],"b":1})"},
        {R"( { "z" : { "y" : 1 , "x" : [ { "b" : 2 , "a" : 1 } , [ ] , { } ] } , "price" : 1.50 } )",
         R"({"price":1.5,"z":{"x":[{"a":1,"b":2},[],{}],"y":1}})"},
        {R"("a\/b")", R"("a/b")"},
        {R"("\u00e9")", "\"\xC3\xA9\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\u001F\u007f")", "\"\\u001f\x7f\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalString(Json::parse(c.wire)), c.expected) << c.wire;
}

TEST(CanonicalJson, TextEscapes) {
    struct Case {
        std::string text;
        std::string expected; // without the surrounding quotes
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\t\n\x01", R"(\t\n\u0001)"},
        {"\b\f\r", R"(\b\f\r)"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\till", R"(C:\\till)"},
        {std::string("a\0b", 3), R"(a\u0000b)"},
        {"\x1f\x0b\x1b", R"(\u001f\u000b\u001b)"},
        // Written as themselves: "/", DEL and everything beyond ASCII.
        {"a/b\x7f", "a/b\x7f"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"₦1,500", "₦1,500"},
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},
        {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\x01\xC3\xA9\n", "\\u0001\xC3\xA9\\n"},
    };
    for (const Case& c : cases) {
        // The quotes are added here, so the table shows only what happens to the text between
        // them.
        EXPECT_EQ(canonicalString(Json(c.text)), '"' + c.expected + '"') << c.expected;
    }
}

TEST(CanonicalJson, KeysSortByUtf16CodeUnits) {
    // Each row lists keys in the expected order; they are inserted in reverse.
    const std::vector<std::vector<std::string>> rows = {
        {"a", "b"},
        {"a", "aa"},
        {"Z", "a"},
        {"", "a"},
        {"A", "B", "a", "b", "\xC3\xA9"},
        // U+D7FF < U+10000 and above (surrogates) < U+E000 < U+FFFD, unlike UTF-8 byte order.
        {"\xED\x9F\xBF", "\xF0\x9F\x98\x80", "\xEE\x80\x80", "\xEF\xBF\xBD"},
        {"\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEE\x80\x80"},
        {"x", "x\xF0\x9F\x98\x80", "x\xEF\xBF\xBD", "x\xEF\xBF\xBDz"},
    };
    for (const auto& keys : rows) {
        Json object = Json::object();
        std::string expected = "{";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Inserted from the last key to the first, each with its place in the row as value.
            // For {"a", "b"} that is b=1 and then a=0, while the expected text is {"a":0,"b":1};
            // an object written in insertion order would fail.
            object[keys[keys.size() - 1 - i]] = static_cast<int>(keys.size() - 1 - i);
            // The keys go into the expected text as they are, so a row must not hold a key that
            // needs escaping.
            expected += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
        }
        expected += "}";
        EXPECT_EQ(canonicalString(object), expected);
    }
}

// Appends one code point to both strings, so that they spell the same key. `cp` has to be a real
// character, not a surrogate and not above U+10FFFF, since nothing here checks it.
void appendCodePoint(char32_t cp, std::u16string& utf16, std::string& utf8) {
    if (cp < 0x10000) {
        utf16 += static_cast<char16_t>(cp);
    } else {
        // Above U+FFFF, 0x10000 is taken off and the remaining 20 bits are split in two halves of
        // ten. U+1F600 leaves 0xF600: the upper half 0x3D gives 0xD83D, the lower half 0x200 gives
        // 0xDE00.
        utf16 += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        utf16 += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte holds the upper bits and each following byte six more. For U+00E9 that is
        // 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9; the longer forms below work the same way.
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

TEST(CanonicalJson, RandomKeysFollowUtf16Order) {
    // Each key is built in UTF-8 and UTF-16 at once, so the expected order comes from comparing
    // real UTF-16 strings rather than from a second copy of the comparator.
    const char32_t alphabet[] = {U'a',      U'Z',          U'\u00e9',     U'\ud7ff',    U'\ue000',
                                 U'\uffff', U'\U00010000', U'\U0001F600', U'\U0010FFFF'};
    // A fixed seed, so a round that fails does so again on the next run.
    std::mt19937_64 random(7);
    for (int round = 0; round < 200; ++round) {
        // Twelve keys of zero to three characters from an alphabet of nine, so empty keys, equal
        // keys and keys that begin with another key can all turn up.
        std::vector<std::pair<std::u16string, std::string>> keys(12);
        for (auto& [utf16, utf8] : keys) {
            for (auto length = random() % 4; length > 0; --length) {
                appendCodePoint(alphabet[random() % std::size(alphabet)], utf16, utf8);
            }
        }
        Json object = Json::object();
        for (const auto& key : keys)
            object[key.second] = nullptr;

        // Pairs compare by their first part, the UTF-16 text, whose units compare as unsigned
        // numbers. That is the order expected of the writer.
        std::sort(keys.begin(), keys.end());
        // The object holds a repeated key once, so the list must too. Equal keys stand side by
        // side only after the sort.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::string expected = "{";
        for (const auto& key : keys) {
            // A size above 1 means a member already follows the opening brace, so a comma is due.
            expected += (expected.size() > 1 ? ",\"" : "\"") + key.second + "\":null";
        }
        expected += "}";
        ASSERT_EQ(canonicalString(object), expected) << "round " << round;
    }
}

TEST(CanonicalJson, NestedObjectsEachSortTheirOwnMembers) {
    // Siblings whose values are large objects: sorting one must not disturb its parent's order.
    Json document = Json::object();
    std::string expected = "{";
    for (char outer : {'c', 'b', 'a'}) {
        Json inner = Json::object();
        // Filled from k163 down to k100, the reverse of the expected order. Starting at 100 keeps
        // the numbers at three digits, so that sorting as text is also sorting by number; k9 would
        // come after k10.
        for (int i = 63; i >= 0; --i)
            inner["k" + std::to_string(100 + i)] = i;
        document[std::string(1, outer)] = inner;
    }
    // The parent was filled as c, b, a and must come out as a, b, c, each with its 64 members in
    // order.
    for (char outer : {'a', 'b', 'c'}) {
        expected += std::string(outer == 'a' ? "" : ",") + '"' + outer + "\":{";
        for (int i = 0; i < 64; ++i) {
            expected += (i ? ",\"k" : "\"k") + std::to_string(100 + i) + "\":" + std::to_string(i);
        }
        expected += "}";
    }
    expected += "}";
    EXPECT_EQ(canonicalString(document), expected);
}

TEST(CanonicalJson, BytesAreTheUtf8OfTheText) {
    const Json document =
        Json::parse(R"({"name":"Caf\u00e9","b":[1,2.5,null],"a":"\ud83d\ude00"})");
    const std::string text = canonicalString(document);
    EXPECT_EQ(text, "{\"a\":\"\xF0\x9F\x98\x80\",\"b\":[1,2.5,null],\"name\":\"Caf\xC3\xA9\"}");
    const std::vector<std::uint8_t> bytes = canonicalBytes(document);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(CanonicalJson, ValuesJsonCannotHoldCannotBeSigned) {
    struct Case {
        Json value;
        std::string message;
    };
    // Binary and discarded are kinds the Json type can hold but JSON text has no form for.
    const Json binary = Json::binary({1, 2, 3});
    const Json discarded = Json(Json::value_t::discarded);
    // The bad value also stands inside a list and two objects deep, because one anywhere in the
    // document must refuse the whole of it.
    const Case cases[] = {
        {binary, "Cannot sign a binary"},
        {discarded, "Cannot sign a discarded"},
        {Json::array({1, binary}), "Cannot sign a binary"},
        {Json::object({{"a", Json::object({{"b", discarded}})}}), "Cannot sign a discarded"},
        {Json(std::numeric_limits<double>::quiet_NaN()),
         "Cannot sign a number that is not finite."},
        {Json(-std::numeric_limits<double>::infinity()),
         "Cannot sign a number that is not finite."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.value), c.message);
        // The byte form has to refuse the same values, since either function may be the one that
        // is called.
        EXPECT_THROW(canonicalBytes(c.value), std::invalid_argument);
    }
}

// `levels` arrays or objects (alternating when `mixed`) around one integer, built by moving so
// that neither building nor destroying it recurses.
Json nested(std::size_t levels, bool mixed) {
    Json value = 7;
    for (std::size_t i = 0; i < levels; ++i) {
        // When mixed, every second level from the inside is an object: nested(3, true) wraps 7 in
        // a list, then in an object, then in a list, giving [{"k":[7]}].
        Json outer = mixed && i % 2 == 1 ? Json::object() : Json::array();
        if (outer.is_object())
            outer["k"] = std::move(value);
        else
            outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

TEST(CanonicalJson, NestingIsBoundedLikeEveryOutsideDocument) {
    EXPECT_EQ(canonicalString(nested(3, true)), R"([{"k":[7]}])");
    // One opening and one closing bracket per level, and the single digit 7 in the middle.
    EXPECT_EQ(canonicalString(nested(kMaxJsonDepth, false)).size(), 2 * kMaxJsonDepth + 1);
    EXPECT_NO_THROW(canonicalString(nested(kMaxJsonDepth, true)));
    const std::string message = "Cannot sign a value nested deeper than 64 levels.";
    // The first is just over the limit. The second is deep enough that a writer going to the
    // bottom by recursion before it checked could run out of stack.
    for (std::size_t levels : {kMaxJsonDepth + 1, std::size_t{100'000}}) {
        for (bool mixed : {false, true}) {
            const Json deep = nested(levels, mixed);
            EXPECT_EQ(errorOf(deep), message) << levels;
            EXPECT_THROW(canonicalBytes(deep), std::invalid_argument);
        }
    }
    // The writer's count goes down again: many siblings at the limit are fine.
    Json wide = Json::array();
    for (int i = 0; i < 3; ++i)
        wide.push_back(nested(kMaxJsonDepth - 1, true));
    EXPECT_NO_THROW(canonicalString(wide));
}

TEST(CanonicalJson, InvalidUtf8CannotBeSigned) {
    const std::string broken[] = {
        "\x80",             // continuation without a lead
        "a\xC3",            // cut short at the end
        "\xC3(",            // lead followed by ASCII
        "\xC0\xAF",         // overlong "/"
        "\xE0\x80\xAF",     // overlong three-byte form
        "\xF0\x80\x80\xAF", // overlong four-byte form
        "\xED\xA0\x80",     // a UTF-16 surrogate written as UTF-8
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
    };
    const std::string message = "Cannot sign a text that is not valid UTF-8.";
    // Tried as a value and as a key, because keys are written out too and must be refused with the
    // same message.
    for (const std::string& text : broken) {
        EXPECT_EQ(errorOf(Json(text)), message);
        EXPECT_EQ(errorOf(Json::object({{text, 1}})), message);
    }
}

TEST(CanonicalJson, RandomDoublesReadBackExactly) {
    // Half the samples are any bit pattern (mostly far from 1); half keep the exponent between
    // 2^-30 and 2^80, where the plain and exponent layouts meet (1e-6, 1e16, 1e21).
    std::mt19937_64 random(20240601);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = random();
        if (i % 2 == 1) {
            // bits % 111 is 0 to 110, so the stored exponent runs from 993 to 1103; less the bias
            // of 1023, that is -30 to 80.
            const std::uint64_t exponent = 1023 - 30 + bits % 111;
            // The mask keeps the sign and the 52 fraction bits and clears the 11 exponent bits,
            // which the new exponent then fills.
            bits = (bits & 0x800FFFFFFFFFFFFFu) | (exponent << 52);
        }
        const double x = std::bit_cast<double>(bits);
        // Infinities and NaN are refused by the writer, so they cannot be read back. Only the even
        // samples can be one, as the odd ones have their exponent set.
        if (!std::isfinite(x)) continue;
        ++checked;
        const std::string text = canonicalString(Json(x));
        const Json back = Json::parse(text);
        // The text needs its ".0", fraction or exponent for this: without one, a whole number
        // would be read back as an integer.
        ASSERT_TRUE(back.is_number_float()) << text;
        // Comparing the bits rather than the values demands the very same double, sign included.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back.get<double>()), bits) << text;
        // Exponent form exactly outside 1e-6 <= |x| < 1e21.
        const double magnitude = std::fabs(x);
        const bool exponent = magnitude < 1e-6 || magnitude >= 1e21;
        ASSERT_EQ(text.find('e') != std::string::npos, exponent) << text;
    }
    // Keeps the test from passing on too few samples, should the loop skip more than the rare
    // non-finite ones.
    EXPECT_GT(checked, 190000);

    // Negative zero is the one exception: it is written, and reads back, as 0.0.
    EXPECT_EQ(canonicalString(Json::parse(canonicalString(Json(-0.0)))), "0.0");
}

} // namespace
} // namespace movani
