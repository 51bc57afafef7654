// The "Expenses" destination: record money paid out (from the till or by transfer) and see this
// counter's expenses of the day.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "ui/expenses/expense_model.h"
#include "ui/screen_services.h"

class QButtonGroup;
class QLineEdit;
class QVBoxLayout;

namespace movani {

class ExpenseScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseScreen(ScreenServices services, QWidget* parent = nullptr);

private:
    void _buildForm(bool allowed);
    void _renderList();
    QCoro::Task<> _save();

    ScreenServices _s;
    QWidget* _formArea;
    QWidget* _listArea;
    QLineEdit* _amount = nullptr;
    QLineEdit* _description = nullptr;
    QButtonGroup* _source = nullptr;
    bool _allowed = false;
    bool _busy = false;
};

} // namespace movani
