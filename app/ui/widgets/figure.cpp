/*
 * Stacks a label, a value and perhaps a caption in one framed column, all as plain-text labels
 * styled through their role property.
 */
#include "ui/widgets/figure.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/plain_label.h"

namespace movani {

Figure::Figure(const QString& label, const QString& value, const std::optional<QString>& caption,
               QWidget* parent)
    : QFrame(parent), _value(plainLabel(value, this)) {
    setObjectName("figure");
    setProperty("role", "card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto* top = plainLabel(label, this);
    top->setObjectName("figureLabel");
    top->setProperty("role", "small-muted");
    top->setWordWrap(true);
    column->addWidget(top);
    // Already created in the initialiser list; its place between label and caption comes from the
    // order of the addWidget calls.
    _value->setObjectName("figureValue");
    _value->setProperty("role", "figure-value");
    column->addWidget(_value);
    // Without a caption no label is made, but a caption holding an empty string still adds one.
    if (caption) {
        auto* bottom = plainLabel(*caption, this);
        bottom->setObjectName("figureCaption");
        bottom->setProperty("role", "small-muted");
        bottom->setWordWrap(true);
        column->addWidget(bottom);
    }
}

} // namespace movani
