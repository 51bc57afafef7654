#include "data/drift_store.h"

#include <algorithm>

namespace movani {
namespace {

Json storedObject(const std::string& text, const std::string& id, std::string_view column) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        throw FormatError("The stored " + std::string(column) + " of entry " + id +
                          " is not a JSON object.");
    }
    return value;
}

LogEntry readEntry(const Statement& row) {
    LogEntry entry;
    entry.id = row.text("id");
    entry.stationId = row.text("station_id");
    entry.seq = row.integer("seq");
    entry.kind = row.text("kind");
    entry.staffId = row.optionalText("staff_id");
    entry.occurredAt = row.text("occurred_at");
    entry.packEtag = row.text("pack_etag");
    entry.payload = storedObject(row.text("payload"), entry.id, "payload");
    entry.uploaded = row.integer("uploaded") == 1;
    entry.serverStatus = row.text("server_status");
    entry.serverOut = storedObject(row.text("server_out"), entry.id, "server_out");
    return entry;
}

std::vector<LogEntry> readAll(Statement& statement) {
    std::vector<LogEntry> out;
    while (statement.step())
        out.push_back(readEntry(statement));
    return out;
}

// True when the entry was stored; a clash on id or (station_id, seq) leaves the row untouched.
bool insertOne(Connection& db, const LogEntry& e) {
    // What is written must read back: both columns always hold a JSON object.
    if (!e.payload.is_object() || !e.serverOut.is_object()) {
        throw FormatError("The entry " + e.id + " has a payload that is not a JSON object.");
    }
    std::int64_t occurredMs = epochMillis(e.time());
    db.prepare("INSERT OR IGNORE INTO log (id, station_id, seq, kind, staff_id, occurred_at, "
               "occurred_ms, pack_etag, payload, uploaded, server_status, server_out) VALUES (?, "
               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, e.id)
        .bind(2, e.stationId)
        .bind(3, e.seq)
        .bind(4, e.kind)
        .bind(5, e.staffId)
        .bind(6, e.occurredAt)
        .bind(7, occurredMs)
        .bind(8, e.packEtag)
        .bind(9, e.payload.dump())
        .bind(10, std::int64_t{e.uploaded ? 1 : 0})
        .bind(11, e.serverStatus)
        .bind(12, e.serverOut.dump())
        .step();
    Statement changes = db.prepare("SELECT changes() AS n");
    changes.step();
    return changes.integer("n") > 0;
}

void advanceHead(Connection& db, const std::string& station) {
    std::int64_t head = 0;
    {
        Statement current = db.prepare("SELECT contiguous FROM heads WHERE station_id = ?");
        current.bind(1, station);
        if (current.step()) head = current.integer("contiguous");
    }
    {
        Statement seqs =
            db.prepare("SELECT seq FROM log WHERE station_id = ? AND seq > ? ORDER BY seq");
        seqs.bind(1, station).bind(2, head);
        while (seqs.step() && seqs.integer("seq") == head + 1)
            ++head;
    }
    db.prepare("INSERT INTO heads (station_id, contiguous) VALUES (?, ?) ON CONFLICT(station_id) "
               "DO UPDATE SET contiguous = excluded.contiguous")
        .bind(1, station)
        .bind(2, head)
        .step();
}

std::optional<LogEntry> findById(Connection& db, const std::string& id) {
    Statement statement = db.prepare("SELECT * FROM log WHERE id = ?");
    statement.bind(1, id);
    if (!statement.step()) return std::nullopt;
    return readEntry(statement);
}

std::int64_t count(Connection& db, std::string_view sql) {
    Statement statement = db.prepare(sql);
    statement.step();
    return statement.integer("n");
}

} // namespace

