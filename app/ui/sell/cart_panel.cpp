/*
 * Draws the sale in progress and sends what the cashier does to the cart controller. The cart is
 * the one source of truth: a button or choice changes it through the controller, whose watcher
 * calls _redraw, and that rebuilds the options, line tiles and totals from the cart as it now
 * stands. Widgets inside those areas are therefore short-lived, and handlers keep copies of ids
 * and quantities. The frame around them, with its heading, scroll area and pay button, is built
 * once. After an action the panel emits actionDone so that its owner can take the focus back.
 */
#include "ui/sell/cart_panel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors.h"
#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "ui/sell/cart_model.h"
#include "ui/sell/flow_layout.h"
#include "ui/sell/line_dialog.h"
#include "ui/sell/sell_style.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/touch_rows.h"

namespace movani {

namespace {

// The cart line's − and +: tall enough to tap, never the default (Enter pays).
ButtonLook stepLook(const QString& tip) {
    return {.kind = "step", .minimum = {0, 48}, .tip = tip};
}

// A frame that reports a tap anywhere not taken by its buttons.
class TapFrame : public QFrame {
public:
    // May be empty; both handlers check it before calling.
    std::function<void()> onTap;

protected:
    // The release must land inside the frame, so a press that slides off the tile before letting
    // go does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onTap) onTap();
    }
    // Gives keyboard users the same action as a tap. A handled key stops here, so Enter on a
    // focused tile opens the line and goes no further; other keys take the usual QFrame path.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
             event->key() == Qt::Key_Space) &&
            onTap) {
            onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

} // namespace

