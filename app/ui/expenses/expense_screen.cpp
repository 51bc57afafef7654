/*
 * Stacks a form area and a list area that are refilled separately: the form only when the
 * permission to record flips, the list whenever the station state or today's entries change.
 * Saving checks the typed text with readExpense, then waits for the counter service. The screen
 * can be destroyed or the form rebuilt during that wait, so the field pointers are null whenever
 * no form stands, and _save tests them both before and after it.
 */
#include "ui/expenses/expense_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "state/counter_service.h"
#include "state/today_provider.h"
#include "ui/screen_page.h"
#include "ui/screen_step.h"
#include "ui/screen_text.h"
#include "ui/station_port.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/clear_layout.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

// A state without staff counts as not allowed, so the form is withheld then as well.
bool mayPost(const StationState& state) {
    return state.staff && state.staff->can("books.post_expense");
}

// Empties a container's layout; its widgets go once the current event is done.
QVBoxLayout* cleared(QWidget* area) {
    // The cast holds because both areas passed in come from column(), which gives them a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(area->layout());
    clearLayout(layout);
    return layout;
}

QWidget* column(QWidget* parent) {
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return area;
}

} // namespace

ExpenseScreen::ExpenseScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services) {
    setObjectName("expenseScreen");
    QVBoxLayout* body = pageIn(this)->fresh();
    QWidget* parentBody = body->parentWidget();
    body->addWidget(new SectionTitle("Record an expense", nullptr, parentBody));
    _formArea = column(parentBody);
    body->addWidget(_formArea);
    body->addWidget(new SectionTitle("Today on this counter", nullptr, parentBody));
    _listArea = column(parentBody);
    body->addWidget(_listArea);
    body->addStretch(1);

    // Set before the watch below, which compares each later state with it to decide whether the
    // form must be rebuilt.
    _allowed = mayPost(_s.station.state());
    _buildForm(_allowed);
    // Both watchers report to this one object, so a change from either source leads to the same
    // _renderList.
    auto* list = new DrawWhenShown(this, [this] { _renderList(); });
    _s.station.watch(this, [this, list](const StationState& state) {
        // Typed text survives every change but a change of who may record.
        if (mayPost(state) != _allowed) {
            // The two values differ here, so flipping the old one gives the new one.
            _allowed = !_allowed;
            _buildForm(_allowed);
        }
        // Told on every state change, not just a permission flip, because the rows also take the
        // own station id and the entry times from the state.
        list->changed();
    });
    _s.today.watch(this, [list](const AsyncValue<TodayEntries>&) { list->changed(); });
}

void ExpenseScreen::_buildForm(bool allowed) {
    QVBoxLayout* layout = cleared(_formArea);
    // Nulled before the early return below: cleared() has given up the old fields, and _save reads
    // a null _amount as no form to save from.
    _amount = nullptr;
    _description = nullptr;
    if (!allowed) {
        auto* text = textLabel("You do not have permission to record expenses on this counter.",
                               "muted", _formArea);
        text->setObjectName("expenseNotAllowed");
        layout->addWidget(text);
        return;
    }
    auto* card = new QFrame(_formArea);
    card->setObjectName("expenseCard");
    card->setProperty("role", "card");
    auto* fields = new QVBoxLayout(card);
    fields->setContentsMargins(16, 12, 16, 12);
    fields->addWidget(plainLabel("Amount", card));
    _amount = new QLineEdit(card);
    _amount->setObjectName("expenseAmount");
    _amount->setAccessibleName("Amount");
    fields->addWidget(moneyField(_amount, card));
    fields->addWidget(plainLabel("What for", card));
    _description = new QLineEdit(card);
    _description->setObjectName("expenseDescription");
    _description->setAccessibleName("What for");
    _description->setPlaceholderText("Diesel for the generator");
    _description->setMinimumHeight(48);
    fields->addWidget(_description);

    auto* choice = new QHBoxLayout;
    choice->setSpacing(8);
    // Owned by the card, so the group goes away together with the buttons it holds.
    _source = new QButtonGroup(card);
    _source->setExclusive(true);
    for (const ExpenseSource& source : kExpenseSources) {
        auto* button = makeButton(
            source.label, "source_" + QString::fromStdString(std::string(wireName(source.method))),
            {.kind = "outlined", .minimum = {64, 48}, .checkable = true}, card);
        // The chosen source is filled in, so the choice reads at a glance.
        connect(button, &QPushButton::toggled, button,
                [button](bool on) { setKind(button, on ? "tonal" : "outlined"); });
        // The method's enum value serves as the button id; _save casts checkedId() back to get the
        // method.
        _source->addButton(button, static_cast<int>(source.method));
        choice->addWidget(button);
    }
    // Done after the toggled connections exist, so the first source is also drawn as chosen. The
    // group is exclusive, so from here on one source stays checked.
    _source->buttons().front()->setChecked(true);
    choice->addStretch(1);
    fields->addLayout(choice);

    auto* save =
        makeButton("Save expense", "saveExpense", {.kind = "filled", .minimum = {64, 48}}, card);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    // Enter saves from the description, the last text field; in the amount field it does not.
    connect(_description, &QLineEdit::returnPressed, this, [this] { _save(); });
    fields->addWidget(save, 0, Qt::AlignLeft);
    layout->addWidget(card);
}

