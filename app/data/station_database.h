// The counter's SQLite database: one file, one connection, opened lazily on one background worker
// that runs jobs (a statement, or a whole transaction) one at a time in the order they were sent.
#pragma once

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include "data/sqlite.h"

namespace movani {

// A QObject only so results can be posted back to its thread; it has no signals.
class StationDatabase : public QObject {
public:
    explicit StationDatabase(std::string path, QObject* parent = nullptr);
    // Finishes the jobs already sent, then closes the connection.
    ~StationDatabase() override;

    const std::string& path() const { return _path; }

    // Runs `work(connection)` on the worker after every job sent before it; the result (or the
    // exception) comes back on this object's thread.
    // g++ 12 destroys a capturing lambda twice when it is written inside a co_await
    // expression: name the lambda first, then `co_await db.run(std::move(job))`.
    template <typename Work> auto run(Work&& work) {
        using Result = std::invoke_result_t<std::decay_t<Work>&, Connection&>;
        return Call<Result>(this, std::function<Result(Connection&)>(std::forward<Work>(work)));
    }

    // The first job: opens the file, gives a new file its schema (or an older file the current
    // one), switches to WAL, reads a row of each table and shows that the file can be written.
    // Fails with SqliteError; the file is never deleted or rewritten for a failure.
    QCoro::Task<> probe();

private:
    template <typename Result> class Call;

    void _post(std::function<void()> job);
    Connection& _connection();
    void _loop();

    std::string _path;
    std::unique_ptr<Connection> _db;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _worker;
};

template <typename Result> class StationDatabase::Call {
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };

public:
    Call(StationDatabase* db, std::function<Result(Connection&)> work)
        : _db(db), _work(std::move(work)), _outcome(std::make_shared<Outcome>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        QPointer<StationDatabase> home(_db);
        _db->_post([db = _db, home, work = std::move(_work), outcome = _outcome, waiting] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work(db->_connection());
                } else {
                    outcome->value.emplace(work(db->_connection()));
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            // Resume on the event loop that waited; a database already gone drops the resume.
            QMetaObject::invokeMethod(
                db,
                [home, waiting] {
                    if (home) waiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    Result await_resume() {
        if (_outcome->error) std::rethrow_exception(_outcome->error);
        if constexpr (!std::is_void_v<Result>) return std::move(*_outcome->value);
    }

private:
    StationDatabase* _db;
    std::function<Result(Connection&)> _work;
    std::shared_ptr<Outcome> _outcome;
};

} // namespace movani
