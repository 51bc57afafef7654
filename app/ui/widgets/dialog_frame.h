// What every question dialog shares: modal over the window of the screen that asks, deleted once
// closed, 360 to 560 wide, a heading, then the dialog's own content, then "Cancel" and the answer
// button at the bottom right.
#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace movani {

class DialogFrame : public QDialog {
    Q_OBJECT
protected:
    // Object names start with `name`: "<name>Dialog", "<name>Title", "<name>Cancel".
    DialogFrame(QWidget* context, const QString& name, const QString& title);
    // The column under the heading; the dialog adds its content, then calls addButtons.
    QVBoxLayout* column() const { return _column; }
    // "Cancel" (rejects) and the answer button, drawn as `kind` ("filled", "danger").
    QPushButton* addButtons(const QString& answerLabel, const QString& answerName,
                            const char* kind);
    QPushButton* cancelButton() const { return _cancel; }

private:
    QString _name;
    QVBoxLayout* _column;
    QPushButton* _cancel = nullptr;
};

} // namespace movani
