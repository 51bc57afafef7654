/*
 * Holds a screen's busy flag for the length of a step, drawing the screen when the step starts and
 * again when it ends.
 */
#include "ui/screen_step.h"

namespace movani {

std::optional<BusyStep> BusyStep::start(QObject* owner, bool& flag, std::function<void()> show) {
    if (flag) return std::nullopt;
    return BusyStep(owner, flag, std::move(show));
}

BusyStep::BusyStep(QObject* owner, bool& flag, std::function<void()> show)
    : _owner(owner), _flag(&flag), _show(std::move(show)) {
    flag = true;
    if (_show) _show();
}

BusyStep::BusyStep(BusyStep&& other) noexcept
    : _owner(other._owner), _flag(std::exchange(other._flag, nullptr)),
      _show(std::move(other._show)) {}

// May be called more than once, as the destructor calls it too: the flag pointer is emptied first,
// so later calls return at once. The flag is left alone if the owner is gone, since it may have
// lived inside it.
void BusyStep::end() {
    if (_flag == nullptr) return;
    bool* flag = std::exchange(_flag, nullptr);
    if (_owner.isNull()) return;
    *flag = false;
    if (_show) _show();
}

} // namespace movani
