/*
 * Builds the theme controller from the services' store and saved word, and flips the theme on
 * request.
 */
#include "state/theme_mode.h"

#include "data/keys.h"
#include "state/app_services.h"

namespace movani {

const HolderKey<ThemeModeController> themeModeHolder{[](HolderRegistry& registry) {
    AppServices& services = registry.services();
    return std::make_unique<ThemeModeController>(services.store(), services.savedTheme());
}};

QCoro::Task<> ThemeModeController::toggle() {
    const ThemeMode next = read() == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
    // Set before the write, so the screen changes without waiting for the store, even if storing
    // then fails.
    _mode.set(next);
    co_await _store.setValue(std::string(Keys::themeMode), std::string(themeModeWord(next)));
}

} // namespace movani
