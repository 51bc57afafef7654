/*
 * Builds a one-field question on the shared dialog frame and sends both ways of answering, the
 * button and Enter in the field, through one method, so they behave alike.
 */
#include "ui/widgets/ask_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/money_input.h"
#include "ui/widgets/plain_label.h"

namespace movani {

AskDialog::AskDialog(QWidget* context, const AskRequest& request)
    : DialogFrame(context, "ask", request.title) {
    column()->setSpacing(12);
    auto* label = plainLabel(request.label, this);
    label->setObjectName("askLabel");
    label->setProperty("role", "small-muted");
    column()->addWidget(label);

    auto* row = new QHBoxLayout;
    _field = new QLineEdit(this);
    _field->setObjectName("askField");
    _field->setAccessibleName(request.label);
    label->setBuddy(_field);
    if (request.money) moneyInput(_field);
    row->addWidget(_field, 1);
    column()->addLayout(row);

    // Enter belongs to the field, which answers like "OK".
    QPushButton* ok = addButtons("OK", "askOk", "filled");
    // The frame's buttons take Enter by default. Left on, one Enter in the field would also press
    // a button, so the answer could be given twice or cancelled.
    ok->setAutoDefault(false);
    cancelButton()->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &AskDialog::_answer);
    connect(_field, &QLineEdit::returnPressed, this, &AskDialog::_answer);
}

void AskDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _field->setFocus();
}

void AskDialog::_answer() {
    // Sent before the dialog is accepted, while it is still open and the field can be read.
    emit answered(_field->text());
    accept();
}

} // namespace movani
