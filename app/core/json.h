// The project's one JSON type and the readers every stored or wire record goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace movani {

// Ordered, so stored and wire JSON keep the member order they were built or received with, and
// integers stay apart from floating-point numbers (signatures depend on both).
using Json = nlohmann::ordered_json;

// Input of the wrong shape: one sentence naming what was wrong.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deeper than any document of this system; anything deeper is hostile or broken.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Members one object may hold. The largest objects of this system are a price list's prices, one
// per product and variant: a 10,000-product pack with two variants each prices 30,000 keys. Past
// this, every later lookup by key (a walk of the ordered list) would cost more than it should.
inline constexpr std::size_t kMaxJsonMembers = 100'000;

// The one reader of JSON text that came from outside (server answers, peer lines, stored rows,
// files), in time linear in its length: text nested deeper than `maxDepth` arrays and objects,
// an object with more than `maxMembers` members or with a member name twice, or text that is
// not JSON at all, is a FormatError. The value is built without recursion and refused as soon
// as it goes too deep, so hostile nesting never reaches code that walks the value recursively
// (dumping, canonical bytes).
Json parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth,
               std::size_t maxMembers = kMaxJsonMembers);

// Fills one object from outside text, member by member, as parseJson does: a repeated name or a
// member beyond the limit is a FormatError, and each member costs the same however many
// came before (the ordered object alone would look every name up in a list). For readers that
// build values from parser events themselves.
class JsonObjectFiller {
public:
    // `object` must be an empty object that outlives the filler.
    explicit JsonObjectFiller(Json& object, std::size_t maxMembers = kMaxJsonMembers);
    // The new member's value, null until set.
    Json& add(std::string name);

private:
    using Members = Json::object_t::Container;
    struct NameOf {
        const Members* members;
        std::size_t operator()(std::size_t at) const;
    };
    struct SameName {
        const Members* members;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    Members* _members;
    std::size_t _maxMembers;
    // Positions of the members by name; kept only once the object outgrows a short walk.
    std::unordered_set<std::size_t, NameOf, SameName> _index;
};
// The deepest nesting of arrays and objects in `value` (0 for a scalar), counted without recursion.
std::size_t jsonDepth(const Json& value);

// The member, or nullptr when `object` is not an object or has no such member.
const Json* member(const Json& object, std::string_view key);

// Required members: missing or of another type is a FormatError naming the member.
std::string requireString(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
const Json& requireObject(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);

// Optional members: missing or null gives the fallback; any other type is a FormatError.
std::string stringOr(const Json& object, std::string_view key, std::string fallback = {});
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::int64_t intOr(const Json& object, std::string_view key, std::int64_t fallback);
bool boolOr(const Json& object, std::string_view key, bool fallback);

// Optional members that default to empty: missing or null gives an empty object or list.
const Json& objectOr(const Json& object, std::string_view key);
const Json& arrayOr(const Json& object, std::string_view key);
// A list of texts; missing or null gives an empty list.
std::vector<std::string> stringsOr(const Json& object, std::string_view key);

// A switch counts only when it is exactly true; anything else, of any type, is off.
bool isTrue(const Json& object, std::string_view key);
// A switch that is on by default: off only when it is exactly false.
bool isFalse(const Json& object, std::string_view key);

// Positional records: arrays read by position, where every position of the record's layout is
// present (null where there is no value). The same rules as for members, with errors naming the
// position ("Position 6 must be a whole number.").
// The element, or nullptr when `record` is not an array or is too short.
const Json* element(const Json& record, std::size_t position);
// `value` itself, when it is an array of at least `positions` elements; otherwise a FormatError.
const Json& requireRecord(const Json& value, std::size_t positions);
std::string requireString(const Json& record, std::size_t position);
std::int64_t requireInt(const Json& record, std::size_t position);
std::string stringOr(const Json& record, std::size_t position, std::string fallback = {});
std::optional<std::string> optionalString(const Json& record, std::size_t position);
std::int64_t intOr(const Json& record, std::size_t position, std::int64_t fallback);
std::optional<std::int64_t> optionalInt(const Json& record, std::size_t position);
const Json& arrayOr(const Json& record, std::size_t position);
std::vector<std::string> stringsOr(const Json& record, std::size_t position);
bool isTrue(const Json& record, std::size_t position);
bool isFalse(const Json& record, std::size_t position);

// `cause` raised again behind `where`, so the sentence also says which record was wrong:
// ("Product 3 of the price book", "Position 6 must be a whole number.") gives
// "Product 3 of the price book: position 6 must be a whole number."
FormatError inContext(std::string_view where, const FormatError& cause);

// True for a JSON integer that fits a signed 64-bit number (a float such as 5.0 is not one).
bool isInt64(const Json& value);

// Lenient readers, for stored payloads and settings that may come from older or other counters,
// where a figure or a document must still come out: a member of the wrong type counts as missing
// and takes the fallback, and nothing here throws.
// The member when it is a text, else nullptr.
const std::string* textIf(const Json& object, std::string_view key);
std::string lenientString(const Json& object, std::string_view key, std::string fallback = {});
// A whole number that fits in 64 bits (amounts, counts); anything else gives the fallback.
std::int64_t lenientInt(const Json& object, std::string_view key, std::int64_t fallback = 0);
// The member when it is a list, else an empty list.
const Json& lenientArray(const Json& object, std::string_view key);
// An id that may be written as a whole number: the text, or the number written out; missing or
// any other type is a FormatError.
std::string requireIdText(const Json& record, std::size_t position);

} // namespace movani
