#include "ui/widgets/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace movani {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title,
                                 const QString& text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setObjectName("placeholderTitle");
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* words = new QLabel(text, this);
    words->setObjectName("placeholderText");
    words->setProperty("role", "muted");
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    column->addWidget(words);
    column->addStretch(1);
}

} // namespace movani
