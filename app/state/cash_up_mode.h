// How this counter's cash-up is counted: open (the expected amounts beside the count) or blind
// (they show only once the count is entered, so the count is what is in the till, not what the
// screen says should be). A local setting under "blind_cash_up" that only a manager changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>
#include <QObject>

#include "core/money.h"
#include "data/roster_pack.h"
#include "state/holders.h"

namespace movani {

class LocalStore;

// The capability that lets a person change this counter's settings and unlock others.
inline constexpr const char* kManageStationsCapability = "core.manage_stations";

struct CashUpMode {
    // False until the stored choice has been read: a blind count shows no figures before then.
    bool loaded = false;
    bool blind = false;
    bool operator==(const CashUpMode&) const = default;
};

// A blind count once entered for a shift. It stays until the shift closes or the program ends,
// so leaving the screen and coming back is not a second try at the count.
struct EnteredCount {
    std::string shiftId;
    std::vector<std::pair<std::string, Kobo>> counted;
    bool operator==(const EnteredCount&) const = default;
};

class CashUpModeController {
public:
    // Reads the stored choice at once; `store` outlives the controller.
    explicit CashUpModeController(LocalStore& store);
    CashUpModeController(const CashUpModeController&) = delete;
    CashUpModeController& operator=(const CashUpModeController&) = delete;

    const CashUpMode& read() const { return _mode.read(); }
    QMetaObject::Connection watch(QObject* context,
                                  std::function<void(const CashUpMode&)> onChange) {
        return _mode.watch(context, std::move(onChange));
    }
    // Switches the mode at once, then stores it. Throws UserError, changing nothing, unless `by`
    // may manage this counter.
    QCoro::Task<> setBlind(bool blind, const std::optional<StaffMember>& by);

    // The count entered blind for `shiftId`, if one was.
    std::optional<EnteredCount> enteredFor(const std::string& shiftId) const;
    void keepEntered(EnteredCount count) { _entered = std::move(count); }

    // The sentence for a person who may not change the mode.
    static constexpr const char* kManagersOnly =
        "Only a manager can change how the cash-up is counted.";

private:
    QCoro::Task<> _load();

    LocalStore& _store;
    Holder<CashUpMode> _mode{CashUpMode{}};
    std::optional<EnteredCount> _entered;
    // Ends the load's work if the controller goes first.
    QObject _life;
};

extern const HolderKey<CashUpModeController> cashUpModeHolder;

} // namespace movani
