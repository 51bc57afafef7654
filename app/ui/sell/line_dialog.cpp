/*
 * Builds two modal dialogs, one for a single cart line and one for a discount on the whole sale,
 * and writes their results to the cart. The widgets only collect text; helpers such as saveLine
 * and discountPercentFromText turn it into figures or into a sentence refusing it. A refusal is
 * shown in the dialog's error label and keeps it open, while an accepted entry changes the cart
 * first and then closes with accept. In the line dialog the percent field merely fills the price
 * field, whose text is what gets saved. In the discount dialog the _percent flag decides how the
 * one field is read.
 */
#include "ui/sell/line_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/percent.h"
#include "state/cart_controller.h"
#include "ui/sell/cart_model.h"
#include "ui/sell/sell_style.h"
#include "ui/staff_sentence.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/money_input.h"
#include "ui/widgets/plain_label.h"

namespace movani {

namespace {

// Both dialogs build their money fields here, so moneyInput and the length limit apply alike. The
// discount field is made here even though it can also hold a percentage.
QLineEdit* moneyField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    moneyInput(field);
    field->setMaxLength(32);
    field->setMinimumHeight(48);
    return field;
}

} // namespace

// The dialog works on its own copy of the line and reaches the cart by lineId, so nothing typed
// touches the sale until _save or "Remove item" runs.
LineDialog::LineDialog(CartController& cart, CartLine line, LineRules rules, QWidget* parent)
    : QDialog(parent), _cart(cart), _line(std::move(line)), _rules(rules) {
    setObjectName("lineDialog");
    setModal(true);
    setWindowTitle(QString::fromStdString(_line.title()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    auto* title = plainLabel(QString::fromStdString(_line.title()), this);
    title->setProperty("role", "heading");
    title->setWordWrap(true);
    column->addWidget(title);

    column->addWidget(plainLabel("Quantity", this));
    _quantity = new QLineEdit(QString::fromStdString(quantityText(_line)), this);
    _quantity->setObjectName("quantityField");
    // Twelve digits fit easily in 64 bits. Empty text and "0" also pass the pattern, so Enter
    // still reaches _save and saveLine is what refuses them.
    _quantity->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,12}"), _quantity));
    _quantity->setMinimumHeight(48);
    column->addWidget(_quantity);

    column->addWidget(plainLabel("Price for one", this));
    _price = moneyField("priceField", this);
    _price->setText(QString::fromStdString(priceText(_line)));
    // A locked price still takes part in saving: _save passes this field's text to saveLine
    // whether or not it could be edited.
    _price->setReadOnly(!priceEditable(_line, _rules));
    _price->setEnabled(priceEditable(_line, _rules));
    column->addWidget(_price);
    auto* note = plainLabel(QString::fromStdString(priceNote(_line, _rules)), this);
    note->setObjectName("priceNote");
    note->setProperty("role", "small-muted");
    note->setWordWrap(true);
    column->addWidget(note);

    // Without an editable price _percentOff stays null, which is why _save tests the pointer
    // before reading it.
    if (priceEditable(_line, _rules)) {
        column->addWidget(plainLabel("Or percent off the list price", this));
        _percentOff = new QLineEdit(this);
        _percentOff->setObjectName("percentOffField");
        _percentOff->setPlaceholderText("For example 10 or 12.5");
        // The pattern limits the shape, not the value: "12.5%" passes, but so does a lone "%".
        // Whether the text is a percentage is for parsePercent to say.
        _percentOff->setValidator(new QRegularExpressionValidator(
            QRegularExpression("[0-9]{0,3}([.][0-9]{0,2})?%?"), _percentOff));
        _percentOff->setMinimumHeight(48);
        column->addWidget(_percentOff);
        // Each keystroke works from the list price, not from the price now shown, so typing "1"
        // and then "10" does not compound. At a list price of ₦1,500.00, 10 percent fills in
        // ₦1,350.00. Text that is not a percentage leaves the last price standing.
        connect(_percentOff, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (const auto price = percentOffPrice(_line, text.toStdString()))
                _price->setText(QString::fromStdString(formatKobo(*price, true, false)));
        });
        connect(_percentOff, &QLineEdit::returnPressed, this, &LineDialog::_save);
    }

    _error = plainLabel(this);
    _error->setObjectName("lineError");
    _error->setProperty("role", "error");
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);

    auto* actions = new QHBoxLayout();
    auto* remove = makeButton("Remove item", "removeButton", {.kind = "text"}, this);
    actions->addWidget(remove);
    actions->addStretch(1);
    auto* cancel = makeButton("Cancel", "cancelButton", {.kind = "text"}, this);
    actions->addWidget(cancel);
    auto* save = makeButton("Save", "saveButton", {.kind = "filled"}, this);
    actions->addWidget(save);
    column->addLayout(actions);

    // Removing closes with accept, just as a save does, so the dialog's result alone does not tell
    // the two apart.
    connect(remove, &QPushButton::clicked, this, [this] {
        _cart.remove(_line.lineId);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &LineDialog::_save);
    connect(_quantity, &QLineEdit::returnPressed, this, &LineDialog::_save);
    connect(_price, &QLineEdit::returnPressed, this, &LineDialog::_save);
    _quantity->setFocus();
    _quantity->selectAll();
    setMinimumWidth(420);
}

