// Small helpers of the selling screens. Their looks (error, warning and change lines, the cart's
// lowered price) are rules of the theme's one style sheet, so a switch of theme reaches them.
#pragma once

#include <QString>

#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/clear_layout.h"

class QLayout;
class QPushButton;
class QWidget;

namespace movani {

// A name on a button: "&" is shown as itself, never as a keyboard mnemonic.
QString buttonText(const QString& text);

} // namespace movani
