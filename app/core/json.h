// The project's one JSON type and the readers every stored or wire record goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A switch counts only when it is exactly true; anything else, of any type, is off.
bool isTrue(const Json& object, std::string_view key);

// True for a JSON integer that fits a signed 64-bit number (a float such as 5.0 is not one).
bool isInt64(const Json& value);

} // namespace movani
