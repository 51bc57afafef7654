// What the network screen shows of counter-to-counter sync: one line per other counter of the
// branch, a hint on why none can be reached, or why sync is not running at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"

namespace movani {

struct PeerInfo {
    std::string stationId;
    std::string code;
    std::string name;
    // The IPv4 address it was last found at.
    std::optional<std::string> address;
    // How it was found: "mdns" or "broadcast"; "" before it was found.
    std::string via;
    std::optional<Instant> lastSeen;
    std::optional<Instant> lastSync;
    // Entries stored from it since the program started.
    std::int64_t received = 0;
    // Entries from it refused because this counter holds their number under another id, or
    // because they do not carry the signature of the counter that made them: the two counters
    // disagree about a sale.
    std::int64_t clashes = 0;
    // Counters whose entries it holds up to the same number as this counter but not the same
    // ones, as the last exchange with it found: the two disagree about sales without either
    // knowing which.
    std::vector<std::string> diverging;
    // Why the last outgoing exchange failed; cleared by the next good one.
    std::optional<std::string> error;

    // Seen by discovery less than 120 seconds before `now`.
    bool seenRecently(Instant now) const;
    bool operator==(const PeerInfo&) const = default;
};

struct PeerStatus {
    // Ordered by code.
    std::vector<PeerInfo> peers;
    std::optional<std::string> hint;
    // Set when counter-to-counter sync is not running at all.
    std::optional<std::string> unavailable;

    bool operator==(const PeerStatus&) const = default;
};

} // namespace movani
