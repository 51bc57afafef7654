// A counter's sync: each record it sends gets its own result, then the answer carries what waits
// for the counter (a new token, the current pack and a lease, test pages, retire or wipe).
#pragma once

#include "backoffice/office.h"
#include "backoffice/sync_request.h"
#include "core/json.h"

namespace movani::backoffice {

// Handles one sync request from `station`, read by readSyncRequest before the caller took
// `office.mutex` (reading a large body holds up no other counter); the caller holds the mutex.
// The answer has one result per record sent, in order: "applied", "duplicate", "held" or
// "invalid" (with a "detail" sentence). The records are stored all together or not at all.
Json handleSync(Office& office, const Station& station, const SyncRequest& request);

} // namespace movani::backoffice
