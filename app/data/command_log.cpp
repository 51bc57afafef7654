/*
 * Builds this counter's log entries and passes the reading, merging and renumbering of logs to the
 * store. The store picks each sequence number and calls back with it to have the entry built, so
 * no number is chosen here. Only the trust filter, the size message and the result of a catch-up
 * are worked out in this code.
 */
#include "data/command_log.h"

#include <algorithm>

#include "core/errors.h"
#include "core/ids.h"

namespace movani {

QCoro::Task<LogEntry> CommandLog::record(std::string kind, Json payload, std::string packEtag,
                                         std::optional<std::string> staffId,
                                         std::optional<AppendStamp> stamp) const {
    // Read before waiting on the store: the entry carries the moment it was asked for.
    std::string occurredAt = isoNow();
    // A local copy lets the builder capture the string itself; using `_station` inside it would
    // capture `this` instead.
    std::string station = _station;
    auto build = [=, kind = std::move(kind), payload = std::move(payload),
                  packEtag = std::move(packEtag), staffId = std::move(staffId)](std::int64_t seq) {
        LogEntry entry;
        entry.id = newId();
        entry.stationId = station;
        entry.seq = seq;
        entry.kind = kind;
        entry.staffId = staffId;
        entry.occurredAt = occurredAt;
        entry.packEtag = packEtag;
        entry.payload = payload;
        return entry;
    };
    // Named first: g++ 12 mishandles a capturing lambda written inside a co_await expression.
    try {
        co_return co_await _store->appendOwn(station, std::move(build), std::move(stamp), _sign);
    } catch (const EntryTooLarge& error) {
        // Only the size refusal is reworded; other exceptions from the store reach the caller as
        // they are.
        throw UserError(kRecordTooLarge, error.what());
    }
}

QCoro::Task<std::int64_t> CommandLog::merge(std::vector<LogEntry> entries,
                                            std::set<std::string> trusted) const {
    // Entries of counters outside `trusted` are dropped silently, and the returned count covers
    // only what the store reports for the rest.
    std::vector<LogEntry> kept;
    for (auto& entry : entries) {
        if (trusted.contains(entry.stationId)) kept.push_back(std::move(entry));
    }
    co_return co_await _store->insertMany(std::move(kept));
}

QCoro::Task<std::vector<std::string>> CommandLog::clashes(std::vector<LogEntry> entries) const {
    co_return co_await _store->clashing(std::move(entries));
}

QCoro::Task<Vector> CommandLog::vector() const {
    co_return co_await _store->vector();
}

QCoro::Task<std::optional<std::int64_t>> CommandLog::catchUp(std::int64_t seen) const {
    // One store step: a recording issued meanwhile numbers after the raised head, never before.
    std::optional<std::int64_t> raised;
    const std::int64_t before = co_await _store->raiseHead(_station, seen, kMaxLostNumbers);
    // Works out the head's new position from where it stood. With 500 before, a `seen` of 700
    // gives 700, and 1,000,000 gives 100,500 by the cap; a `seen` of 400 is not above the head, so
    // the answer is none.
    const std::int64_t floor = std::min({seen, before + kMaxLostNumbers, kMaxSeq});
    if (before < floor) raised = floor;
    co_return raised;
}

// The signer goes along because the entry gets a new number and is stored with a signature again.
QCoro::Task<std::optional<LogEntry>> CommandLog::renumber(std::string id) const {
    co_return co_await _store->renumberOwn(_station, std::move(id), _sign);
}

QCoro::Task<std::vector<LogEntry>> CommandLog::missingFor(Vector vector, std::int64_t limit) const {
    co_return co_await _store->entriesAfter(std::move(vector), limit);
}

QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
CommandLog::idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) const {
    co_return co_await _store->idsBetween(std::move(stationId), after, upto);
}

QCoro::Task<HeldRuns> CommandLog::heldRuns(Vector heads, std::int64_t perCounter) const {
    co_return co_await _store->heldRuns(std::move(heads), perCounter);
}

} // namespace movani
