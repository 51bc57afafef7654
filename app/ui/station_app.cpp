#include "ui/station_app.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/holders.h"
#include "state/theme_mode.h"

namespace movani {

StationApp::StationApp(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry) {
    setObjectName("stationApp");
    setWindowTitle("Movani Station");
    // Dialogs and message bars are windows of their own; they take the theme too.
    setAttribute(Qt::WA_WindowPropagation);
    setAttribute(Qt::WA_StyledBackground);
    ThemeModeController& themes = _registry.use(themeModeHolder);
    _applyTheme(themes.read());
    themes.watch(this, [this](ThemeMode mode) { _applyTheme(mode); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The warning can also arrive later, when the database is found damaged while in use.
    auto showWarning = [this, layout](const std::optional<std::string>& warning) {
        if (!warning) return;
        auto* banner = findChild<QLabel*>("storeWarning");
        if (banner == nullptr) {
            banner = new QLabel(this);
            banner->setObjectName("storeWarning");
            banner->setWordWrap(true);
            layout->insertWidget(0, banner);
        }
        banner->setText(QString::fromStdString(*warning));
    };
    showWarning(_registry.services().storeWarning());
    _registry.services().watchStoreWarning(this, showWarning);

    // The loading phase: the counter's identity, pack and shift are being read.
    auto* loading = new QProgressBar(this);
    loading->setObjectName("loadingIndicator");
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedWidth(240);
    layout->addStretch(1);
    layout->addWidget(loading, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void StationApp::_applyTheme(ThemeMode mode) {
    _theme = buildTheme(mode);
    setPalette(_theme.palette);
    setFont(_theme.font);
    setStyleSheet(_theme.styleSheet);
    setProperty("themeMode", themeModeWord(mode));
}

} // namespace movani
