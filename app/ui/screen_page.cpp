/*
 * Gives screens a scrolling page that is rebuilt rather than updated, along with the notes and
 * small widgets they put in it. A screen calls `fresh`, then hands the column to `dayOrNote`,
 * which either returns the entries or has already filled the column with the reason there are
 * none.
 */
#include "ui/screen_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/widgets/empty_note.h"
#include "ui/widgets/money_input.h"
#include "ui/widgets/plain_label.h"

namespace movani {

ScreenPage::ScreenPage(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Gives the page a body from the start, so it is never without a widget.
    fresh();
}

QVBoxLayout* ScreenPage::fresh() {
    // Made without a parent, as `setWidget` takes ownership. The returned column belongs to this
    // body, so a caller must not keep it past the next `fresh`.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(8);
    // The old body may hold the button whose click led here: it goes later, not now.
    if (QWidget* old = takeWidget()) old->deleteLater();
    // The old body had to be taken out first, because `setWidget` deletes at once any widget still
    // held.
    setWidget(body);
    // Must follow `setWidget`, which switches background filling on for the new body.
    seeThrough(this);
    return column;
}

void seeThrough(QScrollArea* scroll) {
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* held = scroll->widget()) held->setAutoFillBackground(false);
}

ScreenPage* pageIn(QWidget* screen) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ScreenPage(screen);
    layout->addWidget(page);
    return page;
}

QWidget* busyBar(const QString& objectName, QWidget* parent) {
    auto* busy = new QProgressBar(parent);
    busy->setObjectName(objectName);
    // An empty range is what makes the bar run without showing progress.
    busy->setRange(0, 0);
    return busy;
}

const std::vector<LogEntry>* dayOrNote(QVBoxLayout* column, const StationState& state,
                                       const AsyncValue<TodayEntries>& today,
                                       const QString& errorPrefix) {
    QWidget* body = column->parentWidget();
    // The missing pack is checked before the entries' state, so its note wins even while the day
    // is loading or has failed.
    if (!state.pack) {
        column->addWidget(new EmptyNote("No price list yet.", Icon::inbox, body));
        return nullptr;
    }
    switch (today.state) {
    case AsyncValue<TodayEntries>::State::loading:
        column->addWidget(busyBar("dayLoading", body));
        column->addStretch(1);
        return nullptr;
    case AsyncValue<TodayEntries>::State::error:
        column->addWidget(
            new EmptyNote(errorPrefix + QString::fromStdString(today.error), Icon::empty, body));
        return nullptr;
    case AsyncValue<TodayEntries>::State::value:
        break;
    }
    // The pointer is borrowed from today's value: use it for the current drawing and do not keep
    // it.
    return today.value->entries.get();
}

QLabel* textLabel(const QString& text, const char* role, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

QWidget* moneyField(QLineEdit* field, QWidget* parent) {
    field->setParent(parent);
    field->setMinimumHeight(48);
    moneyInput(field);
    return field;
}

} // namespace movani
