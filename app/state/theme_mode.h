// Light or dark, as saved under "theme_mode".
#pragma once

#include <optional>
#include <string>

namespace movani {

enum class ThemeMode { light, dark };

// Dark only for exactly "dark"; anything else, or nothing saved, is light.
inline ThemeMode initialThemeMode(const std::optional<std::string>& saved) {
    return saved && *saved == "dark" ? ThemeMode::dark : ThemeMode::light;
}

} // namespace movani
