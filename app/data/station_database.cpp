#include "data/station_database.h"

#include <sqlite3.h>

namespace movani {
namespace {

// Version 1: the tables and the first two indexes.
constexpr const char* kSchemaVersion1[] = {
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS log (id TEXT PRIMARY KEY, station_id TEXT NOT NULL, seq INTEGER "
    "NOT NULL, kind TEXT NOT NULL, staff_id TEXT, occurred_at TEXT NOT NULL, occurred_ms INTEGER "
    "NOT NULL, pack_etag TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL, uploaded INTEGER NOT "
    "NULL DEFAULT 0, server_status TEXT NOT NULL DEFAULT '', server_out TEXT NOT NULL DEFAULT "
    "'{}', UNIQUE (station_id, seq))",
    "CREATE INDEX IF NOT EXISTS log_upload ON log (uploaded, station_id, seq)",
    "CREATE INDEX IF NOT EXISTS log_time ON log (occurred_ms)",
    "CREATE TABLE IF NOT EXISTS heads (station_id TEXT PRIMARY KEY, contiguous INTEGER NOT NULL)",
};

// Version 2: the unsent entries already in upload order (refused ones last), so taking the next
// batch reads that batch and sorts nothing, however long the backlog.
constexpr const char* kSchemaVersion2[] = {
    "CREATE INDEX IF NOT EXISTS log_pending ON log (server_status = 'invalid', station_id, seq) "
    "WHERE uploaded = 0",
};

// Version 3: each entry's signature by the counter that recorded it (none in older rows), and the
// certificates other counters' signed entries were checked with.
constexpr const char* kSchemaVersion3[] = {
    "ALTER TABLE log ADD COLUMN signature TEXT",
    "CREATE TABLE IF NOT EXISTS signers (station_id TEXT PRIMARY KEY, cert_pem TEXT NOT NULL)",
};

constexpr std::int64_t kSchemaVersion = 3;

std::int64_t userVersion(Connection& db) {
    Statement statement = db.prepare("PRAGMA user_version");
    return statement.step() ? statement.integerAt(0) : 0;
}

// Brings a new file, or one of an older version, up to this version in one transaction.
void migrate(Connection& db) {
    std::int64_t version = userVersion(db);
    if (version == kSchemaVersion) return;
    if (version > kSchemaVersion) {
        // Never touched: the newer program that wrote it may still need every byte.
        throw SqliteError("the database was written by a newer version of the app");
    }
    inTransaction(db, [&] {
        if (version < 1) {
            for (const char* sql : kSchemaVersion1)
                db.exec(sql);
        }
        if (version < 2) {
            for (const char* sql : kSchemaVersion2)
                db.exec(sql);
        }
        for (const char* sql : kSchemaVersion3)
            db.exec(sql);
        db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    });
}

// One row of each table, and the first entry through the log's key index: a file whose first
// pages are damaged fails here, before the program relies on it.
constexpr const char* kProbeReads[] = {
    "SELECT key, value FROM kv LIMIT 1",
    "SELECT * FROM log LIMIT 1",
    "SELECT station_id, seq FROM log ORDER BY station_id, seq LIMIT 1",
    "SELECT station_id, contiguous FROM heads LIMIT 1",
};

} // namespace

StationDatabase::StationDatabase(std::string path, QObject* parent)
    : QObject(parent), _path(std::move(path)), _worker([this] { _loop(); }) {}

StationDatabase::~StationDatabase() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _worker.join();
}

void StationDatabase::_post(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void StationDatabase::_loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
    _db.reset();
}

// Worker thread only. The connection is opened by the first job; a failed open is tried again
// by the next one.
Connection& StationDatabase::_connection() {
    if (_db) return *_db;
    auto db = std::make_unique<Connection>(_path);
    // Every open, before anything else. SQLite's default synchronous level (FULL) stays: a
    // recorded sale must survive a power cut.
    db->exec("PRAGMA journal_mode=WAL");
    migrate(*db);
    _db = std::move(db);
    return *_db;
}

QCoro::Task<> StationDatabase::probe() {
    auto job = [](Connection& db) {
        for (const char* sql : kProbeReads) {
            Statement statement = db.prepare(sql);
            statement.step();
        }
        // A file that opens only for reading would fail every sale; say so now instead.
        if (db.readOnly()) {
            throw SqliteError("attempt to write a readonly database", SQLITE_READONLY);
        }
        // The write lock, taken and given back: a journal that cannot be written fails here.
        db.exec("BEGIN IMMEDIATE");
        db.exec("ROLLBACK");
    };
    co_await run(std::move(job));
}

} // namespace movani
