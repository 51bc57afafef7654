// One command of the append-only log, and the back office's answer for one entry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json.h"

namespace movani {

// The highest sequence number taken anywhere: 2^53 - 1, the largest integer every JSON reader on
// the way (the back office, other counters) keeps exact.
inline constexpr std::int64_t kMaxSeq = (std::int64_t{1} << 53) - 1;
// The longest "signature" member an entry may carry: Base64 of an ECDSA P-256 DER signature is at
// most 96 characters.
inline constexpr std::size_t kMaxEntrySignature = 128;

struct LogEntry {
    std::string id;
    std::string stationId;
    std::int64_t seq = 0;
    std::string kind;
    std::optional<std::string> staffId;
    std::string occurredAt;
    std::string packEtag;
    Json payload = Json::object();
    // The recording counter's signature over signedText(); "" when it did not sign (older
    // programs, and entries recorded before counters signed). Travels unchanged with the entry.
    std::string signature;
    // Upload state: local to this counter, never sent and never taken over from another.
    bool uploaded = false;
    std::string serverStatus;
    Json serverOut = Json::object();

    bool operator==(const LogEntry&) const = default;

    // The eight-member command form that uploads and peer exchanges carry.
    Json toCommand() const;
    // Reads the command form; any other shape is a FormatError and the object is rejected whole.
    // The optional "signature" member is read too: a string of at most kMaxEntrySignature
    // characters, anything else refuses the object.
    static LogEntry fromCommand(const Json& command);
    // The command form with the "signature" member after the eight when the entry is signed:
    // what a peer message and an upload carry. Readers that do not know it ignore it.
    Json toSignedCommand() const;
    // The canonical text of the command form: the bytes a counter signs.
    std::string signedText() const;

    // "flags" of serverOut as texts; empty when missing or not a list.
    std::vector<std::string> flags() const;
    // occurredAt as an instant; a FormatError when it is not an ISO-8601 date-time.
    Instant time() const;
    std::string payloadJson() const { return payload.dump(); }
};

struct ServerResult {
    std::string id;
    std::string status;
    Json raw = Json::object();

    // "applied", "held" and "duplicate" settle an entry; anything else leaves it unsent.
    bool settled() const {
        return status == "applied" || status == "held" || status == "duplicate";
    }
    static ServerResult fromJson(const Json& answer);
};

// What a stored entry becomes when the back office's result for it is written back: settled or
// not, the status, and the result's members laid over serverOut.
void takeResult(LogEntry& entry, const ServerResult& result);

// Entries whose seq is beyond `vector`'s head for their counter (0 when absent).
using Vector = std::map<std::string, std::int64_t>;

} // namespace movani
