// The confirmation dialog: a title, a text, "Cancel" and a filled confirm button (in the error
// colours for something that cannot be undone).
#pragma once

#include "ui/widgets/asker.h"
#include "ui/widgets/dialog_frame.h"

namespace movani {

class ConfirmDialog : public DialogFrame {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* context, const ConfirmRequest& request);
};

// Carries one answer out of a dialog to the coroutine waiting for it; later ones are ignored.
class ConfirmAnswer : public QObject {
    Q_OBJECT
public:
    void give(bool yes) {
        if (_given) return;
        _given = true;
        emit given(yes);
    }
signals:
    void given(bool yes);

private:
    bool _given = false;
};

} // namespace movani
