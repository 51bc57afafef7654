/*
 * Builds the common shell of the question dialogs in two steps: the constructor sets up the window
 * and heading, and the derived dialog later adds the buttons below its own content.
 */
#include "ui/widgets/dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/buttons.h"
#include "ui/widgets/plain_label.h"

namespace movani {

DialogFrame::DialogFrame(QWidget* context, const QString& name, const QString& title)
    // Belongs to the screen that asks: it closes with it, as when the counter locks.
    : QDialog(context), _name(name) {
    setObjectName(name + "Dialog");
    // Closing also deletes the dialog, so what it holds must be read before or as it finishes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(title);
    setMinimumWidth(360);
    setMaximumWidth(560);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 24, 24, 16);
    auto* heading = plainLabel(title, this);
    heading->setObjectName(name + "Title");
    heading->setProperty("role", "heading");
    heading->setWordWrap(true);
    _column->addWidget(heading);
}

// Call it once, after the content, since the row goes to the end of the column. Until then the
// cancel button is null. The frame's name "ask" gives "askCancel", while the answer's name is used
// whole.
QPushButton* DialogFrame::addButtons(const QString& answerLabel, const QString& answerName,
                                     const char* kind) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A dialog's buttons take Enter.
    _cancel = makeButton("Cancel", _name + "Cancel", {.kind = "text", .takesEnter = true}, this);
    auto* answer = makeButton(answerLabel, answerName, {.kind = kind, .takesEnter = true}, this);
    buttons->addWidget(_cancel);
    buttons->addWidget(answer);
    _column->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    return answer;
}

} // namespace movani
