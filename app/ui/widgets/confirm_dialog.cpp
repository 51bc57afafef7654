#include "ui/widgets/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace movani {

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmRequest& request)
    : QDialog(context != nullptr ? context->window() : nullptr) {
    setObjectName("confirmDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(request.title);
    setMinimumWidth(360);
    setMaximumWidth(560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(request.title, this);
    title->setObjectName("confirmTitle");
    title->setProperty("role", "heading");
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* text = new QLabel(request.text, this);
    text->setObjectName("confirmText");
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("confirmCancel");
    cancel->setProperty("kind", "text");
    auto* accept = new QPushButton(request.confirmLabel, this);
    accept->setObjectName("confirmAccept");
    accept->setProperty("kind", request.danger ? "danger" : "filled");
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace movani