// The percentage is checked first because an unreadable one has not updated the price field, and
// saving would quietly take the older price there. A readable one is not applied again: if the
// price was edited after it, the edited price is saved.
void LineDialog::_save() {
    if (_percentOff && !_percentOff->text().trimmed().isEmpty() &&
        !parsePercent(_percentOff->text().toStdString())) {
        _error->setText(kPercentHelp);
        _error->show();
        return;
    }
    const auto saved =
        saveLine(_line, _quantity->text().toStdString(), _price->text().toStdString(), _rules);
    // The typed texts stay in their fields, so the entry can be corrected and saved again.
    if (const auto* message = std::get_if<std::string>(&saved)) {
        _error->setText(QString::fromStdString(*message));
        _error->show();
        return;
    }
    const LineSave& change = std::get<LineSave>(saved);
    try {
        _cart.setQuantity(_line.lineId, change.quantity);
        _cart.setPrice(_line.lineId, change.unitPriceKobo);
    } catch (const UserError& error) {
        // A quantity or price whose sums do not fit: the cart stays as it was.
        _error->setText(QString::fromStdString(staffSentence(error)));
        _error->show();
        return;
    }
    accept();
}

// The signals are connected before the fields get their first values, so filling in the present
// discount also draws its preview.
DiscountDialog::DiscountDialog(CartController& cart, QWidget* parent)
    : QDialog(parent), _cart(cart) {
    setObjectName("discountDialog");
    setModal(true);
    setWindowTitle("Discount on this sale");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = plainLabel("Discount on this sale", this);
    title->setProperty("role", "heading");
    column->addWidget(title);
    auto* modes = new QHBoxLayout();
    _amountMode =
        makeButton("₦ Amount", "amountMode", {.kind = "outlined", .checkable = true}, this);
    _percentMode =
        makeButton("% Percent", "percentMode", {.kind = "outlined", .checkable = true}, this);
    modes->addWidget(_amountMode);
    modes->addWidget(_percentMode);
    modes->addStretch(1);
    column->addLayout(modes);
    _field = moneyField("discountField", this);
    // The sign is looked up by name inside the field after moneyField has set it up. The pointer
    // is null if no such label is found, and _setPercent allows for that.
    _sign = _field->findChild<QLabel*>("nairaSign");
    // The filter sees a key press before the field does, which lets eventFilter take "%" away from
    // it.
    _field->installEventFilter(this);
    column->addWidget(_field);
    _preview = plainLabel(this);
    _preview->setObjectName("discountPreview");
    _preview->setProperty("role", "small-muted");
    _preview->setWordWrap(true);
    column->addWidget(_preview);
    _error = plainLabel(this);
    _error->setObjectName("discountError");
    _error->setProperty("role", "error");
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    auto* note = plainLabel("Discounts are logged and a manager may review them.", this);
    note->setProperty("role", "small-muted");
    note->setWordWrap(true);
    column->addWidget(note);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* none = makeButton("No discount", "noDiscountButton", {.kind = "text"}, this);
    auto* apply = makeButton("Apply", "applyButton", {.kind = "filled"}, this);
    actions->addWidget(none);
    actions->addWidget(apply);
    column->addLayout(actions);
    connect(_amountMode, &QPushButton::clicked, this, [this] { _setPercent(false); });
    connect(_percentMode, &QPushButton::clicked, this, [this] { _setPercent(true); });
    // textChanged also fires when the text is set from code, unlike textEdited, so the opening
    // text gets a preview too.
    connect(_field, &QLineEdit::textChanged, this, &DiscountDialog::_showPreview);
    connect(apply, &QPushButton::clicked, this, &DiscountDialog::_apply);
    connect(_field, &QLineEdit::returnPressed, this, &DiscountDialog::_apply);
    connect(none, &QPushButton::clicked, this, [this] {
        _cart.setDiscount(0);
        accept();
    });
    // The mode is set before the text, so a stored percentage is previewed as a percentage from
    // the start.
    _setPercent(_cart.read().discountBp().has_value());
    _field->setText(QString::fromStdString(discountFieldText(_cart.read())));
    _field->setFocus();
    setMinimumWidth(400);
}

