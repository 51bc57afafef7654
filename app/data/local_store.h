// The asynchronous store contract: the log, per-counter contiguous heads and key/value settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "data/log_entry.h"

namespace movani {

// Builds the entry for the sequence number the store hands out inside its atomic step. It may run
// on the store's worker thread, so it must use only what it captured.
using EntryBuilder = std::function<LogEntry(std::int64_t seq)>;

// Every operation takes effect in the order it was issued; appendOwn, insertMany, markResults
// and wipe are atomic.
class LocalStore {
public:
    virtual ~LocalStore() = default;

    virtual QCoro::Task<std::optional<std::string>> getValue(std::string key) = 0;
    // No value removes the key.
    virtual QCoro::Task<> setValue(std::string key, std::optional<std::string> value) = 0;
    virtual QCoro::Task<> clearValues() = 0;
    virtual QCoro::Task<> wipe() = 0;

    // Fails with "Sequence N already used" when the built entry's id or number is taken.
    virtual QCoro::Task<LogEntry> appendOwn(std::string stationId, EntryBuilder build) = 0;
    // Stores the entries whose id and (station, seq) are both new; returns how many.
    virtual QCoro::Task<std::int64_t> insertMany(std::vector<LogEntry> entries) = 0;
    virtual QCoro::Task<Vector> vector() = 0;
    virtual QCoro::Task<std::vector<LogEntry>> entriesAfter(Vector vector, std::int64_t limit) = 0;
    // Entries at or after the ISO-8601 instant, to the millisecond, oldest first.
    virtual QCoro::Task<std::vector<LogEntry>> entriesSince(std::string instant) = 0;
    virtual QCoro::Task<std::vector<LogEntry>> pendingUpload(std::int64_t limit) = 0;
    virtual QCoro::Task<std::int64_t> pendingCount() = 0;
    virtual QCoro::Task<std::int64_t> waitingCount() = 0;
    virtual QCoro::Task<> markResults(std::vector<ServerResult> results) = 0;
};

// The error of an appendOwn whose number or id is already taken.
std::string sequenceUsedMessage(std::int64_t seq);

// The instant argument of entriesSince, in whole milliseconds; a FormatError when not a date.
std::int64_t sinceMillis(const std::string& instant);

} // namespace movani
