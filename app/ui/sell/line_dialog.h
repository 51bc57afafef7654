// The line dialog: set a line's quantity, change its price within the rules, or take it off.
#pragma once

#include <QDialog>

#include "domain/cart.h"
#include "ui/sell/line_rules.h"

class QLabel;
class QLineEdit;

namespace movani {

class CartController;

class LineDialog : public QDialog {
    Q_OBJECT
public:
    LineDialog(CartController& cart, CartLine line, LineRules rules, QWidget* parent = nullptr);

private:
    void _save();

    CartController& _cart;
    CartLine _line;
    LineRules _rules;
    QLineEdit* _quantity;
    QLineEdit* _price;
    QLabel* _error;
};

// The discount on the whole sale: "No discount" or "Apply" what is typed.
class DiscountDialog : public QDialog {
    Q_OBJECT
public:
    DiscountDialog(CartController& cart, QWidget* parent = nullptr);

private:
    CartController& _cart;
};

} // namespace movani
