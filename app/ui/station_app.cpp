#include "ui/station_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/holders.h"
#include "state/theme_mode.h"
#include "ui/root.h"
#include "ui/theme_fade.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/plain_label.h"

namespace movani {

StationApp::StationApp(HolderRegistry& registry, QWidget* parent)
    : StationApp(registry, nullptr, parent) {}

StationApp::StationApp(HolderRegistry& registry, std::unique_ptr<StationPort> station,
                       QWidget* parent)
    : QWidget(parent), _registry(registry), _ownStation(std::move(station)),
      _station(_ownStation ? *_ownStation : registry.use(stationPortHolder)) {
    setObjectName("stationApp");
    setWindowTitle("Movani Station");
    // Dialogs and message bars are windows of their own; they take the theme too.
    setAttribute(Qt::WA_WindowPropagation);
    setAttribute(Qt::WA_StyledBackground);
    ThemeModeController& themes = _registry.use(themeModeHolder);
    _applyTheme(themes.read());
    themes.watch(this, [this](ThemeMode mode) { _switchTheme(mode); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The warning can also arrive later, when the database is found damaged while in use.
    auto showWarning = [this, layout](const std::optional<std::string>& warning) {
        if (!warning) return;
        auto* banner = findChild<QLabel*>("storeWarning");
        if (banner == nullptr) {
            banner = plainLabel(this);
            banner->setObjectName("storeWarning");
            banner->setWordWrap(true);
            layout->insertWidget(0, banner);
        }
        banner->setText(QString::fromStdString(*warning));
    };
    showWarning(_registry.services().storeWarning());
    _registry.services().watchStoreWarning(this, showWarning);

    _root = new RootScreen(_registry, _station, this);
    layout->addWidget(_root, 1);
}

void StationApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is the host's (or this widget alone in tests); its close button is watched here.
    if (_watchedWindow == window()) return;
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = window();
    _watchedWindow->installEventFilter(this);
}

bool StationApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Close && !_closeAgreed &&
        _station.state().shift) {
        event->ignore();
        _askToClose();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> StationApp::_askToClose() {
    if (_askingClose) co_return;
    _askingClose = true;
    QPointer<StationApp> self(this);
    const bool close = co_await confirm(
        _registry, this, "Close Movani Station?",
        "A shift is open on this counter. Its sales are kept, and the shift stays open until "
        "it is closed on the Shift screen.",
        "Close the program");
    if (!self) co_return;
    _askingClose = false;
    if (!close || !_watchedWindow) co_return;
    _closeAgreed = true;
    _watchedWindow->close();
}

void StationApp::_switchTheme(ThemeMode mode) {
    // Only a window on screen fades; there is nothing to fade from while it is hidden.
    if (!isVisible() || size().isEmpty()) {
        _applyTheme(mode);
        return;
    }
    QPixmap before = grab();
    _applyTheme(mode);
    ThemeFade::start(this, std::move(before));
}

void StationApp::_applyTheme(ThemeMode mode) {
    _theme = buildTheme(mode);
    // Dialogs, menus and messages open as windows of their own or on the host's window, outside
    // this widget, and under a style sheet a child does not take its parent's palette: the whole
    // program wears the theme. The style sheet goes first: setting it restyles the program, which
    // may put the style's own palette back.
    qApp->setStyleSheet(_theme.styleSheet);
    QApplication::setPalette(_theme.palette);
    QApplication::setFont(_theme.font);
    setPalette(_theme.palette);
    setFont(_theme.font);
    setProperty("themeMode", themeModeWord(mode));
}

} // namespace movani
