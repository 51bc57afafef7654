#include "ui/sell/sell_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/text.h"
#include "state/cart_controller.h"
#include "state/counter_service.h"
#include "ui/sell/cart_model.h"
#include "ui/sell/cart_panel.h"
#include "ui/sell/catalogue_model.h"
#include "ui/sell/catalogue_panel.h"
#include "ui/sell/item_dialog.h"
#include "ui/sell/open_shift_card.h"
#include "ui/sell/pay_dialog.h"
#include "ui/sell/scan_quantity.h"
#include "ui/sell/sell_style.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/dialog_wait.h"
#include "ui/widgets/empty_note.h"

namespace movani {

namespace {

// Text fields keep their own keys; a scan typed into any other widget of the screen (a button, a
// chip, a choice) belongs in the search field.
bool takesScanKeys(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) == nullptr &&
           qobject_cast<const QAbstractSpinBox*>(widget) == nullptr &&
           qobject_cast<const QTextEdit*>(widget) == nullptr &&
           qobject_cast<const QPlainTextEdit*>(widget) == nullptr;
}

// What a scanner types: printable characters with no Ctrl or Alt. Space is left to the button
// under the focus.
bool scanCharacter(const QString& text, Qt::KeyboardModifiers modifiers) {
    if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QChar c : text)
        if (!c.isPrint() || c.isSpace()) return false;
    return true;
}

// The dimmed backdrop of the cart sheet: a tap on it closes the sheet.
class Scrim : public QFrame {
public:
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (childAt(event->pos()) == nullptr && onTap) onTap();
    }
};

} // namespace

