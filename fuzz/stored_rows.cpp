// Rows of the counter's log as a damaged disk, an older program or another program may have left
// them, read through the store's own reads. A read gives entries or the store's FormatError, and
// an entry it gives can go out as the command form (text that JSON can carry, nesting within the
// limit), so one bad row cannot stop every later upload.
//
// Input: the twelve columns of one row, one per line, in table order (id, station_id, seq, kind,
// staff_id, occurred_at, occurred_ms, pack_etag, payload, uploaded, server_status, server_out);
// "\N" is NULL and missing columns take a plain sale's values.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/drift_store.h"
#include "fuzz_support.h"
#include "support/run_task.h"

using namespace movani;

namespace {

using Row = std::vector<std::optional<std::string>>;

const Row kDefaults = {"e-1",           "st-1", "1",  "sale", std::nullopt, "2024-05-01T09:30:00Z",
                       "1714552200000", "",     "{}", "0",    "",           "{}"};

Row rowOf(std::string_view text) {
    Row row;
    std::size_t at = 0;
    while (row.size() < kDefaults.size() && at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view field = text.substr(at, end - at);
        row.push_back(field == "\\N" ? std::nullopt : std::optional<std::string>(field));
        at = end + 1;
    }
    while (row.size() < kDefaults.size())
        row.push_back(kDefaults[row.size()]);
    return row;
}

QCoro::Task<bool> replaceRows(StationDatabase& db, Row row) {
    auto job = [row](Connection& connection) {
        connection.exec("DELETE FROM log");
        Statement insert = connection.prepare(
            "INSERT INTO log (id, station_id, seq, kind, staff_id, occurred_at, occurred_ms, "
            "pack_etag, payload, uploaded, server_status, server_out) VALUES (?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?)");
        for (std::size_t i = 0; i < row.size(); ++i)
            insert.bind(static_cast<int>(i) + 1, row[i]);
        try {
            insert.step();
        } catch (const SqliteError&) {
            return false; // the table's own constraints keep such a row out of any file
        }
        return true;
    };
    co_return co_await db.run(std::move(job));
}

DriftStore& store() {
    static std::shared_ptr<StationDatabase> db = [] {
        fuzz::ensureQt();
        auto made = std::make_shared<StationDatabase>(":memory:");
        test::runTask(made->probe());
        return made;
    }();
    static DriftStore drift(db);
    return drift;
}

void checkEntry(const LogEntry& entry) {
    fuzz::require(entry.payload.is_object() && entry.serverOut.is_object(),
                  "a read entry whose payload or answer is not an object");
    fuzz::require(jsonDepth(entry.payload) <= kMaxJsonDepth &&
                      jsonDepth(entry.serverOut) <= kMaxJsonDepth,
                  "a read entry nested deeper than any reader of outside JSON allows");
    try {
        (void)entry.toCommand().dump();
    } catch (const nlohmann::json::exception& error) {
        fuzz::require(false, std::string("a read entry cannot be uploaded: ") + error.what());
    }
}

// Runs one read: it gives entries (each is checked) or refuses with a documented error.
template <typename Read> void read(Read&& run) {
    try {
        for (const LogEntry& entry : run())
            checkEntry(entry);
    } catch (const FormatError&) {
        // A row the store names as unreadable.
    } catch (const UserError&) {
        // A damaged file, said in a sentence.
    } catch (const std::exception& error) {
        fuzz::require(false,
                      std::string("a read failed with an undocumented error: ") + error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DriftStore& drift = store();
    const Row row = rowOf(fuzz::textOf(data, size));
    if (!test::runTask(replaceRows(drift.database(), row))) return 0;
    const std::string id = row[0].value_or("");

    read([&] {
        auto found = test::runTask(drift.byId(id));
        return found ? std::vector<LogEntry>{*found} : std::vector<LogEntry>{};
    });
    read([&] { return test::runTask(drift.entriesAfter(Vector{}, 10)); });
    read([&] { return test::runTask(drift.pendingUpload(10)); });
    read([&] { return test::runTask(drift.entriesSince("1900-01-01T00:00:00Z")); });
    read([&] {
        ServerResult result;
        result.id = id;
        result.status = "applied";
        test::runTask(drift.markResults({result}));
        return test::runTask(drift.pendingUpload(10));
    });
    return 0;
}
