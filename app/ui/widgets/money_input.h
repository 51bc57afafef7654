// The input rule of every money field: only digits, points and commas get in, typed or pasted;
// whether the text is an amount is then the naira parser's call.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace movani {

// `text` with every character other than 0-9 . , dropped, the rest in order.
QString moneyChars(const QString& text);

class MoneyCharsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Puts the rule on `field`, with the naira sign shown inside its left edge.
void moneyInput(QLineEdit* field);

} // namespace movani
