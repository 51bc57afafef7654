/*
 * Puts SQLite's C handles into objects that release them, and reports failed opens, compiles,
 * binds and steps as SqliteError. A Connection opens the file and lends its handle to each
 * Statement, which is compiled, bound, stepped and then read one row at a time. The handle has to
 * outlive the statement, since errors are read through it.
 */
#include "data/sqlite.h"

#include <sqlite3.h>

namespace movani {
namespace {

// Reads the message of the connection's latest failed call, so it has to run before anything else
// uses that connection.
[[noreturn]] void fail(sqlite3* db) {
    if (db == nullptr) throw SqliteError("out of memory", SQLITE_NOMEM);
    throw SqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

} // namespace

bool SqliteError::damaged() const noexcept {
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX, 779, gives 11,
    // SQLITE_CORRUPT.
    int primary = _code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Statement::Statement(sqlite3* db, std::string_view sql) : _db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &_stmt, nullptr) !=
        SQLITE_OK) {
        fail(db);
    }
    int count = sqlite3_column_count(_stmt);
    for (int i = 0; i < count; ++i)
        _columns.emplace(sqlite3_column_name(_stmt, i), i);
}

Statement::~Statement() {
    sqlite3_finalize(_stmt);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // step.
    if (sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(_db);
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    if (sqlite3_bind_int64(_stmt, index, number) != SQLITE_OK) fail(_db);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) fail(_db);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(_db);
}

void Statement::reset() {
    sqlite3_reset(_stmt);
    // sqlite3_reset keeps the bindings, so they are cleared separately; a parameter not bound
    // again is then NULL.
    sqlite3_clear_bindings(_stmt);
}

int Statement::_column(std::string_view name) const {
    auto it = _columns.find(name);
    if (it == _columns.end()) throw SqliteError("no column named " + std::string(name));
    return it->second;
}

std::int64_t Statement::integerAt(int index) const {
    return sqlite3_column_int64(_stmt, index);
}

std::optional<std::string> Statement::textAt(int index) const {
    if (sqlite3_column_type(_stmt, index) == SQLITE_NULL) return std::nullopt;
    const auto* bytes = sqlite3_column_text(_stmt, index);
    // The size is asked for after the text, because sqlite3_column_text may convert the value and
    // change its length.
    int size = sqlite3_column_bytes(_stmt, index);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::int64_t Statement::integer(std::string_view column) const {
    return integerAt(_column(column));
}

std::string Statement::text(std::string_view column) const {
    return textAt(_column(column)).value_or(std::string());
}

std::optional<std::string> Statement::optionalText(std::string_view column) const {
    return textAt(_column(column));
}

Connection::Connection(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = _db != nullptr ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        // A failed open can still leave a handle, and a throwing constructor runs no destructor,
        // so it is closed here, after its message was copied.
        sqlite3_close(_db);
        _db = nullptr;
        throw SqliteError(message, rc);
    }
    sqlite3_extended_result_codes(_db, 1);
    // A second program (or a backup tool) holding the file briefly must not fail a sale at once.
    sqlite3_busy_timeout(_db, kBusyTimeoutMs);
}

bool Connection::readOnly() const {
    return sqlite3_db_readonly(_db, "main") == 1;
}

Connection::~Connection() {
    // Every statement is finalised before the connection closes.
    _cached.clear();
    sqlite3_close(_db);
}

// Keyed by the exact SQL text; asking again for the same text resets the statement an earlier
// caller may still hold.
Statement& Connection::cached(std::string_view sql) {
    auto found = _cached.find(sql);
    if (found == _cached.end())
        found = _cached.emplace(std::string(sql), std::make_unique<Statement>(_db, sql)).first;
    found->second->reset();
    return *found->second;
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(_db);
}

void Connection::exec(std::string_view sql) {
    Statement statement(_db, sql);
    while (statement.step()) {
    }
}

} // namespace movani
