// The retired screen: the counter is no longer registered (retired or wiped by the back office, or
// its key cannot be read); it says so and offers to register the computer again.
#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace movani {

class HolderRegistry;
class IconLabel;
class StationController;
struct StationState;

class RetiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit RetiredScreen(HolderRegistry& registry, QWidget* parent = nullptr);

private:
    void _show(const StationState& state);
    QCoro::Task<> _registerAgain();

    HolderRegistry& _registry;
    StationController& _station;
    IconLabel* _icon = nullptr;
    QLabel* _headline = nullptr;
    QLabel* _unsent = nullptr;
    bool _asking = false;
};

} // namespace movani
