// The X-report on screen: the shift's figures so far, with a button that prints them on the
// cash-up's printer. The shift stays open.
#pragma once

#include <QCoroTask>

#include "domain/shift_report.h"
#include "ui/screen_services.h"
#include "ui/widgets/dialog_frame.h"

class QPushButton;

namespace movani {

class XReportDialog : public DialogFrame {
    Q_OBJECT
public:
    // `opened` is the shift screen's title ("Shift opened … by …").
    XReportDialog(ScreenServices services, const ShiftReport& report, const QString& opened,
                  QWidget* parent);

private:
    QCoro::Task<> _print();

    ScreenServices _s;
    QPushButton* _printButton = nullptr;
    bool _printing = false;
};

} // namespace movani
