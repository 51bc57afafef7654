// Small builders of log entries for store and log tests.
#pragma once

#include <string>

#include "data/log_entry.h"

namespace movani::test {

// An entry of `station` numbered `seq`; its id is "<station>-<seq>" unless given.
inline LogEntry entry(const std::string& station, std::int64_t seq,
                      std::string occurredAt = "2024-05-01T09:30:12.345Z", std::string id = {}) {
    LogEntry e;
    e.id = id.empty() ? station + "-" + std::to_string(seq) : id;
    e.stationId = station;
    e.seq = seq;
    e.kind = "sale";
    e.staffId = "staff-1";
    e.occurredAt = std::move(occurredAt);
    e.packEtag = "etag-1";
    e.payload = Json{{"total_kobo", 150000}, {"lines", Json::array({Json{{"name", "Tea"}}})}};
    return e;
}

} // namespace movani::test
