#include "state/app_services.h"

namespace movani {

AppServices::AppServices(std::unique_ptr<LocalStore> store, std::optional<std::string> storeWarning,
                         std::optional<std::string> savedTheme, const PluginRegistrar& plugins)
    : _store(std::move(store)), _storeWarning(std::move(storeWarning)),
      _savedTheme(std::move(savedTheme)), _plugins(plugins) {}

} // namespace movani
