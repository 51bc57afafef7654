// The JSON beacon a counter broadcasts so the others of its business find it where multicast
// DNS is blocked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movani {

inline constexpr std::uint16_t kBeaconPort = 47811;

std::string beaconPayload(const std::string& tenantId, const std::string& stationId,
                          const std::string& code);

// The counter id a beacon announces, when it is one of this tenant's other counters: a JSON
// object with "movani" 1, this "tenant", a "station" text other than `ownStation`, and a number in
// "port". Anything else is nothing.
std::optional<std::string> readBeacon(std::string_view datagram, const std::string& tenantId,
                                      const std::string& ownStation);

} // namespace movani
