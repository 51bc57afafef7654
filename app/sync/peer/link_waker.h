// Wakes a conversation waiting for input: anything that might let it move on (bytes arrived,
// bytes left, the connection closed, the reading cancelled) calls `wake`. However many wakes
// come, a waiting coroutine is resumed once, from the event loop, never inside the signal that
// woke it.
#pragma once

#include <chrono>
#include <coroutine>

#include <QObject>
#include <QTimer>

namespace movani {

class LinkWaker : public QObject {
public:
    LinkWaker();

    void wake();

    struct Wait {
        LinkWaker& waker;
        std::chrono::milliseconds limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const noexcept {}
    };
    // Until the next wake, or `limit` at the most.
    Wait wait(std::chrono::milliseconds limit) { return Wait{*this, limit}; }

private:
    QTimer _timer;
    std::coroutine_handle<> _waiting;
};

} // namespace movani
