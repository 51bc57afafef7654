/*
 * Keeps a counter's entry log, the per-station heads, key/value pairs and signer certificates in
 * SQLite. A public method packs its arguments into a job, _run hands that job to the database, and
 * SQLite failures come back as a UserError. Rows become LogEntry values through readEntry. New
 * rows go in through insertOne, and advanceHead must follow in the same transaction so that the
 * stored head agrees with the rows held. Jobs share one counter of unsent entries; those that
 * write adjust it after their transaction has ended, so a write that failed leaves it as it was.
 */
#include "data/drift_store.h"

#include <algorithm>

#include <sqlite3.h>

#include "core/errors.h"
#include "core/text.h"

namespace movani {
namespace {

// SQLite's own words stay in detail(); the sentence says what happened and what to do.
UserError storeFailure(const SqliteError& error) {
    const char* sentence = nullptr;
    // The low byte is SQLite's primary result code, with the extended detail above it:
    // SQLITE_IOERR_READ is 266, and 266 & 0xff gives 10, SQLITE_IOERR. Without the mask, extended
    // codes would fall to the default sentence.
    switch (error.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        sentence = "The local database is held by another program; close any other copy of "
                   "Movani Station and try again.";
        break;
    case SQLITE_READONLY:
        sentence = "The local database cannot be written; check that its file may be changed, "
                   "then restart the app.";
        break;
    case SQLITE_FULL:
        sentence = "The disk is full; free some space, then try again.";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        sentence = "The local database is damaged; keep its file and ask for support.";
        break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        sentence = "The local database could not be read or written; check the disk, then "
                   "restart the app.";
        break;
    default:
        sentence = "The local database failed; try again, and ask for support if it keeps "
                   "happening.";
        break;
    }
    return UserError(sentence, error.what());
}

// Text that does not parse and text that parses to something else, such as "[1]", both end in the
// same FormatError, which names the column and the entry.
Json storedObject(const std::string& text, const std::string& id, std::string_view column) {
    try {
        Json value = parseJson(text);
        if (value.is_object()) return value;
    } catch (const FormatError&) {
        // Reported below with the entry it belongs to.
    }
    throw FormatError("The stored " + std::string(column) + " of entry " + id +
                      " is not a JSON object.");
}

// The one reader of a stored row.
LogEntry readEntry(const Statement& row) {
    // Columns are fetched by name, so any query that selects the full row will do, whatever order
    // or extra columns it has; pendingUpload adds rowid in front.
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
    // NULL stands for an unsigned entry and is read as an empty string; insertOne does the reverse
    // when it writes.
    entry.signature = row.optionalText("signature").value_or("");
    // Every read entry can go out as JSON; the two objects above were read as JSON already.
    for (const std::string* text : {&entry.id, &entry.stationId, &entry.kind, &entry.occurredAt,
                                    &entry.packEtag, &entry.serverStatus, &entry.signature}) {
        // The message leaves the id out because the id may be the very text that is not UTF-8.
        if (!isUtf8(*text)) throw FormatError("A stored entry holds text that is not UTF-8.");
    }
    if (entry.staffId && !isUtf8(*entry.staffId))
        throw FormatError("A stored entry holds text that is not UTF-8.");
    return entry;
}

// One row that cannot be read throws and loses the whole result. pendingUpload walks its rows
// itself for that reason, so it can step over a bad one.
std::vector<LogEntry> readAll(Statement& statement) {
    std::vector<LogEntry> out;
    while (statement.step())
        out.push_back(readEntry(statement));
    return out;
}

// True when the entry was stored; a clash on id or (station_id, seq) leaves the row untouched.
bool insertOne(Connection& db, const LogEntry& e) {
    // What is written must read back and travel as it is.
    checkStorable(e);
    // The instant is stored twice: as the text given, which goes back out unchanged, and as
    // milliseconds, which the time queries compare and sort by.
    std::int64_t occurredMs = epochMillis(e.time());
    Statement& insert = db.cached(
        "INSERT OR IGNORE INTO log (id, station_id, seq, kind, staff_id, occurred_at, "
        "occurred_ms, pack_etag, payload, uploaded, server_status, server_out, signature) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, e.id)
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
        .bind(13, e.signature.empty() ? std::nullopt : std::optional(e.signature))
        .step();
    // The cached statement outlives this call, and SQLite refuses new bindings on a statement that
    // was stepped but not reset.
    insert.reset();
    // An insert that was ignored changes no row, so zero here means that the id or the number was
    // already taken.
    return db.changes() > 0;
}

// A station without a row has head 0, which makes 1 the first number expected from it.
std::int64_t storedHead(Connection& db, const std::string& station) {
    Statement current = db.prepare("SELECT contiguous FROM heads WHERE station_id = ?");
    current.bind(1, station);
    return current.step() ? current.integer("contiguous") : 0;
}

// Carries the stored head (at least `from`) on through the entries held beyond it.
void advanceHead(Connection& db, const std::string& station, std::int64_t from = 0) {
    // Taking the larger of the two means a head is not moved back. With a stored head of 3 and
    // entries 4, 5 and 7 held, the walk ends at 5 and waits for 6; with `from` at 6 it ends at 7.
    std::int64_t head = std::max(from, storedHead(db, station));
    {
        // The inner block ends this read before the heads row is written below.
        Statement seqs =
            db.prepare("SELECT seq FROM log WHERE station_id = ? AND seq > ? ORDER BY seq");
        seqs.bind(1, station).bind(2, head);
        while (seqs.step() && seqs.integer("seq") == head + 1)
            ++head;
    }
    // The row is written even when the head did not move. A station whose first held entry is
    // number 5 gets a row with 0, and so shows up in vector().
    db.prepare("INSERT INTO heads (station_id, contiguous) VALUES (?, ?) ON CONFLICT(station_id) "
               "DO UPDATE SET contiguous = excluded.contiguous")
        .bind(1, station)
        .bind(2, head)
        .step();
}

// The number appendOwn gives next: after the highest in range (a row beyond it, from an older
// program that let one in, must not stop this counter from recording) and after the head.
std::int64_t nextOwnSeq(Connection& db, const std::string& station) {
    // The head can be above the highest stored row, since raiseHead lifts it without adding
    // entries. With 7 as the highest row and a head of 9, the next number is 10. Call this in the
    // transaction that stores the number, or two entries could be given the same one.
    Statement top = db.prepare("SELECT seq FROM log WHERE station_id = ? AND seq <= ? "
                               "ORDER BY seq DESC LIMIT 1");
    top.bind(1, station).bind(2, kMaxSeq);
    std::int64_t highest = top.step() ? top.integer("seq") : 0;
    return nextSeq(std::max(highest, storedHead(db, station)));
}

std::optional<LogEntry> findById(Connection& db, const std::string& id) {
    Statement statement = db.prepare("SELECT * FROM log WHERE id = ?");
    statement.bind(1, id);
    if (!statement.step()) return std::nullopt;
    return readEntry(statement);
}

// The query must name its result column "n" and yield a row, as a COUNT without GROUP BY does even
// on an empty table.
std::int64_t count(Connection& db, std::string_view sql) {
    Statement statement = db.prepare(sql);
    statement.step();
    return statement.integer("n");
}

std::optional<std::string> readValue(Connection& db, const std::string& key) {
    Statement statement = db.prepare("SELECT value FROM kv WHERE key = ?");
    statement.bind(1, key);
    if (!statement.step()) return std::nullopt;
    return statement.text("value");
}

// Entries not uploaded and not refused.
std::int64_t waiting(Connection& db) {
    // Narrower than pendingCount, which includes refused entries: with five unsent rows, two of
    // them 'invalid', this gives 3 and pendingCount gives 5.
    return count(db,
                 "SELECT COUNT(*) AS n FROM log WHERE uploaded = 0 AND server_status != 'invalid'");
}

// Run this inside a transaction, so that a failure between the deletes cannot leave heads without
// their log. With both tables empty, numbering starts again at 1.
void wipeAll(Connection& db) {
    db.exec("DELETE FROM log");
    db.exec("DELETE FROM heads");
    db.exec("DELETE FROM kv");
    db.exec("DELETE FROM signers");
}

void writeValue(Connection& db, const std::string& key, const std::string& value) {
    db.prepare("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
               "excluded.value")
        .bind(1, key)
        .bind(2, value)
        .step();
}

} // namespace

// Only SqliteError is translated here. A FormatError or UserError thrown inside a job passes
// through to the caller unchanged.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&, Connection&>> DriftStore::_run(Work work) {
    using Result = std::invoke_result_t<Work&, Connection&>;
    // The error is copied out of the handler, so that the signal and the new exception are raised
    // after the handler has ended.
    std::optional<SqliteError> failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await _db.run(std::move(work));
            co_return;
        } else {
            co_return co_await _db.run(std::move(work));
        }
    } catch (const SqliteError& error) {
        failure = error;
    }
    if (failure->damaged() && !_damageReported) {
        // Set before the signal goes out, so a listener that calls the store again and meets the
        // same damage does not cause a second report. The caller still gets its UserError in
        // either case.
        _damageReported = true;
        emit events().damaged(failure->what());
    }
    throw storeFailure(*failure);
}

