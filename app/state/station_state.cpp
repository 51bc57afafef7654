/*
 * Converts the open shift to and from its stored JSON and derives new counter states from old
 * ones. The source state is left untouched, so readers holding it see no change.
 */
#include "state/station_state.h"

#include <algorithm>

namespace movani {

Json ShiftInfo::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["opened_at"] = openedAt;
    json["float"] = floatKobo;
    json["by"] = by;
    if (seq > 0) json["seq"] = seq;
    return json;
}

ShiftInfo ShiftInfo::fromJson(const Json& json) {
    if (!json.is_object()) throw FormatError("The open shift is not an object.");
    // A negative "seq" is raised to 0, the value for not known, which toJson leaves out again.
    return ShiftInfo{requireString(json, "id"), requireString(json, "opened_at"),
                     requireInt(json, "float"), stringOr(json, "by"),
                     std::max<std::int64_t>(intOr(json, "seq", 0), 0)};
}

StationState StationState::copyWith(StationChange change) const {
    StationState next = *this;
    if (change.phase) next.phase = *change.phase;
    if (change.identity) next.identity = std::move(change.identity);
    // A null pointer counts as not given, so the old pack stays.
    if (change.pack) next.pack = std::move(change.pack);
    if (change.staff) next.staff = std::move(change.staff);
    if (change.recentStaff) next.recentStaff = std::move(*change.recentStaff);
    if (change.shift) next.shift = std::move(change.shift);
    if (change.notice) next.notice = std::move(change.notice);
    if (change.dataVersion) next.dataVersion = *change.dataVersion;
    if (change.keyLost) next.keyLost = *change.keyLost;
    if (change.unsent) next.unsent = *change.unsent;
    if (change.signOut) next.staff.reset();
    if (change.clearShift) next.shift.reset();
    if (change.clearNotice) next.notice.reset();
    return next;
}

// With A, B, C, D, E, F stored, C signing in gives C, A, B, D, E, F; a new G gives G, A, B, C, D,
// E, and F drops out.
std::vector<std::string> StationState::recentWith(const std::string& userId) const {
    std::vector<std::string> recent{userId};
    for (const std::string& earlier : recentStaff) {
        if (recent.size() >= kRecentStaff) break;
        if (earlier != userId) recent.push_back(earlier);
    }
    return recent;
}

} // namespace movani
