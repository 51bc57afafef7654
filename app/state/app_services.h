// The one bundle of long-lived services, made once at start-up and only borrowed by the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/plugin_channels.h"
#include "data/local_store.h"

namespace movani {

class AppServices {
public:
    AppServices(std::unique_ptr<LocalStore> store, std::optional<std::string> storeWarning,
                std::optional<std::string> savedTheme, const PluginRegistrar& plugins);
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    LocalStore& store() const { return *_store; }
    const std::optional<std::string>& storeWarning() const { return _storeWarning; }
    const std::optional<std::string>& savedTheme() const { return _savedTheme; }
    // The host's plug-ins, reached only through named channels.
    const PluginRegistrar& plugins() const { return _plugins; }

private:
    std::unique_ptr<LocalStore> _store;
    std::optional<std::string> _storeWarning;
    std::optional<std::string> _savedTheme;
    const PluginRegistrar& _plugins;
};

} // namespace movani
