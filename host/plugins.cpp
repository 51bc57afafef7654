#include "plugins.h"

#include <array>

#include "secure_storage_plugin.h"

namespace movani {
namespace {

using Registration = void (*)(PluginRegistrar&);

// The order is fixed: auto-update, secure storage, printing. Each plug-in adds its registration
// function here as it arrives.
constexpr std::array<Registration, 1> kPlugins{
    // auto-update: arrives with the updater
    [](PluginRegistrar& registrar) { registerSecureStoragePlugin(registrar); },
    // printing: arrives with the print service
};

} // namespace

void registerPlugins(PluginRegistrar& registrar) {
    for (Registration registration : kPlugins)
        registration(registrar);
}

} // namespace movani
