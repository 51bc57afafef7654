// An amount as money text with the naira sign, right-aligned, bold when asked.
#pragma once

#include <QLabel>

#include "core/money.h"

namespace movani {

class Money : public QLabel {
    Q_OBJECT
public:
    explicit Money(Kobo amount, bool bold = false, QWidget* parent = nullptr);
    void setAmount(Kobo amount);
    Kobo amount() const { return _amount; }

private:
    Kobo _amount = 0;
};

} // namespace movani
