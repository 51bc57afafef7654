// Taking payment: an amount per way of paying, settled after every keystroke; completing records
// the sale once, however often Enter is pressed.
#pragma once

#include <array>
#include <optional>

#include <QCoroTask>
#include <QDialog>

#include "state/counter_service.h"
#include "ui/screen_services.h"
#include "ui/sell/pay_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace movani {

class CartController;
class StationController;

class PayDialog : public QDialog {
    Q_OBJECT
public:
    explicit PayDialog(ScreenServices context, QWidget* parent = nullptr);

    // Set when a completed sale closed the dialog.
    const std::optional<SaleOutcome>& outcome() const { return _outcome; }
    bool saving() const { return _saving; }
    const PayModel& model() const { return _model; }

    // Records the sale when it may be completed and none is being saved.
    QCoro::Task<> complete();

public slots:
    // "Back to sale", Escape and the window's close: not while a sale is being saved.
    void reject() override;

private:
    void _redraw();

    HolderRegistry& _registry;
    StationPort& _station;
    CartController& _cart;
    CounterService& _counter;
    PayModel _model;
    bool _saving = false;
    std::optional<SaleOutcome> _outcome;

    std::array<QLineEdit*, 4> _fields{};
    std::array<QWidget*, 4> _rows{};
    QWidget* _quickCash;
    QWidget* _referenceRow;
    QLineEdit* _reference;
    QLabel* _creditHint;
    QVBoxLayout* _lines;
    QLabel* _title;
    QPushButton* _back;
    QPushButton* _complete;
};

} // namespace movani
