// A counter's sync: each record it sends gets its own result, then the answer carries what waits
// for the counter (a new token, the current pack and a lease, test pages, retire or wipe).
#pragma once

#include <string_view>

#include "backoffice/office.h"
#include "core/json.h"

namespace movani::backoffice {

// Handles one sync request body from `station`; the caller holds `office.mutex`. The answer has
// one result per record sent, in order: "applied", "duplicate", "held" or "invalid" (with a
// "detail" sentence). Throws Refusal for a body refused whole, before anything is stored; the
// records are stored all together or not at all.
Json handleSync(Office& office, const Station& station, std::string_view body);

} // namespace movani::backoffice
