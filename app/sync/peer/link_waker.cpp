/*
 * Parks one coroutine until a signal or the timer calls wake().
 */
#include "sync/peer/link_waker.h"

#include <utility>

namespace movani {

LinkWaker::LinkWaker() {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &LinkWaker::wake);
}

void LinkWaker::wake() {
    if (!_waiting) return;
    _timer.stop();
    // Clearing `_waiting` now makes further wakes return early until the next wait.
    QTimer::singleShot(0, this, [waiting = std::exchange(_waiting, nullptr)] { waiting.resume(); });
}

void LinkWaker::Wait::await_suspend(std::coroutine_handle<> waiting) {
    waker._waiting = waiting;
    waker._timer.start(limit);
}

} // namespace movani
