// Records this counter's commands and reconciles logs with other counters, over a store.
#pragma once

#include <set>

#include "data/local_store.h"

namespace movani {

inline constexpr const char* kRecordTooLarge =
    "This is too large to record (more than 256 KB); split it into smaller sales.";
// The most one catch-up moves this counter's numbering on: far more sales than a copy of the
// database put back could have lost between two syncs, far fewer than the numbers there are.
inline constexpr std::int64_t kMaxLostNumbers = 100'000;

// Stateless: made afresh from the store and this counter's id whenever it is needed.
class CommandLog {
public:
    // With `sign`, every entry recorded (or renumbered) is stored with this counter's signature.
    CommandLog(LocalStore& store, std::string station, EntrySigner sign = {})
        : _store(&store), _station(std::move(station)), _sign(std::move(sign)) {}

    const std::string& station() const { return _station; }
    LocalStore& store() const { return *_store; }
    const EntrySigner& signer() const { return _sign; }

    // Appends under this counter's next number; occurred_at is the time of the call. An entry
    // larger than kMaxEntryBytes is refused with kRecordTooLarge, and nothing is stored (nor is
    // the stamp's key changed).
    QCoro::Task<LogEntry> record(std::string kind, Json payload, std::string packEtag,
                                 std::optional<std::string> staffId,
                                 std::optional<AppendStamp> stamp = std::nullopt) const;
    // Stores the entries of trusted counters that are new here; returns how many.
    QCoro::Task<std::int64_t> merge(std::vector<LogEntry> entries,
                                    std::set<std::string> trusted) const;
    // The ids of entries refused because their (counter, number) is held under another id.
    QCoro::Task<std::vector<std::string>> clashes(std::vector<LogEntry> entries) const;
    QCoro::Task<Vector> vector() const;
    // Takes `seen`, the highest of this counter's numbers another counter or the back office
    // holds, as a floor for its next number: a log that lost its entries must not hand out the
    // numbers they had. One call moves the head at most kMaxLostNumbers past where it stood, so
    // a false claim cannot use up the counter's numbers. The number the head was raised to when
    // this log was behind; none otherwise.
    QCoro::Task<std::optional<std::int64_t>> catchUp(std::int64_t seen) const;
    // Records this counter's unsent entry `id` again under its next free number (same id, time
    // and payload), after the back office found its number taken. None when it is not here.
    QCoro::Task<std::optional<LogEntry>> renumber(std::string id) const;
    QCoro::Task<std::vector<LogEntry>> missingFor(Vector vector, std::int64_t limit) const;
    // The store's idsBetween, unchanged.
    QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
    idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) const;
    // The store's heldRuns, unchanged.
    QCoro::Task<HeldRuns> heldRuns(Vector heads, std::int64_t perCounter) const;

private:
    LocalStore* _store;
    std::string _station;
    EntrySigner _sign;
};

} // namespace movani
