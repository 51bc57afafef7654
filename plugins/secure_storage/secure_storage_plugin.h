// The host's secure-storage plug-in: read, write and delete-all of text values per user.
#pragma once

#include <string>

#include "core/plugin_channels.h"

namespace movani {

// Registers the channel on `registrar`; `folder` defaults to the user's application-data folder.
void registerSecureStoragePlugin(PluginRegistrar& registrar, std::string folder = {});

} // namespace movani
