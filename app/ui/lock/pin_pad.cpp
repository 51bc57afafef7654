/*
 * Turns clicks and key presses into the same three steps, type, erase and submit, on one PinEntry.
 * The entry decides whether a step counts, and if it does, _refresh() brings the circles, the keys
 * and the accessible text in line with it. A submitted PIN goes to the callback given at
 * construction; the owner then marks the time of its check with setBusy().
 */
#include "ui/lock/pin_pad.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/widgets/buttons.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_label.h"

namespace movani {

PinPad::PinPad(std::function<void(std::string)> onSubmit, QWidget* parent)
    : QWidget(parent), _onSubmit(std::move(onSubmit)) {
    setObjectName("pinPad");
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The radius of 9 is half the circles' fixed 18 pixels, which makes them round. The second
    // rule applies while the dynamic property "filled" is true, as set in _refresh().
    setStyleSheet("QLabel#pinCircle { border: 2px solid palette(mid); border-radius: 9px; }"
                  "QLabel#pinCircle[filled=\"true\"] { background: palette(highlight);"
                  " border-color: palette(highlight); }");

    _indicator = new QWidget;
    _indicator->setObjectName("pinIndicator");
    auto* circles = new QHBoxLayout(_indicator);
    circles->setSpacing(14);
    circles->addStretch(1);
    for (int i = 0; i < kPinLength; ++i) {
        auto* circle = plainLabel();
        circle->setObjectName("pinCircle");
        circle->setFixedSize(18, 18);
        _circles.push_back(circle);
        circles->addWidget(circle);
    }
    circles->addStretch(1);
    layout->addWidget(_indicator);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // Every key goes through here to land in _keys, the list _refresh() uses to disable keys
    // during a check.
    auto keyOf = [this](const QString& text, const QString& name) {
        auto* key = makeButton(text, name, {"tonal"});
        key->setFixedSize(88, 64);
        // The pad itself takes the keyboard, so a key press never lands on a button.
        key->setFocusPolicy(Qt::NoFocus);
        _keys.push_back(key);
        return key;
    };
    for (int digit = 1; digit <= 9; ++digit) {
        QPushButton* key = keyOf(QString::number(digit), QString("pinKey%1").arg(digit));
        connect(key, &QPushButton::clicked, this, [this, digit] { _type(char('0' + digit)); });
        // Digit 5 gives 4 / 3 = 1 and 4 % 3 = 1, the middle of the grid; digit 9 ends at row 2,
        // column 2. Row 3 is left for delete, zero and sign-in.
        grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    QPushButton* erase = keyOf({}, "pinDelete");
    erase->setAccessibleName("Delete");
    setMutedIcon(erase, Icon::backspace);
    erase->setIconSize(QSize(28, 28));
    connect(erase, &QPushButton::clicked, this, [this] { _erase(); });
    QPushButton* zero = keyOf("0", "pinKey0");
    connect(zero, &QPushButton::clicked, this, [this] { _type('0'); });
    // Made without text or icon, because _refresh() picks the icon from the busy state.
    _submitKey = keyOf({}, "pinSubmit");
    _submitKey->setAccessibleName("Sign in");
    _submitKey->setIconSize(QSize(28, 28));
    connect(_submitKey, &QPushButton::clicked, this, [this] { _submit(); });
    grid->addWidget(erase, 3, 0);
    grid->addWidget(zero, 3, 1);
    grid->addWidget(_submitKey, 3, 2);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(grid);
    centred->addStretch(1);
    layout->addLayout(centred);
    // Needs the circles, the keys and the submit key in place, so it runs after all of them are
    // made.
    _refresh();
}

void PinPad::setBusy(bool busy) {
    _entry.setBusy(busy);
    _refresh();
}

void PinPad::_type(char digit) {
    if (_entry.type(digit)) _refresh();
}

void PinPad::_erase() {
    if (_entry.erase()) _refresh();
}

void PinPad::_submit() {
    std::optional<std::string> pin = _entry.submit();
    if (!pin) return;
    // Refreshed before the callback, so the circles are already empty when the owner takes over
    // and perhaps replaces this pad.
    _refresh();
    _onSubmit(std::move(*pin));
}

void PinPad::_refresh() {
    // Circles with an index below the count are filled: three digits fill circles 0 to 2.
    const auto entered = _entry.digits().size();
    for (std::size_t i = 0; i < _circles.size(); ++i)
        _circles[i]->setProperty("filled", i < entered);
    for (QLabel* circle : _circles) {
        // A property the style sheet reads only takes effect after a re-polish.
        circle->style()->unpolish(circle);
        circle->style()->polish(circle);
    }
    _indicator->setAccessibleName(_entry.announcement());
    for (QPushButton* key : _keys)
        key->setEnabled(!_entry.busy());
    setMutedIcon(_submitKey, _entry.busy() ? Icon::hourglass : Icon::forward);
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves only 0 to 9, which
    // toLatin1() converts unchanged.
    if (text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128) {
        _type(text[0].toLatin1());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        _erase();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _submit();
        return;
    default:
        // The base class ignores the key, so it travels on to the parent; this is how Esc typed on
        // the pad reaches the lock screen.
        QWidget::keyPressEvent(event);
    }
}

void PinPad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing asks for the focus, so a pad that is hidden and shown again does not
    // take it from another widget.
    if (_focusAsked) return;
    _focusAsked = true;
    // Right after it is first drawn, so typing a PIN needs no click first.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

} // namespace movani
