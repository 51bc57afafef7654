/*
 * Builds display text from the statuses by joining strings, and keeps no state between calls.
 * Optional fields decide what appears: a missing time drops its clause or its whole line. Instants
 * are first converted with businessTime for the caller's zone and then formatted, and the lists
 * come back in the order they are shown.
 */
#include "ui/network/network_texts.h"

#include "core/text.h"

namespace movani {
namespace {

std::string pendingPart(std::int64_t pending) {
    return pending == 0 ? "all synced" : counted(pending, "record", "records") + " waiting to sync";
}

} // namespace

std::string syncLine(const SyncStatus& status, std::optional<std::string_view> zone) {
    // This asks whether the online state is known, not whether it is false, and must precede the
    // dereference below. With the state unknown and nothing pending the text is a bare
    // "Connecting...", whereas offline with no start time and nothing pending gives "Offline, all
    // synced".
    if (!status.online)
        return status.pending > 0 ? "Connecting, " + pendingPart(status.pending) : "Connecting...";
    if (*status.online) return "Online, " + pendingPart(status.pending);
    std::string line = "Offline";
    if (status.offlineSince) line += " since " + hhmm(businessTime(zone, *status.offlineSince));
    return line + ", " + pendingPart(status.pending);
}

std::vector<std::string> cloudLines(const SyncStatus& status,
                                    std::optional<std::string_view> zone) {
    std::vector<std::string> lines;
    if (status.lastSync)
        lines.push_back("Last synced " + dayTime(businessTime(zone, *status.lastSync)));
    if (status.flagged > 0)
        lines.push_back(std::to_string(status.flagged) +
                        " of the last batch were flagged for a manager to review.");
    // Added whatever the status, so the list is never empty.
    lines.push_back("Sales made on other counters and picked up here are sent too, so a counter "
                    "that stays offline still gets its sales to the cloud.");
    return lines;
}

std::string peerTitle(const PeerInfo& peer) {
    return "Counter " + peer.code + "  " + peer.name;
}

// The number of refused sales also sets the grammar: a clash count of 1 takes "was" and "it", a
// count of 3 takes "were" and "them". Any way of finding the counter other than "mdns" is worded
// as broadcast, and the picked-up count is shown only once there has been a swap.
std::vector<std::string> peerLines(const PeerInfo& peer, std::optional<std::string_view> zone) {
    std::vector<std::string> lines;
    if (!peer.address)
        lines.push_back("Not seen on this network yet");
    else
        lines.push_back("At " + *peer.address + " (found by " +
                        (peer.via == "mdns" ? "mDNS" : "broadcast") + ")");
    if (peer.lastSync)
        lines.push_back("Last swapped sales " + hhmm(businessTime(zone, *peer.lastSync)) + ", " +
                        std::to_string(peer.received) + " picked up so far");
    // Entries refused because this counter holds the same number under another id, or because
    // they lack their maker's signature.
    if (peer.clashes > 0)
        lines.push_back(counted(peer.clashes, "sale", "sales") + " from it " +
                        (peer.clashes == 1 ? "was" : "were") +
                        " not taken: the two counters disagree about " +
                        (peer.clashes == 1 ? "it" : "them") + ". Tell a manager.");
    if (!peer.diverging.empty())
        lines.push_back(
            "It holds other sales than this counter under the same numbers of " +
            counted(static_cast<std::int64_t>(peer.diverging.size()), "counter", "counters") +
            ". Tell a manager.");
    if (peer.error) lines.push_back(*peer.error);
    return lines;
}

} // namespace movani
