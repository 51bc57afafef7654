// Records this counter's commands and reconciles logs with other counters, over a store.
#pragma once

#include <set>

#include "data/local_store.h"

namespace movani {

inline constexpr const char* kRecordTooLarge =
    "This is too large to record (more than 256 KB); split it into smaller sales.";

// Stateless: made afresh from the store and this counter's id whenever it is needed.
class CommandLog {
public:
    CommandLog(LocalStore& store, std::string station)
        : _store(&store), _station(std::move(station)) {}

    const std::string& station() const { return _station; }

    // Appends under this counter's next number; occurred_at is the time of the call. An entry
    // larger than kMaxEntryBytes is refused with kRecordTooLarge, and nothing is stored.
    QCoro::Task<LogEntry> record(std::string kind, Json payload, std::string packEtag,
                                 std::optional<std::string> staffId) const;
    // Stores the entries of trusted counters that are new here; returns how many.
    QCoro::Task<std::int64_t> merge(std::vector<LogEntry> entries,
                                    std::set<std::string> trusted) const;
    // The ids of entries refused because their (counter, number) is held under another id.
    QCoro::Task<std::vector<std::string>> clashes(std::vector<LogEntry> entries) const;
    QCoro::Task<Vector> vector() const;
    // Takes `seen`, the highest of this counter's numbers another counter or the back office
    // holds, as a floor for its next number: a log that lost its entries must not hand out the
    // numbers they had. True when this log was behind it.
    QCoro::Task<bool> catchUp(std::int64_t seen) const;
    QCoro::Task<std::vector<LogEntry>> missingFor(Vector vector, std::int64_t limit) const;

private:
    LocalStore* _store;
    std::string _station;
};

} // namespace movani