QCoro::Task<std::optional<std::string>> DriftStore::getValue(std::string key) {
    auto job = [key](Connection& db) -> std::optional<std::string> {
        Statement statement = db.prepare("SELECT value FROM kv WHERE key = ?");
        statement.bind(1, key);
        if (!statement.step()) return std::nullopt;
        return statement.text("value");
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<> DriftStore::setValue(std::string key, std::optional<std::string> value) {
    auto job = [key, value](Connection& db) {
        if (value) {
            db.prepare("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET "
                       "value = excluded.value")
                .bind(1, key)
                .bind(2, *value)
                .step();
        } else {
            db.prepare("DELETE FROM kv WHERE key = ?").bind(1, key).step();
        }
    };
    co_await _db.run(std::move(job));
}

QCoro::Task<> DriftStore::clearValues() {
    auto job = [](Connection& db) { db.exec("DELETE FROM kv"); };
    co_await _db.run(std::move(job));
}

QCoro::Task<> DriftStore::wipe() {
    auto job = [](Connection& db) {
        inTransaction(db, [&] {
            db.exec("DELETE FROM log");
            db.exec("DELETE FROM heads");
            db.exec("DELETE FROM kv");
        });
    };
    co_await _db.run(std::move(job));
}

QCoro::Task<LogEntry> DriftStore::appendOwn(std::string stationId, EntryBuilder build) {
    auto job = [stationId, build = std::move(build)](Connection& db) {
        return inTransaction(db, [&] {
            Statement top = db.prepare("SELECT COALESCE(MAX(seq), 0) AS top FROM log WHERE "
                                       "station_id = ?");
            top.bind(1, stationId);
            top.step();
            LogEntry entry = build(top.integer("top") + 1);
            if (!insertOne(db, entry)) throw std::runtime_error(sequenceUsedMessage(entry.seq));
            advanceHead(db, stationId);
            return entry;
        });
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::insertMany(std::vector<LogEntry> entries) {
    auto job = [entries = std::move(entries)](Connection& db) {
        return inTransaction(db, [&] {
            std::int64_t stored = 0;
            std::vector<std::string> stations;
            for (const auto& entry : entries) {
                if (!insertOne(db, entry)) continue;
                ++stored;
                if (std::find(stations.begin(), stations.end(), entry.stationId) ==
                    stations.end()) {
                    stations.push_back(entry.stationId);
                }
            }
            for (const auto& station : stations)
                advanceHead(db, station);
            return stored;
        });
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<Vector> DriftStore::vector() {
    auto job = [](Connection& db) {
        Vector out;
        Statement statement = db.prepare("SELECT station_id, contiguous FROM heads");
        while (statement.step())
            out[statement.text("station_id")] = statement.integer("contiguous");
        return out;
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::vector<LogEntry>> DriftStore::entriesAfter(Vector vector, std::int64_t limit) {
    auto job = [vector = std::move(vector), limit](Connection& db) {
        std::vector<LogEntry> out;
        if (limit <= 0) return out;
        Statement statement = db.prepare("SELECT * FROM log ORDER BY station_id, seq");
        while (statement.step()) {
            auto it = vector.find(statement.text("station_id"));
            if (statement.integer("seq") <= (it == vector.end() ? 0 : it->second)) continue;
            out.push_back(readEntry(statement));
            if (static_cast<std::int64_t>(out.size()) >= limit) break;
        }
        return out;
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::vector<LogEntry>> DriftStore::entriesSince(std::string instant) {
    std::int64_t since = sinceMillis(instant);
    auto job = [since](Connection& db) {
        Statement statement =
            db.prepare("SELECT * FROM log WHERE occurred_ms >= ? ORDER BY occurred_ms");
        statement.bind(1, since);
        return readAll(statement);
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::vector<LogEntry>> DriftStore::pendingUpload(std::int64_t limit) {
    auto job = [limit](Connection& db) {
        Statement statement = db.prepare("SELECT * FROM log WHERE uploaded = 0 ORDER BY "
                                         "server_status = 'invalid', station_id, seq LIMIT ?");
        statement.bind(1, limit);
        return readAll(statement);
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::pendingCount() {
    auto job = [](Connection& db) {
        return count(db, "SELECT COUNT(*) AS n FROM log WHERE uploaded = 0");
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::waitingCount() {
    auto job = [](Connection& db) {
        return count(
            db, "SELECT COUNT(*) AS n FROM log WHERE uploaded = 0 AND server_status != 'invalid'");
    };
    co_return co_await _db.run(std::move(job));
}

QCoro::Task<> DriftStore::markResults(std::vector<ServerResult> results) {
    auto job = [results = std::move(results)](Connection& db) {
        inTransaction(db, [&] {
            for (const auto& result : results) {
                auto entry = findById(db, result.id);
                if (!entry) continue;
                Json merged = entry->serverOut;
                if (result.raw.is_object()) {
                    for (const auto& [key, value] : result.raw.items())
                        merged[key] = value;
                }
                db.prepare("UPDATE log SET uploaded = ?, server_status = ?, server_out = ? WHERE "
                           "id = ?")
                    .bind(1, std::int64_t{result.settled() ? 1 : 0})
                    .bind(2, result.status)
                    .bind(3, merged.dump())
                    .bind(4, result.id)
                    .step();
            }
        });
    };
    co_await _db.run(std::move(job));
}

QCoro::Task<std::optional<LogEntry>> DriftStore::byId(std::string id) {
    auto job = [id](Connection& db) { return findById(db, id); };
    co_return co_await _db.run(std::move(job));
}

} // namespace movani
