/*
 * Keeps the log and the settings in ordinary maps. Entries are held by id, with two indexes beside
 * them, one by counter and number and one by storing order, and these must change together. A
 * counter's head is worked out when asked for, from its floor and the numbers held. No operation
 * waits for anything outside the store, so each runs to its end before the next begins; that makes
 * the steps atomic without a lock, as long as calls come from one thread.
 */
#include "data/memory_store.h"

#include <algorithm>
#include <tuple>

#include "core/errors.h"

namespace movani {
namespace {

// Numbers are compared only within one counter; entries of different counters are ordered by
// station id.
bool byStationThenSeq(const LogEntry& a, const LogEntry& b) {
    return a.stationId != b.stationId ? a.stationId < b.stationId : a.seq < b.seq;
}

std::vector<LogEntry> cut(std::vector<LogEntry> entries, std::int64_t limit) {
    // A negative limit must become 0 before the conversion: as an unsigned number, -1 would be
    // huge and keep everything.
    auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (entries.size() > keep) entries.resize(keep);
    return entries;
}

} // namespace

QCoro::Task<std::optional<std::string>> MemoryStore::getValue(std::string key) {
    auto it = _values.find(key);
    co_return it == _values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

QCoro::Task<> MemoryStore::setValue(std::string key, std::optional<std::string> value) {
    if (value) {
        _values[key] = *value;
    } else {
        _values.erase(key);
    }
    co_return;
}

QCoro::Task<std::string> MemoryStore::update(std::string key, ValueChange change) {
    auto it = _values.find(key);
    // The map is written only after the change has returned, so an exception from it leaves the
    // old value in place.
    std::string value =
        change(it == _values.end() ? std::nullopt : std::optional<std::string>(it->second));
    _values[key] = value;
    co_return value;
}

QCoro::Task<> MemoryStore::clearValues() {
    _values.clear();
    co_return;
}

QCoro::Task<> MemoryStore::wipe() {
    // The entries and both indexes go together: entriesStoredAfter looks up each id of _byOrder
    // with at(), which throws when the entry is gone.
    _values.clear();
    _entries.clear();
    _byOrder.clear();
    _stored = 0;
    _seqs.clear();
    _floors.clear();
    _signers.clear();
    co_return;
}

QCoro::Task<std::int64_t> MemoryStore::wipeIfSent() {
    // Neither awaited call suspends, so no entry can be added between the count and the wipe.
    // Entries marked "invalid" are not counted and go with the wipe.
    const std::int64_t left = co_await waitingCount();
    if (left == 0) co_await wipe();
    co_return left;
}

QCoro::Task<std::int64_t> MemoryStore::setValueIfSent(std::string key, std::string value) {
    const std::int64_t left = co_await waitingCount();
    if (left == 0) _values[key] = std::move(value);
    co_return left;
}

// The entry must already have passed checkStorable.
bool MemoryStore::_add(const LogEntry& entry) {
    auto& seqs = _seqs[entry.stationId];
    // Both the id and the number are checked before either index is written, so a refused entry
    // leaves no half-made record.
    if (_entries.contains(entry.id) || seqs.contains(entry.seq)) return false;
    // The position is raised only for an accepted entry, and the next line files the id under that
    // same position.
    _entries.emplace(entry.id, Stored{entry, ++_stored});
    _byOrder.emplace(_stored, entry.id);
    seqs.emplace(entry.seq, entry.id);
    return true;
}

// Counts on from the highest number, not from the head, so gaps are not filled: with 1, 2 and 5
// held the next is 6, and with a floor of 8 it is 9.
std::int64_t MemoryStore::_nextOwn(const std::string& station) {
    const auto& seqs = _seqs[station];
    auto floor = _floors.find(station);
    std::int64_t highest = seqs.empty() ? 0 : seqs.rbegin()->first;
    if (floor != _floors.end()) highest = std::max(highest, floor->second);
    return nextSeq(highest);
}

QCoro::Task<LogEntry> MemoryStore::appendOwn(std::string stationId, EntryBuilder build,
                                             std::optional<AppendStamp> stamp, EntrySigner sign) {
    LogEntry entry = build(_nextOwn(stationId));
    // Held back until the entry is stored: if signing, the check or _add fails, the key still has
    // its old value.
    std::optional<std::string> value;
    if (stamp) {
        auto current = _values.find(stamp->key);
        value =
            stamp->change(current == _values.end() ? std::nullopt : std::optional(current->second));
        stamp->apply(entry.payload, *value);
    }
    // The payload is part of signedText(), so signing before the stamp was applied would give a
    // signature that does not fit the stored entry.
    if (sign) entry.signature = sign(entry);
    checkStorable(entry);
    // The number handed to the builder was free for this counter, so a refusal means that the id
    // is taken or that the builder set another counter or number.
    if (!_add(entry)) throw UserError(sequenceUsedMessage(entry.seq));
    if (stamp) _values[stamp->key] = std::move(*value);
    co_return entry;
}

QCoro::Task<std::int64_t> MemoryStore::insertMany(std::vector<LogEntry> entries) {
    // All checked before any is added: the call stores all of its new entries or none.
    for (const auto& entry : entries)
        checkStorable(entry);
    std::int64_t stored = 0;
    // An entry given twice in one call counts once, as the second meets the first already stored.
    for (const auto& entry : entries)
        stored += _add(entry) ? 1 : 0;
    co_return stored;
}

QCoro::Task<std::vector<std::string>> MemoryStore::clashing(std::vector<LogEntry> entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        auto station = _seqs.find(entry.stationId);
        if (station == _seqs.end()) continue;
        auto held = station->second.find(entry.seq);
        // The same id under the same number is a plain duplicate, not a clash. With number 4 held
        // as "a", a given "b" numbered 4 is listed and "a" is not.
        if (held != station->second.end() && held->second != entry.id) out.push_back(entry.id);
    }
    co_return out;
}

// Starts at the floor and walks on while the next number is held: 1, 2 and 4 give 2 without a
// floor, and 4 with a floor of 3.
std::int64_t MemoryStore::_head(const std::string& station) const {
    auto floor = _floors.find(station);
    std::int64_t head = floor == _floors.end() ? 0 : floor->second;
    auto seqs = _seqs.find(station);
    if (seqs == _seqs.end()) return head;
    while (seqs->second.contains(head + 1))
        ++head;
    return head;
}

QCoro::Task<Vector> MemoryStore::vector() {
    Vector out;
    for (const auto& [station, seqs] : _seqs)
        out[station] = _head(station);
    // A counter whose head was raised may have no entry here, and is then found only among the
    // floors.
    for (const auto& [station, floor] : _floors)
        out[station] = _head(station);
    co_return out;
}

QCoro::Task<std::int64_t> MemoryStore::raiseHead(std::string stationId, std::int64_t seq,
                                                 std::int64_t maxJump) {
    std::int64_t before = _head(stationId);
    seq = std::clamp<std::int64_t>(seq, 0, kMaxSeq);
    // Both terms are at most kMaxSeq, so the sum cannot overflow. With the head at 10, a `seq` of
    // 100 and a `maxJump` of 50, the floor becomes 60; if 61 is held, the head then reads 61.
    seq = std::min(seq, before + std::clamp<std::int64_t>(maxJump, 0, kMaxSeq));
    if (seq > before) _floors[stationId] = seq;
    co_return before;
}

QCoro::Task<std::optional<LogEntry>> MemoryStore::renumberOwn(std::string stationId, std::string id,
                                                              EntrySigner sign) {
    auto it = _entries.find(id);
    if (it == _entries.end() || it->second.entry.stationId != stationId ||
        it->second.entry.uploaded) {
        co_return std::nullopt;
    }
    LogEntry& entry = it->second.entry;
    // Number and head are both taken before the old number is erased. With 1, 2 and 3 held,
    // renumbering 2 gives 4 and keeps the head from falling to 1; erasing 3 first would hand out 3
    // again.
    const std::int64_t seq = _nextOwn(stationId);
    // The head never goes back for the number left behind, as in the database's heads table.
    _floors[stationId] = _head(stationId);
    auto& seqs = _seqs[stationId];
    seqs.erase(entry.seq);
    entry.seq = seq;
    // `uploaded` needs no reset, as a settled entry was turned away above.
    entry.serverStatus.clear();
    entry.serverOut = Json::object();
    // Signed only now, because the number is part of the signed text.
    entry.signature = sign ? sign(entry) : std::string();
    seqs.emplace(seq, id);
    // A copy: co_return moves from what it is given.
    co_return LogEntry(entry);
}

QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
MemoryStore::idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    auto seqs = _seqs.find(stationId);
    if (seqs == _seqs.end()) co_return out;
    // `after` itself is left out and `upto` is included: from 2 to 5, with 2, 3, 5 and 6 held,
    // gives 3 and 5.
    for (auto it = seqs->second.upper_bound(after); it != seqs->second.end() && it->first <= upto;
         ++it)
        out.emplace_back(it->first, it->second);
    co_return out;
}