bool DiscountDialog::eventFilter(QObject* watched, QEvent* event) {
    // "%" typed after the figure turns it into a percentage; the money field would drop it.
    if (watched == _field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == "%") {
        // The digits already typed stay: "10" followed by "%" is then read as 10 percent.
        // Returning true ends the key press here.
        _setPercent(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The mode changes only through here, which keeps the flag, both buttons, the sign and the preview
// in step. The field's text is not converted, so 500 as an amount becomes 500 as a percentage, and
// it is judged when applied.
void DiscountDialog::_setPercent(bool percent) {
    _percent = percent;
    // A checkable button flips itself when clicked, so clicking the mode already chosen would
    // uncheck it. Setting both states by hand keeps exactly one checked.
    _amountMode->setChecked(!percent);
    _percentMode->setChecked(percent);
    // The chosen one filled, as the catalogue's chips are.
    setKind(_amountMode, percent ? "outlined" : "tonal");
    setKind(_percentMode, percent ? "tonal" : "outlined");
    if (_sign) _sign->setText(percent ? "%" : "₦");
    _error->hide();
    _showPreview();
    _field->setFocus();
}

// An amount needs no preview, so the label is emptied and hidden in that mode. If the totals
// cannot be worked out, the subtotal stays 0 and the preview is made from that instead of the
// error leaving this slot.
void DiscountDialog::_showPreview() {
    Kobo subtotal = 0;
    try {
        subtotal = _cart.read().totals(false, true, 0).subtotalKobo;
    } catch (const UserError&) {
    }
    const std::string preview =
        _percent ? percentPreview(subtotal, _field->text().toStdString()) : std::string();
    _preview->setText(QString::fromStdString(preview));
    _preview->setVisible(!preview.empty());
}

// Amount mode closes straight away because discountFromText returns a figure and no refusal.
// Percent mode can get a sentence back, and then the cart is left alone and the dialog stays open.
void DiscountDialog::_apply() {
    if (!_percent) {
        _cart.setDiscount(discountFromText(_field->text().toStdString()));
        accept();
        return;
    }
    const auto read = discountPercentFromText(_field->text().toStdString());
    if (const auto* message = std::get_if<std::string>(&read)) {
        _error->setText(QString::fromStdString(*message));
        _error->show();
        return;
    }
    const std::int64_t bp = std::get<std::int64_t>(read);
    // Zero percent is stored the same way as "No discount", not as a percentage discount of
    // nothing.
    if (bp == 0) {
        _cart.setDiscount(0);
    } else {
        _cart.setDiscountPercent(bp);
    }
    accept();
}

} // namespace movani
