// What the upload loop shows: online or not (and since when), how much is still to send, when
// the last complete upload was, the last problem, and whether an upload is running.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"

namespace movani {

// Fields to replace when deriving a status; a field not given keeps its value.
struct SyncChange {
    std::optional<bool> online{};
    std::optional<Instant> offlineSince{};
    std::optional<std::int64_t> pending{};
    std::optional<Instant> lastSync{};
    std::optional<std::string> message{};
    std::optional<bool> busy{};
    std::optional<std::int64_t> flagged{};
    // offlineSince becomes none, whatever `offlineSince` says.
    bool clearOffline = false;
    // message becomes none, whatever `message` says.
    bool clearMessage = false;
};

struct SyncStatus {
    // None until the first upload run ends (shown as connecting).
    std::optional<bool> online;
    // When the back office stopped answering; kept across restarts.
    std::optional<Instant> offlineSince;
    // Entries not yet settled by the back office.
    std::int64_t pending = 0;
    // Local time of the last complete upload; kept across restarts.
    std::optional<Instant> lastSync;
    // The last problem to show.
    std::optional<std::string> message;
    bool busy = false;
    // Entries of the last complete upload the back office flagged for review.
    std::int64_t flagged = 0;

    [[nodiscard]] SyncStatus copyWith(SyncChange change) const;
    bool operator==(const SyncStatus&) const = default;
};

} // namespace movani
