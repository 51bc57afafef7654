/*
 * Shows today's sales and carries out what staff choose from a sale's menu. A change in the
 * station or in today's entries leads to `_render`, which shows either a note page or the list in
 * one stack. The list's `menuWanted` opens a menu in `_openMenu`, and the chosen entry starts
 * `_act`, a coroutine that asks, calls the counter service and reports the outcome. The screen may
 * be destroyed during any of those waits, so `_act` checks for that before touching it again.
 */
#include "ui/sales/sales_screen.h"

#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/owed.h"
#include "state/counter_service.h"
#include "state/today_provider.h"
#include "ui/sales/danger_menu.h"
#include "ui/sales/sale_list.h"
#include "ui/screen_page.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/empty_note.h"

namespace movani {

SalesScreen::SalesScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services), _stack(new QStackedWidget(this)),
      _page(new ScreenPage(_stack)), _list(new SaleList(_stack)) {
    setObjectName("salesScreen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    auto* listPage = new QWidget(_stack);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(24, 16, 24, 16);
    // Adding the list to this layout moves it from the stack to `listPage`; `_render` depends on
    // that when it shows the list's parent.
    listColumn->addWidget(_list);
    _stack->addWidget(_page);
    _stack->addWidget(listPage);
    connect(_list, &SaleList::menuWanted, this, &SalesScreen::_openMenu);
    // Both watches report to this one object, so there is a single way into `_render`.
    auto* drawing = new DrawWhenShown(this, [this] { _render(); });
    _s.station.watch(this, [drawing](const StationState&) { drawing->changed(); });
    _s.today.watch(this, [drawing](const AsyncValue<TodayEntries>&) { drawing->changed(); });
}

void SalesScreen::_render() {
    QVBoxLayout* column = _page->fresh();
    // The note page is put in front first, so each early return below leaves its note showing;
    // only the last line brings the list forward.
    _stack->setCurrentWidget(_page);
    const StationState& state = _s.station.state();
    const std::vector<LogEntry>* entries =
        dayOrNote(column, state, _s.today.read(), "Could not read the sales: ");
    if (entries == nullptr) return;
    std::vector<SaleCard> cards = saleCards(*entries, state);
    if (cards.empty()) {
        column->addWidget(
            new EmptyNote("No sales yet today.", Icon::sales, column->parentWidget()));
        return;
    }
    // A redraw (an upload's answer, another counter's sale) keeps where the reader was.
    const int scrolled = _list->verticalScrollBar()->value();
    _list->cards()->show(std::move(cards));
    // Laid out at once so the scroll bar has the range of the new cards; against a stale range the
    // old position could be cut short. If the list shrank, `setValue` stops at the new end.
    _list->doItemsLayout();
    _list->verticalScrollBar()->setValue(scrolled);
    _stack->setCurrentWidget(_list->parentWidget());
}

void SalesScreen::_openMenu(int row, QPoint at) {
    // A copy: the list may be redrawn while the menu is open.
    const SaleCard sale = _list->cards()->cardAt(row);
    QMenu* menu = dangerAwareMenu(this);
    menu->setObjectName("saleMenu");
    // `popup` returns at once, so the menu must outlive this function and deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (SaleAction action : saleMenu(sale, _s.station.state().staff)) {
        QAction* item = menu->addAction(actionLabel(action));
        if (action == SaleAction::voidSale) markDanger(item);
        // The card is captured by value since the entry fires after this function has returned.
        // With `this` as context, nothing fires once the screen is gone.
        connect(item, &QAction::triggered, this, [this, sale, action] { _act(sale, action); });
    }
    menu->popup(at);
}

// Takes the card by value because a coroutine's reference parameters could dangle after the first
// wait. The caller drops the task: it runs on by itself, so failures have to be dealt with in
// here.
QCoro::Task<> SalesScreen::_act(SaleCard sale, SaleAction action) {
    // Turns null when the screen is destroyed, which is how each wait below learns whether `this`
    // may still be used.
    QPointer<SalesScreen> self(this);
    HolderRegistry& registry = _s.registry;
    CounterService& counter = _s.counter;
    try {
        switch (action) {
        case SaleAction::reprint:
        case SaleAction::invoice: {
            const DocKind kind =
                action == SaleAction::reprint ? DocKind::receipt : DocKind::invoice;
            const std::vector<std::string> problems = co_await counter.reprint(sale.entry, kind);
            if (!self) co_return;
            const ScreenMessage message = printedMessage(problems);
            showMessage(registry, this, message.text, message.error);
            co_return;
        }
        case SaleAction::voidSale: {
            const std::optional<QString> reason =
                co_await ask(registry, this, "Why is " + sale.number + " being voided?", "Reason");
            // No answer, or one of blanks only, leaves the sale as it was.
            if (!self || !reason || reason->trimmed().isEmpty()) co_return;
            co_await counter.voidSale(sale.entry, reason->toStdString());
            if (!self) co_return;
            showMessage(registry, this,
                        "Voided. A manager cancels or refunds it in the back office.");
            co_return;
        }
        case SaleAction::takePayment: {
            // What every counter has taken against it so far, read now, not when the list was.
            const Kobo owed = co_await counter.owed(sale.entry);
            if (!self) co_return;
            const std::optional<QString> typed =
                co_await ask(registry, this, "Payment for " + sale.number,
                             "Amount (cash), " + moneyText(owed) + " still owed", true);
            if (!self || !typed) co_return;
            const std::optional<Kobo> kobo = parseNaira(typed->toStdString());
            // Text that does not read as an amount, or an amount of zero, ends here without a
            // message.
            if (!kobo || *kobo == 0) co_return;
            if (const std::optional<std::string> refusal =
                    laterPaymentRefusal(sale.number.toStdString(), owed, *kobo)) {
                showMessage(registry, this, QString::fromStdString(*refusal), true);
                co_return;
            }
            co_await counter.paymentFor(sale.entry, *kobo);
            // The payment has gone through by now; a closed screen only misses the message.
            if (!self) co_return;
            showMessage(registry, this, moneyText(*kobo) + " recorded.");
            co_return;
        }
        }
    } catch (const std::exception& error) {
        // Covers all three branches. If the screen is gone the failure has nowhere to be shown and
        // ends here.
        if (self) showMessage(registry, this, QString::fromStdString(staffSentence(error)), true);
    }
}

} // namespace movani