// The order matters at the end: _redraw fills _kitchenSlot, _body and _totals and sets the text of
// _pay, so those must exist before the watchers are registered and the first drawing is made.
CartPanel::CartPanel(ScreenServices context, QWidget* parent)
    : QFrame(parent), _registry(context.registry), _station(context.station), _cart(context.cart),
      _counter(context.counter) {
    setObjectName("cartPanel");
    setProperty("role", "cartPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel("Sale", this);
    title->setProperty("role", "heading");
    header->addWidget(title, 1);
    // An empty holder in the heading. _redraw clears it each time and _options fills it on a low
    // window, so the menu can come and go without rebuilding the heading.
    _kitchenSlot = new QWidget(this);
    auto* slot = new QHBoxLayout(_kitchenSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    header->addWidget(_kitchenSlot);
    _clearButton = makeButton("Clear", "clearCartButton", {"text"}, this);
    setMutedIcon(_clearButton, Icon::sweep);
    connect(_clearButton, &QPushButton::clicked, this, [this] { _clear(); });
    header->addWidget(_clearButton);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName("cartLines");
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the view, which lets long titles wrap instead of running off
    // sideways; the horizontal bar is switched off for the same reason.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // The range changes when the layout has given new tiles their height. Scrolling again at that
    // moment reaches a tile that the timer in _redraw may have looked for too early.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CartPanel::_showChanged);
    // The totals stay in sight however long the sale grows.
    auto* totals = new QWidget(this);
    _totals = new QVBoxLayout(totals);
    _totals->setContentsMargins(0, 0, 0, 0);
    column->addWidget(totals);

    _pay = makeButton({}, "payButton", {nullptr, QSize(0, 56)}, this);
    _pay->setProperty(kKeepClear, true);
    connect(_pay, &QPushButton::clicked, this, &CartPanel::payRequested);
    column->addWidget(_pay);

    _cart.watch(this, [this](const Cart&) { _redraw(); });
    // The pack decides which options are offered, and the staff member decides whether prices may
    // be overridden. A change in either has to redraw the panel even though the cart is the same.
    _station.select(
        this, [](const StationState& s) { return std::make_pair(s.pack, s.staff); },
        [this](const auto&) { _redraw(); });
    _redraw();
}

// Redraws only when the height crosses kLowHeight, not on each step of a resize. A height of 639
// counts as low and 640 does not.
void CartPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const bool low = height() < kLowHeight;
    if (low == _low) return;
    _low = low;
    _redraw();
}

// With no staff member in the station state the answer is no, which hides the discount button and
// the price lists.
bool CartPanel::_canOverride() const {
    const auto& staff = _station.state().staff;
    return staff && staff->can(kOverridePrice);
}

// Rebuilds the changing parts from nothing instead of patching them. The old widgets are cleared
// first, then options, lines, totals and the pay button are filled from one reading of the cart.
// It also compares the lines with those of the previous drawing to find the one to scroll to.
void CartPanel::_redraw() {
    const Cart& cart = _cart.read();
    clearLayout(_body);
    clearLayout(_kitchenSlot->layout());
    _clearButton->setVisible(!cart.isEmpty());
    if (QWidget* options = _options()) _body->addWidget(options);

    // The line just added or changed (the last such): the cashier sees it land.
    QWidget* changed = nullptr;
    std::vector<std::pair<std::string, std::int64_t>> drawn;
    if (cart.isEmpty()) {
        _body->addWidget(new EmptyNote("Scan or tap items to start a sale.", Icon::empty));
    } else {
        for (std::size_t i = 0; i < cart.lines().size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame();
                divider->setFrameShape(QFrame::HLine);
                divider->setProperty("role", "muted");
                _body->addWidget(divider);
            }
            const CartLine& line = cart.lines()[i];
            QWidget* tile = _lineTile(line);
            _body->addWidget(tile);
            drawn.emplace_back(line.lineId, line.quantity);
            // A pair of id and quantity missing from the last drawing marks a new or altered line.
            // If a×2 and b×1 were drawn and the cart now holds a×3 and b×1, the pair a×3 is not
            // found and a's tile is the one. When several differ, the last wins; taking a line
            // away marks none.
            if (std::find(_drawn.begin(), _drawn.end(), drawn.back()) == _drawn.end())
                changed = tile;
        }
    }
    // Replaced after the loop, since the comparison above still needs the previous drawing.
    _drawn = std::move(drawn);
    if (changed != nullptr) {
        // Once the new tiles have their places: the list may also grow after this turn.
        _scrollTo = changed;
        QTimer::singleShot(0, this, &CartPanel::_showChanged);
    }

    Totals totals;
    try {
        totals = _counter.totalsOf(cart);
    } catch (const UserError&) {
        // The cart refuses lines whose sums do not fit, so this is not expected; show nothing.
    }
    clearLayout(_totals);
    auto* sums = new QWidget();
    auto* grid = new QGridLayout(sums);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    // Counts the unbroken run of ordinary rows from the top. Subtotal, Discount, VAT and Total
    // give 3, while "Includes VAT" and Total give 1.
    int above = 0; // rows above the total
    for (const TotalRow& total : totalRows(totals)) {
        auto* label = plainLabel(QString::fromStdString(total.label), sums);
        auto* amount = new Money(total.amountKobo, total.prominent, sums);
        amount->setObjectName(QString::fromStdString("total:" + total.label));
        if (total.prominent) {
            label->setProperty("role", "prominent");
            amount->setProperty("role", "prominent");
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(amount, row, 2);
        if (!total.prominent && above == row) ++above;
        ++row;
    }
    // An empty cart has nothing to discount, and staff who may not override prices are not offered
    // the button.
    if (_canOverride() && !cart.isEmpty()) {
        auto* discount = makeButton(QString::fromStdString(discountButtonLabel(cart)),
                                    "discountButton", {"outlined"}, sums);
        connect(discount, &QPushButton::clicked, this, &CartPanel::_openDiscount);
        // Beside the sums above the total when there are two or more, else a row of its own: the
        // totals keep as little height from the lines as they can.
        if (above >= 2) {
            // The middle column is left free by the labels in column 0 and the amounts in column
            // 2, so the button can span the rows above the total there.
            grid->addWidget(discount, 0, 1, above, 1, Qt::AlignCenter);
        } else {
            grid->addWidget(discount, row, 0, 1, 3, Qt::AlignLeft);
        }
    }
    _totals->addWidget(sums);
    // Takes up the spare height under the lines, so a short sale sits at the top of the list
    // instead of spreading out.
    _body->addStretch(1);

    _pay->setText(QString::fromStdString(payLabel(totals.totalKobo)));
    _pay->setEnabled(!cart.isEmpty());
}

// Called both by the timer and by the scroll bar's range change. _scrollTo is a QPointer, so once
// a redraw has deleted the tile it reads as null and nothing is scrolled.
void CartPanel::_showChanged() {
    if (_scrollTo) _scroll->ensureWidgetVisible(_scrollTo, 0, 8);
}

// Returns the row of choices for the caller to place, or null when there is no pack or nothing to
// choose. On a low window it also puts the kitchen menu into the heading. That happens before the
// early return, so the menu appears even when the row itself is not needed.
QWidget* CartPanel::_options() {
    const StationState& state = _station.state();
    if (!state.pack) return nullptr;
    const RosterPack& pack = *state.pack;
    const PriceBook& book = *pack.priceBook();
    const Cart& cart = _cart.read();
    // On a low window the kitchen's two choices fold into one menu in the heading's row, so the
    // customer and price lists keep to one row and the cart keeps room for its lines.
    const bool kitchenBoxes = pack.kitchenOn() && !_low;
    if (pack.kitchenOn() && _low) _kitchenSlot->layout()->addWidget(_kitchenMenu(cart, this));
    if (!pack.creditOn() && book.lists().empty() && !kitchenBoxes) return nullptr;
    auto* row = new QWidget();
    row->setObjectName("saleOptions");
    // The choices share rows, wrapping only when the panel is narrow.
    auto* layout = new FlowLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    if (!pack.creditCustomers().empty()) {
        auto* customers = new QComboBox(row);
        customers->setObjectName("customerChoice");
        customers->setMinimumHeight(48);
        touchRows(customers);
        customers->addItem("Walk-in customer");
        // Index 0 is the walk-in customer, and it stays selected if the cart has no customer or
        // one that the pack does not list.
        int current = 0;
        for (const CreditCustomer& customer : pack.creditCustomers()) {
            customers->addItem(QString::fromStdString(customer.name),
                               QString::fromStdString(customer.id));
            if (cart.customerId() == customer.id) current = customers->count() - 1;
        }
        // QComboBox emits activated for a choice made by the user, not for setCurrentIndex, so
        // showing the current customer does not write back to the cart.
        customers->setCurrentIndex(current);
        // The pack's list, copied: the choice outlives this redraw.
        connect(customers, &QComboBox::activated, this,
                [this, list = pack.creditCustomers()](int index) {
                    if (index == 0) {
                        _cart.setCustomer(std::nullopt, std::nullopt);
                    } else {
                        // One less than the row, because the walk-in entry comes first: row 2 is
                        // list[1]. The customer's own price list is set along with the id.
                        const CreditCustomer& chosen = list[static_cast<std::size_t>(index - 1)];
                        _cart.setCustomer(chosen.id, chosen.priceList);
                    }
                    emit actionDone();
                });
        layout->addWidget(customers);
    }
    // Changing the price list changes prices, so it takes the same permission as overriding one.
    if (!book.lists().empty() && _canOverride()) {
        auto* lists = new QComboBox(row);
        lists->setObjectName("priceListChoice");
        lists->setMinimumHeight(48);
        touchRows(lists);
        lists->addItem("Normal prices");
        int current = 0;
        for (const PriceList& list : book.lists()) {
            lists->addItem(QString::fromStdString(list.name), QString::fromStdString(list.key));
            if (cart.priceList() == list.key) current = lists->count() - 1;
        }
        lists->setCurrentIndex(current);
        connect(lists, &QComboBox::activated, this, [this, lists](int index) {
            if (index == 0) {
                _cart.setPriceList(std::nullopt);
            } else {
                // The list's key travels as item data, so the handler need not hold on to the
                // price book.
                _cart.setPriceList(lists->itemData(index).toString().toStdString());
            }
            emit actionDone();
        });
        layout->addWidget(lists);
    }
    if (kitchenBoxes) {
        auto* kitchen = new QCheckBox("Send to kitchen", row);
        kitchen->setObjectName("kitchenToggle");
        // Set before the signal is connected: toggled also fires for changes made in code, and
        // drawing the box must not count as a choice by the cashier.
        kitchen->setChecked(cart.sendToKitchen());
        kitchen->setMinimumHeight(48);
        connect(kitchen, &QCheckBox::toggled, this, [this](bool on) {
            _cart.setKitchen(on);
            emit actionDone();
        });
        layout->addWidget(kitchen);
        // A fulfilment other than "dine_in" shows as unticked; unticking the box stores "pickup".
        const bool eatIn = cart.fulfilment() == "dine_in";
        // One question whatever the answer: a box that read "Take away" while unticked would
        // mean the opposite of what it says.
        auto* where = new QCheckBox("Eat in", row);
        where->setObjectName("eatInToggle");
        where->setChecked(eatIn);
        where->setMinimumHeight(48);
        connect(where, &QCheckBox::toggled, this, [this](bool on) {
            _cart.setFulfilment(on ? "dine_in" : "pickup");
            emit actionDone();
        });
        layout->addWidget(where);
    }
    return row;
}

// Offers the same two choices as the boxes in _options, under the same object names. The menu is a
// child of the button because setMenu does not take ownership; this way the two are deleted
// together.
QWidget* CartPanel::_kitchenMenu(const Cart& cart, QWidget* parent) {
    auto* button = makeButton("Kitchen ▾", "kitchenMenu", {"tonal", QSize(0, 48)}, parent);
    auto* menu = new QMenu(button);
    QAction* send = menu->addAction("Send to kitchen");
    send->setObjectName("kitchenToggle");
    send->setCheckable(true);
    // As with the boxes, the checks are set before the connections below, so building the menu
    // changes nothing in the cart.
    send->setChecked(cart.sendToKitchen());
    QAction* eatIn = menu->addAction("Eat in");
    eatIn->setObjectName("eatInToggle");
    eatIn->setCheckable(true);
    eatIn->setChecked(cart.fulfilment() == "dine_in");
    button->setMenu(menu);
    // Queued: the change redraws this row, menu and all, once the menu has closed.
    connect(
        send, &QAction::toggled, this,
        [this](bool on) {
            _cart.setKitchen(on);
            emit actionDone();
        },
        Qt::QueuedConnection);
    connect(
        eatIn, &QAction::toggled, this,
        [this](bool on) {
            _cart.setFulfilment(on ? "dine_in" : "pickup");
            emit actionDone();
        },
        Qt::QueuedConnection);
    return button;
}

// Builds one line of the sale: words on the left, then the step buttons around the quantity, then
// the line total. Tapping outside the buttons opens the line's dialog.
QWidget* CartPanel::_lineTile(const CartLine& line) {
    auto* tile = new TapFrame();
    tile->setObjectName(QString::fromStdString("line:" + line.lineId));
    tile->setProperty("role", "lineTile");
    // Lets the tile be reached with the Tab key; without focus its key handler would never run.
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->setCursor(Qt::PointingHandCursor);
    const std::string lineId = line.lineId;
    // Holds the id, not the line, since the cart's lines may have changed by the time of the tap.
    // _openLine looks the line up again.
    tile->onTap = [this, lineId] { _openLine(lineId); };
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 6, 4, 6);
    auto* words = new QVBoxLayout();
    auto* title = plainLabel(QString::fromStdString(line.title()), tile);
    title->setWordWrap(true);
    title->setProperty("role", "title");
    words->addWidget(title);
    if (!line.optionsText().empty()) {
        auto* options = plainLabel(QString::fromStdString(line.optionsText()), tile);
        options->setWordWrap(true);
        options->setProperty("role", "small-muted");
        words->addWidget(options);
    }
    const LinePriceText price = linePriceText(line);
    auto* each = plainLabel(QString::fromStdString(price.text), tile);
    each->setObjectName("linePrice");
    each->setWordWrap(true);
    each->setProperty("role", price.lowered ? "lowered" : "small-muted");
    words->addWidget(each);
    row->addLayout(words, 1);

    auto* fewer = makeButton("−", "oneFewer", stepLook("One fewer"), tile);
    auto* more = makeButton("+", "oneMore", stepLook("One more"), tile);
    auto* count = new QLabel(QString::number(line.quantity), tile);
    count->setObjectName("lineQuantity");
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(28);
    // The handlers work from the quantity as drawn. A change in the cart redraws the tile, which
    // gives the new buttons the new number.
    const std::int64_t quantity = line.quantity;
    // At a quantity of 1 this asks the cart for 0, the value that takes a line off.
    connect(fewer, &QPushButton::clicked, this, [this, lineId, quantity] {
        _cart.setQuantity(lineId, quantity - 1);
        emit actionDone();
    });
    // The cart may refuse a larger quantity by throwing UserError. The cashier then sees the
    // reason as an error message, and actionDone still follows so that the scanner's field gets
    // the focus back.
    connect(more, &QPushButton::clicked, this, [this, lineId, quantity] {
        try {
            _cart.setQuantity(lineId, quantity + 1);
        } catch (const UserError& error) {
            showMessage(_registry, this, QString::fromStdString(staffSentence(error)), true);
        }
        emit actionDone();
    });
    row->addWidget(fewer);
    row->addWidget(count);
    row->addWidget(more);
    Kobo total = 0;
    try {
        total = line.totalKobo();
    } catch (const UserError&) {
    }
    auto* sum = new Money(total, true, tile);
    sum->setObjectName("lineTotal");
    sum->setMinimumWidth(84);
    row->addWidget(sum);
    return tile;
}

