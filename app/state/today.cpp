#include "state/today.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "core/json.h"
#include "data/command_kind.h"
#include "domain/numbers.h"

namespace movani {
namespace {

std::int64_t millisOf(const LogEntry& entry) {
    return epochMillis(entry.time());
}

} // namespace

TodayLog::TodayLog(LocalStore& store) : _store(&store) {
    QObject::connect(&store.events(), &StoreEvents::resultsStored, &_watching,
                     [this](const std::vector<ServerResult>& results) { _takeResults(results); });
}

void TodayLog::_takeResults(const std::vector<ServerResult>& results) {
    std::unordered_map<std::string_view, const ServerResult*> byId;
    for (const auto& result : results)
        byId.emplace(result.id, &result);
    bool changed = false;
    for (LogEntry& entry : *_entries) {
        auto it = byId.find(entry.id);
        if (it == byId.end()) continue;
        takeResult(entry, *it->second);
        changed = true;
    }
    if (changed) ++_revision;
}

void TodayLog::_startOver(Instant dayStart) {
    // A new list: readers of the old day keep theirs.
    _entries = std::make_shared<std::vector<LogEntry>>();
    _facts = std::make_shared<DayFacts>();
    _highest.clear();
    _ahead = 0;
    _position = 0;
    _dayStart = dayStart;
}

QCoro::Task<TodayEntries> TodayLog::refresh(Instant dayStart) {
    auto turn = co_await _turns.turn();
    bool restarted = _dayStart != dayStart;
    if (restarted) _startOver(dayStart);
    const std::string since = isoUtc(dayStart);
    StoredSince read = co_await _store->entriesStoredAfter(since, _position);
    if (read.position < _position) {
        // The log was wiped since the last read: what is kept here is gone from the store.
        _startOver(dayStart);
        restarted = true;
        read = co_await _store->entriesStoredAfter(since, 0);
    }
    _position = read.position;
    // The business day is a fixed 24 hours in the branch's zone.
    const std::int64_t dayEnd = epochMillis(dayStart + std::chrono::hours(24));
    const auto later = std::remove_if(read.entries.begin(), read.entries.end(),
                                      [&](const LogEntry& e) { return millisOf(e) >= dayEnd; });
    const bool anyAhead = later != read.entries.end();
    _ahead += read.entries.end() - later;
    read.entries.erase(later, read.entries.end());
    if (restarted || anyAhead || !read.entries.empty()) {
        _add(std::move(read.entries));
        ++_revision;
    }
    co_return current();
}

// `fresh` is oldest first and was stored after everything already listed, so among entries of
// the same millisecond it goes last; only a merged entry older than the newest listed needs a
// merge, and then only of the list's tail from its time on.
void TodayLog::_add(std::vector<LogEntry> fresh) {
    if (fresh.empty()) return;
    for (const LogEntry& entry : fresh)
        _index(entry);
    std::vector<LogEntry>& list = *_entries;
    const std::int64_t firstNew = millisOf(fresh.front());
    const bool inOrder = list.empty() || millisOf(list.back()) <= firstNew;
    const auto middle = static_cast<std::ptrdiff_t>(list.size());
    list.insert(list.end(), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
    auto from = list.begin() + middle;
    if (!inOrder) {
        auto byTime = [](const LogEntry& a, const LogEntry& b) {
            return millisOf(a) < millisOf(b);
        };
        from = std::upper_bound(
            list.begin(), from, firstNew,
            [](std::int64_t at, const LogEntry& entry) { return at < millisOf(entry); });
        std::inplace_merge(from, list.begin() + middle, list.end(), byTime);
    }
    // The facts follow the list: what moved is read again.
    _facts->truncate(static_cast<std::size_t>(from - list.begin()));
    for (auto it = from; it != list.end(); ++it)
        _facts->add(*it);
}

void TodayLog::_index(const LogEntry& entry) {
    if (!isSale(entry.kind)) return;
    const std::string* number = textIf(entry.payload, "number");
    if (!number) return;
    const std::size_t dash = number->rfind('-');
    if (dash == std::string::npos) return;
    const std::optional<std::int64_t> sequence =
        storedSequence(std::string_view(*number).substr(dash + 1));
    if (!sequence || *sequence < 0 ||
        !std::isdigit(static_cast<unsigned char>((*number)[dash + 1])))
        return;
    auto [it, fresh] = _highest.try_emplace(number->substr(0, dash), *sequence);
    if (!fresh) it->second = std::max(it->second, *sequence);
}

std::optional<std::int64_t> TodayLog::highestWithPrefix(std::string_view prefix) const {
    auto it = _highest.find(prefix);
    if (it == _highest.end()) return std::nullopt;
    return it->second;
}

} // namespace movani
