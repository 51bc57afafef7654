/*
 * Lays out a shift report as a two-column table and prints on request. The constructor draws the
 * rows once from the report it is given; _print passes none of them on but asks the counter
 * service to print, then shows the outcome on the parent screen.
 */
#include "ui/shift/x_report_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/counter_service.h"
#include "ui/sales/sales_model.h"
#include "ui/shift/shift_model.h"
#include "ui/staff_sentence.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/money.h"
#include "ui/widgets/plain_label.h"

namespace movani {

XReportDialog::XReportDialog(ScreenServices services, const ShiftReport& report,
                             const QString& opened, QWidget* parent)
    : DialogFrame(parent, "xReport", "X-report"), _s(services) {
    auto* when = plainLabel(opened, this);
    when->setObjectName("xReportOpened");
    when->setWordWrap(true);
    column()->addWidget(when);
    auto* note = plainLabel("The shift stays open. These are its figures so far.", this);
    note->setProperty("role", "small-muted");
    note->setWordWrap(true);
    column()->addWidget(note);

    auto* table = new QWidget(this);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 8, 0, 8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    // A line without an amount is a heading across both columns. In the other lines the row number
    // goes up with the amount, so the label and its amount share a row.
    int row = 0;
    for (const ReportRow& line : xReportRows(report)) {
        auto* label = plainLabel(line.label, table);
        if (!line.amount) {
            label->setProperty("role", "title");
            grid->addWidget(label, row++, 0, 1, 2);
            continue;
        }
        grid->addWidget(label, row, 0);
        auto* amount = new Money(*line.amount, false, table);
        amount->setObjectName(line.name);
        grid->addWidget(amount, row++, 1, Qt::AlignRight);
    }
    column()->addWidget(table);

    _printButton = addButtons("Print", "printXReport", "filled");
    cancelButton()->setText("Close");
    connect(_printButton, &QPushButton::clicked, this, [this] { _print(); });
    setMinimumWidth(420);
}

QCoro::Task<> XReportDialog::_print() {
    if (_printing) co_return;
    _printing = true;
    _printButton->setEnabled(false);
    QPointer<XReportDialog> self(this);
    HolderRegistry& registry = _s.registry;
    // The outcome is shown on the screen behind the dialog, not on the dialog itself.
    QWidget* screen = parentWidget();
    ScreenMessage message;
    try {
        // Success and failure both end as a message, so either way the code below runs and the
        // button is enabled again.
        message = printedMessage(co_await _s.counter.printShiftReport());
    } catch (const std::exception& error) {
        message = {QString::fromStdString(staffSentence(error)), true};
    }
    // The dialog may be destroyed while printing; its members must not be touched then, and no
    // message is shown.
    if (!self) co_return;
    _printing = false;
    _printButton->setEnabled(true);
    showMessage(registry, screen, message.text, message.error);
}

} // namespace movani
