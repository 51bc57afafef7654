// Light or dark, as saved under "theme_mode", and the controller that flips and stores it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "state/holders.h"

namespace movani {

class LocalStore;

enum class ThemeMode { light, dark };

// Dark only for exactly "dark"; anything else, or nothing saved, is light.
inline ThemeMode initialThemeMode(const std::optional<std::string>& saved) {
    return saved && *saved == "dark" ? ThemeMode::dark : ThemeMode::light;
}

inline const char* themeModeWord(ThemeMode mode) {
    return mode == ThemeMode::dark ? "dark" : "light";
}

class ThemeModeController {
public:
    // `store` outlives the controller.
    ThemeModeController(LocalStore& store, const std::optional<std::string>& saved)
        : _store(store), _mode(initialThemeMode(saved)) {}

    ThemeMode read() const { return _mode.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const ThemeMode&)> onChange) {
        return _mode.watch(context, std::move(onChange));
    }
    // Flips the theme at once, then stores the new word. Writes leave in the order of the flips,
    // so the last one stored is the theme shown.
    QCoro::Task<> toggle();

private:
    LocalStore& _store;
    Holder<ThemeMode> _mode;
};

// The theme-mode holder: made from the saved word the services read at start.
extern const HolderKey<ThemeModeController> themeModeHolder;

} // namespace movani
