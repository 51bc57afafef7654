/*
 * Makes push buttons from a look, setting only what the look gives, and switches the kind of a
 * button that already exists.
 */
#include "ui/widgets/buttons.h"

#include <QPushButton>
#include <QStyle>

namespace movani {

QPushButton* makeButton(const QString& text, const QString& name, const ButtonLook& look,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    if (!name.isEmpty()) button->setObjectName(name);
    if (look.kind != nullptr) button->setProperty("kind", look.kind);
    if (look.minimum.isValid()) button->setMinimumSize(look.minimum);
    if (!look.tip.isEmpty()) {
        button->setToolTip(look.tip);
        button->setAccessibleName(look.tip);
    }
    button->setCheckable(look.checkable);
    button->setAutoDefault(look.takesEnter);
    return button;
}

void setKind(QWidget* button, const char* kind) {
    if (button->property("kind").toString() == kind) return;
    button->setProperty("kind", kind);
    // A style sheet does not look at a changed property again by itself; without this pair the
    // button would keep its old look.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace movani
