// The host's plug-ins, registered before the app starts.
#pragma once

#include "core/plugin_channels.h"

namespace movani {

// Registers, in this order: auto-update, secure storage, printing.
void registerPlugins(PluginRegistrar& registrar);

} // namespace movani