QCoro::Task<HeldRuns> MemoryStore::heldRuns(Vector heads, std::int64_t perCounter) {
    HeldRuns out;
    for (const auto& [station, head] : heads) {
        auto seqs = _seqs.find(station);
        if (seqs == _seqs.end()) continue;
        std::vector<SeqRun> runs;
        for (auto it = seqs->second.upper_bound(head); it != seqs->second.end(); ++it) {
            bool starts = runs.empty() || runs.back().last + 1 != it->first;
            // Stops only where a new run would start, so the last run listed is complete. With
            // head 2 and 4, 5 and 8 held, a limit of 1 gives the run 4 to 5; a limit of 0 leaves
            // the counter out.
            if (starts && static_cast<std::int64_t>(runs.size()) >= perCounter) break;
            addToRuns(runs, it->first);
        }
        if (!runs.empty()) out[station] = std::move(runs);
    }
    co_return out;
}

std::vector<LogEntry>
MemoryStore::_sortedWhere(const std::function<bool(const LogEntry&)>& keep) const {
    std::vector<LogEntry> out;
    for (const auto& [id, stored] : _entries) {
        if (keep(stored.entry)) out.push_back(stored.entry);
    }
    // The map runs in id order, which says nothing about counter or number.
    std::sort(out.begin(), out.end(), byStationThenSeq);
    return out;
}

