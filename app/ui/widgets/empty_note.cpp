/*
 * Builds the picture-and-words panel for an empty list, along with the centred muted label that
 * the placeholder page also uses.
 */
#include "ui/widgets/empty_note.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/plain_label.h"

namespace movani {

QLabel* centredMutedText(const QString& text, const QString& objectName, QWidget* parent) {
    auto* words = plainLabel(text, parent);
    words->setObjectName(objectName);
    words->setProperty("role", "muted");
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    return words;
}

EmptyNote::EmptyNote(const QString& text, Icon icon, QWidget* parent) : QWidget(parent) {
    setObjectName("emptyNote");
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which holds the picture
    // and words together in the vertical middle.
    column->addStretch(1);
    auto* picture = new IconLabel(icon, 48, this);
    picture->setProperty("role", "muted");
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(centredMutedText(text, "emptyNoteText", this));
    column->addStretch(1);
}

} // namespace movani
