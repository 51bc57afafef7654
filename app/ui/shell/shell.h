// The frame of a signed-in cashier: the eight destinations in a rail (wide windows) or a drawer
// (narrow ones), the status bar, the notice strip, the theme switch, "Switch user", Ctrl+L and the
// idle lock.
#pragma once

#include <array>
#include <vector>

#include <QFrame>

#include "ui/shell/destinations.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace movani {

class HolderRegistry;
class IdleLock;
class StationPort;
class SyncPort;
class RailAction;

class Shell : public QWidget {
    Q_OBJECT
public:
    // `registry`, `station` and `sync` outlive the shell.
    Shell(HolderRegistry& registry, StationPort& station, SyncPort& sync,
          QWidget* parent = nullptr);

    bool isWide() const { return _wide; }
    int destination() const;
    IdleLock& idleLock() const { return *_idle; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildRail();
    QWidget* _buildTopBar();
    QWidget* _buildDrawer();
    QWidget* _buildNoticeStrip();
    void _setWide(bool wide);
    void _pick(int index);
    void _showDestination(int index);
    // The station's notice, else the upload's last problem.
    void _showNotice();
    void _showThemeMode();
    void _toggleTheme();
    void _openDrawer(bool open);

    HolderRegistry& _registry;
    StationPort& _station;
    SyncPort& _sync;
    bool _wide = true;
    QWidget* _rail = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _topBar = nullptr;
    QLabel* _topBarTitle = nullptr;
    QWidget* _drawer = nullptr;
    QWidget* _scrim = nullptr;
    QWidget* _noticeStrip = nullptr;
    QLabel* _noticeText = nullptr;
    QStackedWidget* _pages = nullptr;
    RailAction* _themeRail = nullptr;
    QToolButton* _themeIcon = nullptr;
    std::vector<QAbstractButton*> _railButtons;
    std::vector<QAbstractButton*> _drawerButtons;
    IdleLock* _idle = nullptr;
};

} // namespace movani
