// The dialog that asks for one line of text: a title, one labelled field (a money field when
// asked), "Cancel" and "OK". Enter in the field answers like "OK".
#pragma once

#include <optional>

#include "ui/widgets/asker.h"
#include "ui/widgets/dialog_frame.h"

class QLineEdit;

namespace movani {

class AskDialog : public DialogFrame {
    Q_OBJECT
public:
    AskDialog(QWidget* context, const AskRequest& request);
    QLineEdit* field() const { return _field; }

signals:
    // The field's text, once, when the person answers "OK" or presses Enter.
    void answered(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _answer();
    QLineEdit* _field;
};

} // namespace movani
