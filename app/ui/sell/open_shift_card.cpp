/*
 * Shows a centred card that either takes the opening float and opens a shift, or asks for someone
 * who may do so. Which one is settled once, in the constructor, and a null _float afterwards marks
 * the card without a form. Opening runs as a coroutine that must check whether the card still
 * exists before it touches any member after the wait.
 */
#include "ui/sell/open_shift_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/counter_service.h"
#include "ui/screen_step.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/money_input.h"
#include "ui/widgets/plain_label.h"

namespace movani {

OpenShiftFirst::OpenShiftFirst(ScreenServices context, QWidget* parent)
    : QWidget(parent), _context(context) {
    setObjectName("openShiftFirst");
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QFrame(this);
    card->setProperty("role", "card");
    card->setMaximumWidth(380);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* heading = plainLabel("Open a shift to start selling", card);
    heading->setProperty("role", "heading");
    heading->setWordWrap(true);
    column->addWidget(heading);

    // No one signed in counts the same as a person without the capability. The card does not look
    // again later, so a change of staff needs a new card.
    const auto& staff = _context.station.state().staff;
    if (staff && staff->can(kOpenShift)) {
        auto* text = plainLabel("Count the cash in the till now. That is the opening float.", card);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addWidget(plainLabel("Opening float", card));
        // The field starts at "0", so an empty till can be confirmed without typing.
        _float = new QLineEdit("0", card);
        _float->setObjectName("openingFloat");
        moneyInput(_float);
        _float->setMaxLength(32);
        _float->setPlaceholderText("0.00");
        _float->setMinimumHeight(48);
        column->addWidget(_float);
        _button = makeButton("Open shift", "openShiftButton", {}, card);
        column->addWidget(_button);
        connect(_button, &QPushButton::clicked, this, [this] { open(); });
        connect(_float, &QLineEdit::returnPressed, this, [this] { open(); });
    } else {
        auto* text =
            plainLabel("Ask someone who may open shifts to open one on this counter.", card);
        text->setObjectName("openShiftNotAllowed");
        text->setWordWrap(true);
        column->addWidget(text);
    }
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

// Focus is given each time the card is shown, so the float can be typed at once.
void OpenShiftFirst::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_float) _float->setFocus();
}

// The button and Enter both lead here. A second press while a shift is being opened does nothing,
// and neither does a call on a card without the form.
QCoro::Task<> OpenShiftFirst::open() {
    if (_busy || !_float) co_return;
    const std::optional<Kobo> kobo = parseNaira(_float->text().toStdString());
    HolderRegistry& registry = _context.registry;
    if (!kobo) {
        showMessage(registry, this, "Enter the cash in the till, for example 5000.", true);
        co_return;
    }
    // _busy is handed to the step, and the callback makes the button follow it. It starts only
    // after the text has been read, so a mistyped float never locks the card.
    std::optional<BusyStep> step =
        BusyStep::start(this, _busy, [this] { _button->setEnabled(!_busy); });
    const Attempt<void> done = co_await attempt([&] { return _context.counter.openShift(*kobo); });
    // On success the new shift replaces this card; it may already be gone.
    if (step->gone()) co_return;
    step->end();
    // The typed float is left in the field after a failure, ready for another try.
    if (done.failure) showMessage(registry, this, *done.failure, true);
}

} // namespace movani
