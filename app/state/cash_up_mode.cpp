/*
 * Loads the blind or open choice from the store when the controller is made, and publishes and
 * stores later changes to it. The load runs on after the constructor returns, so it may finish
 * after a manager's change or after the controller is gone, and it gives way to both.
 */
#include "state/cash_up_mode.h"

#include <QPointer>

#include "core/errors.h"
#include "data/keys.h"
#include "data/local_store.h"
#include "state/app_services.h"

namespace movani {

const HolderKey<CashUpModeController> cashUpModeHolder{[](HolderRegistry& registry) {
    return std::make_unique<CashUpModeController>(registry.services().store());
}};

CashUpModeController::CashUpModeController(LocalStore& store) : _store(store) {
    _load();
}

QCoro::Task<> CashUpModeController::_load() {
    QPointer<QObject> alive(&_life);
    std::optional<std::string> stored;
    try {
        stored = co_await _store.getValue(std::string(Keys::blindCashUp));
    } catch (const std::exception&) {
        // An unreadable store counts as the open mode: the cash-up still works.
    }
    // The pointer is tested first, since read() touches the controller. A mode already loaded
    // means setBlind ran during the read, and the older stored value must not undo it.
    if (!alive || read().loaded) co_return;
    _mode.set({.loaded = true, .blind = stored == "on"});
}

QCoro::Task<> CashUpModeController::setBlind(bool blind, const std::optional<StaffMember>& by) {
    if (!by || !by->can(kManageStationsCapability)) throw UserError(kManagersOnly);
    _mode.set({.loaded = true, .blind = blind});
    // Named first: g++ 12 mishandles a conditional's temporary inside a co_await's arguments.
    std::optional<std::string> word;
    // The open mode is stored as no value, which _load reads back as not blind.
    if (blind) word = "on";
    co_await _store.setValue(std::string(Keys::blindCashUp), std::move(word));
}

std::optional<EnteredCount> CashUpModeController::enteredFor(const std::string& shiftId) const {
    if (_entered && _entered->shiftId == shiftId) return _entered;
    return std::nullopt;
}

} // namespace movani
