#include "ui/widgets/confirm_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace movani {

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmRequest& request)
    : DialogFrame(context, "confirm", request.title) {
    column()->setSpacing(16);
    auto* text = new QLabel(request.text, this);
    text->setObjectName("confirmText");
    text->setWordWrap(true);
    column()->addWidget(text);

    QPushButton* accept =
        addButtons(request.confirmLabel, "confirmAccept", request.danger ? "danger" : "filled");
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace movani
