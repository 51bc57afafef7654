// The screen for the counter's phase: a progress indicator while loading, then set-up, the lock
// screen, the shell of a signed-in cashier, or the retired screen.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "state/station_state.h"

namespace movani {

class HolderRegistry;
class StationPort;
class SyncPort;

class RootScreen : public QWidget {
    Q_OBJECT
public:
    // `registry` and `station` outlive the root.
    RootScreen(HolderRegistry& registry, StationPort& station, QWidget* parent = nullptr);
    ~RootScreen() override;

    // The widget shown for the current phase.
    QWidget* page() const { return _page; }

private:
    void _show(const StationState& state);
    QWidget* _lockPage();

    HolderRegistry& _registry;
    StationPort& _station;
    // Taken the first time the counter is registered, when the upload loop has started.
    std::unique_ptr<SyncPort> _sync;
    std::optional<Phase> _phase;
    // The sentence of a start-up that failed, shown while loading.
    std::optional<std::string> _startProblem;
    QWidget* _page = nullptr;
};

} // namespace movani
