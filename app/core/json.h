// The project's one JSON type and the readers every stored or wire record goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The one reader of JSON text that came from outside (server answers, peer lines, stored rows,
// files): text nested deeper than `maxDepth` arrays and objects, or not JSON at all, is a
// FormatError. The depth is checked before parsing, so hostile nesting never reaches code
// that walks the value recursively (dumping, canonical bytes).
Json parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);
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

// Lenient reading, where a member of the wrong type counts as missing (an envelope's "alg" or
// "pack_etag" is compared, never trusted): the text, or `fallback`; never throws.
std::string lenientString(const Json& object, std::string_view key, std::string fallback = {});
// An id that may be written as a whole number: the text, or the number written out; missing or
// any other type is a FormatError.
std::string requireIdText(const Json& record, std::size_t position);

} // namespace movani