// The coroutine is suspended while the question is open, and the panel may be destroyed in that
// time. The QPointer is checked before a member is used again. Either answer ends with actionDone.
QCoro::Task<> CartPanel::_clear() {
    QPointer<CartPanel> self(this);
    const bool yes =
        co_await confirm(_registry, this, "Clear this sale?", "All items come off.", "Clear");
    if (!self) co_return;
    if (yes) _cart.clear();
    emit actionDone();
}

// An id that is no longer in the cart opens nothing. The dialog is given the line as it stands
// now, with rules taken from the current pack and staff member.
void CartPanel::_openLine(const std::string& lineId) {
    for (const CartLine& line : _cart.read().lines()) {
        if (line.lineId != lineId) continue;
        const StationState& state = _station.state();
        // Without a pack there is no price book to ask, so haggling is off.
        const LineRules rules{.haggling = state.pack && state.pack->priceBook()->haggling(),
                              .canOverride = _canOverride()};
        auto* dialog = new LineDialog(_cart, line, rules, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the end of the action is reported from the dialog's finished
        // signal, whether it was accepted or cancelled.
        connect(dialog, &QDialog::finished, this, &CartPanel::actionDone);
        dialog->open();
        return;
    }
}

// Follows the same pattern as _openLine: the dialog works on the cart itself, deletes itself on
// closing and reports actionDone when finished.
void CartPanel::_openDiscount() {
    auto* dialog = new DiscountDialog(_cart, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, &CartPanel::actionDone);
    dialog->open();
}

// Watches the same cart as the panel but keeps nothing from it, and draws itself once here so that
// it has its text before the first change.
CartBar::CartBar(ScreenServices context, QWidget* parent)
    : QPushButton(parent), _cart(context.cart), _counter(context.counter) {
    setObjectName("cartBar");
    setProperty(kKeepClear, true);
    setMinimumHeight(56);
    setAutoDefault(false);
    _cart.watch(this, [this](const Cart&) { _redraw(); });
    _redraw();
}

// If the totals cannot be worked out the amount stays 0, and the bar still shows its item count.
void CartBar::_redraw() {
    const Cart& cart = _cart.read();
    Kobo total = 0;
    try {
        total = _counter.totalsOf(cart).totalKobo;
    } catch (const UserError&) {
    }
    setText(QString::fromStdString(cartBarLabel(cart, total)));
    setEnabled(!cart.isEmpty());
}

} // namespace movani
