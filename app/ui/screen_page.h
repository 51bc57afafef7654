// A screen's scrolling body whose content is drawn afresh: `fresh()` drops what was shown and
// hands back an empty column to fill.
#pragma once

#include <vector>

#include <QScrollArea>

#include "state/holders.h"
#include "state/station_state.h"
#include "state/today.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace movani {

class ScreenPage : public QScrollArea {
    Q_OBJECT
public:
    explicit ScreenPage(QWidget* parent = nullptr);
    QVBoxLayout* fresh();
};

// Lets the window's background show through `scroll` and the widget it holds: under a style sheet
// they do not take the window's palette, and would paint the toolkit's grey.
void seeThrough(QScrollArea* scroll);

// Puts a new page filling `screen` into it (the screen must have no layout yet).
ScreenPage* pageIn(QWidget* screen);
// The indeterminate bar shown while the day's entries are read.
QWidget* busyBar(const QString& objectName, QWidget* parent);

// Today's entries when there is a pack and they are read; otherwise it fills `column` with the
// "No price list yet." note, the busy bar, or the error after `errorPrefix`, and gives none.
const std::vector<LogEntry>* dayOrNote(QVBoxLayout* column, const StationState& state,
                                       const AsyncValue<TodayEntries>& today,
                                       const QString& errorPrefix);

// A wrapping label with a role for the theme ("muted", "small-muted", "title", "error"...).
QLabel* textLabel(const QString& text, const char* role, QWidget* parent);

// `field` made a money field (the input rule, the naira sign, touch height).
QWidget* moneyField(QLineEdit* field, QWidget* parent);

} // namespace movani
