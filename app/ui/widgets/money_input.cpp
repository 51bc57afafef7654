#include "ui/widgets/money_input.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace movani {
namespace {
bool isMoneyChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
}

// A money field is filled in whole: what is in it when it takes focus (a "0", an amount the
// program put there) is selected, so typing replaces it rather than sliding digits in beside it.
// It also keeps the naira sign inside the field's left edge, as tall as the field.
class MoneyFieldWatch : public QObject {
public:
    MoneyFieldWatch(QLineEdit* field, QLabel* sign) : QObject(field), _sign(sign) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            // After the click that gave the focus has placed its cursor.
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::Resize) {
            _sign->setGeometry(12, 0, _sign->sizeHint().width(), field->height());
        }
        return false;
    }

private:
    QLabel* _sign;
};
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
    auto* sign = new QLabel(QStringLiteral("₦"), field);
    sign->setObjectName("nairaSign");
    sign->setProperty("role", "muted");
    sign->setAttribute(Qt::WA_TransparentForMouseEvents);
    field->setTextMargins(sign->sizeHint().width() + 8, 0, 0, 0);
    field->installEventFilter(new MoneyFieldWatch(field, sign));
}

} // namespace movani
