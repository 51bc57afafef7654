// The counter's life cycle as one immutable value every screen watches: the phase, who the counter
// is, the pack in force, who is signed in, the open shift and a standing notice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/roster_pack.h"
#include "state/identity.h"

namespace movani {

// Declared in life-cycle order; the root screen shows one screen per phase.
enum class Phase { loading, setup, locked, selling, retired };

// The shift open on this counter, as stored under "open_shift".
struct ShiftInfo {
    std::string id;
    // ISO-8601 time of opening.
    std::string openedAt;
    // Opening float in kobo ("float" in JSON; the word is taken in C++).
    std::int64_t floatKobo = 0;
    // Who opened it; "" when not recorded.
    std::string by;
    // The own number of its "shift_open" entry ("seq" in JSON): the shift's entries are this
    // counter's from there on, whatever their clock times say. 0 when not known.
    std::int64_t seq = 0;

    Json toJson() const;
    // "id", "opened_at" and "float" are required (FormatError otherwise); "by" reads as "" and
    // "seq" as 0 when absent.
    static ShiftInfo fromJson(const Json& json);
    bool operator==(const ShiftInfo&) const = default;
};

// Fields to replace when deriving a state; a field not given keeps its value. Identity and pack
// can only be replaced this way, never emptied: retirement and reset build a fresh state.
struct StationChange {
    std::optional<Phase> phase{};
    std::optional<Identity> identity{};
    std::shared_ptr<const RosterPack> pack{};
    std::optional<StaffMember> staff{};
    std::optional<std::vector<std::string>> recentStaff{};
    std::optional<ShiftInfo> shift{};
    std::optional<std::string> notice{};
    std::optional<std::int64_t> dataVersion{};
    std::optional<bool> keyLost{};
    std::optional<std::int64_t> unsent{};
    // Staff becomes none, whatever `staff` says.
    bool signOut = false;
    // Shift becomes none, whatever `shift` says.
    bool clearShift = false;
    // Notice becomes none, whatever `notice` says.
    bool clearNotice = false;
};

struct StationState {
    Phase phase = Phase::loading;
    std::optional<Identity> identity;
    // Shared with the pack manager and with whoever read it before a newer one arrived.
    std::shared_ptr<const RosterPack> pack;
    std::optional<StaffMember> staff;
    // Who signed in lately, most recent first, at most kRecentStaff, no repeats.
    std::vector<std::string> recentStaff;
    std::optional<ShiftInfo> shift;
    std::optional<std::string> notice;
    // Raised by one whenever local data changes; readers of the log re-read then.
    std::int64_t dataVersion = 0;
    // Retired because the device token can no longer be read.
    bool keyLost = false;
    // Commands still to reach the server, counted when the counter was found retired.
    std::int64_t unsent = 0;

    static constexpr std::size_t kRecentStaff = 6;

    // Phase loading, everything else empty.
    static StationState initial() { return {}; }
    // After a reset: phase setup, everything else empty.
    static StationState setup() {
        StationState state;
        state.phase = Phase::setup;
        return state;
    }

    [[nodiscard]] StationState copyWith(StationChange change) const;
    // `userId` first, then the earlier ones without it, cut to kRecentStaff.
    [[nodiscard]] std::vector<std::string> recentWith(const std::string& userId) const;

    // Packs compare by identity: a new pack is always a new object.
    bool operator==(const StationState&) const = default;
};

} // namespace movani
