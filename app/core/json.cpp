#include "core/json.h"

#include <limits>

namespace movani {
namespace {

[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    throw FormatError("The member \"" + std::string(key) + "\" must be " + std::string(expected) +
                      ".");
}

const Json& present(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) {
        throw FormatError("The member \"" + std::string(key) + "\" is missing.");
    }
    return *value;
}

const Json* given(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

} // namespace

bool isInt64(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return value.is_number_integer();
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string requireString(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_string()) wrongType(key, "a text");
    return value.get<std::string>();
}

std::int64_t requireInt(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!isInt64(value)) wrongType(key, "a whole number");
    return value.get<std::int64_t>();
}

bool requireBool(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_boolean()) wrongType(key, "true or false");
    return value.get<bool>();
}

const Json& requireObject(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_object()) wrongType(key, "an object");
    return value;
}

const Json& requireArray(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_array()) wrongType(key, "a list");
    return value;
}

std::string stringOr(const Json& object, std::string_view key, std::string fallback) {
    const Json* value = given(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_string()) wrongType(key, "a text");
    return value->get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = given(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) wrongType(key, "a text");
    return value->get<std::string>();
}

std::int64_t intOr(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = given(object, key);
    if (value == nullptr) return fallback;
    if (!isInt64(*value)) wrongType(key, "a whole number");
    return value->get<std::int64_t>();
}

bool boolOr(const Json& object, std::string_view key, bool fallback) {
    const Json* value = given(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) wrongType(key, "true or false");
    return value->get<bool>();
}

bool isTrue(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

} // namespace movani
