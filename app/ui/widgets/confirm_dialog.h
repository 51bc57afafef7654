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

} // namespace movani
