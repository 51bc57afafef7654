/*
 * Shows why the counter is out of use and how much is still unsent, and follows the station
 * controller's state while the screen exists. The button asks for confirmation, then has the
 * controller reset the device; the screen itself switches nowhere and only reports a failure.
 */
#include "ui/setup/retired_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/station_controller.h"
#include "ui/screen_step.h"
#include "ui/setup/form_parts.h"
#include "ui/setup/setup_texts.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"

namespace movani {

RetiredScreen::RetiredScreen(HolderRegistry& registry, QWidget* parent)
    : QWidget(parent), _registry(registry), _station(registry.use(stationHolder)) {
    setObjectName("retiredScreen");
    QVBoxLayout* column = centredColumn(this, 460);
    _icon = new IconLabel(Icon::power, 56);
    _icon->setObjectName("retiredIcon");
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    _headline = textLine({}, "heading");
    _headline->setObjectName("retiredHeadline");
    _headline->setAlignment(Qt::AlignCenter);
    column->addWidget(_headline);
    _unsent = textLine({});
    _unsent->setObjectName("unsentLine");
    _unsent->setAlignment(Qt::AlignCenter);
    column->addWidget(_unsent);
    auto* again = makeButton("Register again", "registerAgainButton", {"filled", QSize(64, 48)});
    connect(again, &QPushButton::clicked, this, [this] { _registerAgain(); });
    column->addSpacing(8);
    column->addWidget(again, 0, Qt::AlignHCenter);

    // Reads the present state at once, so the labels are filled without waiting for a first
    // change.
    _show(_station.read());
    _station.watch(this, [this](const StationState& state) { _show(state); });
}

void RetiredScreen::_show(const StationState& state) {
    _icon->setIcon(state.keyLost ? Icon::keyOff : Icon::power);
    _icon->setProperty("keyLost", state.keyLost);
    _headline->setText(retiredHeadline(state.notice));
    _unsent->setText(unsentLine(state.unsent));
    _unsent->setVisible(state.unsent > 0);
}

QCoro::Task<> RetiredScreen::_registerAgain() {
    // A second press while the question is open does nothing. The flag is cleared on either
    // answer, so after a "no" the manager can ask again.
    if (_asking) co_return;
    // The screen may be deleted while the question or the reset is awaited. After each wait self
    // has to be checked before a member is touched.
    QPointer<RetiredScreen> self(this);
    _asking = true;
    const StationState& state = _station.read();
    // Built before the wait, so the state reference is not used after it.
    QString text = registerAgainText(state.unsent, state.keyLost);
    bool yes = co_await confirm(_registry, this, "Register this counter again?", text, "Continue");
    if (!self) co_return;
    _asking = false;
    if (!yes) co_return;
    // Taken while the screen is known to exist, so nothing is read through this after the reset.
    HolderRegistry& registry = _registry;
    // Keeps the log, so what was not sent goes out once the counter is registered again.
    const Attempt<void> reset = co_await attempt([&] { return _station.resetDevice(false); });
    if (reset.failure && self) showMessage(registry, self, *reset.failure, true);
}

} // namespace movani
