/*
 * Turns log entries into their JSON command form and back, and writes the server's answers into
 * them. The signed form and the text to be signed both build on the plain command form, so a
 * signature is never part of the text it covers. An answer is first read leniently into a result,
 * which is then laid over the entry's upload fields; those fields stay out of the command form.
 */
#include "data/log_entry.h"

#include "core/canonical_json.h"

namespace movani {

Json LogEntry::toCommand() const {
    // signedText() is made from exactly these members, so a change to them here changes the bytes
    // that signatures are made over.
    Json out = Json::object();
    out["id"] = id;
    out["station_id"] = stationId;
    out["seq"] = seq;
    out["kind"] = kind;
    // Without a staff id the member is still written, as null, so the form keeps its eight
    // members.
    out["staff_id"] = staffId ? Json(*staffId) : Json(nullptr);
    out["occurred_at"] = occurredAt;
    out["pack_etag"] = packEtag;
    out["payload"] = payload;
    return out;
}

LogEntry LogEntry::fromCommand(const Json& command) {
    if (!command.is_object()) throw FormatError("A command must be a JSON object.");
    LogEntry entry;
    entry.id = requireString(command, "id");
    entry.stationId = requireString(command, "station_id");
    entry.seq = requireInt(command, "seq");
    // Numbering starts at 1; a lower number could never be part of a contiguous head, and a
    // higher one than kMaxSeq would leave no room for the counter's next number.
    if (entry.seq < 1) throw FormatError("The member \"seq\" must be 1 or more.");
    if (entry.seq > kMaxSeq) {
        throw FormatError("The member \"seq\" must be at most " + std::to_string(kMaxSeq) + ".");
    }
    entry.kind = requireString(command, "kind");
    entry.staffId = optionalString(command, "staff_id");
    entry.occurredAt = requireString(command, "occurred_at");
    // The store files every entry by its instant; a text that is no date could not be filed.
    if (!parseIso(entry.occurredAt)) {
        throw FormatError("The member \"occurred_at\" must be an ISO-8601 date and time.");
    }
    entry.packEtag = stringOr(command, "pack_etag", "");
    entry.payload = requireObject(command, "payload");
    // A missing or null signature leaves the entry unsigned. One that is present must be a string:
    // 128 characters pass, 129 refuse the whole command.
    if (const Json* signature = member(command, "signature");
        signature != nullptr && !signature->is_null()) {
        if (!signature->is_string() ||
            signature->get_ref<const std::string&>().size() > kMaxEntrySignature) {
            throw FormatError("The member \"signature\" must be a short text.");
        }
        entry.signature = signature->get<std::string>();
    }
    return entry;
}

Json LogEntry::toSignedCommand() const {
    Json out = toCommand();
    // An unsigned entry gets no member at all, not an empty one.
    if (!signature.empty()) out["signature"] = signature;
    return out;
}

std::string LogEntry::signedText() const {
    return canonicalString(toCommand());
}

std::vector<std::string> LogEntry::flags() const {
    std::vector<std::string> out;
    const Json* list = member(serverOut, "flags");
    if (list == nullptr || !list->is_array()) return out;
    // An element that is not a string is kept as its JSON text: the number 7 becomes "7".
    for (const Json& flag : *list)
        out.push_back(flag.is_string() ? flag.get<std::string>() : flag.dump());
    return out;
}

Instant LogEntry::time() const {
    auto instant = parseIso(occurredAt);
    if (!instant) throw FormatError("The time \"" + occurredAt + "\" of an entry is not a date.");
    return *instant;
}

// Wrong shapes do not throw here. A status that is missing or not a string becomes "", which does
// not settle the entry, so it stays unsent.
ServerResult ServerResult::fromJson(const Json& answer) {
    ServerResult result;
    if (!answer.is_object()) return result;
    const Json* id = member(answer, "id");
    const Json* status = member(answer, "status");
    result.id = id != nullptr && id->is_string() ? id->get<std::string>() : "";
    result.status = status != nullptr && status->is_string() ? status->get<std::string>() : "";
    result.raw = answer;
    return result;
}

void takeResult(LogEntry& entry, const ServerResult& result) {
    entry.uploaded = result.settled();
    entry.serverStatus = result.status;
    // Members can be set by name only on an object; a list or a text here would make the
    // assignment below throw.
    if (!entry.serverOut.is_object()) entry.serverOut = Json::object();
    // Members of the same name are replaced and the others kept: {"a":1,"b":2} with the answer
    // {"b":3} becomes {"a":1,"b":3}.
    if (result.raw.is_object()) {
        for (const auto& [key, value] : result.raw.items())
            entry.serverOut[key] = value;
    }
}

} // namespace movani
