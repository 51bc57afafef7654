#include "plugins.h"

#include <array>

#include "auto_update_plugin.h"
#include "print_plugin.h"
#include "secure_storage_plugin.h"

namespace movani {
namespace {

using Registration = void (*)(PluginRegistrar&);

// The order is fixed: auto-update, secure storage, printing. Each plug-in adds its registration
// function here as it arrives.
constexpr std::array<Registration, 3> kPlugins{
    [](PluginRegistrar& registrar) { registerAutoUpdatePlugin(registrar); },
    [](PluginRegistrar& registrar) { registerSecureStoragePlugin(registrar); },
    [](PluginRegistrar& registrar) { registerPrintingPlugin(registrar); },
};

} // namespace

void registerPlugins(PluginRegistrar& registrar) {
    for (Registration registration : kPlugins)
        registration(registrar);
}

} // namespace movani
