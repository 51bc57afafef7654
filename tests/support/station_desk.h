// A station for the counter service: a state set by the test, commands recorded through the real
// command log over a real store, the open shift kept in the state.
#pragma once

#include "core/errors.h"
#include "data/command_log.h"
#include "state/counter_service.h"

namespace movani::test {

class TestDesk : public StationDesk {
public:
    explicit TestDesk(LocalStore& store) : _store(&store) {}

    const StationState& state() const override { return current; }
    QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                 std::optional<AppendStamp> stamp = std::nullopt) override {
        if (!current.identity) throw UserError("This counter is not registered.");
        CommandLog log(*_store, current.identity->stationId());
        std::optional<std::string> staffId;
        if (current.staff) staffId = current.staff->userId;
        LogEntry entry = co_await log.record(std::move(kind), std::move(payload), "etag-42",
                                             std::move(staffId), std::move(stamp));
        ++current.dataVersion;
        co_return entry;
    }
    QCoro::Task<> saveShift(std::optional<ShiftInfo> info) override {
        if (failSaves > 0) {
            --failSaves;
            throw UserError("The local database failed; try again.");
        }
        current.shift = std::move(info);
        co_return;
    }

    StationState current;
    // The next saves of the shift that fail, as a full disk would make them.
    int failSaves = 0;

private:
    LocalStore* _store;
};

} // namespace movani::test
