// The updater's status line: what each event of the auto-update plug-in shows, and the line of an
// updater that cannot work on this computer. Plain functions without Qt, so the Windows plug-in's
// tests under Wine show the same lines.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace movani {

// The status after one event from the plug-in; none leaves it as it is.
std::optional<std::string> updateStatusFor(const Json& event);

// An updater left inert: the status names the reason.
std::string updatesUnavailable(const std::string& reason);

} // namespace movani
