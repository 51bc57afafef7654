// The asynchronous store contract: the log, per-counter contiguous heads and key/value settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "data/log_entry.h"
#include "data/store_events.h"

namespace movani {

// Builds the entry for the sequence number the store hands out inside its atomic step. It may run
// on the store's worker thread, so it must use only what it captured.
using EntryBuilder = std::function<LogEntry(std::int64_t seq)>;

// The recording counter's signature for an entry, made inside the store's atomic step once the
// entry is final (its number given, its stamp applied). Runs possibly on the store's worker: it
// must use only what it captured. Empty: entries are stored unsigned.
using EntrySigner = std::function<std::string(const LogEntry& entry)>;

// Counter id to the PEM certificate its signed entries were checked with.
using SignerCertificates = std::map<std::string, std::string>;

// A key's new value from its current one (none when the key is missing). Runs inside the store's
// atomic step, possibly on its worker thread: it must use only what it captured. An exception
// from it leaves the key as it was and reaches the caller unchanged.
using ValueChange = std::function<std::string(std::optional<std::string> current)>;

// A key changed in the same atomic step as an append, and how its stored value goes into the
// entry's payload: the day's order counter beside the sale that carries the number, one durable
// write for both. Both run inside the step, possibly on the store's worker: captured values only.
struct AppendStamp {
    std::string key;
    ValueChange change;
    std::function<void(Json& payload, const std::string& stored)> apply;
};

// A part of a time window of the log, read piece by piece (see LocalStore::entriesStoredAfter).
struct StoredSince {
    // Oldest first, as entriesSince lists them.
    std::vector<LogEntry> entries;
    // Where the store's storing order stood when these were read; read on from here.
    std::int64_t position = 0;
};

// Numbers first to last, all held.
struct SeqRun {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const SeqRun&) const = default;
};
// Per counter, runs of numbers held beyond its contiguous head, lowest first.
using HeldRuns = std::map<std::string, std::vector<SeqRun>>;

// Every operation takes effect in the order it was issued; appendOwn, insertMany, markResults,
// update, wipe and the ...IfSent steps are atomic. A failure of the store itself (a locked, full or
// damaged file) reaches the caller as a UserError whose sentence says what to do.
class LocalStore {
public:
    virtual ~LocalStore() = default;

    virtual QCoro::Task<std::optional<std::string>> getValue(std::string key) = 0;
    // No value removes the key.
    virtual QCoro::Task<> setValue(std::string key, std::optional<std::string> value) = 0;
    // Reads the key, computes its new value and stores it, as one step: overlapping calls never
    // lose an update. Returns the value stored.
    virtual QCoro::Task<std::string> update(std::string key, ValueChange change) = 0;
    virtual QCoro::Task<> clearValues() = 0;
    virtual QCoro::Task<> wipe() = 0;
    // The last steps of a counter leaving: each counts what waits to reach the server (see
    // waitingCount) and, only when nothing does, wipes the store or stores `key` = `value`, in the
    // same atomic step as the count, so nothing recorded or merged just before is lost or left
    // behind. Returns the count: 0 when the step was taken.
    virtual QCoro::Task<std::int64_t> wipeIfSent() = 0;
    virtual QCoro::Task<std::int64_t> setValueIfSent(std::string key, std::string value) = 0;

