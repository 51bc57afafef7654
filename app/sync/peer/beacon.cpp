/*
 * Writes and reads the JSON datagram by which counters announce themselves. The reader checks it
 * field by field and gives nothing for text that does not parse or a field that does not fit;
 * "code" is sent but not read here.
 */
#include "sync/peer/beacon.h"

#include "core/json.h"
#include "sync/peer/mdns_codec.h"

namespace movani {

std::string beaconPayload(const std::string& tenantId, const std::string& stationId,
                          const std::string& code) {
    Json beacon = Json::object();
    beacon["movani"] = 1;
    beacon["tenant"] = tenantId;
    beacon["station"] = stationId;
    beacon["code"] = code;
    beacon["port"] = kPeerPort;
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw on them.
    return beacon.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> readBeacon(std::string_view datagram, const std::string& tenantId,
                                      const std::string& ownStation) {
    Json beacon;
    try {
        beacon = parseJson(datagram);
    } catch (const FormatError&) {
        return std::nullopt;
    }
    const Json* movani = member(beacon, "movani");
    const Json* tenant = member(beacon, "tenant");
    const Json* station = member(beacon, "station");
    const Json* port = member(beacon, "port");
    if (movani == nullptr || !movani->is_number() || *movani != 1) return std::nullopt;
    if (tenant == nullptr || *tenant != tenantId) return std::nullopt;
    // A broadcast can come back to its sender, so a counter's own id is refused.
    if (station == nullptr || !station->is_string() || *station == ownStation) return std::nullopt;
    if (port == nullptr || !port->is_number()) return std::nullopt;
    return station->get<std::string>();
}

} // namespace movani
