#include "ui/widgets/empty_note.h"

#include <QLabel>
#include <QVBoxLayout>

namespace movani {

EmptyNote::EmptyNote(const QString& text, Icon icon, QWidget* parent) : QWidget(parent) {
    setObjectName("emptyNote");
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* picture = new IconLabel(icon, 48, this);
    picture->setProperty("role", "muted");
    column->addWidget(picture, 0, Qt::AlignHCenter);
    auto* words = new QLabel(text, this);
    words->setObjectName("emptyNoteText");
    words->setProperty("role", "muted");
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    column->addWidget(words);
    column->addStretch(1);
}

} // namespace movani
