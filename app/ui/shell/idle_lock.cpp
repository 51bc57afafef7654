/*
 * Measures the time since the last input against a limit and calls the given lock callback once it
 * is exceeded. A filter on the whole application refreshes the timestamp, and a repeating timer
 * compares it with a limit asked for again at each check.
 */
#include "ui/shell/idle_lock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace movani {

bool idleTooLong(Instant last, Instant now, std::int64_t limitMinutes) {
    if (limitMinutes <= 0) return false;
    // With a limit of 5, exactly 5 minutes is not yet too long.
    return now - last > std::chrono::minutes(limitMinutes);
}

IdleLock::IdleLock(QWidget* shell, std::function<std::int64_t()> limitMinutes,
                   std::function<void()> lock)
    : QObject(shell), _limitMinutes(std::move(limitMinutes)), _lock(std::move(lock)),
      _last(Clock::now()) {
    setObjectName("idleLock");
    _timer.setObjectName("idleTimer");
    _timer.setInterval(kIdleCheckMs);
    connect(&_timer, &QTimer::timeout, this, &IdleLock::tick);
    _timer.start();
    QCoreApplication::instance()->installEventFilter(this);
}

IdleLock::~IdleLock() {
    _timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
}

void IdleLock::tick() {
    // _last stays as it is, so later checks call _lock again until some input arrives.
    if (idleTooLong(_last, Clock::now(), _limitMinutes())) _lock();
}

bool IdleLock::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    // Any window of the program counts: a cashier tapping through the pay dialog is not idle.
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        _last = Clock::now();
        break;
    default:
        break;
    }
    // Never consumes the event.
    return false;
}

} // namespace movani
