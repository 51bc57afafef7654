/*
 * Doubles each "&" in a copy of the text: "A & B" becomes "A && B".
 */
#include "ui/sell/sell_style.h"

#include <QLayout>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "ui/theme.h"

namespace movani {

QString buttonText(const QString& text) {
    QString shown = text;
    return shown.replace('&', QStringLiteral("&&"));
}

} // namespace movani
