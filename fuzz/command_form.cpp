// The command form that uploads and peers carry: whatever fromCommand accepts comes back through
// toCommand unchanged, and reading that form again gives the same entry.
#include "data/log_entry.h"
#include "fuzz_support.h"

using namespace movani;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> read = fuzz::jsonOf(data, size);
    if (!read) return 0;
    const Json& command = *read;
    LogEntry entry;
    try {
        entry = LogEntry::fromCommand(command);
    } catch (const FormatError&) {
        return 0; // refused whole, with a sentence
    }
    fuzz::require(entry.seq >= 1, "an accepted command numbered below 1");
    fuzz::require(parseIso(entry.occurredAt).has_value(), "an accepted command with no date");

    const Json written = entry.toCommand();
    fuzz::require(written.size() == 8, "the command form has eight members");
    LogEntry again;
    try {
        again = LogEntry::fromCommand(written);
    } catch (const FormatError& error) {
        fuzz::require(false, std::string("the written form does not read back: ") + error.what());
    }
    fuzz::require(again == entry, "the command form does not read back to the same entry");
    fuzz::require(again.toCommand() == written, "writing the command form twice differs");
    // Every member the reader took is carried unchanged.
    for (const char* key : {"id", "station_id", "seq", "kind", "occurred_at", "payload"}) {
        fuzz::require(written.at(key) == command.at(key), std::string("member changed: ") + key);
    }
    // Text goes back out as text: the upload and the peer line are dumps of this form.
    try {
        fuzz::require(parseJson(written.dump()) == written, "the dumped form reads differently");
    } catch (const nlohmann::json::type_error&) {
        // Text that is not UTF-8 cannot be written as JSON; the reader accepted it.
        fuzz::require(false, "an accepted command holds text that is not UTF-8");
    }
    return 0;
}
