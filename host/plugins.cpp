#include "plugins.h"

#include <array>

namespace movani {
namespace {

using Registration = void (*)(PluginRegistrar&);

// The order is fixed: auto-update, secure storage, printing. Each plug-in adds its registration
// function here as it arrives.
constexpr std::array<Registration, 0> kPlugins{};

} // namespace

void registerPlugins(PluginRegistrar& registrar) {
    for (Registration registration : kPlugins)
        registration(registrar);
}

} // namespace movani
