// Today's entries of the local store, from every counter, kept in memory between reads: each read
// asks the store only for what was stored since the last one (own sales and entries merged from
// other counters alike), so the cost of a sale does not grow with the day.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoroTask>
#include <QObject>

#include "core/clock.h"
#include "core/serial_queue.h"
#include "data/local_store.h"
#include "domain/figures_facts.h"

namespace movani {

// One reading of today's list. The list is shared with the cache and grows in place when later
// reads find new entries (a new day or a wiped log starts a new list): take what you keep before
// you await anything.
struct TodayEntries {
    std::shared_ptr<const std::vector<LogEntry>> entries;
    // Raised by each read that changed the list.
    std::int64_t revision = 0;
    // The day's figures' reading of `entries`, entry for entry; grows with the list.
    std::shared_ptr<const DayFacts> facts = std::make_shared<const DayFacts>();
    // Entries dated after the day, left out of it (recorded while a clock ran ahead); each
    // counts on its own date once that day comes.
    std::int64_t ahead = 0;

    bool operator==(const TodayEntries& other) const {
        return entries == other.entries && revision == other.revision;
    }
};

class TodayLog {
public:
    explicit TodayLog(LocalStore& store);
    TodayLog(const TodayLog&) = delete;
    TodayLog& operator=(const TodayLog&) = delete;

    // Brings the list up to date with the store for the day that began at `dayStart` and ends
    // when the next one begins, oldest first as entriesSince lists them. A different day starts
    // over. Overlapping reads take turns.
    QCoro::Task<TodayEntries> refresh(Instant dayStart);

    // The list as last read.
    TodayEntries current() const { return {_entries, _revision, _facts, _ahead}; }

    // The highest sequence among the sale numbers of the list as last read that are `prefix`,
    // "-" and digits, whichever counter recorded them and whatever the codes look like (a
    // counter registered again under the same code, or a log kept through a reset, shares the
    // prefix); nothing when there is none.
    std::optional<std::int64_t> highestWithPrefix(std::string_view prefix) const;

private:
    void _startOver(Instant dayStart);
    void _add(std::vector<LogEntry> fresh);
    void _index(const LogEntry& entry);
    void _takeResults(const std::vector<ServerResult>& results);

    LocalStore* _store;
    SerialQueue _turns;
    std::optional<Instant> _dayStart;
    std::int64_t _position = 0;
    std::int64_t _revision = 0;
    std::int64_t _ahead = 0;
    std::shared_ptr<std::vector<LogEntry>> _entries = std::make_shared<std::vector<LogEntry>>();
    std::shared_ptr<DayFacts> _facts = std::make_shared<DayFacts>();
    // Sale number up to its last "-" → highest sequence recorded after it.
    std::map<std::string, std::int64_t, std::less<>> _highest;
    // Upload results change entries already listed, which reads on from the last position never
    // see again; the store tells them here instead, while this context lives.
    QObject _watching;
};

} // namespace movani