    // Fails with "Sequence N already used" when the built entry's id or number is taken. With a
    // stamp, its key changes only when the entry is stored. With a signer, the entry is stored
    // with its signature.
    virtual QCoro::Task<LogEntry> appendOwn(std::string stationId, EntryBuilder build,
                                            std::optional<AppendStamp> stamp = std::nullopt,
                                            EntrySigner sign = {}) = 0;
    // Stores the entries whose id and (station, seq) are both new; returns how many. An entry
    // that could never be read back or sent (see checkStorable) fails the whole call.
    virtual QCoro::Task<std::int64_t> insertMany(std::vector<LogEntry> entries) = 0;
    // The ids of the given entries whose (station, seq) is held under another id: entries that
    // insertMany refuses although they are not held, so one of two sales is missing here.
    virtual QCoro::Task<std::vector<std::string>> clashing(std::vector<LogEntry> entries) = 0;
    virtual QCoro::Task<Vector> vector() = 0;
    // Counts the counter's numbers up to `seq` as held although their entries are not here (they
    // were lost with an earlier log): its head becomes at least `seq`, held entries beyond it
    // carry it on, and appendOwn numbers after it. A number outside 0..kMaxSeq is clamped, and the
    // head moves at most `maxJump` past where it stood. Returns the head as it was.
    virtual QCoro::Task<std::int64_t> raiseHead(std::string stationId, std::int64_t seq,
                                                std::int64_t maxJump = kMaxSeq) = 0;
    // Gives the counter's unsent entry `id` the counter's next free number (as appendOwn would)
    // in one step, keeping its id, time and payload; its upload fields start again (not
    // uploaded, no status, no answer). None, changing nothing, when the entry is not that
    // counter's or was already settled. The new number is signed again with `sign` when given;
    // without it the entry is kept unsigned, as an old signature no longer fits.
    virtual QCoro::Task<std::optional<LogEntry>> renumberOwn(std::string stationId, std::string id,
                                                             EntrySigner sign = {}) = 0;
    // The ids of the counter's entries numbered above `after` up to `upto`, with their numbers,
    // in number order.
    virtual QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
    idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) = 0;
    // For each counter of `heads`, the runs of its numbers held beyond its head there, lowest
    // first, at most `perCounter` of them; counters with none are left out.
    virtual QCoro::Task<HeldRuns> heldRuns(Vector heads, std::int64_t perCounter) = 0;
    // A limit below 1 gives no entries.
    virtual QCoro::Task<std::vector<LogEntry>> entriesAfter(Vector vector, std::int64_t limit) = 0;
    // Entries at or after the ISO-8601 instant, to the millisecond, oldest first; entries of the
    // same millisecond in the order they were stored.
    virtual QCoro::Task<std::vector<LogEntry>> entriesSince(std::string instant) = 0;
    // The entries of entriesSince(instant) stored after `position` in the store's storing order,
    // own or merged, with the position reached. A reader keeping a copy of a window asks again
    // from that position and gets only what is new. Positions start after 0 and only grow, except
    // that a wipe starts them again: a position above the one returned means the log was wiped.
    virtual QCoro::Task<StoredSince> entriesStoredAfter(std::string instant,
                                                        std::int64_t position) = 0;
    // A limit below 1 gives no entries. A stored row that could not be sent as it stands (see
    // checkStorable; only another program can put one there) is marked "invalid" and passed over.
    virtual QCoro::Task<std::vector<LogEntry>> pendingUpload(std::int64_t limit) = 0;
    virtual QCoro::Task<std::int64_t> pendingCount() = 0;
    virtual QCoro::Task<std::int64_t> waitingCount() = 0;
    virtual QCoro::Task<> markResults(std::vector<ServerResult> results) = 0;

    // The certificates other counters' signed entries were taken with, one per counter: a counter
    // listed here is known to sign, and its certificate goes with its entries when they are
    // passed on. Emptied only by wipe.
    virtual QCoro::Task<SignerCertificates> signerCertificates() = 0;
    // Adds or replaces the given counters' certificates.
    virtual QCoro::Task<> keepSignerCertificates(SignerCertificates certificates) = 0;

    // Damage found and results stored, as signals.
    StoreEvents& events() { return _events; }

private:
    StoreEvents _events;
};

// The error of an appendOwn whose number or id is already taken.
std::string sequenceUsedMessage(std::int64_t seq);

// The number after `highest` (0 when none); a UserError when the counter's numbers are used up.
std::int64_t nextSeq(std::int64_t highest);

// The largest entry, in the bytes of its command form. A sale is about 1 KB and one of 200 lines
// about 60 KB; four times that still leaves an upload of many entries far below the back office's
// body limit and a peer message far below its line limit.
inline constexpr std::size_t kMaxEntryBytes = 256 * 1024;

// An entry whose command form is longer than kMaxEntryBytes.
class EntryTooLarge : public FormatError {
public:
    using FormatError::FormatError;
};

// Refuses (FormatError) an entry the store could not read back or send as it stands: a number
// outside 1..kMaxSeq, a payload or server_out that is not an object or is nested too deep, text
// that is not UTF-8, an occurred_at that is not a date; and (EntryTooLarge) one larger than
// kMaxEntryBytes. Returns the length of its command form.
std::size_t checkStorable(const LogEntry& entry);

// Adds `seq`, above every number in `runs`, to the last run or as a new one.
void addToRuns(std::vector<SeqRun>& runs, std::int64_t seq);

// The instant argument of entriesSince, in whole milliseconds; a FormatError when not a date.
std::int64_t sinceMillis(const std::string& instant);

} // namespace movani
