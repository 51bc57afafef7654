// Reading a sync request body: {"commands": [records], "pack_etag", "app_version"}. Each record
// is held to the nesting limit on its own, so one record nested too deeply is that record's
// problem (answered "invalid", its id kept) and not the whole batch's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace movani::backoffice {

// Records a counter may send at once (it sends 500).
inline constexpr std::size_t kMaxSyncRecords = 1000;

struct SyncRecord {
    // The record, with anything beyond the nesting limit left out.
    Json value;
    // Something in it was nested deeper than kMaxJsonDepth.
    bool tooDeep = false;
};

struct SyncRequest {
    std::vector<SyncRecord> records;
    std::string packEtag; // "" when missing or null
};

// Throws Refusal (400) when the body as a whole is not a sync request: not JSON, not an object,
// nested too deeply outside the records, an object anywhere with a name twice or more than
// kMaxJsonMembers members, "commands" not a list (or longer than kMaxSyncRecords),
// or "pack_etag" neither text nor null.
SyncRequest readSyncRequest(std::string_view body);

} // namespace movani::backoffice
