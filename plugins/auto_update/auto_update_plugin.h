// The host's auto-update plug-in: drives the update library for the app's updater.
#pragma once

#include "core/plugin_channels.h"

namespace movani {

// Registers the channel on `registrar`.
void registerAutoUpdatePlugin(PluginRegistrar& registrar);

// What the plug-in answers where the update library does not exist.
inline constexpr const char* kUpdateLibraryMissing =
    "the update library WinSparkle.dll cannot be loaded on Linux";

} // namespace movani
