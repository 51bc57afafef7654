// Closed sets of wire words: each set is an enum class with a `wireName` for every value and a
// list of all its values; this reads a word back into its value.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace movani {

// The value of `all` whose wire name is `wire`; nothing for a word that names none.
template <class Kind, std::size_t N>
[[nodiscard]] std::optional<Kind> fromWire(const Kind (&all)[N], std::string_view wire) {
    for (const Kind kind : all) {
        if (wireName(kind) == wire) return kind;
    }
    return std::nullopt;
}

} // namespace movani
