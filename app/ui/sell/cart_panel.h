// The sale being rung up: its options, lines, totals, discount and the pay button; and the cart
// bar that stands in for it on a narrow window.
#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/screen_services.h"

class QVBoxLayout;
class QLabel;
class QScrollArea;

namespace movani {

class Cart;
class CartController;
struct CartLine;
class CounterService;
class StationController;

class CartPanel : public QFrame {
    Q_OBJECT
public:
    explicit CartPanel(ScreenServices context, QWidget* parent = nullptr);

    // Below this height the sale's options fold into one row.
    static constexpr int kLowHeight = 640;

signals:
    void payRequested();
    // A cart action or one of its dialogs has ended: the scanner's field may have the focus back.
    void actionDone();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _redraw();
    QWidget* _options();
    QWidget* _kitchenMenu(const Cart& cart, QWidget* parent);
    // Scrolls the line just added or changed into sight.
    void _showChanged();
    QWidget* _lineTile(const CartLine& line);
    QCoro::Task<> _clear();
    void _openLine(const std::string& lineId);
    void _openDiscount();
    bool _canOverride() const;

    HolderRegistry& _registry;
    StationPort& _station;
    CartController& _cart;
    CounterService& _counter;
    QPushButton* _clearButton;
    // Holds the kitchen menu on a low window.
    QWidget* _kitchenSlot;
    QScrollArea* _scroll;
    QVBoxLayout* _body;
    // The lines as last drawn (id and quantity), to find the one just added or changed.
    std::vector<std::pair<std::string, std::int64_t>> _drawn;
    QPointer<QWidget> _scrollTo;
    QVBoxLayout* _totals;
    QPushButton* _pay;
    bool _low = false;
};

class CartBar : public QPushButton {
    Q_OBJECT
public:
    explicit CartBar(ScreenServices context, QWidget* parent = nullptr);

private:
    void _redraw();
    CartController& _cart;
    CounterService& _counter;
};

} // namespace movani
