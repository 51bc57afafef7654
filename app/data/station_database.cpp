#include "data/station_database.h"

namespace movani {
namespace {

constexpr const char* kSchema[] = {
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
    std::int64_t version = 0;
    {
        Statement statement = db->prepare("PRAGMA user_version");
        if (statement.step()) version = statement.integerAt(0);
    }
    if (version == 0) {
        inTransaction(*db, [&] {
            for (const char* sql : kSchema)
                db->exec(sql);
            db->exec("PRAGMA user_version = 1");
        });
    }
    _db = std::move(db);
    return *_db;
}

QCoro::Task<> StationDatabase::probe() {
    auto job = [](Connection& db) {
        Statement statement = db.prepare("SELECT 1 AS ok");
        if (!statement.step()) throw SqliteError("the database gave no answer");
        return statement.integer("ok");
    };
    std::int64_t ok = co_await run(std::move(job));
    if (ok != 1) throw SqliteError("the database gave a wrong answer");
}

} // namespace movani
