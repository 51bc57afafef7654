/*
 * Builds the page frame, text lines and labelled fields that the set-up screens are put together
 * from. A screen calls centredColumn once, then adds its own widgets to the layout it returns.
 */
#include "ui/setup/form_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "ui/screen_page.h"
#include "ui/widgets/plain_label.h"
#include <QVBoxLayout>

namespace movani {

// The nesting is screen, scroll area, page, column. The returned layout belongs to the innermost
// widget, so what callers add scrolls with the page.
QVBoxLayout* centredColumn(QWidget* screen, int maxWidth) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setObjectName("page");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    // Stretches on every side keep the column in the middle; it grows up to its widest.
    auto* page = new QWidget(scroll);
    auto* down = new QVBoxLayout(page);
    down->setContentsMargins(16, 24, 16, 24);
    auto* across = new QHBoxLayout;
    auto* column = new QWidget(page);
    column->setObjectName("column");
    column->setMaximumWidth(maxWidth);
    across->addStretch(1);
    // At 100 to 1 the column takes nearly all the width until it reaches maxWidth; what is left
    // over then goes equally to both sides.
    across->addWidget(column, 100);
    across->addStretch(1);
    down->addStretch(1);
    down->addLayout(across);
    down->addStretch(1);
    scroll->setWidget(page);
    seeThrough(scroll);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

QLabel* textLine(const QString& text, const QString& role, QWidget* parent) {
    auto* line = plainLabel(text, parent);
    line->setWordWrap(true);
    if (!role.isEmpty()) line->setProperty("role", role);
    return line;
}

QLineEdit* addField(QBoxLayout* layout, const QString& name, const QString& caption,
                    const QString& hint) {
    // Label and field start without a parent. Qt gives them one through the layout, so the layout
    // has to be installed on a widget.
    auto* label = plainLabel(caption);
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setMinimumHeight(40);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    if (!hint.isEmpty()) layout->addWidget(textLine(hint, "muted"));
    return field;
}

} // namespace movani
