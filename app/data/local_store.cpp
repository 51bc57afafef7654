/*
 * Holds the rules on entries that do not depend on a database: which number comes next, what may
 * be stored, how numbers gather into runs and how a time becomes milliseconds. They keep no state
 * and report a broken rule by throwing.
 */
#include "data/local_store.h"

#include "core/errors.h"

namespace movani {

std::string sequenceUsedMessage(std::int64_t seq) {
    return "Sequence " + std::to_string(seq) + " already used";
}

std::int64_t nextSeq(std::int64_t highest) {
    // Stops at the limit rather than going past it, as checkStorable would reject the larger
    // number.
    if (highest >= kMaxSeq) {
        throw UserError("This counter has used up its sequence numbers; ask for support.",
                        "highest stored seq " + std::to_string(highest));
    }
    return highest + 1;
}

std::size_t checkStorable(const LogEntry& entry) {
    if (entry.seq < 1 || entry.seq > kMaxSeq) {
        throw FormatError("The entry " + entry.id + " has a number outside 1 to " +
                          std::to_string(kMaxSeq) + ".");
    }
    if (!entry.payload.is_object() || !entry.serverOut.is_object()) {
        throw FormatError("The entry " + entry.id + " has a payload that is not a JSON object.");
    }
    // Stored rows are read back with the depth limit of every outside reader.
    if (jsonDepth(entry.payload) > kMaxJsonDepth || jsonDepth(entry.serverOut) > kMaxJsonDepth) {
        throw FormatError("The entry " + entry.id + " is nested too deeply.");
    }
    (void)entry.time();
    // The command form is what uploads and peers carry; text that cannot be written as JSON
    // would break every batch it is in.
    std::size_t bytes = 0;
    try {
        // The size is measured on the command form, so server_out does not count towards it,
        // though it must be writable as JSON too.
        bytes = entry.toCommand().dump().size();
        (void)entry.serverOut.dump();
    } catch (const Json::exception&) {
        throw FormatError("An entry holds text that is not valid UTF-8.");
    }
    if (bytes > kMaxEntryBytes) {
        throw EntryTooLarge("The entry " + entry.id + " is " + std::to_string(bytes) +
                            " bytes long, more than " + std::to_string(kMaxEntryBytes) + ".");
    }
    return bytes;
}

// Numbers must come in ascending order without repeats: 4, 5, 7 give the runs 4 to 5 and 7 to 7,
// while a second 5 would open a run of its own.
void addToRuns(std::vector<SeqRun>& runs, std::int64_t seq) {
    if (!runs.empty() && runs.back().last + 1 == seq) {
        runs.back().last = seq;
    } else {
        runs.push_back(SeqRun{seq, seq});
    }
}

std::int64_t sinceMillis(const std::string& instant) {
    auto parsed = parseIso(instant);
    if (!parsed) throw FormatError("The time \"" + instant + "\" is not an ISO-8601 date.");
    return epochMillis(*parsed);
}

} // namespace movani
