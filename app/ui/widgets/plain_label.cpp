#include "ui/widgets/plain_label.h"

#include <QLabel>

namespace movani {

QLabel* plainLabel(QWidget* parent) {
    return plainLabel(QString(), parent);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Before the text, so it is never parsed as markup even once.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return "<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</p>";
}

} // namespace movani
