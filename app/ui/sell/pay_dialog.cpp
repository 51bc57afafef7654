/*
 * Takes payment for the current cart across several ways of paying and records the sale. Every
 * change to a field goes into the PayModel, and _redraw then rebuilds what is shown from the
 * model, so the widgets hold no figures of their own beyond the typed text. complete settles once
 * more, saves through the counter service, clears the cart and closes with the outcome set. The
 * _saving flag ties these together: while it is set, completing again, going back and closing are
 * all refused.
 */
#include "ui/sell/pay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/errors.h"
#include "state/cart_controller.h"
#include "ui/screen_step.h"
#include "ui/sell/flow_layout.h"
#include "ui/sell/sell_style.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/clear_layout.h"
#include "ui/widgets/money_input.h"
#include "ui/widgets/plain_label.h"

namespace movani {

namespace {

// _fields and _rows are filled and read by this position, so both follow the order of kPayRows.
// They have four places each, which a longer list would overrun. A method that is not listed falls
// back to the first row.
std::size_t rowIndex(PaymentMethod method) {
    for (std::size_t i = 0; i < kPayRows.size(); ++i)
        if (kPayRows[i] == method) return i;
    return 0;
}

} // namespace

PayDialog::PayDialog(ScreenServices context, QWidget* parent)
    : QDialog(parent), _registry(context.registry), _station(context.station), _cart(context.cart),
      _counter(context.counter), _model(0, false, false) {
    setObjectName("payDialog");
    setModal(true);
    setWindowTitle("Payment");
    const StationState& state = _station.state();
    const bool creditOn = state.pack && state.pack->creditOn();
    // The model made in the initialiser list is only a placeholder until the station state has
    // been read. Whether credit is on and whether the sale has a customer are fixed here for the
    // life of the dialog; _redraw refreshes the total alone.
    _model = PayModel(_counter.totalsOf(_cart.read()).totalKobo, creditOn,
                      _cart.read().customerId().has_value());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(6);
    _title = plainLabel(this);
    _title->setObjectName("payTitle");
    _title->setProperty("role", "heading");
    column->addWidget(_title);

    for (PaymentMethod method : kPayRows) {
        const std::size_t i = rowIndex(method);
        // The length is passed along with the data, so the name need not end in a zero byte.
        const QString wire = QString::fromUtf8(wireName(method).data(),
                                               static_cast<qsizetype>(wireName(method).size()));
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = plainLabel(QString::fromStdString(payRowLabel(method)), row);
        label->setMinimumWidth(110);
        line->addWidget(label);
        auto* field = new QLineEdit(row);
        field->setObjectName("amount:" + wire);
        moneyInput(field);
        field->setMaxLength(32);
        field->setPlaceholderText("0.00");
        field->setMinimumHeight(48);
        line->addWidget(field, 1);
        auto* exact = makeButton("Exact", "exact:" + wire, {.kind = "outlined"}, row);
        line->addWidget(exact);
        _fields[i] = field;
        _rows[i] = row;
        column->addWidget(row);
        // textEdited fires for typing but not for setText. Code that fills a field must therefore
        // call setAmount and _redraw itself, as the "Exact" and quick cash buttons do.
        connect(field, &QLineEdit::textEdited, this, [this, method](const QString& text) {
            _model.setAmount(method, text.toStdString());
            _redraw();
        });
        connect(field, &QLineEdit::returnPressed, this, [this] { complete(); });
        connect(exact, &QPushButton::clicked, this, [this, method, field] {
            // The exact text may be empty when the other methods already cover the total, and the
            // press then clears this field. The model is given the field's text, so it holds what
            // is shown.
            field->setText(QString::fromStdString(_model.exactText(method)));
            _model.setAmount(method, field->text().toStdString());
            _redraw();
            // Back in the field, Enter completes instead of pressing "Exact" again.
            field->setFocus();
        });
        if (method == PaymentMethod::cash) {
            _quickCash = new QWidget(this);
            _quickCash->setObjectName("quickCash");
            auto* chips = new FlowLayout(_quickCash);
            // The chips are made once, from the total at opening, and are not remade by _redraw. A
            // total of zero gives none.
            for (Kobo note : quickCash(_model.total())) {
                auto* chip =
                    makeButton(QString::fromStdString(PayModel::chipLabel(note)),
                               QString("quick:%1").arg(note), {.kind = "tonal"}, _quickCash);
                // A chip replaces the cash figure instead of adding to it, so pressing ₦2,000
                // twice still means ₦2,000.
                connect(chip, &QPushButton::clicked, this, [this, field, note] {
                    field->setText(QString::fromStdString(PayModel::fieldText(note)));
                    _model.setAmount(PaymentMethod::cash, field->text().toStdString());
                    _redraw();
                    field->setFocus();
                });
                chips->addWidget(chip);
            }
            column->addWidget(_quickCash);
        }
        // This row sits directly under the transfer field, and _redraw hides it until that field
        // holds an amount above zero.
        if (method == PaymentMethod::transfer) {
            _referenceRow = new QWidget(this);
            auto* refLine = new QVBoxLayout(_referenceRow);
            refLine->setContentsMargins(110, 0, 0, 0);
            refLine->addWidget(plainLabel("Transfer reference or sender name", _referenceRow));
            _reference = new QLineEdit(_referenceRow);
            _reference->setObjectName("transferReference");
            _reference->setMaxLength(120);
            _reference->setMinimumHeight(48);
            refLine->addWidget(_reference);
            column->addWidget(_referenceRow);
            connect(_reference, &QLineEdit::textEdited, this, [this](const QString& text) {
                _model.setReference(text.toStdString());
                _redraw();
            });
        }
    }
    _creditHint = plainLabel("To sell on account, pick the customer on the sale first.", this);
    _creditHint->setObjectName("creditHint");
    _creditHint->setProperty("role", "small-muted");
    _creditHint->setWordWrap(true);
    column->addWidget(_creditHint);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // The result lines have a box and layout of their own, so clearLayout can empty them without
    // touching the rest of the column.
    auto* lineBox = new QWidget(this);
    _lines = new QVBoxLayout(lineBox);
    _lines->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lineBox);
    column->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    _back = makeButton("Back to sale", "backButton", {.kind = "text"}, this);
    connect(_back, &QPushButton::clicked, this, &PayDialog::reject);
    actions->addWidget(_back);
    _complete = makeButton("", "completeButton", {.kind = "filled"}, this);
    connect(_complete, &QPushButton::clicked, this, [this] { complete(); });
    actions->addWidget(_complete);
    column->addLayout(actions);

    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, [this] { complete(); });

    _fields[rowIndex(PaymentMethod::cash)]->setFocus();
    setMinimumWidth(520);
    // The first draw comes last because it uses nearly all the widgets made above, down to the two
    // action buttons.
    _redraw();
}