void ExpenseScreen::_renderList() {
    QVBoxLayout* layout = cleared(_listArea);
    const AsyncValue<TodayEntries>& today = _s.today.read();
    std::vector<ExpenseRow> rows;
    // While the value or its entries are missing, the rows stay empty and the note below is the
    // same as for a day without expenses.
    if (today.value && today.value->entries)
        rows = ownExpenses(*today.value->entries, _s.station.state());
    if (rows.empty()) {
        auto* none = textLabel("No expenses yet today.", "muted", _listArea);
        none->setObjectName("noExpenses");
        layout->addWidget(none);
        return;
    }
    for (const ExpenseRow& expense : rows) {
        auto* row = new QWidget(_listArea);
        row->setObjectName("expenseRow");
        auto* line = new QHBoxLayout(row);
        auto* words = new QVBoxLayout;
        auto* title = plainLabel(expense.title, row);
        title->setObjectName("expenseTitle");
        words->addWidget(title);
        words->addWidget(textLabel(expense.subtitle, "muted", row));
        line->addLayout(words, 1);
        line->addWidget(new Money(expense.amountKobo, true, row));
        layout->addWidget(row);
    }
}

QCoro::Task<> ExpenseScreen::_save() {
    if (_amount == nullptr) co_return;
    // Gives nothing when a step cannot start, and the call then ends without a message; _busy is
    // what the step is started on.
    std::optional<BusyStep> step = BusyStep::start(this, _busy);
    if (!step) co_return;
    HolderRegistry& registry = _s.registry;
    const ExpenseInput input = readExpense(_amount->text(), _description->text());
    if (input.problem) {
        showMessage(registry, this, *input.problem, true);
        co_return;
    }
    // Read before the wait, like the two texts, so what is recorded is what the form held at the
    // click.
    const auto source = static_cast<PaymentMethod>(_source->checkedId());
    // The lambda may refer to input and source because both live in this coroutine's frame, which
    // outlasts the wait.
    const auto done = co_await attempt(
        [&] { return _s.counter.expense(input.amountKobo, input.description, source); });
    // Comes before any use of members or widgets, since after the wait the screen itself may no
    // longer exist.
    if (step->gone()) co_return;
    step->end();
    // A failure leaves the typed text in place, so the same expense can be tried again without
    // retyping.
    if (done.failure) {
        showMessage(registry, this, *done.failure, true);
        co_return;
    }
    // Tested again because a permission change during the wait may have removed the form and
    // nulled both pointers.
    if (_amount) _amount->clear();
    if (_description) _description->clear();
    showMessage(registry, this, "Expense of " + moneyText(input.amountKobo) + " recorded.");
}

} // namespace movani
