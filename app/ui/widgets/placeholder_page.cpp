/*
 * Lays out a wrapped title over a muted text, held in the middle of the page by equal stretches.
 */
#include "ui/widgets/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/empty_note.h"
#include "ui/widgets/plain_label.h"

namespace movani {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title,
                                 const QString& text, QWidget* parent)
    : QWidget(parent) {
    // The caller names the page, so pages of this one class can be told apart; the labels inside
    // have the same names on every page.
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* heading = plainLabel(title, this);
    heading->setObjectName("placeholderTitle");
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(centredMutedText(text, "placeholderText", this));
    column->addStretch(1);
}

} // namespace movani