// The typed fields are not rewritten here, so this can run on each keystroke without moving the
// cursor.
void PayDialog::_redraw() {
    // The cart cannot change behind a modal dialog, but the totals are read again all the same.
    _model.setTotal(_counter.totalsOf(_cart.read()).totalKobo);
    _title->setText("Payment  " + QString::fromStdString(formatKobo(_model.total())));
    _rows[rowIndex(PaymentMethod::credit)]->setVisible(_model.showsCredit());
    _creditHint->setVisible(_model.showsCreditHint());
    _referenceRow->setVisible(_model.showsReference());

    // The lines are rebuilt from nothing because their number and kind change with the amounts. A
    // row starts without a parent and gets one when it is added to _lines.
    clearLayout(_lines);
    for (const PayLine& line : _model.lines()) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = plainLabel(QString::fromStdString(line.label), row);
        label->setWordWrap(true);
        layout->addWidget(label, 1);
        const char* role = "error";
        switch (line.style) {
        case PayLine::Style::change:
            role = "prominent";
            row->setObjectName("changeLine");
            break;
        case PayLine::Style::due:
            role = "error";
            row->setObjectName("dueLine");
            break;
        case PayLine::Style::over:
            role = "warning";
            row->setObjectName("overLine");
            break;
        case PayLine::Style::error:
            role = "error";
            row->setObjectName("errorLine");
            break;
        }
        label->setProperty("role", role);
        // Lines whose figure is already part of the sentence, or that have none, leave the amount
        // empty and get no second label.
        if (!line.amount.empty()) {
            auto* amount = plainLabel(QString::fromStdString(line.amount), row);
            amount->setObjectName("amount");
            amount->setProperty("role", role);
            layout->addWidget(amount);
        }
        _lines->addWidget(row);
    }
    _back->setEnabled(!_saving);
    _complete->setText(_saving ? "Saving..." : "✓ Complete sale (Enter)");
    _complete->setEnabled(!_saving && _model.canComplete());
}

void PayDialog::reject() {
    // Closing in the middle of a save would look like a cancelled payment although the sale might
    // still be recorded.
    if (_saving) return;
    QDialog::reject();
}

// Enter in an amount field, F12 and the button all end up here. The total is read afresh, so the
// settlement that is checked is also the one that is saved.
QCoro::Task<> PayDialog::complete() {
    if (_saving) co_return;
    _model.setTotal(_counter.totalsOf(_cart.read()).totalKobo);
    const Settlement settlement = _model.settlement();
    if (!settlement.complete()) co_return;
    // This must be set before the wait begins: a second Enter can arrive while the sale is being
    // saved, and the test at the top then stops it from being recorded twice.
    _saving = true;
    _redraw();
    // The dialog may be destroyed during the wait. The references are copied into locals so that
    // the clearing below needs no member of the dialog, and self tells whether members may be used
    // again.
    QPointer<PayDialog> self(this);
    // The sale gets its own copy of the cart, so a failed save leaves the lines in place for
    // another try.
    Cart cart = _cart.read();
    CounterService& counter = _counter;
    CartController& cartController = _cart;
    HolderRegistry& registry = _registry;
    // A lock asked for now (idle, Ctrl+L, a new staff list) waits until the sale is saved and its
    // cart cleared, so the sold lines are never parked for the next sign-in.
    std::shared_ptr<void> hold = _station.holdLock();
    Attempt<SaleOutcome> sold =
        co_await attempt([&] { return counter.completeSale(std::move(cart), settlement); });
    // This comes before the check on self because the sale is recorded even if the dialog has
    // gone, and lines left in the cart could be sold a second time.
    if (sold.value) cartController.clear();
    if (!self) co_return;
    if (sold.value) {
        // Still saving as far as any later Enter is concerned: this dialog's sale is done.
        _outcome = std::move(sold.value);
        // The outcome is stored before accept, so whoever reacts to the closing already finds it.
        accept();
        co_return;
    }
    // The flag is cleared before the redraw, which would otherwise keep both buttons disabled.
    _saving = false;
    showMessage(registry, this, "The sale was not saved: " + *sold.failure, true);
    _redraw();
}

} // namespace movani