QCoro::Task<std::vector<LogEntry>> MemoryStore::entriesAfter(Vector vector, std::int64_t limit) {
    // The cut comes after the sort, so within each counter the lowest numbers are kept and no gap
    // arises from the limit.
    co_return cut(_sortedWhere([&](const LogEntry& e) {
                      auto it = vector.find(e.stationId);
                      return e.seq > (it == vector.end() ? 0 : it->second);
                  }),
                  limit);
}

QCoro::Task<std::vector<LogEntry>> MemoryStore::entriesSince(std::string instant) {
    std::int64_t since = sinceMillis(instant);
    // Each entry's time is read once, not again in every comparison of the sort.
    std::vector<std::tuple<std::int64_t, std::uint64_t, const LogEntry*>> found;
    for (const auto& [id, stored] : _entries) {
        std::int64_t at = epochMillis(stored.entry.time());
        if (at >= since) found.emplace_back(at, stored.order, &stored.entry);
    }
    // Sorts by time, then by storing order. That order is unique, so the pointers never decide.
    std::sort(found.begin(), found.end());
    std::vector<LogEntry> out;
    out.reserve(found.size());
    for (const auto& [at, order, entry] : found)
        out.push_back(*entry);
    co_return out;
}

QCoro::Task<StoredSince> MemoryStore::entriesStoredAfter(std::string instant,
                                                         std::int64_t position) {
    std::int64_t since = sinceMillis(instant);
    std::vector<std::tuple<std::int64_t, std::uint64_t, const LogEntry*>> found;
    // Positions start at 1, so 0 reads everything. A negative position is raised to 0, since
    // unsigned it would be huge and skip every entry.
    for (auto it =
             _byOrder.upper_bound(static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0)));
         it != _byOrder.end(); ++it) {
        const Stored& stored = _entries.at(it->second);
        std::int64_t at = epochMillis(stored.entry.time());
        if (at >= since) found.emplace_back(at, stored.order, &stored.entry);
    }
    std::sort(found.begin(), found.end());
    StoredSince out;
    out.entries.reserve(found.size());
    for (const auto& [at, order, entry] : found)
        out.entries.push_back(*entry);
    // The last position of the whole log, even if that entry lies before the window, so the next
    // read does not pass over it again: asked from 5 with 9 stored, it looks at 6 to 9 and returns
    // 9.
    out.position = _byOrder.empty() ? 0 : static_cast<std::int64_t>(_byOrder.rbegin()->first);
    co_return out;
}

QCoro::Task<std::vector<LogEntry>> MemoryStore::pendingUpload(std::int64_t limit) {
    auto unsent = _sortedWhere([](const LogEntry& e) { return !e.uploaded; });
    // Entries marked "invalid" move behind the others, each group keeping its order, so they
    // cannot use up the limit: with 1 invalid and 2 and 3 waiting, a limit of 2 gives 2 and 3.
    std::stable_partition(unsent.begin(), unsent.end(),
                          [](const LogEntry& e) { return e.serverStatus != "invalid"; });
    co_return cut(std::move(unsent), limit);
}

QCoro::Task<std::int64_t> MemoryStore::pendingCount() {
    // Includes entries marked "invalid", which waitingCount leaves out: three unsent with one of
    // them invalid give 3 here and 2 there.
    co_return std::count_if(_entries.begin(), _entries.end(),
                            [](const auto& pair) { return !pair.second.entry.uploaded; });
}

QCoro::Task<std::int64_t> MemoryStore::waitingCount() {
    co_return std::count_if(_entries.begin(), _entries.end(), [](const auto& pair) {
        return !pair.second.entry.uploaded && pair.second.entry.serverStatus != "invalid";
    });
}

QCoro::Task<> MemoryStore::markResults(std::vector<ServerResult> results) {
    for (const auto& result : results) {
        auto it = _entries.find(result.id);
        // A result for an id not held is passed over, but it is still in the list the signal
        // carries.
        if (it == _entries.end()) continue;
        takeResult(it->second.entry, result);
    }
    // Sent after all entries are changed, so a directly connected slot that reads the store sees
    // the new states.
    emit events().resultsStored(results);
    co_return;
}

QCoro::Task<SignerCertificates> MemoryStore::signerCertificates() {
    // A copy: co_return moves from what it is given.
    co_return SignerCertificates(_signers);
}

QCoro::Task<> MemoryStore::keepSignerCertificates(SignerCertificates certificates) {
    // Counters not named keep their certificate. The reference is not const so that each text can
    // be moved out of the parameter.
    for (auto& [station, pem] : certificates)
        _signers[station] = std::move(pem);
    co_return;
}

} // namespace movani
