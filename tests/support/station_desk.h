// A station for the counter service: a state set by the test, commands recorded through the real
// command log over a real store under the state's counter and person, the open shift kept in the
// state. The state is the desk's own, or the one a fake station shows the screens.
#pragma once

#include "core/errors.h"
#include "data/command_log.h"
#include "state/counter_service.h"
#include "state/holders.h"

namespace movani::test {

class TestDesk : public StationDesk {
public:
    // Keeps the state in `current`.
    explicit TestDesk(LocalStore& store) : _store(&store) {}
    // Keeps the state in `shown`, so every change reaches whatever watches it.
    TestDesk(LocalStore& store, Holder<StationState>& shown) : _store(&store), _shown(&shown) {}

    const StationState& state() const override { return _shown ? _shown->read() : current; }
    QCoro::Task<LogEntry> record(std::string kind, Json payload,
                                 std::optional<AppendStamp> stamp = std::nullopt) override {
        const StationState& now = state();
        if (!now.identity) throw UserError("This counter is not registered.");
        CommandLog log(*_store, now.identity->stationId());
        std::optional<std::string> staffId;
        if (now.staff) staffId = now.staff->userId;
        LogEntry entry = co_await log.record(std::move(kind), std::move(payload), "etag-42",
                                             std::move(staffId), std::move(stamp));
        _change([](StationState& next) { ++next.dataVersion; });
        co_return entry;
    }
    QCoro::Task<> saveShift(std::optional<ShiftInfo> info) override {
        if (failSaves > 0) {
            --failSaves;
            throw UserError("The local database failed; try again.");
        }
        _change([&info](StationState& next) { next.shift = std::move(info); });
        co_return;
    }

    StationState current;
    // The next saves of the shift that fail, as a full disk would make them.
    int failSaves = 0;

private:
    template <typename Edit> void _change(Edit edit) {
        if (!_shown) {
            edit(current);
            return;
        }
        StationState next = _shown->read();
        edit(next);
        _shown->set(std::move(next));
    }

    LocalStore* _store;
    Holder<StationState>* _shown = nullptr;
};

} // namespace movani::test
