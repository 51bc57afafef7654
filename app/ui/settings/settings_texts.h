// What the settings screen says, apart from its widgets.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "data/roster_pack.h"
#include "state/identity.h"

namespace movani {

inline constexpr const char* kManageStations = "core.manage_stations";
inline constexpr const char* kUpdatesWait = "Updates wait until the shift is closed.";
inline constexpr const char* kNobodyLocked = "Nobody is locked out on this counter.";

// "C1, Front counter, branch LEK"
QString counterRow(const Identity& identity);
// The pack's business name, or the web name typed at set-up before any pack arrived.
QString businessRow(const RosterPack* pack, const Identity& identity);
// "Version 7, 3 people, 42 items"
QString packRow(const RosterPack& pack);
QString updatesSubtitle(bool shiftOpen);
// "1.0.0 (windows)", with the system this copy runs on in the brackets.
QString appVersionText();
QString removeCounterText(std::int64_t pending);
QString unlockedNotice(const StaffMember& person);

} // namespace movani
