/*
 * Converts between the map and its JSON text; text that does not parse gives nullopt instead of an
 * exception.
 */
#include "secret_text.h"

#include <nlohmann/json.hpp>

namespace movani {

std::string secretsToText(const SecretValues& values) {
    // An empty map gives {}, which reads back as empty.
    return nlohmann::json(values).dump();
}

std::optional<SecretValues> secretsFromText(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    SecretValues values;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) values[key] = value.get<std::string>();
    }
    return values;
}

} // namespace movani
