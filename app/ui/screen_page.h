// A screen's scrolling body whose content is drawn afresh: `fresh()` drops what was shown and
// hands back an empty column to fill.
#pragma once

#include <QScrollArea>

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

// A wrapping label with a role for the theme ("muted", "small-muted", "title", "error"...).
QLabel* textLabel(const QString& text, const char* role, QWidget* parent);

// `field` made a money field (the input rule, touch height) behind the "₦ " prefix, in one row.
QWidget* moneyField(QLineEdit* field, QWidget* parent);

} // namespace movani
