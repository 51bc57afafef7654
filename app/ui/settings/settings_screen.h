// The settings screen: light or dark, what this counter is, updates, and for managers unlocking a
// person and removing the counter from this computer.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "data/roster_pack.h"

class QVBoxLayout;

namespace movani {

class HolderRegistry;
class StationController;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(HolderRegistry& registry, QWidget* parent = nullptr);

private:
    void _rebuild();
    QCoro::Task<> _unlockFlow();
    QCoro::Task<> _unlock(StaffMember person);
    QCoro::Task<> _removeFlow();
    // A manager's choice; the controller checks the person again.
    QCoro::Task<> _setBlindCashUp(bool blind);

    HolderRegistry& _registry;
    StationController& _station;
    QVBoxLayout* _list = nullptr;
    QWidget* _content = nullptr;
    bool _working = false;
};

} // namespace movani
