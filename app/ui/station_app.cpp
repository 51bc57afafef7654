#include "ui/station_app.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/holders.h"

namespace movani {

StationApp::StationApp(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry) {
    setObjectName("stationApp");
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
            banner->setMargin(12);
            banner->setStyleSheet("background: #FDECEA; color: #8A1C12; font-weight: bold;");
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

} // namespace movani
