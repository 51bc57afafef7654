/*
 * Shows an amount as formatted text, with setAmount keeping the stored number and the visible
 * words in step.
 */
#include "ui/widgets/money.h"

namespace movani {

Money::Money(Kobo amount, bool bold, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setProperty("role", "figures");
    if (bold) {
        QFont heavy = font();
        heavy.setWeight(QFont::Bold);
        setFont(heavy);
        // Set only for bold amounts; otherwise the property stays unset rather than false.
        setProperty("bold", true);
    }
    setAmount(amount);
}

void Money::setAmount(Kobo amount) {
    _amount = amount;
    setText(QString::fromStdString(formatKobo(amount)));
}

} // namespace movani