QCoro::Task<std::optional<std::string>> DriftStore::getValue(std::string key) {
    // Jobs take copies of their arguments, or take them over by move, because they run on the
    // database's worker and should not reach back into the caller's data.
    auto job = [key](Connection& db) { return readValue(db, key); };
    co_return co_await _run(std::move(job));
}

QCoro::Task<> DriftStore::setValue(std::string key, std::optional<std::string> value) {
    auto job = [key, value](Connection& db) {
        // No value removes the row, so getValue then finds nothing. An empty string is a value
        // like any other and stays stored.
        if (value) {
            writeValue(db, key, *value);
        } else {
            db.prepare("DELETE FROM kv WHERE key = ?").bind(1, key).step();
        }
    };
    co_await _run(std::move(job));
}

QCoro::Task<std::string> DriftStore::update(std::string key, ValueChange change) {
    auto job = [key, change = std::move(change)](Connection& db) {
        // Reading, changing and writing share one transaction, so no other write can come between
        // and be lost. `change` gets no value when the key is missing, and nothing is written if
        // it throws.
        return inTransaction(db, [&] {
            std::string value = change(readValue(db, key));
            writeValue(db, key, value);
            return value;
        });
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<> DriftStore::clearValues() {
    // Clears the key/value pairs alone; the log, the heads and the certificates stay.
    auto job = [](Connection& db) { db.exec("DELETE FROM kv"); };
    co_await _run(std::move(job));
}

QCoro::Task<> DriftStore::wipe() {
    // The job holds the shared counter itself rather than the store. Once the wipe has succeeded
    // the count is known to be 0, even if the backlog had not been counted before.
    auto job = [pending = _pending](Connection& db) {
        inTransaction(db, [&] { wipeAll(db); });
        *pending = 0;
    };
    co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::wipeIfSent() {
    auto job = [pending = _pending](Connection& db) {
        // Counting and wiping in one transaction keeps an entry from arriving between the two.
        // Zero returned means that everything was wiped; any other number is what still waits, and
        // nothing was touched. Refused entries do not hold the wipe back and go with the rest.
        const std::int64_t left = inTransaction(db, [&] {
            const std::int64_t left = waiting(db);
            if (left == 0) wipeAll(db);
            return left;
        });
        if (left == 0) *pending = 0;
        return left;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::setValueIfSent(std::string key, std::string value) {
    auto job = [key, value](Connection& db) {
        // Works as wipeIfSent does: zero returned means the value was written, and anything else
        // means it was not.
        return inTransaction(db, [&] {
            const std::int64_t left = waiting(db);
            if (left == 0) writeValue(db, key, value);
            return left;
        });
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<LogEntry> DriftStore::appendOwn(std::string stationId, EntryBuilder build,
                                            std::optional<AppendStamp> stamp, EntrySigner sign) {
    auto job = [stationId, build = std::move(build), stamp = std::move(stamp),
                sign = std::move(sign), pending = _pending](Connection& db) {
        LogEntry stored = inTransaction(db, [&] {
            // The order matters from here on. The number goes to the builder, the stamp then
            // changes the payload, and the signer comes last so that it signs the entry in its
            // final form. With 41 as both the highest row and the head, the entry is built as 42
            // and the head follows to 42.
            LogEntry entry = build(nextOwnSeq(db, stationId));
            if (stamp) {
                // The changed value goes both under its key and into the payload. Since it shares
                // the transaction with the entry, a failed insert does not use up a stamp.
                std::string value = stamp->change(readValue(db, stamp->key));
                writeValue(db, stamp->key, value);
                stamp->apply(entry.payload, value);
            }
            if (sign) entry.signature = sign(entry);
            // insertOne reports a clash by returning false; throwing here undoes the stamp and
            // keeps the head where it was.
            if (!insertOne(db, entry)) throw UserError(sequenceUsedMessage(entry.seq));
            advanceHead(db, stationId);
            return entry;
        });
        // Told only once the step is committed.
        if (*pending && !stored.uploaded) ++**pending;
        return stored;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::insertMany(std::vector<LogEntry> entries) {
    auto job = [entries = std::move(entries), pending = _pending](Connection& db) {
        // Declared outside the transaction so it can be read afterwards, and set to zero again
        // inside, so that running the body again would not count rows twice.
        std::int64_t unsent = 0;
        std::int64_t added = inTransaction(db, [&] {
            std::int64_t stored = 0;
            unsent = 0;
            std::vector<std::string> stations;
            for (const auto& entry : entries) {
                // An entry already held, or one whose number is taken, is skipped without an
                // error. Of five entries with two held, three are added and 3 is returned. An
                // entry that fails checkStorable throws instead, and none of the batch is kept.
                if (!insertOne(db, entry)) continue;
                ++stored;
                if (!entry.uploaded) ++unsent;
                if (std::find(stations.begin(), stations.end(), entry.stationId) ==
                    stations.end()) {
                    stations.push_back(entry.stationId);
                }
            }
            // Heads move after all rows are in, so the order within the batch does not matter:
            // entries 5 and then 4 on a head of 3 bring it to 5.
            for (const auto& station : stations)
                advanceHead(db, station);
            return stored;
        });
        // While the backlog has not been counted there is nothing to adjust; the first count will
        // include these rows.
        if (*pending) **pending += unsent;
        return added;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::vector<std::string>> DriftStore::clashing(std::vector<LogEntry> entries) {
    auto job = [entries = std::move(entries)](Connection& db) {
        std::vector<std::string> out;
        Statement held = db.prepare("SELECT id FROM log WHERE station_id = ? AND seq = ?");
        for (const auto& entry : entries) {
            held.bind(1, entry.stationId).bind(2, entry.seq);
            // The same number under the same id is a plain repeat, not a clash. What comes back
            // are the ids of the given entries, not of the rows held.
            if (held.step() && held.text("id") != entry.id) out.push_back(entry.id);
            held.reset();
        }
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::raiseHead(std::string stationId, std::int64_t seq,
                                                std::int64_t maxJump) {
    auto job = [stationId, seq, maxJump](Connection& db) {
        return inTransaction(db, [&] {
            std::int64_t before = storedHead(db, stationId);
            // Both inputs are brought into range before use, so a negative seq or maxJump raises
            // nothing. With a head of 100, seq 500 and maxJump 50, the floor is 150.
            std::int64_t floor = std::clamp<std::int64_t>(seq, 0, kMaxSeq);
            floor = std::min(floor, before + std::clamp<std::int64_t>(maxJump, 0, kMaxSeq));
            // Entries held just beyond the floor carry the head further: with 151 and 152 stored,
            // a floor of 150 ends at 152. The value returned is the head from before.
            if (floor > before) advanceHead(db, stationId, floor);
            return before;
        });
    };
    co_return co_await _run(std::move(job));
}

// Changed in place, so the row keeps its place in the storing order (readers of a day's window
// that keep a copy see no second entry under the same id).
QCoro::Task<std::optional<LogEntry>> DriftStore::renumberOwn(std::string stationId, std::string id,
                                                             EntrySigner sign) {
    auto job = [stationId, id, sign = std::move(sign)](Connection& db) {
        return inTransaction(db, [&]() -> std::optional<LogEntry> {
            std::optional<LogEntry> entry = findById(db, id);
            // An unknown id, another station's entry and one already uploaded all give nothing
            // back and change nothing.
            if (!entry || entry->stationId != stationId || entry->uploaded) return std::nullopt;
            // The row still has its old number at this point, so an entry that was the highest at
            // 7 moves to 8 and does not get 7 again.
            entry->seq = nextOwnSeq(db, stationId);
            // The server's earlier answer belonged to the old number. It is cleared before
            // signing, so the signer sees the entry as it will be stored.
            entry->serverStatus.clear();
            entry->serverOut = Json::object();
            // The old signature covered the old number; without a signer the entry becomes
            // unsigned. The unsent counter needs no change, as the row was unsent before and still
            // is.
            entry->signature = sign ? sign(*entry) : std::string();
            db.prepare("UPDATE log SET seq = ?, uploaded = 0, server_status = '', server_out = "
                       "'{}', signature = ? WHERE id = ?")
                .bind(1, entry->seq)
                .bind(2, entry->signature.empty() ? std::nullopt : std::optional(entry->signature))
                .bind(3, id)
                .step();
            advanceHead(db, stationId);
            return entry;
        });
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<Vector> DriftStore::vector() {
    auto job = [](Connection& db) {
        Vector out;
        Statement statement = db.prepare("SELECT station_id, contiguous FROM heads");
        while (statement.step())
            out[statement.text("station_id")] = statement.integer("contiguous");
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::vector<std::pair<std::int64_t, std::string>>>
DriftStore::idsBetween(std::string stationId, std::int64_t after, std::int64_t upto) {
    auto job = [stationId, after, upto](Connection& db) {
        std::vector<std::pair<std::int64_t, std::string>> out;
        // `after` is left out and `upto` is included: 3 and 6 give the entries held among 4, 5 and
        // 6.
        Statement rows = db.prepare(
            "SELECT seq, id FROM log WHERE station_id = ? AND seq > ? AND seq <= ? ORDER BY seq");
        rows.bind(1, stationId).bind(2, after).bind(3, upto);
        while (rows.step())
            out.emplace_back(rows.integer("seq"), rows.text("id"));
        return out;
    };
    co_return co_await _run(std::move(job));
}

// Numbers only, through the (station_id, seq) key.
QCoro::Task<HeldRuns> DriftStore::heldRuns(Vector heads, std::int64_t perCounter) {
    auto job = [heads = std::move(heads), perCounter](Connection& db) {
        HeldRuns out;
        Statement seqs =
            db.prepare("SELECT seq FROM log WHERE station_id = ? AND seq > ? ORDER BY seq");
        for (const auto& [station, head] : heads) {
            std::vector<SeqRun> runs;
            seqs.bind(1, station).bind(2, head);
            while (seqs.step()) {
                const std::int64_t seq = seqs.integer("seq");
                // A number that does not follow the last one opens a new run. With head 3,
                // perCounter 2 and 5, 6, 7, 10 and 12 held, the runs are 5 to 7 and 10 to 10; 12
                // would open a third and ends the walk. Checking the limit only when a run opens
                // lets the last run reach its full length.
                bool starts = runs.empty() || runs.back().last + 1 != seq;
                if (starts && static_cast<std::int64_t>(runs.size()) >= perCounter) break;
                addToRuns(runs, seq);
            }
            // The walk may have stopped midway, so the statement is reset before the next station
            // is bound.
            seqs.reset();
            // A station with nothing beyond its head is left out of the result.
            if (!runs.empty()) out[station] = std::move(runs);
        }
        return out;
    };
    co_return co_await _run(std::move(job));
}

// The rows of "SELECT * FROM log ORDER BY station_id, seq" beyond each counter's head, reached
// counter by counter through the (station_id, seq) key: a peer already in step costs a few index
// look-ups, not a read of the whole log.
QCoro::Task<std::vector<LogEntry>> DriftStore::entriesAfter(Vector vector, std::int64_t limit) {
    auto job = [vector = std::move(vector), limit](Connection& db) {
        std::vector<LogEntry> out;
        // SQLite takes a negative LIMIT as no limit, so this case ends before any query runs.
        if (limit <= 0) return out;
        Statement first = db.prepare("SELECT station_id FROM log ORDER BY station_id LIMIT 1");
        Statement next = db.prepare(
            "SELECT station_id FROM log WHERE station_id > ? ORDER BY station_id LIMIT 1");
        Statement range =
            db.prepare("SELECT * FROM log WHERE station_id = ? AND seq > ? ORDER BY seq LIMIT ?");
        if (!first.step()) return out;
        std::string station = first.text("station_id");
        for (;;) {
            auto it = vector.find(station);
            // A station the caller does not list is read from its first entry. The limit is what
            // is left of the total: with 100 asked for and 70 collected, this station may add 30.
            range.bind(1, station)
                .bind(2, it == vector.end() ? std::int64_t{0} : it->second)
                .bind(3, limit - static_cast<std::int64_t>(out.size()));
            while (range.step())
                out.push_back(readEntry(range));
            range.reset();
            if (static_cast<std::int64_t>(out.size()) >= limit) break;
            next.bind(1, station);
            if (!next.step()) break;
            // The id is taken before the reset, which ends access to the row's columns.
            std::string following = next.text("station_id");
            next.reset();
            // Only text ids are ever written; anything else could not move the walk on.
            if (following <= station) break;
            station = std::move(following);
        }
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::vector<LogEntry>> DriftStore::entriesSince(std::string instant) {
    // Converted before the job is made, so text that is not a date throws without touching the
    // database.
    std::int64_t since = sinceMillis(instant);
    auto job = [since](Connection& db) {
        // Ties in the order they were stored, as the memory store keeps them.
        Statement statement =
            db.prepare("SELECT * FROM log WHERE occurred_ms >= ? ORDER BY occurred_ms, rowid");
        statement.bind(1, since);
        return readAll(statement);
    };
    co_return co_await _run(std::move(job));
}

// The storing order is the rowid: the rows after a position are a range of the table's own key,
// so a reader that keeps up pays for what is new, not for the day ("+" keeps SQLite from walking
// the day through the time index instead).
QCoro::Task<StoredSince> DriftStore::entriesStoredAfter(std::string instant,
                                                        std::int64_t position) {
    std::int64_t since = sinceMillis(instant);
    auto job = [since, position](Connection& db) {
        StoredSince out;
        // The end position is fixed before the rows are read and bounds them, so a row stored in
        // between is left for the next call. From position 40 with 45 as the highest rowid, rows
        // 41 to 45 are looked at and 45 is returned, even when some are too old to be included.
        Statement last = db.prepare("SELECT IFNULL(MAX(rowid), 0) AS n FROM log");
        last.step();
        out.position = last.integer("n");
        Statement rows = db.prepare("SELECT * FROM log WHERE rowid > ? AND rowid <= ? AND "
                                    "+occurred_ms >= ? ORDER BY occurred_ms, rowid");
        // A negative position counts as the start of the log.
        rows.bind(1, std::max<std::int64_t>(position, 0)).bind(2, out.position).bind(3, since);
        out.entries = readAll(rows);
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::vector<LogEntry>> DriftStore::pendingUpload(std::int64_t limit) {
    auto job = [limit](Connection& db) {
        std::vector<LogEntry> out;
        // SQLite reads a negative LIMIT as none at all; the contract gives nothing.
        if (limit <= 0) return out;
        // A row this program could not have written (text that is not UTF-8 or a payload that is
        // not an object, put there by another program) can never be sent. It is set aside as
        // refused, kept but no longer waiting, so it cannot hold up the entries behind it.
        std::vector<std::int64_t> unreadable;
        // Bad rows are noted by rowid, since the id may be the text that cannot be read.
        std::vector<std::int64_t> tooLarge;
        {
            // The index holds exactly the unsent rows in this order: the batch is read, not
            // sorted, and the walk stops once it holds `limit` sendable entries.
            Statement statement =
                db.prepare("SELECT rowid, * FROM log INDEXED BY log_pending WHERE uploaded = 0 "
                           "ORDER BY server_status = 'invalid', station_id, seq");
            // The size is tested before the step, so no row is read beyond the last one needed.
            while (static_cast<std::int64_t>(out.size()) < limit && statement.step()) {
                try {
                    LogEntry entry = readEntry(statement);
                    checkStorable(entry);
                    out.push_back(std::move(entry));
                } catch (const EntryTooLarge&) {
                    // A row refused earlier is still met at the end of the walk; leaving it out
                    // here avoids writing the same refusal again on later calls.
                    if (statement.text("server_status") != "invalid")
                        tooLarge.push_back(statement.integer("rowid"));
                } catch (const FormatError&) {
                    if (statement.text("server_status") != "invalid")
                        unreadable.push_back(statement.integer("rowid"));
                }
            }
        }
        if (!unreadable.empty() || !tooLarge.empty()) {
            auto refused = [](const char* why) {
                // The reason is stored as a JSON object because readEntry accepts nothing else in
                // server_out.
                return Json{{"status", "invalid"}, {"detail", why}}.dump();
            };
            const std::string notRead =
                refused("This record could not be read on the counter, so it was not sent.");
            const std::string overLimit =
                refused("This record is larger than any sale can be (more than 256 KB), so it "
                        "was not sent.");
            // The updates wait until the walk is closed, since they change server_status, which
            // the walk is ordered by. The rows stay unsent, so waiting() drops while the shared
            // counter remains right.
            inTransaction(db, [&] {
                for (const auto& [rows, why] :
                     {std::pair{&unreadable, &notRead}, std::pair{&tooLarge, &overLimit}}) {
                    for (std::int64_t rowid : *rows) {
                        db.prepare("UPDATE log SET server_status = 'invalid', server_out = ? "
                                   "WHERE rowid = ?")
                            .bind(1, *why)
                            .bind(2, rowid)
                            .step();
                    }
                }
            });
        }
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::pendingCount() {
    auto job = [pending = _pending](Connection& db) {
        // The table is counted on the first call; later calls return the number that the writing
        // jobs have kept up. Refused entries are part of it.
        if (!*pending) *pending = count(db, "SELECT COUNT(*) AS n FROM log WHERE uploaded = 0");
        return **pending;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<std::int64_t> DriftStore::waitingCount() {
    auto job = [](Connection& db) { return waiting(db); };
    co_return co_await _run(std::move(job));
}

QCoro::Task<> DriftStore::markResults(std::vector<ServerResult> given) {
    // Shared, because the job reads the list on the worker and the signal below needs it again
    // afterwards.
    auto results = std::make_shared<const std::vector<ServerResult>>(std::move(given));
    auto job = [results, pending = _pending](Connection& db) {
        std::int64_t settled = 0;
        inTransaction(db, [&] {
            settled = 0;
            // Only what a result changes is read: the payload stays as it is stored.
            Statement held = db.prepare("SELECT uploaded, server_out FROM log WHERE id = ?");
            Statement mark = db.prepare(
                "UPDATE log SET uploaded = ?, server_status = ?, server_out = ? WHERE id = ?");
            for (const auto& result : *results) {
                held.bind(1, result.id);
                // A result for an id not in the log is passed over, and the others still take
                // effect.
                if (!held.step()) {
                    held.reset();
                    continue;
                }
                // Only two fields are filled from the row, so takeResult must not depend on the
                // others, which hold their defaults.
                LogEntry entry;
                entry.uploaded = held.integer("uploaded") == 1;
                entry.serverOut = storedObject(held.text("server_out"), result.id, "server_out");
                // Ends the read of this row before the same row is updated.
                held.reset();
                const bool was = entry.uploaded;
                takeResult(entry, result);
                // Counts the change, not the result: +1 when an entry becomes uploaded, -1 when it
                // goes back, 0 when it stays. Two sent and one taken back settle 1, so a backlog
                // of 10 becomes 9. A repeated id reads what its first result wrote and is not
                // counted twice.
                settled += (entry.uploaded ? 1 : 0) - (was ? 1 : 0);
                mark.bind(1, std::int64_t{entry.uploaded ? 1 : 0})
                    .bind(2, entry.serverStatus)
                    .bind(3, entry.serverOut.dump())
                    .bind(4, result.id)
                    .step();
                mark.reset();
            }
        });
        if (*pending) **pending -= settled;
    };
    co_await _run(std::move(job));
    // Sent after the job has succeeded, with the list as given, including results whose id was not
    // found.
    emit events().resultsStored(*results);
}

QCoro::Task<SignerCertificates> DriftStore::signerCertificates() {
    auto job = [](Connection& db) {
        SignerCertificates out;
        Statement rows = db.prepare("SELECT station_id, cert_pem FROM signers");
        while (rows.step())
            out[rows.text("station_id")] = rows.text("cert_pem");
        return out;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<> DriftStore::keepSignerCertificates(SignerCertificates certificates) {
    auto job = [certificates = std::move(certificates)](Connection& db) {
        // One transaction keeps all the certificates or none. A station already known gets the new
        // one, and stations not in the map keep theirs.
        inTransaction(db, [&] {
            Statement& keep =
                db.cached("INSERT INTO signers (station_id, cert_pem) VALUES (?, ?) ON "
                          "CONFLICT(station_id) DO UPDATE SET cert_pem = excluded.cert_pem");
            for (const auto& [station, pem] : certificates) {
                keep.bind(1, station).bind(2, pem).step();
                // The cached statement must be reset before the next station can be bound, and is
                // left ready for the next call.
                keep.reset();
            }
        });
    };
    co_await _run(std::move(job));
}

QCoro::Task<std::optional<LogEntry>> DriftStore::byId(std::string id) {
    // An unknown id gives no value, while a row that is held but cannot be read throws a
    // FormatError.
    auto job = [id](Connection& db) { return findById(db, id); };
    co_return co_await _run(std::move(job));
}

} // namespace movani
