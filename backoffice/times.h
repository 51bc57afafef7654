// The back office counts time in whole seconds of the one Clock, so tests can move it.
#pragma once

#include <ctime>
#include <string>

namespace movani::backoffice {

// Clock::now() in whole seconds since the epoch, rounded down.
std::time_t nowSeconds();
// ISO-8601 UTC with seconds, "2026-12-15T03:00:00Z".
std::string isoUtc(std::time_t when);

} // namespace movani::backoffice
