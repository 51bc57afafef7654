// Runs a coroutine to its end on a local event loop, under a watchdog: a resume that never comes
// fails the test program loudly instead of hanging it.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

#include <QCoroTask>
#include <QEventLoop>

namespace movani::test {

// Spins `loop` until `*done` or the watchdog fires (which aborts the program with a message).
void spinUntil(QEventLoop& loop, const bool& done, std::chrono::milliseconds limit);

namespace detail {
template <typename T> struct Slot { std::optional<T> value; };
template <> struct Slot<void> {};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, Slot<T>* slot, std::exception_ptr* error, bool* done,
                    QEventLoop* loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            slot->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QEventLoop loop;
    detail::Slot<T> slot;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), &slot, &error, &done, &loop);
    spinUntil(loop, done, limit);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*slot.value);
}

// Processes events for a while (for timers and queued calls under test).
void processEventsFor(std::chrono::milliseconds span);

} // namespace movani::test
