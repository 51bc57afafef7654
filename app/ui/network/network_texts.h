// The words of the status bar and the network screen, worked out from the sync and peer statuses
// alone, so they are checked without widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "state/peer_status.h"
#include "sync/sync_status.h"

namespace movani {

// The one-line summary of the upload: "Online, all synced", "Offline since 09:30, 2 sales waiting
// to sync", "Connecting...". Times are on the business's clock of `zone` (none: the computer's).
std::string syncLine(const SyncStatus& status, std::optional<std::string_view> zone);

// The lines under the cloud card's title: when it last synced, what was flagged, and why sales of
// other counters are sent too.
std::vector<std::string> cloudLines(const SyncStatus& status, std::optional<std::string_view> zone);

inline constexpr const char* kOnlyCounter = "This is the only counter registered at this branch.";
inline constexpr const char* kSwapNow = "Swap sales with other counters now";

// "Counter C2  Drinks bar".
std::string peerTitle(const PeerInfo& peer);
// Where the counter was found, its last swap, sales refused because the two counters disagree,
// and its last error.
std::vector<std::string> peerLines(const PeerInfo& peer, std::optional<std::string_view> zone);

} // namespace movani
