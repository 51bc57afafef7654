// The root screen: the theme, the store warning above whatever the counter's phase shows.
#pragma once

#include <memory>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "ui/station_port.h"
#include "ui/theme.h"

namespace movani {

class HolderRegistry;
class RootScreen;

class StationApp : public QWidget {
    Q_OBJECT
public:
    // The root follows the registry's station controller.
    explicit StationApp(HolderRegistry& registry, QWidget* parent = nullptr);
    // The root follows `station` instead (none: the registry's).
    StationApp(HolderRegistry& registry, std::unique_ptr<StationPort> station,
               QWidget* parent = nullptr);

    const Theme& theme() const { return _theme; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Closing the window while a shift is open asks first; a yes closes it.
    QCoro::Task<> _askToClose();
    // A change of theme while shown: applied at once, the old picture fading out above it.
    void _switchTheme(ThemeMode mode);
    void _applyTheme(ThemeMode mode);

    HolderRegistry& _registry;
    // A test's own station, when it gave one; otherwise the registry's.
    std::unique_ptr<StationPort> _ownStation;
    StationPort& _station;
    Theme _theme;
    RootScreen* _root = nullptr;
    QPointer<QWidget> _watchedWindow;
    bool _closeAgreed = false;
    bool _askingClose = false;
};

} // namespace movani
