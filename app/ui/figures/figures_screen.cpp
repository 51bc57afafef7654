/*
 * Redraws the whole page from the current state and today's entries each time either changes or
 * the width calls for another number of cards a row. _render first gets the day's entries, then
 * computes figures and stock, and only then adds sections, so a failed calculation leaves a single
 * note instead of half a page. _shownPerRow ties drawing to resizing: _render records the number
 * it laid out and resizeEvent compares against it.
 */
#include "ui/figures/figures_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "state/today_provider.h"
#include "ui/figures/figures_model.h"
#include "ui/screen_page.h"
#include "ui/staff_sentence.h"
#include "ui/station_port.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/figure.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

// Both feed _perRow as well as the grid, so the count of cards a row and their real size stay in
// step.
constexpr int kFigureWidth = 220;
constexpr int kFigureGap = 12;

// The name is the row's object name and is shared by all rows of a section; the label is the text
// on show.
void amountRow(QVBoxLayout* column, const QString& name, const QString& label, Kobo amount) {
    auto* row = new QWidget(column->parentWidget());
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(plainLabel(label, row), 1);
    line->addWidget(new Money(amount, true, row));
    column->addWidget(row);
}

void countRow(QVBoxLayout* column, const QString& name, const NamedCount& item) {
    // Takes the widget that holds the column as parent, so the row belongs to the page body being
    // filled.
    auto* row = new QWidget(column->parentWidget());
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto* label = plainLabel(item.name, row);
    label->setObjectName(name + "Name");
    line->addWidget(label, 1);
    auto* count = plainLabel(QString::number(item.count), row);
    count->setObjectName(name + "Count");
    count->setProperty("role", "figures");
    line->addWidget(count);
    column->addWidget(row);
}

} // namespace

FiguresScreen::FiguresScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent), _s(services), _page(pageIn(this)) {
    setObjectName("figuresScreen");
    // Both watchers go through this object, so _render has a single path for either kind of
    // change.
    auto* drawing = new DrawWhenShown(this, [this] { _render(); });
    _s.station.watch(this, [drawing](const StationState&) { drawing->changed(); });
    _s.today.watch(this, [drawing](const AsyncValue<TodayEntries>&) { drawing->changed(); });
}

// A row of n figures has n - 1 gaps, so one gap is added to the width before dividing. At width
// 1000 that is (1000 - 48 + 12) / 232, which gives 4; at width 100 the division gives 0 and the
// minimum of one applies.
int FiguresScreen::_perRow() const {
    // As many figures a row as the width takes, at least one.
    return std::max(1, (width() - 48 + kFigureGap) / (kFigureWidth + kFigureGap));
}

void FiguresScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Most steps of a drag leave the count as it was, and comparing first spares a full redraw for
    // those.
    if (_perRow() != _shownPerRow) _render();
}

void FiguresScreen::_render() {
    QVBoxLayout* column = _page->fresh();
    QWidget* body = column->parentWidget();
    const StationState& state = _s.station.state();
    // Everything below uses state.pack and today's value without testing them, so it relies on a
    // null day whenever either is missing.
    const std::vector<LogEntry>* day = dayOrNote(column, state, _s.today.read(), "");
    if (day == nullptr) return;
    const std::vector<LogEntry>& entries = *day;
    // Declared outside the try because the sections below need them; both are filled before the
    // first section is added.
    DayFigures figures;
    std::optional<StockLevels> left;
    try {
        // The list keeps each entry's figures' reading beside it: no payload is walked here.
        figures = dayFigures(*_s.today.read().value->facts, counterLabels(state));
        // Stays none when the pack has no stock levels, which later leaves out the low stock
        // section altogether.
        if (state.pack->stockLevels()) left = stockLeft(*state.pack->stockLevels(), entries);
    } catch (const std::exception& error) {
        // An absurd amount from another counter: say so instead of showing wrapped figures.
        column->addWidget(
            new EmptyNote(QString::fromStdString(staffSentence(error)), Icon::empty, body));
        return;
    }
    const PriceBook* book = state.pack->priceBook().get();

    column->addWidget(new SectionTitle("Today at this branch", nullptr, body));
    auto* cards = new QWidget(body);
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kFigureGap);
    // Recorded here so that resizeEvent compares against the layout really on show.
    const int perRow = _shownPerRow = _perRow();
    int at = 0;
    for (const FigureCard& card : figureCards(figures, state.pack->creditOn())) {
        auto* figure = new Figure(card.label, card.value, card.caption, cards);
        figure->setObjectName("figure");
        figure->setProperty("label", card.label);
        figure->setFixedWidth(kFigureWidth);
        // Fills row by row: with 3 a row, the fifth card has at = 4 and lands in row 1, column 1,
        // both counted from 0.
        grid->addWidget(figure, at / perRow, at % perRow);
        ++at;
    }
    // The empty column after the last card takes the spare width, which keeps the fixed-width
    // cards together on the left.
    grid->setColumnStretch(perRow, 1);
    column->addWidget(cards);

    column->addWidget(new SectionTitle("By payment type", nullptr, body));
    for (const auto& [method, amount] : figures.byMethod.rows())
        amountRow(column, "methodRow", QString::fromStdString(paymentLabel(method)), amount);
    column->addWidget(new SectionTitle("By counter", nullptr, body));
    for (const auto& [counter, amount] : figures.byCounter.rows())
        amountRow(column, "counterRow", QString::fromStdString(counter), amount);
    // A heading never stands over nothing: an empty list says so.
    column->addWidget(new SectionTitle("Best sellers", nullptr, body));
    const std::vector<NamedCount> best = bestSellers(figures, book);
    for (const NamedCount& item : best)
        countRow(column, "bestSeller", item);
    if (best.empty())
        column->addWidget(new EmptyNote("No items sold yet today.", Icon::sales, body));
    // No stock levels means no heading at all, while levels with nothing low keep the heading and
    // say so.
    if (left) {
        column->addWidget(new SectionTitle("Low stock", nullptr, body));
        const std::vector<NamedCount> low = lowStock(*left, book);
        for (const NamedCount& item : low)
            countRow(column, "lowStock", item);
        if (low.empty())
            column->addWidget(new EmptyNote("Nothing is running low.", Icon::inbox, body));
    }
    auto* note = textLabel("Built from the sales on this device, including other counters it has "
                           "synced with on the shop network.",
                           "small-muted", body);
    note->setObjectName("figuresNote");
    column->addWidget(note);
    // Takes the leftover height, so the sections stay at the top of a tall window.
    column->addStretch(1);
}

} // namespace movani
