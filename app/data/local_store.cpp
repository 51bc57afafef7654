#include "data/local_store.h"

namespace movani {

std::string sequenceUsedMessage(std::int64_t seq) {
    return "Sequence " + std::to_string(seq) + " already used";
}

std::int64_t sinceMillis(const std::string& instant) {
    auto parsed = parseIso(instant);
    if (!parsed) throw FormatError("The time \"" + instant + "\" is not an ISO-8601 date.");
    return epochMillis(*parsed);
}

} // namespace movani
