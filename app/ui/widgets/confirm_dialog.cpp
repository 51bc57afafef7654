/*
 * Adds a wrapped text and an answer button to the shared dialog frame; the dialog's own result
 * carries the answer.
 */
#include "ui/widgets/confirm_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/plain_label.h"

namespace movani {

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmRequest& request)
    : DialogFrame(context, "confirm", request.title) {
    column()->setSpacing(16);
    auto* text = plainLabel(request.text, this);
    text->setObjectName("confirmText");
    text->setWordWrap(true);
    column()->addWidget(text);

    QPushButton* accept =
        addButtons(request.confirmLabel, "confirmAccept", request.danger ? "danger" : "filled");
    // Cancel is made first, so without an explicit default Enter would fall to it.
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace movani
