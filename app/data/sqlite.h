// A small RAII layer over the SQLite C API: one connection, prepared statements, clear errors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace movani {

// SQLite's own words and its extended result code (0 when the failure is ours, not SQLite's).
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const std::string& message, int code = 0)
        : std::runtime_error(message), _code(code) {}

    int code() const noexcept { return _code; }
    // The file's pages do not read as a database: damage on disk, not a passing failure.
    bool damaged() const noexcept;

private:
    int _code;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t number);
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bindNull(int index);

    // Advances to the next row; false when there is none.
    bool step();
    // Ready to run again with new bindings.
    void reset();
    // Column of the current row, by name (as the statement's result names it).
    std::int64_t integer(std::string_view column) const;
    std::string text(std::string_view column) const;
    std::optional<std::string> optionalText(std::string_view column) const;
    std::int64_t integerAt(int index) const;
    std::optional<std::string> textAt(int index) const;

private:
    int _column(std::string_view name) const;

    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
    std::map<std::string, int, std::less<>> _columns;
};

class Connection {
public:
    // Opens (creating if needed) the file; throws SqliteError with SQLite's own words.
    explicit Connection(const std::string& path);
    // A writer that finds the file locked by another connection waits this long before failing.
    static constexpr int kBusyTimeoutMs = 5000;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(std::string_view sql);
    // True when SQLite could open the file only for reading.
    bool readOnly() const;
    Statement prepare(std::string_view sql) { return Statement(_db, sql); }
    // A statement compiled once and kept for the connection's life, ready for new bindings: for
    // the writes made once per entry. Reset it once stepped, so it holds nothing open.
    Statement& cached(std::string_view sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    sqlite3* handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> _cached;
};

// Runs `work` inside BEGIN IMMEDIATE … COMMIT; any exception rolls everything back and is rethrown.
template <typename Work> auto inTransaction(Connection& connection, Work&& work) {
    connection.exec("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            connection.exec("COMMIT");
        } else {
            auto result = work();
            connection.exec("COMMIT");
            return result;
        }
    } catch (...) {
        try {
            connection.exec("ROLLBACK");
        } catch (...) {
            // The transaction is already gone (SQLite rolls back on some errors by itself).
        }
        throw;
    }
}

} // namespace movani
