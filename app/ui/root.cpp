#include "ui/root.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/shell/shell.h"
#include "ui/station_port.h"
#include "ui/widgets/placeholder_page.h"

namespace movani {
namespace {

QWidget* loadingPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("loadingPage");
    auto* column = new QVBoxLayout(page);
    auto* loading = new QProgressBar(page);
    loading->setObjectName("loadingIndicator");
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedWidth(240);
    column->addStretch(1);
    column->addWidget(loading, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

} // namespace

_Root::_Root(HolderRegistry& registry, StationPort& station, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(station) {
    setObjectName("root");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _show(_station.state());
    _station.watch(this, [this](const StationState& state) { _show(state); });
}

void _Root::_show(const StationState& state) {
    // Only a new phase changes the screen; each screen follows the rest of the state itself.
    if (_phase == state.phase) return;
    _phase = state.phase;
    QWidget* next = nullptr;
    switch (state.phase) {
    case Phase::loading:
        next = loadingPage(this);
        break;
    case Phase::setup:
        next = new PlaceholderPage("setupPage", "Set-up",
                                   "This counter is not registered yet. The set-up screen comes "
                                   "here.",
                                   this);
        break;
    case Phase::locked:
        next = new PlaceholderPage("lockPage", "Locked",
                                   "Nobody is signed in. The lock screen comes here.", this);
        break;
    case Phase::selling:
        next = new Shell(_registry, _station, this);
        break;
    case Phase::retired:
        next = new PlaceholderPage(
            "retiredPage", "Retired",
            QString::fromStdString(state.notice.value_or("This counter is retired.")), this);
        break;
    }
    // The old screen goes at once, so its shortcuts and timers stop with it.
    delete _page;
    _page = next;
    layout()->addWidget(_page);
    _page->show();
}

} // namespace movani
