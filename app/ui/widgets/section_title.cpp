/*
 * Lays out a title and an optional button in one row, the title wrapping when width runs short.
 */
#include "ui/widgets/section_title.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/widgets/plain_label.h"

namespace movani {

SectionTitle::SectionTitle(const QString& text, QAbstractButton* button, QWidget* parent)
    : QWidget(parent), _title(plainLabel(text, this)) {
    setObjectName("sectionTitle");
    _title->setObjectName("sectionTitleText");
    _title->setProperty("role", "title");
    _title->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->addWidget(_title, 1);
    // Adding the button to the row makes this widget its parent, which then deletes it too.
    if (button != nullptr) row->addWidget(button, 0, Qt::AlignVCenter);
}

} // namespace movani
