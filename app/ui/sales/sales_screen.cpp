#include "ui/sales/sales_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/owed.h"
#include "state/counter_service.h"
#include "state/today_provider.h"
#include "ui/sales/danger_menu.h"
#include "ui/screen_page.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"

namespace movani {

SalesScreen::SalesScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services), _page(pageIn(this)) {
    setObjectName("salesScreen");
    auto* drawing = new DrawWhenShown(this, [this] { _render(); });
    _s.station.watch(this, [drawing](const StationState&) { drawing->changed(); });
    _s.today.watch(this, [drawing](const AsyncValue<TodayEntries>&) { drawing->changed(); });
}

void SalesScreen::_render() {
    QVBoxLayout* column = _page->fresh();
    QWidget* body = column->parentWidget();
    const StationState& state = _s.station.state();
    const std::vector<LogEntry>* entries =
        dayOrNote(column, state, _s.today.read(), "Could not read the sales: ");
    if (entries == nullptr) return;
    const std::vector<SaleCard> cards = saleCards(*entries, state);
    if (cards.empty()) {
        column->addWidget(new EmptyNote("No sales yet today.", Icon::sales, body));
        return;
    }
    for (const SaleCard& sale : cards)
        column->addWidget(_card(sale, body));
    column->addStretch(1);
}

QWidget* SalesScreen::_card(const SaleCard& sale, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName("saleCard");
    card->setProperty("role", "card");
    card->setProperty("number", sale.number);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 8, 10);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = plainLabel(sale.title, card);
    title->setObjectName("saleTitle");
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    font.setStrikeOut(sale.voided);
    title->setFont(font);
    words->addWidget(title);
    auto* subtitle = textLabel(sale.subtitle, "muted", card);
    subtitle->setObjectName("saleSubtitle");
    words->addWidget(subtitle);
    row->addLayout(words, 1);

    auto* total = new Money(sale.totalKobo, true, card);
    total->setObjectName("saleTotal");
    row->addWidget(total);

    auto* more = new QToolButton(card);
    more->setObjectName("saleMore");
    more->setToolTip("More");
    more->setAccessibleName("More");
    more->setIcon(iconFor(Icon::menu, mutedIconColour(card)));
    more->setMinimumSize(48, 48);
    more->setPopupMode(QToolButton::InstantPopup);
    QMenu* menu = dangerAwareMenu(more);
    menu->setObjectName("saleMenu");
    for (SaleAction action : saleMenu(sale, _s.station.state().staff)) {
        QAction* item = menu->addAction(actionLabel(action));
        if (action == SaleAction::voidSale) markDanger(item);
        connect(item, &QAction::triggered, this, [this, sale, action] { _act(sale, action); });
    }
    more->setMenu(menu);
    row->addWidget(more);
    return card;
}

QCoro::Task<> SalesScreen::_act(SaleCard sale, SaleAction action) {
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
            if (!kobo || *kobo == 0) co_return;
            if (const std::optional<std::string> refusal =
                    laterPaymentRefusal(sale.number.toStdString(), owed, *kobo)) {
                showMessage(registry, this, QString::fromStdString(*refusal), true);
                co_return;
            }
            co_await counter.paymentFor(sale.entry, *kobo);
            if (!self) co_return;
            showMessage(registry, this, moneyText(*kobo) + " recorded.");
            co_return;
        }
        }
    } catch (const std::exception& error) {
        if (self) showMessage(registry, this, QString::fromStdString(staffSentence(error)), true);
    }
}

} // namespace movani
