#include "core/serial_queue.h"

#include <QMetaObject>

namespace movani {

void SerialQueue::_pass() {
    if (_waiting.empty()) {
        _busy = false;
        return;
    }
    // The turn goes straight to the next in line (still busy), but it runs only once the
    // coroutine that held it has finished what it was doing.
    const std::coroutine_handle<> next = _waiting.front();
    _waiting.pop_front();
    QMetaObject::invokeMethod(
        &_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace movani
