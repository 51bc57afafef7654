// The "Shift" destination: what the till should hold per payment type, the counted amounts with
// their variance, and the close that records the count, prints the cash-up and then looks for an
// update. On a blind count the expected amounts show only once the count is entered, and the
// count then stays as entered. The X-report shows (and prints) the figures so far.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "ui/screen_services.h"
#include "ui/shift/shift_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace movani {

class CashUpModeController;
class Money;

class ShiftScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftScreen(ScreenServices services, QWidget* parent = nullptr);

private:
    void _showState(const StationState& state);
    void _buildForm(const StationState& state);
    QCoro::Task<> _load();
    void _fill();
    void _showVariance(std::size_t row);
    QCoro::Task<> _close();
    // A blind count: keeps what was typed, then shows the expected amounts beside it.
    QCoro::Task<> _enterCount();
    QCoro::Task<> _openXReport();

    ScreenServices _s;
    CashUpModeController& _mode;
    // This form's count is blind, and whether its expected amounts are shown yet.
    bool _blind = false;
    bool _revealed = true;
    QStackedWidget* _pages;
    QWidget* _form = nullptr;
    std::optional<std::string> _formShift;
    std::int64_t _seenVersion = -1;
    std::int64_t _loads = 0;
    std::optional<MethodAmounts> _expected;
    MethodAmounts _voided;
    bool _busy = false;
    std::array<Money*, 3> _expectedCells{};
    std::array<QLineEdit*, 3> _counted{};
    std::array<QLabel*, 3> _variance{};
    std::array<QLabel*, 3> _voidedLines{};
    QLabel* _voidedParagraph = nullptr;
    QLineEdit* _note = nullptr;
    QPushButton* _closeButton = nullptr;
    QPushButton* _enterButton = nullptr;
    bool _reading = false;
};

} // namespace movani
