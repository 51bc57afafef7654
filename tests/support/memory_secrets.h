// An in-memory protected store behind the real secure-storage channel.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/plugin_channels.h"

namespace movani::test {

struct MemorySecrets {
    std::map<std::string, std::string> values;
    int calls = 0;
    // Answer on a later turn of the event loop, as the real plug-in does, so that calls overlap.
    bool deferred = false;
    // Every call fails with this text, as a broken plug-in would, while set.
    std::optional<std::string> failure;
};

// Registers the fake on `registrar`; the returned state shows what the app stored.
std::shared_ptr<MemorySecrets> registerMemorySecrets(PluginRegistrar& registrar);

} // namespace movani::test
