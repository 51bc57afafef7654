/*
 * Decides whether a counter's last sighting is still fresh.
 */
#include "state/peer_status.h"

namespace movani {

bool PeerInfo::seenRecently(Instant now) const {
    // 119 seconds passes, exactly 120 does not.
    return lastSeen.has_value() && now - *lastSeen < std::chrono::seconds(120);
}

} // namespace movani
