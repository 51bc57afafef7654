// The sale being rung up: its options, lines, totals, discount and the pay button; and the cart
// bar that stands in for it on a narrow window.
#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QPushButton>

#include "ui/sell/sell_context.h"

class QVBoxLayout;
class QLabel;

namespace movani {

class CartController;
struct CartLine;
class CounterService;
class StationController;

class CartPanel : public QFrame {
    Q_OBJECT
public:
    explicit CartPanel(SellContext context, QWidget* parent = nullptr);

signals:
    void payRequested();

private:
    void _redraw();
    QWidget* _options();
    QWidget* _lineTile(const CartLine& line);
    QCoro::Task<> _clear();
    void _openLine(const std::string& lineId);
    void _openDiscount();
    bool _canOverride() const;

    HolderRegistry& _registry;
    SellStation& _station;
    CartController& _cart;
    CounterService& _counter;
    QPushButton* _clearButton;
    QVBoxLayout* _body;
    QVBoxLayout* _totals;
    QPushButton* _pay;
};

class CartBar : public QPushButton {
    Q_OBJECT
public:
    explicit CartBar(SellContext context, QWidget* parent = nullptr);

private:
    void _redraw();
    CartController& _cart;
    CounterService& _counter;
};

} // namespace movani
