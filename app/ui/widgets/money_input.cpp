#include "ui/widgets/money_input.h"

#include <QLineEdit>

namespace movani {
namespace {
bool isMoneyChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
}
} // namespace

QString moneyChars(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (isMoneyChar(c)) kept.append(c);
    return kept;
}

QValidator::State MoneyCharsValidator::validate(QString& input, int& pos) const {
    // The line edit takes the filtered text back, so a dropped character never shows.
    int before = 0;
    for (int i = 0; i < pos && i < input.size(); ++i)
        if (isMoneyChar(input[i])) ++before;
    input = moneyChars(input);
    pos = before;
    return Acceptable;
}

void moneyInput(QLineEdit* field) {
    field->setValidator(new MoneyCharsValidator(field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

} // namespace movani
