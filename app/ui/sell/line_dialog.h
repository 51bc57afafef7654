// The line dialog: set a line's quantity, change its price within the rules, or take it off.
#pragma once

#include <QDialog>

#include "domain/cart.h"
#include "ui/sell/line_rules.h"

class QLabel;
class QLineEdit;
class QPushButton;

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
    // A share off the list price, which fills the price field; only where the price may change.
    QLineEdit* _percentOff = nullptr;
    QLabel* _error;
};

// The discount on the whole sale, as an amount or as a percentage of the subtotal ("%" typed in
// the field switches to a percentage).
class DiscountDialog : public QDialog {
    Q_OBJECT
public:
    DiscountDialog(CartController& cart, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _setPercent(bool percent);
    void _showPreview();
    void _apply();

    CartController& _cart;
    QLineEdit* _field = nullptr;
    QLabel* _sign = nullptr;
    QPushButton* _amountMode = nullptr;
    QPushButton* _percentMode = nullptr;
    QLabel* _preview = nullptr;
    QLabel* _error = nullptr;
    bool _percent = false;
};

} // namespace movani
