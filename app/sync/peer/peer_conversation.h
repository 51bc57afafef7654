// The order of a conversation between two counters, turn by turn, over any PeerLink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sync/peer/peer_exchange.h"
#include "sync/peer/peer_lines.h"

namespace movani {

// Either side ends after this many turns, so neither can be held by a partner that always has
// "more".
inline constexpr int kMaxTurns = 50;

// The connecting side: turns until neither side has more; returns the entries stored over all
// turns. Any failure (a hang-up, silence, an untrusted answer, a bad line) ends it with that
// failure; what earlier turns stored stays stored.
QCoro::Task<std::int64_t> converseAsConnecting(PeerExchange& exchange, PeerLink& link);

// The accepting side, for a connection whose certificate belongs to `station`: every hello must
// name that counter, or the conversation stops unanswered. `onTurn` is told each turn's count.
// Ends quietly (never fails) when the other side hangs up or breaks the protocol.
QCoro::Task<> converseAsAccepting(PeerExchange& exchange, PeerLink& link, std::string station,
                                  std::function<void(std::int64_t added)> onTurn);

} // namespace movani
