// Locks the counter when nobody has touched it for the pack's idle minutes: every key, press,
// touch or wheel turn in any window of the program (the shell and its dialogs alike) counts as
// activity; a check runs every 15 seconds.
#pragma once

#include <cstdint>
#include <functional>

#include <QObject>
#include <QTimer>

#include "core/clock.h"

class QWidget;

namespace movani {

inline constexpr int kIdleCheckMs = 15'000;
// Without a pack, or a pack without the preference.
inline constexpr std::int64_t kDefaultIdleMinutes = 5;

// More than `limitMinutes` since `last`; a limit of 0 or less never locks.
bool idleTooLong(Instant last, Instant now, std::int64_t limitMinutes);

class IdleLock : public QObject {
    Q_OBJECT
public:
    // Starts at once: the last activity is now. `shell` outlives this object.
    IdleLock(QWidget* shell, std::function<std::int64_t()> limitMinutes,
             std::function<void()> lock);
    ~IdleLock() override;

    Instant lastActivity() const { return _last; }
    const QTimer& timer() const { return _timer; }
    // One check, as the timer runs it.
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<std::int64_t()> _limitMinutes;
    std::function<void()> _lock;
    Instant _last;
    QTimer _timer;
};

} // namespace movani
