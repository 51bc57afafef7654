// The host's print plug-in: shows the system print dialog for a PDF, or prints a PDF straight to
// an installed printer named by the caller.
#pragma once

#include "core/plugin_channels.h"

namespace movani {

void registerPrintingPlugin(PluginRegistrar& registrar);

} // namespace movani
