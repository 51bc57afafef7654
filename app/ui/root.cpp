#include "ui/root.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/lock/lock_screen.h"
#include "ui/setup/retired_screen.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/shell.h"
#include "ui/shell/status_bar.h"
#include "ui/station_port.h"
#include "ui/sync_port.h"
#include "ui/widgets/buttons.h"

namespace movani {
namespace {

// The progress indicator; after a failed start, its sentence and "Try again" instead.
QWidget* loadingPage(QWidget* parent, const std::optional<std::string>& problem,
                     StationPort& station) {
    auto* page = new QWidget(parent);
    page->setObjectName("loadingPage");
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    if (problem) {
        auto* sentence = new QLabel(QString::fromStdString(*problem), page);
        sentence->setObjectName("startProblem");
        sentence->setTextFormat(Qt::PlainText);
        sentence->setWordWrap(true);
        sentence->setAlignment(Qt::AlignCenter);
        sentence->setMaximumWidth(480);
        auto* retry = makeButton("Try again", "retryStart", {nullptr, QSize(120, 48)}, page);
        // Queued: the new start replaces this page, button and all.
        QObject::connect(
            retry, &QPushButton::clicked, page, [&station] { station.retryStart(); },
            Qt::QueuedConnection);
        column->addWidget(sentence, 0, Qt::AlignCenter);
        column->addWidget(retry, 0, Qt::AlignCenter);
    } else {
        auto* loading = new QProgressBar(page);
        loading->setObjectName("loadingIndicator");
        loading->setRange(0, 0);
        loading->setTextVisible(false);
        loading->setFixedWidth(240);
        column->addWidget(loading, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return page;
}

} // namespace

RootScreen::RootScreen(HolderRegistry& registry, StationPort& station, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(station) {
    setObjectName("root");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _show(_station.state());
    _station.watch(this, [this](const StationState& state) { _show(state); });
}

RootScreen::~RootScreen() {
    // The screens watch the sync port; they go first.
    delete _page;
    _page = nullptr;
}

QWidget* RootScreen::_lockPage() {
    auto* page = new QWidget(this);
    page->setObjectName("lockPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StatusBar(_station, *_sync, page));
    column->addWidget(new LockScreen(_registry, page), 1);
    return page;
}

void RootScreen::_show(const StationState& state) {
    // Only a new phase (or a failed start coming or going) changes the screen; each screen
    // follows the rest of the state itself.
    std::optional<std::string> problem;
    if (state.phase == Phase::loading) problem = state.notice;
    if (_phase == state.phase && _startProblem == problem) return;
    _phase = state.phase;
    _startProblem = problem;
    if (!_sync && state.phase != Phase::loading && state.phase != Phase::setup)
        _sync = controllerSyncPort(_registry);
    QWidget* next = nullptr;
    switch (state.phase) {
    case Phase::loading:
        next = loadingPage(this, problem, _station);
        break;
    case Phase::setup:
        next = new SetupScreen(_registry, this);
        break;
    case Phase::locked:
        next = _lockPage();
        break;
    case Phase::selling:
        next = new Shell(_registry, _station, *_sync, this);
        break;
    case Phase::retired:
        next = new RetiredScreen(_registry, this);
        break;
    }
    // The old screen goes at once, so its shortcuts and timers stop with it.
    delete _page;
    _page = next;
    layout()->addWidget(_page);
    _page->show();
}

} // namespace movani
