// Shown instead of the catalogue while no shift is open: whoever may open shifts counts the float
// into the till and opens one.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "ui/screen_services.h"

class QLineEdit;
class QPushButton;

namespace movani {

class OpenShiftFirst : public QWidget {
    Q_OBJECT
public:
    explicit OpenShiftFirst(ScreenServices context, QWidget* parent = nullptr);

    QCoro::Task<> open();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ScreenServices _context;
    QLineEdit* _float = nullptr;
    QPushButton* _button = nullptr;
    bool _busy = false;
};

// The capability that lets a person open a shift.
inline constexpr const char* kOpenShift = "station.open_shift";

} // namespace movani
