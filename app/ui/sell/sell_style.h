// The few looks the selling screens add to the theme: error, warning and change lines, and the
// cart's lowered price. Colours come from the theme of the brightness in use.
#pragma once

class QWidget;

namespace movani {

// Puts the selling screens' rules on `widget` (a screen, or a dialog, which is its own window).
void applySellStyle(QWidget* widget);

} // namespace movani
