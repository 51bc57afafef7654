// The screens' station in tests: a state the test sets or moves from phase to phase by hand; its
// lock keeps the controller's rule (only a selling counter locks) and counts the calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "data/roster_pack.h"
#include "state/holders.h"
#include "support/pack_fixture.h"
#include "ui/station_port.h"

namespace movani::test {

class FakeStation : public StationPort {
public:
    const StationState& state() const override { return holder.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const StationState&)> onChange) override {
        return holder.watch(context, std::move(onChange));
    }
    void lock() override {
        ++lockCalls;
        if (holder.read().phase != Phase::selling) return;
        StationChange change;
        change.phase = Phase::locked;
        change.signOut = true;
        holder.set(holder.read().copyWith(change));
    }

    void retryStart() override { ++retryCalls; }

    void set(StationState state) { holder.set(std::move(state)); }
    void enter(Phase phase) {
        StationChange change;
        change.phase = phase;
        holder.set(holder.read().copyWith(change));
    }
    // Signed in as Adaeze on counter LEK C1, with the pack's idle minutes (none: no pack at all).
    void sell(std::optional<std::int64_t> idleMinutes = 2,
              std::optional<std::string> notice = std::nullopt) {
        StationState state = StationState::initial();
        state.phase = Phase::selling;
        if (idleMinutes) {
            Json body = packBody();
            body["prefs"]["idle_lock_minutes"] = *idleMinutes;
            state.pack = std::make_shared<const RosterPack>(body);
        }
        StaffMember staff;
        staff.userId = "u-ada";
        staff.name = "Adaeze Okafor";
        state.staff = staff;
        state.notice = std::move(notice);
        holder.set(state);
    }

    Holder<StationState> holder{StationState::initial()};
    int lockCalls = 0;
    int retryCalls = 0;
};

} // namespace movani::test
