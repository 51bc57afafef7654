// Turns for coroutines on the event loop: a coroutine that reads state, awaits, and writes it back
// holds a turn for the whole step, so an overlapping call waits instead of losing its update.
#pragma once

#include <coroutine>
#include <deque>

#include <QObject>

namespace movani {

class SerialQueue {
public:
    // Held for as long as it lives; the next waiting coroutine then gets its turn, first come first
    // served, on a later pass of the event loop.
    class Turn {
    public:
        explicit Turn(SerialQueue* queue) : _queue(queue) {}
        Turn(Turn&& other) noexcept : _queue(other._queue) { other._queue = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (_queue != nullptr) _queue->_pass();
        }

    private:
        SerialQueue* _queue;
    };

    struct Awaiter {
        SerialQueue* queue;
        bool await_ready() const noexcept {
            if (queue->_busy) return false;
            queue->_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) { queue->_waiting.push_back(waiting); }
        Turn await_resume() const noexcept { return Turn(queue); }
    };

    SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // `auto turn = co_await queue.turn();` — the queue must outlive every turn taken from it.
    [[nodiscard]] Awaiter turn() { return Awaiter{this}; }

private:
    void _pass();

    bool _busy = false;
    std::deque<std::coroutine_handle<>> _waiting;
    // Resumptions are posted here, so they are dropped with the queue.
    QObject _context;
};

} // namespace movani
