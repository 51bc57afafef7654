// The back-office endpoints a counter calls: one home for each path, used by every caller.
#pragma once

#include <string_view>

namespace movani::ApiPaths {

inline constexpr std::string_view managerToken = "/api/v1/core/auth/token/";
inline constexpr std::string_view branches = "/api/v1/core/branches/";
// The counters' own endpoints.
inline constexpr std::string_view stations = "/api/v1/station/business/station/stations/";
inline constexpr std::string_view enroll = "/api/v1/station/business/station/enroll/";
inline constexpr std::string_view roster = "/api/v1/station/business/station/roster/";
inline constexpr std::string_view pin = "/api/v1/station/business/station/pin/";
inline constexpr std::string_view goodbye = "/api/v1/station/business/station/goodbye/";
inline constexpr std::string_view sync = "/api/v1/station/business/station/sync/";
inline constexpr std::string_view appcast = "/api/v1/station/business/station/appcast/stable.xml";

} // namespace movani::ApiPaths