SellScreen::SellScreen(ScreenServices context, QWidget* parent)
    : QWidget(parent), _context(context), _registry(context.registry), _station(context.station),
      _cart(context.cart) {
    setObjectName("sellScreen");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The till's keys work wherever the focus is in the window (a cart button, a chip), as long
    // as this screen is shown; Escape stays with the screen, the drawer has its own.
    auto shortcut = [this](const QKeySequence& keys, auto action,
                           Qt::ShortcutContext context = Qt::WindowShortcut) {
        auto* made = new QShortcut(keys, this);
        made->setContext(context);
        connect(made, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_F2), [this] { _focusSearch(); });
    shortcut(QKeySequence(Qt::Key_F12), [this] { pay(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { pay(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { pay(); });
    shortcut(
        QKeySequence(Qt::Key_Escape),
        [this] {
            if (_sheet) {
                _closeSheet();
                return;
            }
            if (_catalogue) _catalogue->searchField()->clear();
        },
        Qt::WidgetWithChildrenShortcut);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { _adjustLast(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { _adjustLast(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { _adjustLast(-1); });

    // A new pack, or a shift opened or closed, changes what the screen is; other changes (a
    // sale recorded elsewhere, a sync) leave it as it is.
    _station.select(
        this,
        [](const StationState& s) { return std::make_tuple(s.pack, s.shift.has_value(), s.staff); },
        [this](const auto&) { _rebuild(); });
    _rebuild();
    // A scan typed while a cart button or chip has the focus still lands in the search field.
    qApp->installEventFilter(this);
}

SellScreen::~SellScreen() {
    qApp->removeEventFilter(this);
}

bool SellScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !_catalogue || !isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !isAncestorOf(widget) || !takesScanKeys(widget)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (!scanCharacter(text, key->modifiers())) return false;
    QLineEdit* search = _catalogue->searchField();
    _focusSearch();
    search->insert(text);
    return true;
}

void SellScreen::_rebuild() {
    _closeSheet();
    // The old content may be what started this change (Enter in the opening card): it goes later.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
        _content = nullptr;
    }
    _catalogue = nullptr;
    _cartPanel = nullptr;
    _cartBar = nullptr;
    _divider = nullptr;
    const StationState& state = _station.state();
    if (!state.pack) {
        _content = new EmptyNote("The price list is not on this counter yet. Connect to the "
                                 "internet to download it.",
                                 Icon::empty, this);
    } else if (!state.shift) {
        _content = new OpenShiftFirst(_context, this);
    } else {
        _content = new QWidget(this);
        _content->setObjectName("sellingLayout");
        auto* grid = new QVBoxLayout(_content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        _catalogue = new CataloguePanel(_registry, *state.pack, _content);
        row->addWidget(_catalogue, 1);
        _divider = new QFrame(_content);
        _divider->setFrameShape(QFrame::VLine);
        row->addWidget(_divider);
        _cartPanel = new CartPanel(_context, _content);
        _cartPanel->setFixedWidth(kCartWidth);
        row->addWidget(_cartPanel);
        grid->addLayout(row, 1);
        _cartBar = new CartBar(_context, _content);
        grid->addWidget(_cartBar);
        connect(_catalogue, &CataloguePanel::picked, this, &SellScreen::_pickTile);
        connect(_catalogue, &CataloguePanel::submitted, this,
                [this](const QString& text) { submitSearch(text); });
        connect(_cartPanel, &CartPanel::payRequested, this, [this] { pay(); });
        connect(_cartPanel, &CartPanel::actionDone, this, &SellScreen::_focusSearch);
        connect(_cartBar, &QPushButton::clicked, this, &SellScreen::openCartSheet);
        _layOut();
    }
    layout()->addWidget(_content);
    _content->show();
    if (_catalogue && isVisible()) _focusSearch();
}

void SellScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layOut();
    if (_sheet) _sheet->setGeometry(rect());
}

void SellScreen::_layOut() {
    if (!_cartPanel) return;
    const bool wide = width() >= kWideFrom;
    _cartPanel->setVisible(wide);
    _divider->setVisible(wide);
    _cartBar->setVisible(!wide);
    if (wide) _closeSheet();
}

void SellScreen::openCartSheet() {
    if (_sheet || !_cartPanel) return;
    auto* scrim = new Scrim();
    scrim->setParent(this);
    scrim->setObjectName("cartSheet");
    scrim->setStyleSheet("QFrame#cartSheet { background: rgba(0, 0, 0, 90); }");
    scrim->setGeometry(rect());
    scrim->onTap = [this] { _closeSheet(); };
    auto* column = new QVBoxLayout(scrim);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(15);
    auto* panel = new CartPanel(_context, scrim);
    panel->setProperty("role", "sheet");
    panel->setAutoFillBackground(true);
    column->addWidget(panel, 85);
    connect(panel, &CartPanel::payRequested, this, [this] {
        _closeSheet();
        pay();
    });
    connect(panel, &CartPanel::actionDone, this, &SellScreen::_focusSearch);
    _sheet = scrim;
    scrim->show();
    scrim->raise();
    panel->setFocus();
}

void SellScreen::_closeSheet() {
    if (!_sheet) return;
    QWidget* sheet = _sheet;
    _sheet = nullptr;
    sheet->hide();
    sheet->deleteLater();
    _focusSearch();
}

void SellScreen::_focusSearch() {
    // Not while another dialog is up: it takes the focus back to this field when it closes.
    if (_catalogue && QApplication::activeModalWidget() == nullptr) _catalogue->focusSearch();
}

void SellScreen::_say(const std::string& text, bool error) {
    showMessage(_registry, this, QString::fromStdString(text), error);
}

void SellScreen::_pickTile(const Product* product) {
    const ScanQuantity typed = splitScanQuantity(_catalogue->searchField()->text().toStdString());
    std::shared_ptr<const Product> shared = _station.state().pack->priceBook()->share(*product);
    if (typed.error) {
        QApplication::beep();
        _say(*typed.error, true);
        _catalogue->selectSearch();
        return;
    }
    if (!typed.quantity) {
        pick(std::move(shared));
        return;
    }
    // The count is used up by this tile, and the words that found it with it.
    _catalogue->searchField()->clear();
    pick(std::move(shared), nullptr, *typed.quantity);
}

QCoro::Task<> SellScreen::pick(std::shared_ptr<const Product> product,
                               std::shared_ptr<const Variant> variant, std::int64_t quantity) {
    const StationState& state = _station.state();
    if (!product || !state.pack) co_return;
    std::shared_ptr<const PriceBook> book = state.pack->priceBook();
    if (!needsItemDialog(*book, *product, variant.get())) {
        try {
            _cart.addItem(std::move(product), std::move(variant), {}, quantity);
        } catch (const UserError& error) {
            _say(staffSentence(error), true);
        }
        _focusSearch();
        co_return;
    }
    QPointer<SellScreen> self(this);
    auto* dialog = new ItemDialog(product, book, variant, this, quantity);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<ItemChoice> choice;
    co_await runDialog(dialog, [&choice, dialog](int result) {
        if (result == QDialog::Accepted) choice = dialog->choice();
    });
    if (!self) co_return;
    if (choice) {
        try {
            _cart.addItem(product, choice->variant, choice->modifierIds, choice->quantity);
        } catch (const UserError& error) {
            _say(staffSentence(error), true);
        }
    }
    _focusSearch();
}

QCoro::Task<> SellScreen::submitSearch(QString text) {
    if (!_catalogue) co_return;
    const ScanQuantity typed = splitScanQuantity(text.toStdString());
    if (typed.error) {
        QApplication::beep();
        _say(*typed.error, true);
        _catalogue->selectSearch();
        co_return;
    }
    // "6*" alone waits for the scan that follows.
    if (typed.quantity && trimmed(typed.rest).empty()) co_return;
    const SearchResolution found = resolveSearch(_catalogue->search(), typed.rest);
    switch (found.kind) {
    case SearchResolution::Kind::nothing:
        co_return;
    case SearchResolution::Kind::noMatch: {
        // Heard as well as seen: the cashier's eyes are on the customer, not the screen.
        QApplication::beep();
        _say(found.message, true);
        // Only the code is selected: the next scan replaces it and the count stays.
        QLineEdit* field = _catalogue->searchField();
        _catalogue->focusSearch();
        const int from =
            QString::fromStdString(text.toStdString().substr(0, typed.restFrom)).size();
        field->setSelection(from, static_cast<int>(field->text().size()) - from);
        co_return;
    }
    case SearchResolution::Kind::pick:
        _catalogue->searchField()->clear();
        // A good scan makes a stale "Nothing matches" wrong: it goes.
        clearErrorMessage(_registry);
        co_await pick(found.product, found.variant, typed.quantity.value_or(1));
        co_return;
    }
}

void SellScreen::_adjustLast(int delta) {
    const std::optional<LineQuantity> next = adjustLast(_cart.read(), delta);
    if (!next) return;
    try {
        _cart.setQuantity(next->lineId, next->quantity);
    } catch (const UserError& error) {
        _say(staffSentence(error), true);
    }
}

QCoro::Task<> SellScreen::pay() {
    if (_paying || !_cartPanel || _cart.read().isEmpty()) co_return;
    _paying = true;
    QPointer<SellScreen> self(this);
    auto* dialog = new PayDialog(_context, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<SaleOutcome> outcome;
    co_await runDialog(dialog, [&outcome, dialog](int) { outcome = dialog->outcome(); });
    if (!self) co_return;
    _paying = false;
    if (!outcome) {
        _focusSearch();
        co_return;
    }
    // The pay dialog cleared the cart as soon as the sale was saved.
    const SaleMessage message =
        saleMessage(outcome->number, outcome->changeKobo, outcome->problems);
    _say(message.text, message.error);
    _focusSearch();
}

} // namespace movani
