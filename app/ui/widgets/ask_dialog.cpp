#include "ui/widgets/ask_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/money_input.h"

namespace movani {

AskDialog::AskDialog(QWidget* context, const AskRequest& request)
    : QDialog(context != nullptr ? context->window() : nullptr) {
    setObjectName("askDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(request.title);
    setMinimumWidth(360);
    setMaximumWidth(560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(request.title, this);
    title->setObjectName("askTitle");
    title->setProperty("role", "heading");
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* label = new QLabel(request.label, this);
    label->setObjectName("askLabel");
    label->setProperty("role", "small-muted");
    layout->addWidget(label);

    auto* row = new QHBoxLayout;
    if (request.money) {
        auto* prefix = new QLabel("₦ ", this);
        row->addWidget(prefix);
    }
    _field = new QLineEdit(this);
    _field->setObjectName("askField");
    _field->setAccessibleName(request.label);
    label->setBuddy(_field);
    if (request.money) moneyInput(_field);
    row->addWidget(_field, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("askCancel");
    cancel->setProperty("kind", "text");
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("askOk");
    ok->setProperty("kind", "filled");
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &AskDialog::_answer);
    connect(_field, &QLineEdit::returnPressed, this, &AskDialog::_answer);
}

void AskDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _field->setFocus();
}

void AskDialog::_answer() {
    emit answered(_field->text());
    accept();
}

} // namespace movani
